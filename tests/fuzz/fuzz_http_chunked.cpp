// Chunked decoding of arbitrary bodies: bounds-safe, never more bytes out than in.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "HttpReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    if (std::optional<std::string> decoded = DecodeChunkedBody(body);
        decoded && decoded->size() > size) {
        std::abort();
    }
    return 0;
}
