// GetHttpReplayPackLength and the header cutting on arbitrary answers.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "HttpReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view answer(reinterpret_cast<const char*>(data), size);
    if (GetHttpReplayPackLength(answer) < 0) {
        std::abort();
    }
    // The header text must be empty exactly when no header end is found, and otherwise it ends two
    // bytes before the position FindHeaderEnd gives.
    std::string_view header = HttpHeaderText(answer);
    size_t end = FindHeaderEnd(answer);
    if ((end == std::string_view::npos) != header.empty() ||
        (!header.empty() && header.size() + 2 != end)) {
        std::abort();
    }
    // The cut header on its own must also give a non-negative length.
    if (GetHttpReplayPackLength(header) < 0) {
        std::abort();
    }
    return 0;
}
