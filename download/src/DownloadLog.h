// The data file (".cdl") and resume log (".cdlog") of a package part being downloaded.
// The log is exactly 116 bytes: 32 lower-case hex digits of the MD5 of the 84-byte record that
// follows them. The record (little-endian) holds the expected MD5 of the whole file, its size,
// the segment size (1 MiB), the bytes written so far and five (cur, end) pairs: the next offset
// to receive and the exclusive end of each slot's current segment.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "download/DeleteMode.h"

inline constexpr uint32_t kSegmentBytes = 1024 * 1024;
inline constexpr int kSlotCount = 5;
inline constexpr size_t kLogRecordBytes = 84;
inline constexpr size_t kLogHeaderBytes = 32;
inline constexpr size_t kLogFileBytes = kLogHeaderBytes + kLogRecordBytes;
// Longest part path: its ".cdlog" name must still fit in 255 characters.
inline constexpr size_t kMaxPartPathChars = 248;
inline constexpr unsigned char kFileEndMarker = 0xAA;

struct SegmentSpan {
    uint32_t cur = 0;  // next offset to receive
    uint32_t end = 0;  // exclusive end of the segment
};

struct DownloadLogRecord {
    char md5[32] = {};  // expected MD5 as the server gave it; all zero when none was given
    uint32_t filesize = 0;
    uint32_t segsize = 0;
    uint32_t dltotalbytes = 0;
    std::array<SegmentSpan, kSlotCount> seg{};
};

// The 84 record bytes as stored in the log, and back.
std::array<unsigned char, kLogRecordBytes> EncodeLogRecord(const DownloadLogRecord& record);
DownloadLogRecord DecodeLogRecord(const unsigned char* bytes);

struct DlFileInfo {
    std::string path;          // the part's final file name
    std::string cdlPath;       // path + ".cdl"
    std::string cdlogPath;     // path + ".cdlog"
    int cdlfd = -1;            // the data file while it is open
    uint32_t nextOffset = 0;   // first byte not yet given to any segment
    uint32_t reportedMiB = 0;  // bytes done / 1 MiB at the last log refresh
    std::string logHeader;     // checksum text of the record as last written
    DownloadLogRecord record;
};

// Prepares `info` for `path` and the server's `length`. Returns 1 when the final file already
// exists as a plain file of that length with the expected MD5 when one is given (its leftovers
// are removed; anything else there but a folder is removed), 0 when ready (resumed from a valid
// log of that length over a plain data file, else a fresh plan with both files removed), -1 when
// the path is too long or a folder.
int InitDlFileInfo(DlFileInfo* info, const char* path, const char* md5, uint32_t length);

// Reads and checks a log. Returns 0 with `record`; -1 missing or not 116 bytes; -2 read error;
// -3 checksum mismatch or, when `md5` is given, another expected MD5.
int LoadDownloadLogInfo(const char* logPath, const char* md5, DownloadLogRecord* record);

// Creates a private file (0600) of `size` bytes in place of whatever was at the path (a link
// is removed, not followed), its blocks reserved (posix_fallocate), with 0xAA
// at its last byte. Returns the open descriptor, or -1 (a file that could not be sized or
// reserved, as on a full disk, is removed).
int CreateMyFile(const char* path, uint32_t size);

// Writes the log after checking that the byte count agrees with the segments. Returns 0, or
// -1 when inconsistent (nothing written) or not writable.
int RefreshLogfile(DlFileInfo* info);

// Hands out the next segment: 0 with [next, next + 1 MiB) clamped to the file size, or 1 with
// the empty segment at the file's end when everything is given out.
int NextSegment(DlFileInfo* info, SegmentSpan* segment);

// Closes the data file, flushing it and writing the log, or with RemoveFiles deleting the
// data file and the log. Returns 0.
int CloseDownloadFiles(DlFileInfo* info, DeleteMode mode);

// Bytes below this offset have all been written: the lowest unfinished slot position.
uint32_t ContiguousPrefix(const DlFileInfo& info);
