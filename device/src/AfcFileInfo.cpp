/*
 * Turns what the device says about an entry into lookups. The constructor copies the library's key
 * and value texts, Read asks the device and frees the library's list, and Kind, Number and Text
 * each go through Find, a linear search over the copied pairs. UsableEntryNames filters a raw
 * folder listing through IsSafeEntryName, so no name from the device reaches a PC path unchecked.
 */
#include "AfcFileInfo.h"

#include "device/SafePath.h"

#include "common/Trace.h"

#include <charconv>

AfcFileInfo::AfcFileInfo(const char* const* pairs) {
    // The loop stops at the first null key or null value, so an odd-length list drops its last
    // key: {"st_size","10","st_ifmt",null} keeps only the st_size pair.
    for (size_t i = 0; pairs != nullptr && pairs[i] != nullptr && pairs[i + 1] != nullptr; i += 2) {
        pairs_.emplace_back(pairs[i], pairs[i + 1]);
    }
}

AfcFileInfo AfcFileInfo::Read(afc_client_t afc, const std::string& path, afc_error_t* error) {
    char** pairs = nullptr;
    *error = afc_get_file_info(afc, path.c_str(), &pairs);
    // On failure the list is not read even when the library set it, but it is still freed below;
    // the pairs are copied before that free.
    AfcFileInfo info(*error == AFC_E_SUCCESS ? pairs : nullptr);
    if (pairs != nullptr) {
        afc_dictionary_free(pairs);
    }
    return info;
}

// On duplicate keys the first pair wins.
const std::string* AfcFileInfo::Find(const char* key) const {
    for (const auto& [name, value] : pairs_) {
        if (name == key) {
            return &value;
        }
    }
    return nullptr;
}

DeviceFileNode::Kind AfcFileInfo::Kind() const {
    const std::string* kind = Find("st_ifmt");
    if (kind == nullptr) {
        return DeviceFileNode::Kind::Undetermined;
    }
    if (*kind == "S_IFDIR") {
        return DeviceFileNode::Kind::Directory;
    }
    // Any kind other than a folder or a link counts as a file, including texts this code does not
    // know.
    return *kind == "S_IFLNK" ? DeviceFileNode::Kind::Link : DeviceFileNode::Kind::File;
}

uint64_t AfcFileInfo::Number(const char* key) const {
    const std::string* value = Find(key);
    if (value == nullptr) {
        return 0;
    }
    uint64_t number = 0;
    const auto [end, failure] =
        std::from_chars(value->data(), value->data() + value->size(), number);
    // from_chars must consume the whole text, so "12abc", "-5", "" or a value above 2^64-1 all
    // give 0.
    return failure == std::errc() && end == value->data() + value->size() ? number : 0;
}

std::string AfcFileInfo::Text(const char* key) const {
    const std::string* value = Find(key);
    return value != nullptr ? *value : std::string();
}

std::vector<std::string> UsableEntryNames(const char* const* names, const std::string& folderPath) {
    std::vector<std::string> usable;
    for (size_t i = 0; names != nullptr && names[i] != nullptr; ++i) {
        const std::string name = names[i];
        if (name == "." || name == "..") {
            continue;
        }
        if (!IsSafeEntryName(name)) {
            DebugTrace("skipping unusable entry name '%s' in '%s'\n", name.c_str(),
                       folderPath.c_str());
            continue;
        }
        usable.push_back(name);
    }
    return usable;
}
