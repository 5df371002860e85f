/*
 * Opens an IPA package with libzip and pulls out what the installer needs, reporting any failure
 * as a device-style error name and description. read first finds the app folder from the first
 * Payload entry ending in ".app/". It then requires a parsable dictionary Info.plist inside that
 * folder and parses the entitlements file if there is one. Finally it walks every entry once to
 * total the app's unpacked size and pick an icon. Every entry it loads goes through readEntry,
 * which caps its size at IpaReader::kMaxEntrySize.
 */
#include "IpaReader.h"

#include <zip.h>

#include <memory>

namespace quillo::devicesim {

namespace {

// zip_discard closes the archive and drops any pending changes; the package is only opened
// read-only, so nothing is written back.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// Loads one whole entry, or nothing when its size is unknown, above kMaxEntrySize, or the read
// fails or comes back short. A zero-length entry yields an empty vector without calling zip_fread.
std::optional<std::vector<std::uint8_t>> readEntry(zip_t* archive, zip_uint64_t index) {
    zip_stat_t st;
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > IpaReader::kMaxEntrySize)
        return std::nullopt;
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(st.size);
    const zip_int64_t n = bytes.empty() ? 0 : zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size)
        return std::nullopt;
    return bytes;
}

// "Payload/<X>.app/" of the first entry inside an .app folder.
std::optional<std::string> appFolder(zip_t* archive) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        const std::string entry = name ? name : "";
        if (entry.rfind("Payload/", 0) != 0)
            continue;
        // The search starts at index 8, the length of "Payload/", so the slash it finds ends the
        // first folder below Payload; "Payload/Demo.app/Info.plist" gives "Payload/Demo.app/".
        const auto slash = entry.find('/', 8);
        if (slash == std::string::npos)
            continue;
        const std::string folder = entry.substr(0, slash + 1);
        // More than 13 characters means at least one character between the 8-character "Payload/"
        // and the 5-character ".app/", so "Payload/.app/" is rejected.
        if (folder.size() > 13 && folder.compare(folder.size() - 5, 5, ".app/") == 0)
            return folder;
    }
    return std::nullopt;
}

}  // namespace

std::optional<IpaContents> IpaReader::read(const std::filesystem::path& package, Failure& failure) {
    int error = 0;
    Archive archive(zip_open(package.c_str(), ZIP_RDONLY, &error));
    if (!archive) {
        failure = {"PackageExtractionFailed", "Could not open the package as a zip archive"};
        return std::nullopt;
    }
    const auto folder = appFolder(archive.get());
    if (!folder) {
        failure = {"PackageInspectionFailed", "No Payload/<name>.app folder in the package"};
        return std::nullopt;
    }
    IpaContents contents;
    const zip_int64_t info = zip_name_locate(archive.get(), (*folder + "Info.plist").c_str(), 0);
    const auto infoBytes =
        info < 0 ? std::nullopt : readEntry(archive.get(), static_cast<zip_uint64_t>(info));
    // A missing, oversized or unreadable Info.plist leaves an empty Plist, which fails the
    // dictionary check below with the same error as an unparsable one.
    contents.infoPlist = infoBytes ? Plist::parse(*infoBytes) : Plist();
    if (!contents.infoPlist.isDict()) {
        failure = {"PackageInspectionFailed", "Info.plist is missing or cannot be parsed"};
        return std::nullopt;
    }
    const zip_int64_t xcent = zip_name_locate(
        archive.get(), (*folder + "archived-expanded-entitlements.xcent").c_str(), 0);
    // Entitlements are optional: without the file they stay empty, and a file that cannot be read
    // or parsed also leaves them empty rather than failing the package.
    if (xcent >= 0) {
        const auto bytes = readEntry(archive.get(), static_cast<zip_uint64_t>(xcent));
        contents.entitlements = bytes ? Plist::parse(*bytes) : Plist();
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    zip_uint64_t iconIndex = 0;
    zip_uint64_t iconSize = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
            continue;
        const std::string name = st.name;
        if (name.rfind(*folder, 0) != 0)
            continue;
        // Counts every entry under the app folder, nested ones included, from the sizes recorded
        // in the archive without reading any data.
        contents.unpackedSize += st.size;
        const std::string rest = name.substr(folder->size());
        const bool topLevelPng = rest.find('/') == std::string::npos && rest.size() > 4 &&
                                 rest.compare(rest.size() - 4, 4, ".png") == 0 &&
                                 rest.find("Icon") != std::string::npos;
        // Keeps the largest candidate within the load limit; the strict comparison lets the first
        // of equal-size candidates win, and a zero-byte one is never picked.
        if (topLevelPng && st.size > iconSize && st.size <= kMaxEntrySize) {
            iconIndex = static_cast<zip_uint64_t>(i);
            iconSize = st.size;
        }
    }
    // If the chosen icon cannot be read, the icon is left empty and the package still succeeds.
    if (iconSize > 0)
        contents.icon = readEntry(archive.get(), iconIndex).value_or(std::vector<std::uint8_t>{});
    return contents;
}

}  // namespace quillo::devicesim
