// The reply-code reader on arbitrary answers: bounds-safe, results in range.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "HttpReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view answer(reinterpret_cast<const char*>(data), size);
    size_t after = 0;
    int code = GetHttpReplyCode(answer, &after);
    if (code < -3 || code > 999 || (code >= 0 && after > size)) {
        std::abort();
    }
    return 0;
}
