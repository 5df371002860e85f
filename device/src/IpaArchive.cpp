#include "device/IpaArchive.h"

#include "device/PropertyText.h"

#include "common/Trace.h"

#include <plist/plist.h>

#include <cstring>
#include <string_view>

int ReadZipEntry(zip_t* archive, const char* name, std::vector<char>& bytes) {
    const zip_int64_t index = zip_name_locate(archive, name, 0);
    if (index < 0) {
        DebugTrace("ERROR: could not locate %s in archive!\n", name);
        return -1;
    }
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &info) != 0 ||
        (info.valid & ZIP_STAT_SIZE) == 0) {
        DebugTrace("ERROR: zip_stat_index '%s' failed!\n", name);
        return -2;
    }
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
    if (read < 0 || static_cast<zip_uint64_t>(read) != info.size) {
        DebugTrace("ERROR: zip_fread %llu bytes from '%s'\n",
                   static_cast<unsigned long long>(info.size), name);
        bytes.clear();
        return -5;
    }
    return 0;
}

std::string FindAppDirectory(zip_t* archive) {
    constexpr std::string_view kPayload = "Payload/";
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* entryName = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (entryName == nullptr) {
            continue;
        }
        const std::string_view name(entryName);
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

std::string ReadBundleExecutable(const std::vector<char>& infoPlist) {
    static constexpr char kBinaryMagic[] = "bplist00";
    plist_t root = nullptr;
    const auto length = static_cast<uint32_t>(infoPlist.size());
    if (infoPlist.size() >= 8 && memcmp(infoPlist.data(), kBinaryMagic, 8) == 0) {
        plist_from_bin(infoPlist.data(), length, &root);
    } else if (!infoPlist.empty()) {
        plist_from_xml(infoPlist.data(), length, &root);
    }
    if (root == nullptr) {
        DebugTrace("Could not parse Info.plist!\n");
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
