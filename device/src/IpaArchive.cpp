/*
 * Reads an IPA package through libzip and libplist. It finds the first "Payload/<name>/" folder,
 * reads that folder's Info.plist and, when present, its signing entitlements, and builds a
 * PackageApp from them. ReadPackageFile opens the file read-only, hands the archive to
 * ReadPackageApp and discards it without writing, leaving a reason in `problem` on any failure.
 * CheckPackageFile then compares the package with the expected bundle id and with the promised
 * signing identifier and version.
 */
#include "device/IpaArchive.h"

#include "device/AppRecord.h"
#include "device/PropertyText.h"
#include "device/SafePath.h"

#include "common/Trace.h"

#include <plist/plist.h>

#include <cstring>
#include <string_view>

// Reads one whole entry into `bytes` and returns 0, or a negative code for the step that failed:
// -1 not found, -2 no size, -3 too large, -4 not openable, -5 short read. Only the short read
// clears `bytes`; earlier failures leave it as it was.
int ReadZipEntry(zip_t* archive, const char* name, std::vector<char>& bytes) {
    const zip_int64_t index = zip_name_locate(archive, name, 0);
    if (index < 0) {
        DebugTrace("ERROR: could not locate %s in archive!\n", name);
        return -1;
    }
    zip_stat_t info;
    zip_stat_init(&info);
    // The size must be known, because it sizes both the buffer and the read below.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &info) != 0 ||
        (info.valid & ZIP_STAT_SIZE) == 0) {
        DebugTrace("ERROR: zip_stat_index '%s' failed!\n", name);
        return -2;
    }
    // Checked before the resize, so no entry larger than the limit is ever allocated for.
    if (info.size > kMaxZipEntryBytes) {
        DebugTrace("ERROR: file '%s' is too large!\n", name);
        return -3;
    }
    zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (entry == nullptr) {
        DebugTrace("ERROR: zip_fopen '%s' failed!\n", name);
        return -4;
    }
    bytes.resize(info.size);
    const zip_int64_t read = zip_fread(entry, bytes.data(), info.size);
    zip_fclose(entry);
    // A read shorter than the declared size counts as a failure, so callers never get a truncated
    // entry.
    if (read < 0 || static_cast<zip_uint64_t>(read) != info.size) {
        DebugTrace("ERROR: zip_fread %llu bytes from '%s'\n",
                   static_cast<unsigned long long>(info.size), name);
        bytes.clear();
        return -5;
    }
    return 0;
}

// Takes the first entry under "Payload/", in archive order, and cuts it after its first segment.
// "Payload/Foo.app/Info.plist" gives "Payload/Foo.app/", and a bare "Payload/Foo.app" gives the
// same. The result is empty when no entry lies under "Payload/", and it need not end in ".app/".
std::string FindAppDirectory(zip_t* archive) {
    constexpr std::string_view kPayload = "Payload/";
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* entryName = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (entryName == nullptr) {
            continue;
        }
        const std::string_view name(entryName);
        // "Payload/" itself, with nothing after it, is skipped.
        if (name.size() <= kPayload.size() || name.substr(0, kPayload.size()) != kPayload) {
            continue;
        }
        const size_t slash = name.find('/', kPayload.size());
        if (slash == std::string_view::npos) {
            return std::string(name) + "/";
        }
        return std::string(name.substr(0, slash + 1));
    }
    return {};
}

namespace {

constexpr char kEntitlementsEntry[] = "archived-expanded-entitlements.xcent";

// The Info.plist's root in binary or XML form; null when it does not parse.
plist_t ParseInfoPlist(const std::vector<char>& infoPlist) {
    static constexpr char kBinaryMagic[] = "bplist00";
    plist_t root = nullptr;
    const auto length = static_cast<uint32_t>(infoPlist.size());
    // The eight-byte "bplist00" header selects the binary reader. Any other non-empty input goes
    // to the XML reader, and empty input stays null.
    if (infoPlist.size() >= 8 && memcmp(infoPlist.data(), kBinaryMagic, 8) == 0) {
        plist_from_bin(infoPlist.data(), length, &root);
    } else if (!infoPlist.empty()) {
        plist_from_xml(infoPlist.data(), length, &root);
    }
    if (root == nullptr) {
        DebugTrace("Could not parse Info.plist!\n");
    }
    return root;
}

// The "application-identifier" of the entitlements the package was signed with; empty when
// the package carries no readable entitlements.
std::string ReadApplicationIdentifier(zip_t* archive, const std::string& appFolder) {
    std::vector<char> bytes;
    // Locating the entry first keeps a package without entitlements from being traced as a
    // ReadZipEntry error. The name carries the folder prefix, e.g.
    // "Payload/Foo.app/archived-expanded-entitlements.xcent".
    if (zip_name_locate(archive, (appFolder + kEntitlementsEntry).c_str(), 0) < 0 ||
        ReadZipEntry(archive, (appFolder + kEntitlementsEntry).c_str(), bytes) != 0) {
        return {};
    }
    plist_t root = ParseInfoPlist(bytes);
    std::string identifier;
    if (root != nullptr && plist_get_node_type(root) == PLIST_DICT) {
        identifier = DictString(root, "application-identifier").value_or("");
    }
    plist_free(root);
    return identifier;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

// Empty when the plist does not parse, is not a dictionary, or lacks a CFBundleExecutable string.
std::string ReadBundleExecutable(const std::vector<char>& infoPlist) {
    plist_t root = ParseInfoPlist(infoPlist);
    if (root == nullptr) {
        return {};
    }
    std::string executable;
    if (plist_get_node_type(root) == PLIST_DICT) {
        executable = DictString(root, "CFBundleExecutable").value_or("");
    }
    plist_free(root);
    if (executable.empty()) {
        DebugTrace("Could not determine value for CFBundleExecutable!\n");
    }
    return executable;
}

std::optional<PackageApp> ReadPackageApp(zip_t* archive, std::string& problem) {
    PackageApp package;
    package.appFolder = FindAppDirectory(archive);
    if (!EndsWith(package.appFolder, ".app/")) {
        problem = "no Payload/<name>.app folder";
        return std::nullopt;
    }
    std::vector<char> infoPlist;
    if (ReadZipEntry(archive, (package.appFolder + "Info.plist").c_str(), infoPlist) != 0) {
        problem = "no " + package.appFolder + "Info.plist";
        return std::nullopt;
    }
    plist_t root = ParseInfoPlist(infoPlist);
    std::optional<std::string> bundleVersion;
    // The executable and the application identifier are read only when ReadInstalledApp accepted
    // the root, and before the root is freed.
    const bool read = root != nullptr && ReadInstalledApp(root, package.app, bundleVersion);
    if (read) {
        package.executable = DictString(root, "CFBundleExecutable").value_or("");
        package.app.appIdentifier = ReadApplicationIdentifier(archive, package.appFolder);
    }
    plist_free(root);
    if (!read) {
        problem = package.appFolder + "Info.plist has no CFBundleIdentifier";
        return std::nullopt;
    }
    // The executable must be a name that IsSafeEntryName accepts, and it must exist as an entry
    // directly in the app folder, e.g. "Payload/Foo.app/Foo".
    if (!IsSafeEntryName(package.executable) ||
        zip_name_locate(archive, (package.appFolder + package.executable).c_str(), 0) < 0) {
        problem = "the executable '" + package.executable + "' is missing";
        return std::nullopt;
    }
    return package;
}

std::optional<PackageApp> ReadPackageFile(const std::string& path, std::string& problem) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        problem = "not a zip archive (libzip error " + std::to_string(error) + ")";
        return std::nullopt;
    }
    std::optional<PackageApp> package = ReadPackageApp(archive, problem);
    // zip_discard closes the archive without writing anything back to the file.
    zip_discard(archive);
    return package;
}

// The checks run in a fixed order, so the first mismatch decides: bundle id (BadPackage), then
// signing (WrongSigning), then version (WrongVersion). An empty promised identifier or version
// skips that check.
RepairFailure CheckPackageFile(const std::string& path, const std::string& bundleId,
                               const PromisedPackage& promised, std::string& problem) {
    const std::optional<PackageApp> package = ReadPackageFile(path, problem);
    if (!package) {
        return RepairFailure::BadPackage;
    }
    const InstalledApp& app = package->app;
    if (app.bundleId != bundleId) {
        problem = "the package holds '" + app.bundleId + "'";
        return RepairFailure::BadPackage;
    }
    if (!promised.appIdentifier.empty() && app.appIdentifier != promised.appIdentifier) {
        problem = "the package is signed '" + app.appIdentifier + "', not '" +
                  promised.appIdentifier + "'";
        return RepairFailure::WrongSigning;
    }
    if (!promised.version.empty() && app.version != promised.version) {
        problem = "the package holds version '" + app.version + "', not '" + promised.version + "'";
        return RepairFailure::WrongVersion;
    }
    return RepairFailure::None;
}
