// Reading the few entries of an IPA archive that an install needs.
#pragma once

#include <zip.h>

#include <string>
#include <vector>

// Largest archive entry read into memory (10 MiB, inclusive).
inline constexpr uint64_t kMaxZipEntryBytes = 10485760;

// Reads a whole entry. 0 on success; -1 not found, -2 stat failed, -3 larger than
// kMaxZipEntryBytes, -4 cannot open, -5 short read. Each failure is traced.
int ReadZipEntry(zip_t* archive, const char* name, std::vector<char>& bytes);

// "Payload/<folder>/" of the first entry (in archive order) below "Payload/" that names
// more than the "Payload/" prefix; empty when there is none.
std::string FindAppDirectory(zip_t* archive);

// "CFBundleExecutable" of an Info.plist in binary or XML form; empty when the text does
// not parse or has no such string.
std::string ReadBundleExecutable(const std::vector<char>& infoPlist);
