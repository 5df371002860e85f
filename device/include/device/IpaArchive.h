// Reading an IPA archive: the entries an install needs, and the app the package holds.
#pragma once

#include "device/DeviceCommand.h"
#include "device/DeviceTypes.h"

#include <zip.h>

#include <optional>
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

// The app a package holds, as its "Payload/<name>.app/Info.plist" describes it.
struct PackageApp {
    std::string appFolder;   // "Payload/<name>.app/"
    std::string executable;  // "CFBundleExecutable"
    // Bundle id, names, version, and as appIdentifier the "application-identifier" of the
    // signing's entitlements ("<appFolder>archived-expanded-entitlements.xcent"; empty when
    // the package carries none).
    InstalledApp app;
};

// Reads the app of an open archive. Empty, with `problem` saying why, when there is no
// "Payload/<name>.app/" folder, its Info.plist does not parse or lacks the bundle id or the
// executable name, or the executable it names is not in the folder.
std::optional<PackageApp> ReadPackageApp(zip_t* archive, std::string& problem);

// Opens a package file and reads its app as ReadPackageApp does; a file that is no zip
// archive is a problem too.
std::optional<PackageApp> ReadPackageFile(const std::string& path, std::string& problem);

// Why the package may not repair bundleId: BadPackage when it is no usable app of that
// bundle id, WrongSigning when its application-identifier is not the promised one,
// WrongVersion when its version is not; None when it may. `problem` says what was found.
RepairFailure CheckPackageFile(const std::string& path, const std::string& bundleId,
                               const PromisedPackage& promised, std::string& problem);
