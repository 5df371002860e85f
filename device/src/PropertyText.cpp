/*
 * Turns property-list nodes into text. Render dispatches on the node type to RenderArray,
 * RenderDict or RenderScalar, which call Render again for nested values, one depth deeper.
 * ForEachEntry walks dictionaries for both RenderDict and DictToProperties and leaves out keys it
 * cannot read. Each rendered value is also traced at an indent equal to its depth. StringValue and
 * DictString give string values only when they hold no NUL, and Base64Encode renders data nodes.
 */
#include "device/PropertyText.h"

#include "common/Trace.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// plist dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr time_t kPlistEpochOffset = 978307200;

std::string FormatDate(plist_t node) {
    int32_t seconds = 0;
    int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    // The plist seconds plus the offset give Unix seconds, which localtime_r can convert.
    const time_t when = static_cast<time_t>(seconds) + kPlistEpochOffset;
    struct tm local {};
    if (localtime_r(&when, &local) == nullptr) {
        return {};
    }
    char text[24];
    // The 24-byte buffer fits the 20 characters of this format plus its NUL; strftime returns 0
    // when text does not fit, which yields an empty string.
    const size_t length = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &local);
    return std::string(text, length);
}

std::string FormatData(plist_t node) {
    char* bytes = nullptr;
    uint64_t length = 0;
    plist_get_data_val(node, &bytes, &length);
    std::string text;
    // A data node with no bytes renders as an empty string; the buffer from plist_get_data_val is
    // freed once it is encoded.
    if (bytes != nullptr) {
        text = Base64Encode(reinterpret_cast<const unsigned char*>(bytes), length);
        free(bytes);
    }
    return text;
}

// The text of a key node; absent when the key holds a NUL, which a binary plist can carry.
// libplist's key reader aborts on such a key and it has no reader that gives a key's length,
// but its XML writer writes a key whole, so a NUL shows in the written text.
std::optional<std::string> KeyText(plist_t key) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(key, &xml, &length);
    const bool readable = xml != nullptr && memchr(xml, '\0', length) == nullptr;
    plist_to_xml_free(xml);
    if (!readable) {
        return std::nullopt;
    }
    // The key is read only after the XML check, so this reader never sees a key holding a NUL.
    char* value = nullptr;
    plist_get_key_val(key, &value);
    std::string text = value != nullptr ? value : "";
    free(value);
    return text;
}

std::string Render(plist_t node, int depth);

std::string RenderArray(plist_t node, int depth) {
    std::string text;
    const uint32_t count = plist_array_get_size(node);
    for (uint32_t i = 0; i < count; ++i) {
        char index[16];
        // Each item is prefixed by its index, for example "0: " then "1: ", and is rendered one
        // level deeper.
        snprintf(index, sizeof index, "%d: ", static_cast<int>(i));
        text += index;
        text += Render(plist_array_get_item(node, i), depth + 1);
    }
    return text;
}

// Calls visit(key, value) for each entry of a dictionary, in order; traces each key. An entry
// whose key holds a NUL is skipped: no reader of these values could ask for it by name.
template <typename Visit>
void ForEachEntry(plist_t dict, int depth, Visit visit) {
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(dict, &iter);
    for (;;) {
        plist_t value = nullptr;
        // The key is not asked for here; it is taken from the value node below, where KeyText can
        // check it for a NUL first.
        plist_dict_next_item(dict, iter, nullptr, &value);
        if (value == nullptr) {
            break;
        }
        const std::optional<std::string> name = KeyText(plist_dict_item_get_key(value));
        if (!name) {
            DebugTrace("%*s(a key with an embedded NUL, skipped)\n", depth, "");
            continue;
        }
        DebugTrace("%*s%s:\n", depth, "", name->c_str());
        visit(*name, value);
    }
    // The iterator from plist_dict_new_iter is released once the walk is done.
    free(iter);
}

std::string RenderDict(plist_t node, int depth) {
    std::string text;
    ForEachEntry(node, depth, [&](const std::string& name, plist_t value) {
        text += name;
        // An array entry shows its item count after its name, for example "Items[3]: ", then its
        // items; every entry ends with "\r\n".
        if (plist_get_node_type(value) == PLIST_ARRAY) {
            char count[24];
            snprintf(count, sizeof count, "[%d]: ", static_cast<int>(plist_array_get_size(value)));
            text += count;
        } else {
            text += ": ";
        }
        text += Render(value, depth + 1);
        text += "\r\n";
    });
    return text;
}

std::string RenderScalar(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return value != 0 ? "true" : "false";
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            char text[32];
            snprintf(text, sizeof text, "%" PRIu64 "\n", value);
            return text;
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            char text[512];
            snprintf(text, sizeof text, "%f\n", value);
            return text;
        }
        case PLIST_STRING:
            // A string holding a NUL renders as empty rather than being cut at the NUL.
            return StringValue(node).value_or("");
        case PLIST_KEY:
            return KeyText(node).value_or("");
        case PLIST_DATE:
            return FormatDate(node);
        case PLIST_DATA:
            return FormatData(node);
        // Any other node type renders as empty text.
        default:
            return {};
    }
}

std::string Render(plist_t node, int depth) {
    switch (plist_get_node_type(node)) {
        case PLIST_ARRAY:
            return RenderArray(node, depth);
        case PLIST_DICT:
            return RenderDict(node, depth);
        default: {
            std::string text = RenderScalar(node);
            // The trace adds a line break only when the rendered text lacks one, so each scalar
            // takes exactly one trace line.
            const bool endsLine = !text.empty() && text.back() == '\n';
            DebugTrace("%*s%s%s", depth, "", text.c_str(), endsLine ? "" : "\n");
            return text;
        }
    }
}

}  // namespace

// Encodes standard padded Base64. Each full 3-byte group packs into 24 bits and yields four 6-bit
// indexes into the alphabet. For example, 4 input bytes give one group of 4 characters, then a
// last byte that gives 2 characters plus "==", which is 8 characters and matches the reserved (4 +
// 2) / 3 * 4.
std::string Base64Encode(const unsigned char* bytes, size_t length) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    // One leftover byte gives two characters and "=="; two leftover bytes give three characters
    // and "=".
    if (const size_t rest = length - i; rest > 0) {
        const uint32_t group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::string> StringValue(plist_t node) {
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) {
        return std::nullopt;
    }
    uint64_t length = 0;
    // The string is read with its length, so a NUL inside it can be found; text with one is
    // refused as a whole.
    const char* text = plist_get_string_ptr(node, &length);
    if (text == nullptr || memchr(text, '\0', length) != nullptr) {
        return std::nullopt;
    }
    return std::string(text, length);
}

std::optional<std::string> DictString(plist_t dict, const char* key) {
    // A missing key yields a null node, which StringValue turns into no value.
    return StringValue(plist_dict_get_item(dict, key));
}

std::string PropertyToText(plist_t node) {
    return node != nullptr ? Render(node, 0) : "";
}

// Only a dictionary is walked; anything else leaves `properties` untouched. Each top-level entry
// is rendered at depth 1 and stored under its key text.
void DictToProperties(plist_t dict, DeviceProperties& properties) {
    if (dict == nullptr || plist_get_node_type(dict) != PLIST_DICT) {
        return;
    }
    ForEachEntry(dict, 0, [&](const std::string& name, plist_t value) {
        properties[name] = Render(value, 1);
    });
}
