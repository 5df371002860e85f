// Assembly of a two-part package: the served second part is restored to a plain zip archive
// and merged with the first part, whose entries it replaces. Entries are copied raw (still
// compressed).
#pragma once

#include <minizip/unzip.h>
#include <minizip/zip.h>

// Bytes at each end of a served second part that are masked: 13 data bytes, then 13 masks.
inline constexpr int kMaskedBlockBytes = 26;

// True when `path` opens as a zip archive whose directory reads to its end.
bool IsWholeArchive(const char* path);

// True when `finalPath` opens as a zip archive and, while both parts are on disk, holds exactly
// the entries that merging them gives, in that order.
bool IsMergedPackage(const char* finalPath, const char* part1Path, const char* part2Path);

// Builds `finalPath` from the parts through a temporary file renamed into place when complete;
// a package already there is kept only when IsMergedPackage says so. Removes the parts on
// success. Returns 0, or non-zero when the parts could not be merged (both stay on disk).
int MergeParts(const char* finalPath, const char* part1Path, const char* part2Path);

// Restores a served second part to a plain zip archive at `outPath`. Returns 0, or -1 (then no
// output is left).
int decodeAuthFile(const char* inPath, const char* outPath);

// Writes `outputPath` with every entry of `firstPath` that `secondPath` lacks, then every entry
// of `secondPath`, in order. Returns 0, or non-zero with the output removed.
int mergerZip(const char* firstPath, const char* secondPath, const char* outputPath);

// Copies the current entry of `source` raw into `output` under `name`, keeping its method,
// level, CRC, sizes, date, attributes, version and flags. Returns 0 or -1.
int WriteBuffertoZip(const char* name, const unz_file_info& info, unzFile source, zipFile output);
