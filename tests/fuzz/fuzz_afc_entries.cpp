// What the device says about a container's entries (any texts): a folder listing and an
// entry's information pairs, as the library hands them over (null-terminated lists of texts,
// here split at zero bytes). Only safe names come out, and the information reads without
// harm.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "AfcFileInfo.h"
#include "device/SafePath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> texts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            texts.emplace_back();
        } else {
            texts.back().push_back(static_cast<char>(data[i]));
        }
    }
    std::vector<const char*> list;
    for (const std::string& text : texts) {
        list.push_back(text.c_str());
    }
    list.push_back(nullptr);

    for (const std::string& name : UsableEntryNames(list.data(), "/Documents/")) {
        if (name == "." || name == ".." || !IsSafeEntryName(name)) {
            std::abort();
        }
    }
    const AfcFileInfo info(list.data());
    info.Kind();
    info.Number("st_size");
    info.Number("st_mtime");
    info.Text("LinkTarget");
    return 0;
}
