// ParserUrl on arbitrary addresses: never reads past the text, keeps its limits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "UrlInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string address(reinterpret_cast<const char*>(data), size);
    UrlInfo url;
    if (ParserUrl(&url, address.c_str()) == 0) {
        if (url.host.size() > kMaxHostChars || url.path.empty() || url.port < 1 ||
            url.port > 65535 || url.fileName.size() > url.path.size()) {
            std::abort();
        }
    } else if (!url.host.empty() || !url.path.empty()) {
        std::abort();  // a refused address leaves the record empty
    }
    return 0;
}
