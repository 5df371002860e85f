/*
 * Percent-encodes text for URL queries at two strengths. UrlEncode keeps ASCII letters and digits,
 * turns each whitespace byte into '+' and writes every other byte as %XX in uppercase hex.
 * EscapeQueryDelimiters escapes only '%', '&', '#' and '+', which would split or alter a query
 * value, and passes every other byte through unchanged.
 */
#include "stats/UrlEncode.h"

namespace {

void AppendPercentByte(std::string* out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out->push_back('%');
    // The high nibble comes first, then the low one: byte 0xE4 gives '%', 'E', '4'.
    out->push_back(kHex[byte >> 4]);
    out->push_back(kHex[byte & 0x0F]);
}

bool IsAsciiAlphanumeric(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
}

bool IsWhiteSpace(unsigned char byte) {
    // The range '\t' to '\r' covers tab, newline, vertical tab, form feed and carriage return, so
    // each of these also becomes '+'.
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

}  // namespace

std::string UrlEncode(std::string_view text) {
    std::string encoded;
    // Three output bytes per input byte is the worst case, so the loop never reallocates.
    encoded.reserve(text.size() * 3);
    for (unsigned char byte : text) {
        if (IsAsciiAlphanumeric(byte)) {
            encoded.push_back(static_cast<char>(byte));
        } else if (IsWhiteSpace(byte)) {
            encoded.push_back('+');
        } else {
            AppendPercentByte(&encoded, byte);
        }
    }
    return encoded;
}

std::string EscapeQueryDelimiters(std::string_view text) {
    std::string escaped;
    // Only the input size is reserved; each escaped byte adds two more, which may make the string
    // grow.
    escaped.reserve(text.size());
    for (unsigned char byte : text) {
        if (byte == '%' || byte == '&' || byte == '#' || byte == '+') {
            AppendPercentByte(&escaped, byte);
        } else {
            escaped.push_back(static_cast<char>(byte));
        }
    }
    return escaped;
}
