// Header readers of redirects and ranges on arbitrary headers; a Location that parses as an
// address is followed, so it goes through ParserUrl too.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "HttpReply.h"
#include "UrlInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view header(reinterpret_cast<const char*>(data), size);
    if (std::optional<std::string> location = FindRedirectLocation(header)) {
        if (location->size() > size || location->find_first_of("\r\n") != std::string::npos) {
            std::abort();
        }
        UrlInfo url;
        ParserUrl(&url, location->c_str());
    }
    if (std::optional<int64_t> start = GetContentRangeStart(header); start && *start < 0) {
        std::abort();
    }
    IsChunkedReply(header);
    return 0;
}
