/*
 * Builds, stores and loads the manifest of a backup copy. Build walks "Documents" and "Library"
 * through AddEntry and ListFolder, which call each other, and hashes each regular file with
 * HashFile. Save turns the entries into a property list with EntryNode; Load turns them back with
 * EntryFrom and rejects the whole file if any entry is unusable. The constructor sorts by path, so
 * Find and IndexOf can search by halves, and operator== compares entries position by position.
 */
#include "BackupManifest.h"

#include "PcFile.h"
#include "PlistFile.h"

#include "device/PropertyText.h"

#include "common/Trace.h"

#include <dirent.h>
#include <openssl/evp.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

namespace {

constexpr const char* kRoots[] = {"Documents", "Library"};
constexpr size_t kHashChunkBytes = 64 * 1024;
// A manifest lists every file of one app; far beyond any app's file count.
constexpr size_t kMaxManifestBytes = 512 * 1024 * 1024;

// The SHA-256 of a file's bytes in lowercase hex, with its size; empty when unreadable.
std::optional<std::pair<std::string, uint64_t>> HashFile(const std::string& path) {
    const PcFd fd = OpenPcFile(path);
    if (!fd.IsOpen()) {
        return std::nullopt;
    }
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          EVP_MD_CTX_free);
    if (context == nullptr || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    std::vector<char> chunk(kHashChunkBytes);
    uint64_t size = 0;
    for (;;) {
        const ssize_t got = ::read(fd.Get(), chunk.data(), chunk.size());
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        size += static_cast<uint64_t>(got);
        EVP_DigestUpdate(context.get(), chunk.data(), static_cast<size_t>(got));
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // Each digest byte becomes two hex digits, high half first; SHA-256 gives 32 bytes, so the
    // text has 64 characters.
    EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xf];
    }
    return std::make_pair(hex, size);
}

bool AddEntry(const std::string& base, const std::string& path,
              std::vector<ManifestEntry>& entries);

// Adds the entries below the folder `relative` (a path relative to `base`).
bool ListFolder(const std::string& base, const std::string& relative,
                std::vector<ManifestEntry>& entries) {
    // All names are gathered and the listing closed before recursing, so only one listing is open
    // at a time however deep the tree goes.
    DIR* dir = OpenPcFolderListing(base + relative);
    if (dir == nullptr) {
        DebugTrace("could not list '%s'\n", (base + relative).c_str());
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        std::string path = relative;
        // Paths are joined with '/', so relative "Documents" and name "a.txt" give
        // "Documents/a.txt"; `base` must end with '/' for base + path to be a real path.
        path.append("/").append(name);
        if (!AddEntry(base, path, entries)) {
            return false;
        }
    }
    return true;
}

// Adds the entry at `path` (relative to `base`) and, for a folder, what it holds. A missing
// entry adds nothing.
bool AddEntry(const std::string& base, const std::string& path,
              std::vector<ManifestEntry>& entries) {
    struct stat info {};
    // A missing entry, such as an app with no "Library", adds nothing and succeeds; any other
    // lstat error fails the whole build.
    if (::lstat((base + path).c_str(), &info) != 0) {
        return errno == ENOENT;
    }
    if (S_ISDIR(info.st_mode)) {
        // The folder is added before what it holds, and a failure anywhere below it fails the
        // build.
        entries.push_back({path, true, 0, {}, 0, {}});
        return ListFolder(base, path, entries);
    }
    if (S_ISREG(info.st_mode)) {
        const auto hash = HashFile(base + path);
        if (!hash) {
            DebugTrace("could not read '%s'\n", (base + path).c_str());
            return false;
        }
        // The modification time is whole seconds from lstat; the size and hash come from HashFile.
        entries.push_back({path, false, hash->second, hash->first, info.st_mtim.tv_sec, {}});
    }
    // Sockets, FIFOs and device files match none of the branches and are left out without failing.
    if (S_ISLNK(info.st_mode)) {
        std::optional<std::string> target = ReadPcLink(base + path);
        // An empty target is refused, because an empty linkTarget is how ManifestEntry tells that
        // an entry is not a link.
        if (!target || target->empty()) {
            DebugTrace("could not read the link '%s'\n", (base + path).c_str());
            return false;
        }
        entries.push_back({path, false, 0, {}, 0, *target});
    }
    return true;
}

plist_t EntryNode(const ManifestEntry& entry) {
    plist_t node = plist_new_dict();
    plist_dict_set_item(node, "Path", plist_new_string(entry.path.c_str()));
    plist_dict_set_item(node, "Kind",
                        plist_new_string(entry.folder     ? "folder"
                                         : entry.IsLink() ? "link"
                                                          : "file"));
    if (entry.IsLink()) {
        plist_dict_set_item(node, "Target", plist_new_string(entry.linkTarget.c_str()));
    } else if (!entry.folder) {
        plist_dict_set_item(node, "Size", plist_new_uint(entry.size));
        plist_dict_set_item(node, "SHA256", plist_new_string(entry.sha256.c_str()));
        // A negative time is stored as 0 because the stored field is unsigned.
        plist_dict_set_item(
            node, "Modified",
            plist_new_uint(static_cast<uint64_t>(std::max<int64_t>(0, entry.modified))));
    }
    return node;
}

// Empty for a non-dictionary, a missing or empty Path, an unknown Kind, or a link without a
// Target. For a file, Size, SHA256 and Modified are read without being checked.
std::optional<ManifestEntry> EntryFrom(plist_t node) {
    if (node == nullptr || plist_get_node_type(node) != PLIST_DICT) {
        return std::nullopt;
    }
    const auto path = DictString(node, "Path");
    const auto kind = DictString(node, "Kind");
    if (!path || path->empty() || !kind ||
        (*kind != "folder" && *kind != "file" && *kind != "link")) {
        return std::nullopt;
    }
    ManifestEntry entry;
    entry.path = *path;
    entry.folder = *kind == "folder";
    if (*kind == "link") {
        entry.linkTarget = DictString(node, "Target").value_or("");
        if (entry.linkTarget.empty()) {
            return std::nullopt;
        }
    } else if (!entry.folder) {
        entry.size = DictUint(node, "Size");
        entry.sha256 = DictString(node, "SHA256").value_or("");
        entry.modified = static_cast<int64_t>(DictUint(node, "Modified"));
    }
    return entry;
}

}  // namespace

BackupManifest::BackupManifest(std::vector<ManifestEntry> entries) : entries_(std::move(entries)) {
    // Keeps entries_ sorted, which Find and IndexOf rely on. A folder's path is a prefix of every
    // path below it, so the folder sorts before what it holds.
    std::sort(entries_.begin(), entries_.end(),
              [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
}

std::optional<BackupManifest> BackupManifest::Build(const std::string& folder) {
    std::vector<ManifestEntry> entries;
    for (const char* root : kRoots) {
        // Each root is a bare name, so `folder` must end with '/'.
        if (!AddEntry(folder, root, entries)) {
            return std::nullopt;
        }
    }
    return BackupManifest(std::move(entries));
}

std::optional<BackupManifest> BackupManifest::Load(const std::string& folder) {
    plist_t root = ReadPlistDictFile(folder + kManifestFileName, kMaxManifestBytes);
    if (root == nullptr) {
        return std::nullopt;
    }
    plist_t array = plist_dict_get_item(root, "Entries");
    std::optional<BackupManifest> manifest;
    if (array != nullptr && plist_get_node_type(array) == PLIST_ARRAY) {
        std::vector<ManifestEntry> entries;
        const uint32_t count = plist_array_get_size(array);
        for (uint32_t i = 0; i < count; ++i) {
            const auto entry = EntryFrom(plist_array_get_item(array, i));
            if (!entry) {
                // One unusable entry stops the loop. The count check below then leaves the result
                // empty, so a partly valid file is never used.
                break;
            }
            entries.push_back(*entry);
        }
        if (entries.size() == count) {
            manifest = BackupManifest(std::move(entries));
        }
    }
    plist_free(root);
    return manifest;
}

bool BackupManifest::Save(const std::string& folder) const {
    plist_t array = plist_new_array();
    for (const ManifestEntry& entry : entries_) {
        plist_array_append_item(array, EntryNode(entry));
    }
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "Entries", array);
    const bool saved = WritePlistFileDurably(folder + kManifestFileName, root);
    plist_free(root);
    return saved;
}

bool BackupManifest::IsStoredIn(const std::string& folder) {
    return IsPcFile(folder + kManifestFileName);
}

const ManifestEntry* BackupManifest::Find(const std::string& path) const {
    const size_t index = IndexOf(path);
    return index < entries_.size() ? &entries_[index] : nullptr;
}

size_t BackupManifest::IndexOf(const std::string& path) const {
    // The search by halves needs entries_ sorted, which the constructor ensures; with duplicate
    // paths the first one is found.
    const auto it = std::lower_bound(
        entries_.begin(), entries_.end(), path,
        [](const ManifestEntry& entry, const std::string& key) { return entry.path < key; });
    return it != entries_.end() && it->path == path ? static_cast<size_t>(it - entries_.begin())
                                                    : entries_.size();
}

CopySummary BackupManifest::Summary() const {
    CopySummary summary;
    for (const ManifestEntry& entry : entries_) {
        if (entry.IsFile()) {
            ++summary.files;
            summary.bytes += entry.size;
            // Only files count. newestChange is the latest file modification time, and with no
            // files it keeps CopySummary's starting value.
            summary.newestChange = std::max(summary.newestChange, entry.modified);
        }
    }
    return summary;
}

bool BackupManifest::operator==(const BackupManifest& other) const {
    // The four-iterator form returns false when the lengths differ. Modification times are not
    // compared, so a file whose time changed but whose bytes did not still matches.
    return std::equal(entries_.begin(), entries_.end(), other.entries_.begin(),
                      other.entries_.end(), [](const ManifestEntry& a, const ManifestEntry& b) {
                          return a.path == b.path && a.SameContent(b);
                      });
}
