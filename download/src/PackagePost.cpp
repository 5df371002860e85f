/*
 * Turns a served second part into a plain zip archive and merges it with the first part into the
 * final package. decodeAuthFile unmasks the two masked blocks at the ends of the second part into
 * a temporary archive. mergerZip then copies entries raw from both archives through
 * WriteBuffertoZip. MergeParts ties these steps together through temporary files that are renamed
 * into place. IsMergedPackage lets a repeated call recognise a package already built, so that only
 * the leftover parts are removed.
 */
#include "PackagePost.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PrivateFile.h"
#include "common/Trace.h"

namespace {

// Each masked block holds 13 data bytes followed by their 13 masks, so only half of it reaches the
// output.
constexpr int kBlockDataBytes = kMaskedBlockBytes / 2;
// Temporary paths longer than this are refused.
constexpr size_t kMaxTempPathChars = 255;
constexpr size_t kCopyChunkBytes = 64 * 1024;
// Entry names are at most 65535 bytes in a zip archive; reading them whole keeps them intact.
constexpr size_t kMaxEntryNameBytes = 65536;
// Bit 3 announces a data descriptor after the data; the copy writes sizes in the header instead.
constexpr uLong kDataDescriptorFlag = 0x8;

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

// Restores the data half in place: byte i is XORed with mask byte 13 + i, so a data byte 0x41
// under mask 0x20 becomes 0x61.
void Unmask(unsigned char* block) {
    for (int i = 0; i < kBlockDataBytes; ++i) {
        block[i] ^= block[kBlockDataBytes + i];
    }
}

// The entry's name; false when it cannot be read.
bool CurrentEntry(unzFile archive, std::string* name, unz_file_info* info) {
    // Fills the string to the full name capacity so minizip can write a name of any length, then
    // trims it to the reported size.
    name->assign(kMaxEntryNameBytes, '\0');
    int error = unzGetCurrentFileInfo(archive, info, name->data(), kMaxEntryNameBytes, nullptr, 0,
                                      nullptr, 0);
    if (error != UNZ_OK) {
        DebugTrace("%s[%d] error %d with zipfile in unzGetCurrentFileInfo\n", __func__, __LINE__,
                   error);
        return false;
    }
    name->resize(info->size_filename);
    return true;
}

// Calls `visit(name, info)` for each entry in order; false on the first failure.
template <class Visit>
bool ForEachEntry(unzFile archive, Visit visit) {
    unz_global_info global{};
    int error = unzGetGlobalInfo(archive, &global);
    if (error != UNZ_OK) {
        DebugTrace("%s[%d] error %d with zipfile in unzGetGlobalInfo \n", __func__, __LINE__,
                   error);
        return false;
    }
    // An empty archive has no first entry to go to, yet its directory read fine.
    if (global.number_entry == 0) {
        return true;
    }
    if (unzGoToFirstFile(archive) != UNZ_OK) {
        return false;
    }
    for (uLong i = 0; i < global.number_entry; ++i) {
        std::string name;
        unz_file_info info{};
        if (!CurrentEntry(archive, &name, &info) || !visit(name, info)) {
            return false;
        }
        // Moving on only while entries remain keeps the end-of-list result after the last entry
        // from counting as a failure.
        if (i + 1 < global.number_entry && (error = unzGoToNextFile(archive)) != UNZ_OK) {
            DebugTrace("%s[%d] error %d with zipfile in unzGoToNextFile\n", __func__, __LINE__,
                       error);
            return false;
        }
    }
    return true;
}

unzFile OpenArchive(const char* path) {
    unzFile archive = unzOpen(path);
    if (!archive) {
        DebugTrace("%s[%d] unzOpen error [%s]\n", __func__, __LINE__, path);
    }
    return archive;
}

// The names of an archive's entries in order; false when it does not open as a zip archive or
// its directory cannot be read.
bool ArchiveEntryNames(const char* path, std::vector<std::string>* names) {
    unzFile archive = unzOpen(path);
    if (!archive) {
        return false;
    }
    names->clear();
    bool read = ForEachEntry(archive, [&](const std::string& name, const unz_file_info&) {
        names->push_back(name);
        return true;
    });
    unzClose(archive);
    return read;
}

// The entries a merge writes: those of the first archive that the second lacks, then the
// second's.
std::vector<std::string> MergedNames(const std::vector<std::string>& first,
                                     const std::vector<std::string>& second) {
    // For example, first {a, b, c} and second {b, d} give {a, c, b, d}, the order mergerZip
    // writes.
    std::set<std::string> replaced(second.begin(), second.end());
    std::vector<std::string> merged;
    for (const std::string& name : first) {
        if (!replaced.count(name)) {
            merged.push_back(name);
        }
    }
    merged.insert(merged.end(), second.begin(), second.end());
    return merged;
}

}  // namespace

bool IsWholeArchive(const char* path) {
    std::vector<std::string> names;
    return ArchiveEntryNames(path, &names);
}

bool IsMergedPackage(const char* finalPath, const char* part1Path, const char* part2Path) {
    std::vector<std::string> names;
    if (!ArchiveEntryNames(finalPath, &names)) {
        return false;
    }
    if (access(part1Path, F_OK) != 0 || access(part2Path, F_OK) != 0) {
        return true;  // nothing left to compare with
    }
    // The second part is decoded beside itself so its entries can be listed; the decoded copy is
    // removed whatever the outcome.
    std::string temp = std::string(part2Path) + ".tmp";
    std::vector<std::string> first;
    std::vector<std::string> second;
    bool read = temp.size() <= kMaxTempPathChars && decodeAuthFile(part2Path, temp.c_str()) == 0 &&
                ArchiveEntryNames(part1Path, &first) && ArchiveEntryNames(temp.c_str(), &second);
    unlink(temp.c_str());
    // The comparison is exact: a missing, extra or reordered entry means the package is rebuilt.
    return read && names == MergedNames(first, second);
}

int MergeParts(const char* finalPath, const char* part1Path, const char* part2Path) {
    std::string temp = std::string(part2Path) + ".tmp";
    std::string merging = std::string(finalPath) + ".tmp";
    // Both temporary names are checked before anything is decoded, so a refusal leaves the disk
    // untouched.
    if (temp.size() > kMaxTempPathChars || merging.size() > kMaxTempPathChars) {
        return -1;
    }
    // A package already merged is kept, so a call repeated after the rename but before the parts
    // were removed only removes them.
    if (!IsMergedPackage(finalPath, part1Path, part2Path)) {
        if (decodeAuthFile(part2Path, temp.c_str()) != 0) {
            unlink(temp.c_str());
            return -1;
        }
        // The package appears under its name only once complete: an interrupted merge leaves
        // just the temporary file, and the next attempt starts it over.
        int result = mergerZip(part1Path, temp.c_str(), merging.c_str());
        unlink(temp.c_str());
        // rename replaces any earlier file at finalPath in one step; on failure the finished merge
        // is discarded and the parts stay.
        if (result == 0 && rename(merging.c_str(), finalPath) != 0) {
            DebugTrace("%s[%d] rename error errno[%d]\n", __func__, __LINE__, errno);
            unlink(merging.c_str());
            result = -1;
        }
        if (result != 0) {
            return result;
        }
    }
    // The second part goes first; the first is kept when it is itself the final path, which the
    // rename has just replaced.
    unlink(part2Path);
    if (std::string(finalPath) != part1Path) {
        unlink(part1Path);
    }
    return 0;
}

int decodeAuthFile(const char* inPath, const char* outPath) {
    FilePtr in(fopen(inPath, "rb"), fclose);
    if (!in || fseeko(in.get(), 0, SEEK_END) != 0) {
        return -1;
    }
    off_t length = ftello(in.get());
    rewind(in.get());
    unsigned char head[kMaskedBlockBytes];
    // Both masked blocks must fit: a 100-byte input yields 13 + 48 + 13 = 74 bytes of output.
    if (length < 2 * kMaskedBlockBytes || fread(head, 1, sizeof head, in.get()) != sizeof head) {
        DebugTrace("%s[%d] error[%d]\n", __func__, __LINE__, int(length));
        return -1;
    }
    Unmask(head);
    const int outFd = CreatePrivateFile(outPath, O_WRONLY);
    // fdopen takes over the descriptor only when it succeeds, so after a failed fdopen the
    // descriptor is closed here.
    FilePtr out(outFd >= 0 ? fdopen(outFd, "wb") : nullptr, fclose);
    if (outFd >= 0 && !out) {
        close(outFd);
    }
    if (!out) {
        DebugTrace("%s[%d] error[%d]\n", __func__, __LINE__, errno);
        return -1;
    }
    // Inside a lambda __func__ names the lambda's operator(), so the traces take this one.
    const char* const function = __func__;
    // Every failure after the output exists closes it and removes the partial file before
    // returning -1.
    auto fail = [&](int line) {
        DebugTrace("%s[%d] error[%d]\n", function, line, errno);
        out.reset();
        unlink(outPath);
        return -1;
    };
    if (fwrite(head, 1, kBlockDataBytes, out.get()) != size_t(kBlockDataBytes)) {
        return fail(__LINE__);
    }
    auto chunk = std::make_unique<char[]>(kCopyChunkBytes);
    // Copies the unmasked middle, everything between the two 26-byte blocks, in chunks of at most
    // 64 KiB.
    for (off_t left = length - 2 * kMaskedBlockBytes; left > 0;) {
        size_t want = left < off_t(kCopyChunkBytes) ? size_t(left) : kCopyChunkBytes;
        if (fread(chunk.get(), 1, want, in.get()) != want ||
            fwrite(chunk.get(), 1, want, out.get()) != want) {
            return fail(__LINE__);
        }
        left -= off_t(want);
    }
    unsigned char tail[kMaskedBlockBytes];
    // The stream now sits at the last 26 bytes; a short read means there were fewer bytes than the
    // measured length.
    size_t got = fread(tail, 1, sizeof tail, in.get());
    if (got != sizeof tail) {
        DebugTrace("%s[%d] [%s] error[%d] len[%d]\n", __func__, __LINE__, inPath, errno, int(got));
        out.reset();
        unlink(outPath);
        return -1;
    }
    Unmask(tail);
    if (fwrite(tail, 1, kBlockDataBytes, out.get()) != size_t(kBlockDataBytes) ||
        fflush(out.get()) != 0) {
        return fail(__LINE__);
    }
    // Releasing first keeps the FilePtr from closing the stream again; an error reported by the
    // close still removes the output.
    if (fclose(out.release()) != 0) {
        unlink(outPath);
        return -1;
    }
    return 0;
}

int mergerZip(const char* firstPath, const char* secondPath, const char* outputPath) {
    // The second archive is listed first so that the entries it replaces can be skipped while the
    // first is copied.
    unzFile second = OpenArchive(secondPath);
    if (!second) {
        return -1;
    }
    std::set<std::string> replaced;
    if (!ForEachEntry(second, [&](const std::string& name, const unz_file_info&) {
            replaced.insert(name);
            return true;
        })) {
        unzClose(second);
        return -1;
    }
    unzFile first = OpenArchive(firstPath);
    if (!first) {
        unzClose(second);
        return -1;
    }
    // The archive is written into a private file made here: zipOpen would follow a link.
    const int created = CreatePrivateFile(outputPath, O_WRONLY);
    // Only the private file's creation matters here; zipOpen reopens it by path.
    if (created >= 0) {
        close(created);
    }
    zipFile output = created >= 0 ? zipOpen(outputPath, APPEND_STATUS_CREATE) : nullptr;
    if (!output) {
        DebugTrace("%s[%d] zipOpen error\n", __func__, __LINE__);
        unzClose(first);
        unzClose(second);
        return -1;
    }
    const char* const function = __func__;  // the lambda's own __func__ is operator()
    // Entries of the first archive whose names the second also holds are skipped, so the second's
    // version is the only one written.
    bool copied = ForEachEntry(first, [&](const std::string& name, const unz_file_info& info) {
        if (replaced.count(name)) {
            DebugTrace("%s[%d] find exist file[%s]\n", function, __LINE__, name.c_str());
            return true;
        }
        return WriteBuffertoZip(name.c_str(), info, first, output) == 0;
    });
    // The second's entries are copied only when every copy from the first succeeded.
    copied =
        copied && ForEachEntry(second, [&](const std::string& name, const unz_file_info& info) {
            return WriteBuffertoZip(name.c_str(), info, second, output) == 0;
        });
    // The output is closed even after a failed copy, so its handle is released before the file is
    // removed.
    bool closed = zipClose(output, nullptr) == ZIP_OK;
    unzClose(first);
    unzClose(second);
    if (!copied || !closed) {
        unlink(outputPath);
        return -1;
    }
    return 0;
}

int WriteBuffertoZip(const char* name, const unz_file_info& info, unzFile source, zipFile output) {
    int method = 0;
    int level = 0;
    // Opening in raw mode reads the stored, still compressed bytes and reports the entry's method
    // and level for the copy.
    int error = unzOpenCurrentFile3(source, &method, &level, 1, nullptr);
    if (error != UNZ_OK) {
        DebugTrace("%s[%d] error %d with zipfile in unzOpenCurrentFile\n", __func__, __LINE__,
                   error);
        return -1;
    }
    // The entry keeps its source date both as fields and as the DOS date, together with its
    // attributes.
    zip_fileinfo entry{};
    entry.tmz_date.tm_sec = info.tmu_date.tm_sec;
    entry.tmz_date.tm_min = info.tmu_date.tm_min;
    entry.tmz_date.tm_hour = info.tmu_date.tm_hour;
    entry.tmz_date.tm_mday = info.tmu_date.tm_mday;
    entry.tmz_date.tm_mon = info.tmu_date.tm_mon;
    entry.tmz_date.tm_year = info.tmu_date.tm_year;
    entry.dosDate = info.dosDate;
    entry.internal_fa = info.internal_fa;
    entry.external_fa = info.external_fa;
    // Raw writing stores the read bytes unchanged under the source's method, level and version;
    // the last argument keeps the entry out of zip64 form.
    error = zipOpenNewFileInZip4_64(output, name, &entry, nullptr, 0, nullptr, 0, nullptr, method,
                                    level, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    info.version, info.flag & ~kDataDescriptorFlag, 0);
    if (error != ZIP_OK) {
        DebugTrace("error in opening %s in zipfile\n", name);
        unzCloseCurrentFile(source);
        return -1;
    }
    auto chunk = std::make_unique<char[]>(kCopyChunkBytes);
    int got = 0;
    // A return of 0 ends the data, and a negative value is a read error, handled below.
    while ((got = unzReadCurrentFile(source, chunk.get(), kCopyChunkBytes)) > 0) {
        if (zipWriteInFileInZip(output, chunk.get(), unsigned(got)) != ZIP_OK) {
            DebugTrace("error in writing %s in the zipfile\n", name);
            unzCloseCurrentFile(source);
            // Even on failure the output entry is closed, with the source's size and CRC, before
            // returning.
            zipCloseFileInZipRaw64(output, info.uncompressed_size, info.crc);
            return -1;
        }
    }
    if (got < 0) {
        DebugTrace("%s[%d] error %d with zipfile in unzReadCurrentFile\n", __func__, __LINE__, got);
        unzCloseCurrentFile(source);
        zipCloseFileInZipRaw64(output, info.uncompressed_size, info.crc);
        return -1;
    }
    if ((error = unzCloseCurrentFile(source)) != UNZ_OK) {
        DebugTrace("%s[%d] error %d with zipfile in unzCloseCurrentFile\n", __func__, __LINE__,
                   error);
        zipCloseFileInZipRaw64(output, info.uncompressed_size, info.crc);
        return -1;
    }
    // Raw writing cannot compute the CRC or the uncompressed size, so both come from the source's
    // directory record.
    if (zipCloseFileInZipRaw64(output, info.uncompressed_size, info.crc) != ZIP_OK) {
        DebugTrace("error in closing %s in the zipfile\n", name);
        return -1;
    }
    return 0;
}
