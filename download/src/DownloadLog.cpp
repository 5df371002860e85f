/*
 * Keeps a part's resume state on disk: a pre-sized data file and a fixed-size log holding a
 * little-endian record behind a hex MD5 of that record. InitDlFileInfo decides between an already
 * finished file, a resumable log (loaded through LoadDownloadLogInfo and checked by IsUsablePlan),
 * or a fresh plan of five consecutive 1 MiB segments. NextSegment then hands out later segments
 * from nextOffset. RefreshLogfile rewrites the log only while the byte count agrees with the
 * segment spans, and CloseDownloadFiles flushes the data before doing so.
 */
#include "DownloadLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "FileMd5.h"
#include "PrivateFile.h"
#include "common/Trace.h"

namespace {

// Writes least significant byte first, so 0x01020304 is stored as 04 03 02 01 whatever the host
// byte order.
void PutU32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

uint32_t GetU32(const unsigned char* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Hashes the encoded record bytes rather than the struct, so padding and host byte order never
// reach the checksum.
std::string RecordChecksum(const DownloadLogRecord& record) {
    auto bytes = EncodeLogRecord(record);
    return Md5Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// What is at `path` itself (a link is not followed); none when nothing is.
std::optional<struct stat> EntryAt(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info;
}

bool IsRegularFileOfSize(const std::string& path, uint64_t size) {
    const std::optional<struct stat> entry = EntryAt(path);
    return entry && S_ISREG(entry->st_mode) && uint64_t(entry->st_size) == size;
}

// A record the engine can continue from: its numbers must describe the one segment plan it
// makes, or a resumed transfer would loop or write outside the file.
bool IsUsablePlan(const DownloadLogRecord& record) {
    // A zero size, another segment size or a byte count past the end cannot come from FreshPlan or
    // RefreshLogfile, so such a log is refused.
    if (record.filesize == 0 || record.segsize != kSegmentBytes ||
        record.dltotalbytes > record.filesize) {
        return false;
    }
    return std::all_of(record.seg.begin(), record.seg.end(), [&](const SegmentSpan& s) {
        return s.end >= s.cur && s.end <= record.filesize;
    });
}

// A finished file from an earlier run is taken only when it is a plain file of the size the
// server gives and has the expected MD5 (it may have been left before its check ran). A link
// or a stale file is removed and fetched again.
bool ExistingFileMatches(const std::string& path, const char* md5, uint32_t length) {
    // A missing MD5 or an empty one makes the size check alone decide.
    std::string hex;
    if (IsRegularFileOfSize(path, length) &&
        (!md5 || !*md5 || (FileMd5Hex(path.c_str(), &hex) == 0 && SameMd5(hex, md5)))) {
        return true;
    }
    DebugTrace("%s[%d] [%s] not the file served\n", __func__, __LINE__, path.c_str());
    // Any non-folder entry is removed here, since InitDlFileInfo already refused a folder.
    unlink(path.c_str());
    return false;
}

// A log and data file the engine can continue: plain files (never links, which would carry
// the data elsewhere), the data file of the size the log plans, the plan of the size the
// server gives now.
bool CanResume(const DlFileInfo& info, const char* md5, uint32_t length,
               DownloadLogRecord* loaded) {
    // The cheap size checks run first, so a log is only opened and hashed when both files have the
    // planned sizes; `loaded` is filled only when LoadDownloadLogInfo returns 0.
    return IsRegularFileOfSize(info.cdlogPath, kLogFileBytes) &&
           IsRegularFileOfSize(info.cdlPath, length) &&
           LoadDownloadLogInfo(info.cdlogPath.c_str(), md5, loaded) == 0 &&
           loaded->filesize == length && IsUsablePlan(*loaded);
}

void FreshPlan(DlFileInfo* info, const char* md5, uint32_t length) {
    DownloadLogRecord& record = info->record;
    record = DownloadLogRecord{};
    if (md5) {
        // Copies at most 32 bytes with no terminator, so a 32-digit MD5 fills the field exactly
        // and a shorter one leaves zeros after it.
        std::memcpy(record.md5, md5, std::min(sizeof record.md5, std::strlen(md5)));
    }
    record.filesize = length;
    record.segsize = kSegmentBytes;
    uint64_t cur = 0;
    // Lays the slots over consecutive 1 MiB ranges clamped to the length: for 2.5 MiB the slots
    // become [0,1), [1,2), [2,2.5) and two empty spans at 2.5 MiB that count as finished.
    for (SegmentSpan& span : record.seg) {
        span.cur = static_cast<uint32_t>(std::min<uint64_t>(cur, length));
        span.end = static_cast<uint32_t>(std::min<uint64_t>(cur + kSegmentBytes, length));
        cur += kSegmentBytes;
    }
    // The last slot's end is where the next segment starts; in the 2.5 MiB example it equals the
    // length, so NextSegment gives out nothing more.
    info->nextOffset = record.seg[kSlotCount - 1].end;
}

}  // namespace

// Layout: MD5 text at 0 to 31, size at 32, segment size at 36, byte count at 40, then the five
// (cur, end) pairs from 44 to 83.
std::array<unsigned char, kLogRecordBytes> EncodeLogRecord(const DownloadLogRecord& record) {
    std::array<unsigned char, kLogRecordBytes> bytes{};
    std::memcpy(bytes.data(), record.md5, sizeof record.md5);
    PutU32(&bytes[32], record.filesize);
    PutU32(&bytes[36], record.segsize);
    PutU32(&bytes[40], record.dltotalbytes);
    for (int i = 0; i < kSlotCount; ++i) {
        PutU32(&bytes[44 + 8 * i], record.seg[i].cur);
        PutU32(&bytes[48 + 8 * i], record.seg[i].end);
    }
    return bytes;
}

DownloadLogRecord DecodeLogRecord(const unsigned char* bytes) {
    DownloadLogRecord record;
    std::memcpy(record.md5, bytes, sizeof record.md5);
    record.filesize = GetU32(bytes + 32);
    record.segsize = GetU32(bytes + 36);
    record.dltotalbytes = GetU32(bytes + 40);
    for (int i = 0; i < kSlotCount; ++i) {
        record.seg[i].cur = GetU32(bytes + 44 + 8 * i);
        record.seg[i].end = GetU32(bytes + 48 + 8 * i);
    }
    return record;
}

int InitDlFileInfo(DlFileInfo* info, const char* path, const char* md5, uint32_t length) {
    // Checked before anything is touched, so a long path leaves `info` unchanged and no file is
    // removed.
    if (std::strlen(path) > kMaxPartPathChars) {
        return -1;
    }
    *info = DlFileInfo{};
    info->path = path;
    info->cdlPath = info->path + ".cdl";
    info->cdlogPath = info->path + ".cdlog";
    if (const std::optional<struct stat> entry = EntryAt(info->path);
        entry && S_ISDIR(entry->st_mode)) {
        DebugTrace("%s[%d] [%s] is a folder\n", __func__, __LINE__, path);
        return -1;
    }
    // Only an existing entry is checked, so a missing final file is not traced as a mismatch.
    if (EntryAt(info->path) && ExistingFileMatches(info->path, md5, length)) {
        // The finished file wins, so any data file or log left beside it is stale.
        unlink(info->cdlPath.c_str());
        unlink(info->cdlogPath.c_str());
        info->record.filesize = length;  // the finished part counts with its size
        return 1;
    }
    DownloadLogRecord loaded;
    if (CanResume(*info, md5, length, &loaded)) {
        info->record = loaded;
        info->nextOffset = 0;
        // The segments given out so far are contiguous from 0, so the largest end is the first
        // unassigned byte.
        for (const SegmentSpan& span : loaded.seg) {
            info->nextOffset = std::max(info->nextOffset, span.end);
        }
        // Rounds down to whole MiB: 3.5 MiB done gives 3.
        info->reportedMiB = loaded.dltotalbytes / kSegmentBytes;
        return 0;
    }
    // Either file may be missing, a link, mis-sized or from another file, so both are removed
    // before a fresh plan.
    unlink(info->cdlPath.c_str());
    unlink(info->cdlogPath.c_str());
    FreshPlan(info, md5, length);
    return 0;
}

int LoadDownloadLogInfo(const char* logPath, const char* md5, DownloadLogRecord* record) {
    // O_NOFOLLOW makes open fail on a link, so the log is never read through one.
    int fd = open(logPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    // The size is checked on the opened descriptor, so it describes the same file that is read
    // next.
    if (fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(kLogFileBytes)) {
        DebugTrace("%s[%d] file size not right\n", __func__, __LINE__);
        close(fd);
        return -1;
    }
    unsigned char bytes[kLogFileBytes];
    ssize_t got = pread(fd, bytes, sizeof bytes, 0);
    close(fd);
    if (got != static_cast<ssize_t>(sizeof bytes)) {
        DebugTrace("%s[%d] logfile read error\n", __func__, __LINE__);
        return -2;
    }
    DownloadLogRecord loaded = DecodeLogRecord(bytes + kLogHeaderBytes);
    // The first 32 bytes are the stored checksum text; any change to the record or the header
    // gives -3.
    if (RecordChecksum(loaded) != std::string_view(reinterpret_cast<char*>(bytes), 32)) {
        DebugTrace("%s[%d] logfile md5 not right\n", __func__, __LINE__);
        return -3;
    }
    if (md5 &&
        std::memcmp(md5, loaded.md5, std::min(sizeof loaded.md5, std::strlen(md5) + 1)) != 0) {
        DebugTrace("%s[%d] file md5 not right\n", __func__, __LINE__);
        return -3;
    }
    *record = loaded;
    return 0;
}

int CreateMyFile(const char* path, uint32_t size) {
    int fd = CreatePrivateFile(path, O_RDWR);
    if (fd < 0) {
        DebugTrace("%s[%d] fopen fail! [%s] errno[%d]\n", __func__, __LINE__, path, errno);
        return -1;
    }
    // The blocks are reserved now, so a full disk fails here rather than in mid-transfer.
    int reserved = size > 0 ? posix_fallocate(fd, 0, static_cast<off_t>(size)) : 0;
    if (reserved != 0 ||
        (size > 0 && pwrite(fd, &kFileEndMarker, 1, static_cast<off_t>(size) - 1) != 1)) {
        DebugTrace("%s[%d] errno[%d] [%s] fseek fail!  \n", __func__, __LINE__,
                   reserved != 0 ? reserved : errno, path);
        close(fd);
        unlink(path);
        return -1;
    }
    return fd;
}

int RefreshLogfile(DlFileInfo* info) {
    DownloadLogRecord& record = info->record;
    uint32_t largestEnd = 0;
    uint64_t missing = 0;
    for (int i = 0; i < kSlotCount; ++i) {
        SegmentSpan& span = record.seg[i];
        // An empty span below the file's end is either moved to the end when it sits at 0, so it
        // counts as finished, or only traced.
        if (span.cur == span.end && span.cur != record.filesize) {
            if (span.cur == 0) {
                span.cur = span.end = record.filesize;
            } else {
                DebugTrace("%s[%d] index[%d] offset[%d] filesize[%d]\n", __func__, __LINE__, i,
                           span.cur, record.filesize);
            }
        }
        largestEnd = std::max(largestEnd, span.end);
        missing += span.end - span.cur;
    }
    // Bytes below the largest end are either written or still pending in some span, so written =
    // largest end - pending; for example, a largest end of 5 MiB with 1.5 MiB pending must match a
    // byte count of 3.5 MiB.
    int64_t computed = int64_t(largestEnd) - int64_t(missing);
    if (computed != int64_t(record.dltotalbytes)) {
        DebugTrace("%s[%d] clogname[%s]---totaldlbytes = %u [dltotalbytes = %d] value=%d----\n",
                   __func__, __LINE__, info->cdlogPath.c_str(), unsigned(computed),
                   int(record.dltotalbytes), int(computed - int64_t(record.dltotalbytes)));
        return -1;
    }
    // The log is always exactly 116 bytes and is written whole from offset 0, so an existing log
    // is overwritten in full without truncation.
    int fd = open(info->cdlogPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        DebugTrace("%s[%d] fopen fail! errno[%d]\n", __func__, __LINE__, errno);
        return -1;
    }
    auto bytes = EncodeLogRecord(record);
    // The checksum text is kept in `logHeader`, and its first 32 characters become the header.
    info->logHeader =
        Md5Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    unsigned char file[kLogFileBytes];
    std::memcpy(file, info->logHeader.data(), kLogHeaderBytes);
    std::memcpy(file + kLogHeaderBytes, bytes.data(), bytes.size());
    bool written = pwrite(fd, file, sizeof file, 0) == static_cast<ssize_t>(sizeof file);
    close(fd);
    return written ? 0 : -1;
}

int NextSegment(DlFileInfo* info, SegmentSpan* segment) {
    uint32_t filesize = info->record.filesize;
    if (info->nextOffset < filesize) {
        segment->cur = info->nextOffset;
        // The sum is taken in 64 bits so that it cannot wrap: 0xFFF00000 plus 1 MiB would be 0 in
        // 32 bits.
        segment->end = static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t(info->nextOffset) + info->record.segsize, filesize));
        info->nextOffset = segment->end;
        return 0;
    }
    // Once everything is given out, the empty span at the end marks the slot as finished.
    segment->cur = segment->end = filesize;
    return 1;
}

int CloseDownloadFiles(DlFileInfo* info, DeleteMode mode) {
    const bool remove = mode == DeleteMode::RemoveFiles;
    if (info->cdlfd >= 0) {
        if (!remove) {
            // The data is flushed before the log is written, so the log does not count bytes that
            // are still only in the page cache.
            fdatasync(info->cdlfd);
        }
        close(info->cdlfd);
        info->cdlfd = -1;
        if (!remove) {
            // The result is ignored; an inconsistent count leaves the previous log as it was. When
            // the data file was never open, the log is not rewritten.
            RefreshLogfile(info);
            return 0;
        }
    }
    if (remove) {
        // Removal does not depend on an open descriptor, so leftovers from an earlier run are also
        // deleted.
        unlink(info->cdlPath.c_str());
        unlink(info->cdlogPath.c_str());
    }
    return 0;
}

uint32_t ContiguousPrefix(const DlFileInfo& info) {
    uint32_t prefix = info.nextOffset;
    // Finished spans (cur equal to end) are skipped; with nextOffset at 5 MiB and pending slots at
    // 1.2 MiB and 3.5 MiB, the prefix is 1.2 MiB.
    for (const SegmentSpan& span : info.record.seg) {
        if (span.cur < span.end) {
            prefix = std::min(prefix, span.cur);
        }
    }
    return prefix;
}
