/*
 * Builds the "bids" form body. AppendCatalogueEntry grows a comma-separated list of
 * {"bid","state"} objects, escaping each bundle id through JsonStringText, and
 * BuildCatalogueRequestBody wraps the finished list in the dateArray object.
 */
#include "catalogue/CatalogueRequest.h"

#include "common/Trace.h"

#include <cstdio>

namespace {

// The bundle id as the text of a JSON string: quote, backslash and control bytes escaped;
// other bytes (UTF-8 among them) as they are.
std::string JsonStringText(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A quote or backslash gets a backslash in front, so it cannot end the JSON string early.
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", byte);
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

bool AppendCatalogueEntry(std::string* entries, const std::string& bundleId, bool hasMarkerFolder) {
    if (bundleId.empty() || bundleId.size() > kMaxRequestBundleIdBytes) {
        DebugTrace("%s[%d] bundle id of %zu bytes not asked about\n", __func__, __LINE__,
                   bundleId.size());
        return false;
    }
    // The comma goes only between entries, so a skipped id leaves no empty slot in the list.
    if (!entries->empty()) {
        *entries += ",";
    }
    *entries += "{\"bid\":\"" + JsonStringText(bundleId) +
                "\",\"state\":" + (hasMarkerFolder ? "1" : "0") + "}";
    return true;
}

std::string BuildCatalogueRequestBody(const std::string& entries) {
    return "bids={\"dateArray\":[" + entries + "]}";
}
