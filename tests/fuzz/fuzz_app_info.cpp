// The app-information reader on any text: it never reads outside the text, and a usable
// answer always names its files with a bundle id and version that stay plain file names.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "AppInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    AppFileInfo info;
    int result = ParseAppFileInfo(text, &info);
    if (result == 0) {
        if (!info.bundleId || !info.version || !info.type || !info.iconUrl ||
            !IsSafeNamePart(*info.bundleId) || !IsSafeNamePart(*info.version)) {
            std::abort();
        }
    } else if (result == 1) {
        if (info.state != -1) {
            std::abort();
        }
    } else if (result != -1) {
        std::abort();
    }
    return 0;
}
