/*
 * Builds the install packages a catalogue app is served as: zip archives on disk, each described
 * by URL path, disk path, size and MD5. Build writes a first package with Info.plist, a random
 * executable, a random sinf, entitlements and iTunesMetadata.plist. For a two-part app it also
 * writes a second zip with new executable, sinf and entitlements, scrambles it with ScramblePart
 * and keeps only the scrambled file. Content comes from the app's fields and seeds from its id.
 * Failing to write an archive or file throws std::runtime_error.
 */
#include "PackageBuilder.h"

#include <openssl/evp.h>
#include <plist/plist.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

#include "PartScrambler.h"

namespace quillo::storesim {

namespace {

// Entries carry a fixed time so the same data file always gives the same packages.
constexpr time_t kEntryTime = 1700000000;
// Size of each random sinf entry.
constexpr uint64_t kSinfBytes = 1024;

// plist_t is a void pointer, so the owning pointer is unique_ptr<void> with plist_free as deleter.
struct PlistFree {
    void operator()(plist_t plist) const { plist_free(plist); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

PlistPtr Dict(std::initializer_list<std::pair<const char*, std::string>> strings) {
    PlistPtr dict(plist_new_dict());
    for (const auto& [key, value] : strings) {
        // The dict takes ownership of each new string node, so freeing the dict frees them all.
        plist_dict_set_item(dict.get(), key, plist_new_string(value.c_str()));
    }
    return dict;
}

std::string ToXml(const PlistPtr& plist) {
    char* text = nullptr;
    uint32_t length = 0;
    // The library allocates the output; it is copied into a std::string and then released with the
    // matching free call.
    plist_to_xml(plist.get(), &text, &length);
    std::string xml(text, length);
    plist_to_xml_free(text);
    return xml;
}

std::string ToBinary(const PlistPtr& plist) {
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(plist.get(), &bytes, &length);
    std::string binary(bytes, length);
    plist_to_bin_free(bytes);
    return binary;
}

std::string InfoPlist(const CatalogApp& app) {
    // The executable name fills both CFBundleExecutable and CFBundleName, and the version both
    // version keys.
    PlistPtr info = Dict({{"CFBundleIdentifier", app.bundleId},
                          {"CFBundleExecutable", app.executable},
                          {"CFBundleName", app.executable},
                          {"CFBundleDisplayName", app.simpleName},
                          {"CFBundleShortVersionString", app.version},
                          {"CFBundleVersion", app.version},
                          {"CFBundlePackageType", "APPL"},
                          {"MinimumOSVersion", app.osVersion}});
    return app.package.xmlInfoPlist ? ToXml(info) : ToBinary(info);
}

std::string Entitlements(const std::string& applicationIdentifier) {
    // The team is the part before the first dot: "TEAM.com.example.app" gives "TEAM"; with no dot
    // the whole identifier is used.
    std::string team = applicationIdentifier.substr(0, applicationIdentifier.find('.'));
    PlistPtr entitlements = Dict({{"application-identifier", applicationIdentifier},
                                  {"com.apple.developer.team-identifier", team}});
    plist_t groups = plist_new_array();
    plist_array_append_item(groups, plist_new_string(applicationIdentifier.c_str()));
    plist_dict_set_item(entitlements.get(), "keychain-access-groups", groups);
    return ToXml(entitlements);
}

std::string ITunesMetadata(const CatalogApp& app) {
    PlistPtr metadata = Dict({{"itemName", app.simpleName},
                              {"bundleVersion", app.version},
                              {"softwareVersionBundleId", app.bundleId},
                              {"artistName", "Quillo Demo"}});
    // itemId is stored as an unsigned integer, unlike the string keys.
    plist_dict_set_item(metadata.get(), "itemId", plist_new_uint(static_cast<uint64_t>(app.id)));
    return ToXml(metadata);
}

// Incompressible bytes, the same for the same seed.
std::string RandomBytes(uint64_t count, uint32_t seed) {
    std::mt19937_64 random(seed);
    std::string bytes(count, '\0');
    // Each 64-bit draw fills eight bytes, lowest byte first; a count of 10 uses two draws, taking
    // only the low two bytes of the second.
    for (uint64_t i = 0; i < count; i += 8) {
        uint64_t word = random();
        for (uint64_t j = 0; j < 8 && i + j < count; ++j) {
            bytes[i + j] = static_cast<char>(word >> (8 * j));
        }
    }
    return bytes;
}

struct Entry {
    std::string name;
    std::string content;
    bool store = false;  // kept uncompressed (large random executables)
};

void WriteZip(const std::string& path, const std::vector<std::string>& folders,
              const std::vector<Entry>& entries) {
    int error = 0;
    // ZIP_TRUNCATE replaces any archive already at the path.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        throw std::runtime_error("cannot create " + path);
    }
    bool ok = true;
    for (const std::string& folder : folders) {
        zip_int64_t index = zip_dir_add(archive, folder.c_str(), ZIP_FL_ENC_UTF_8);
        ok = ok && index >= 0 &&
             zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), kEntryTime, 0) == 0;
    }
    for (const Entry& entry : entries) {
        // With freep 0 libzip does not free the buffer, and it reads entries when the archive is
        // closed, so entries must stay alive until zip_close.
        zip_source_t* source =
            zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        zip_int64_t index =
            source == nullptr ? -1
                              : zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        // A source that was not added is still owned here and freed; the first failed add stops
        // adding entries.
        if (index < 0) {
            zip_source_free(source);
            ok = false;
            break;
        }
        auto at = static_cast<zip_uint64_t>(index);
        ok = ok && zip_file_set_mtime(archive, at, kEntryTime, 0) == 0;
        if (entry.store) {
            // Random bytes do not shrink, so these entries skip compression.
            ok = ok && zip_set_file_compression(archive, at, ZIP_CM_STORE, 0) == 0;
        }
    }
    // On any failure the archive is discarded instead of being written, then the error is thrown.
    if (!ok || zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path);
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    // Reads the whole file into memory.
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state covers both opening and writing.
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

ServedFile Describe(const CatalogApp& app, const std::string& folder, const std::string& name) {
    ServedFile file;
    // For app 1001 and name "a.ipa": URL path "/pkg/1001/a.ipa", disk path "<folder>/1001_a.ipa".
    file.urlPath = "/pkg/" + std::to_string(app.id) + "/" + name;
    file.diskPath = folder + "/" + std::to_string(app.id) + "_" + name;
    return file;
}

void Measure(ServedFile* file) {
    std::ifstream stream(file->diskPath, std::ios::binary | std::ios::ate);
    // Opened at the end, so tellg gives the file size.
    file->size = static_cast<uint64_t>(stream.tellg());
    file->md5 = FileMd5(file->diskPath);
}

}  // namespace

std::string FileMd5(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // An empty string stands for a file that cannot be opened.
    if (!file) {
        return {};
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr);
    std::vector<char> buffer(1 << 16);
    // The last, partial read sets EOF, but its gcount bytes are still hashed before the loop ends.
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(file.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    std::string hex;
    // Two lowercase hex digits per byte, so MD5 gives 32 digits.
    for (unsigned i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

AppPackages PackageBuilder::Build(const CatalogApp& app) const {
    const std::string appFolder = "Payload/" + app.executable + ".app/";
    // The id, cut to 32 bits, seeds every random blob; the offsets +1 to +4 make each blob differ.
    const auto seed = static_cast<uint32_t>(app.id);
    const bool twoParts = app.package.parts == 2;
    const std::string baseName = app.bundleId + "_" + app.version;

    AppPackages packages;
    // A two-part app's files get "_p1" and "_p2"; a one-part app gets plain ".ipa".
    packages.first = Describe(app, folder_, baseName + (twoParts ? "_p1.ipa" : ".ipa"));
    // In a two-part app the first part's entitlements use the unsigned prefix before the bundle
    // id; the second part, like a one-part app, uses signingId.
    std::vector<Entry> firstEntries = {
        {appFolder + "Info.plist", InfoPlist(app)},
        {appFolder + app.executable, RandomBytes(app.package.bytes, seed), true},
        {appFolder + "SC_Info/" + app.executable + ".sinf", RandomBytes(kSinfBytes, seed + 1)},
        {appFolder + "archived-expanded-entitlements.xcent",
         Entitlements(twoParts ? kUnsignedIdentifierPrefix + app.bundleId : app.signingId)},
        {"iTunesMetadata.plist", ITunesMetadata(app)},
    };
    // Only the first package has folder entries; the second lists files alone.
    std::vector<std::string> folders = {"Payload/", appFolder, appFolder + "SC_Info/"};
    WriteZip(packages.first.diskPath, folders, firstEntries);
    Measure(&packages.first);
    // A one-part app returns without a second package.
    if (!twoParts) {
        return packages;
    }

    // The second part replaces the executable, its sinf and the entitlements.
    ServedFile second = Describe(app, folder_, baseName + "_p2.ipa");
    const std::string plainPath = second.diskPath + ".plain";
    std::vector<Entry> secondEntries = {
        {appFolder + app.executable, RandomBytes(app.package.diffBytes, seed + 2), true},
        {appFolder + "SC_Info/" + app.executable + ".sinf", RandomBytes(kSinfBytes, seed + 3)},
        {appFolder + "archived-expanded-entitlements.xcent", Entitlements(app.signingId)},
    };
    // Written as a plain zip first, then scrambled into the served path; the plain file is removed
    // afterwards.
    WriteZip(plainPath, {}, secondEntries);
    WriteFile(second.diskPath, ScramblePart(ReadFile(plainPath), seed + 4));
    std::remove(plainPath.c_str());
    // Size and MD5 are those of the scrambled file, the bytes actually served.
    Measure(&second);
    packages.second = std::move(second);
    return packages;
}

}  // namespace quillo::storesim
