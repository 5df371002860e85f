/*
 * Parses raw HTTP reply text held in string_views: the status code, Content-Length, the start of a
 * Content-Range, Location, the end of the header block and chunked transfer encoding, plus
 * decoding of a chunked body. The functions share no state. A caller can cut the header with
 * HttpHeaderText and then query its fields. Decimal values pass through ReadDecimal, whose
 * 18-digit cap keeps them within int64_t.
 */
#include "HttpReply.h"

#include <algorithm>
#include <cctype>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// More digits than this cannot be a length this system handles; such values read as absent.
constexpr size_t kMaxLengthDigits = 18;

// The value of the decimal digits starting at `pos`, which are known to be present.
int64_t ReadDecimal(std::string_view text, size_t pos, size_t* end) {
    int64_t value = 0;
    size_t i = pos;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        // Digits past the 18th are still scanned, so `*end` lands after the whole run, but they
        // are not added in; any run longer than 18 digits returns -1. Eighteen nines stay below
        // 2^63, so the value cannot overflow.
        if (i - pos < kMaxLengthDigits) {
            value = value * 10 + (text[i] - '0');
        }
    }
    *end = i;
    return i - pos > kMaxLengthDigits ? -1 : value;
}

// Returns 0-15 for a hex digit of either case and -1 otherwise; 'B' gives 11.
int HexValue(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

size_t FindIgnoringCase(std::string_view text, std::string_view word) {
    auto equal = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), equal);
    return it == text.end() ? std::string_view::npos : static_cast<size_t>(it - text.begin());
}

}  // namespace

int GetHttpReplyCode(std::string_view header, size_t* afterCode) {
    // "HTTP/" may appear after other bytes. Returns -1 with no marker, -2 unless the version is
    // 1.0 or 1.1, and -3 unless three digits follow. For "HTTP/1.1 206 Partial", reply[9..11] is
    // "206", and `afterCode` points past the code and its following byte, clamped to the header
    // size.
    size_t start = header.find("HTTP/");
    if (start == std::string_view::npos) {
        return -1;
    }
    std::string_view reply = header.substr(start);
    if (reply.size() < 8 || reply[5] != '1' || reply[6] != '.' ||
        (reply[7] != '0' && reply[7] != '1')) {
        return -2;
    }
    if (reply.size() < 12 || !IsDigit(reply[9]) || !IsDigit(reply[10]) || !IsDigit(reply[11])) {
        return -3;
    }
    if (afterCode != nullptr) {
        *afterCode = std::min(start + 13, header.size());
    }
    return (reply[9] - '0') * 100 + (reply[10] - '0') * 10 + (reply[11] - '0');
}

int64_t GetHttpReplayPackLength(std::string_view header) {
    // The field name is matched case-sensitively, and only its first occurrence counts. The digits
    // must be followed, after blanks, by CR or LF. "Content-Length: 1024\r\n" gives 1024, while
    // "12x", 0, or more than 18 digits (ReadDecimal's -1) all give 0.
    constexpr std::string_view kField = "Content-Length:";
    size_t field = header.find(kField);
    if (field == std::string_view::npos) {
        return 0;
    }
    size_t pos = header.find_first_not_of(" \t", field + kField.size());
    if (pos == std::string_view::npos || !IsDigit(header[pos])) {
        return 0;  // no value, or a sign or text where the digits belong
    }
    size_t end = 0;
    const int64_t value = ReadDecimal(header, pos, &end);
    // With no non-blank byte after the digits, npos clamps to the size, so a value that runs to
    // the end of the text counts as unterminated.
    end = std::min(header.find_first_not_of(" \t", end), header.size());
    const bool lineEnds = end < header.size() && (header[end] == '\r' || header[end] == '\n');
    return lineEnds && value > 0 ? value : 0;
}

size_t FindHeaderEnd(std::string_view reply) {
    // Returns the offset just past the blank line, where the body starts. For "HTTP/1.1 200
    // OK\r\n\r\nabc" the blank line is at 15, so the result is 19.
    size_t blank = reply.find("\r\n\r\n");
    return blank == std::string_view::npos ? blank : blank + 4;
}

std::string_view HttpHeaderText(std::string_view reply) {
    size_t end = FindHeaderEnd(reply);
    // Cutting at end-2 keeps the CRLF of the last field line but drops the blank line. Every field
    // therefore still ends in a line break, which the Content-Length and Location parsing require.
    return end == std::string_view::npos ? std::string_view{} : reply.substr(0, end - 2);
}

std::optional<std::string> FindRedirectLocation(std::string_view header) {
    // Case-sensitive, with one optional space skipped. The value runs to the next CR or LF, and
    // with no line end the result is nullopt.
    size_t field = header.find("Location:");
    if (field == std::string_view::npos) {
        return std::nullopt;
    }
    size_t start = field + 9;
    if (start < header.size() && header[start] == ' ') {
        ++start;
    }
    size_t end = header.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(header.substr(start, end - start));
}

std::optional<int64_t> GetContentRangeStart(std::string_view header) {
    size_t field = FindIgnoringCase(header, "Content-Range:");
    if (field == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view value = header.substr(field + 14);
    size_t unit = value.find_first_not_of(" \t");
    if (unit == std::string_view::npos || FindIgnoringCase(value.substr(unit, 5), "bytes") != 0) {
        return std::nullopt;
    }
    size_t first = value.find_first_not_of(" \t", unit + 5);
    if (first == std::string_view::npos || !IsDigit(value[first])) {
        return std::nullopt;
    }
    size_t end = 0;
    int64_t start = ReadDecimal(value, first, &end);
    if (start < 0 || end >= value.size() || value[end] != '-') {
        return std::nullopt;
    }
    return start;
}

bool IsChunkedReply(std::string_view header) {
    // An exact, case-sensitive match with a single space.
    return header.find("Transfer-Encoding: chunked") != std::string_view::npos;
}

std::optional<std::string> DecodeChunkedBody(std::string_view body) {
    std::string decoded;
    size_t pos = 0;
    // Each pass skips blanks and reads a hex size, then moves past the rest of the size line
    // (extensions are ignored). It appends `size` bytes and skips a trailing CRLF when present.
    // "5\r\nhello\r\n0\r\n\r\n" decodes to "hello".
    for (;;) {
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) {
            ++pos;
        }
        // A negative size ends the body like a size of 0.
        if (pos < body.size() && body[pos] == '-') {
            return decoded;
        }
        uint64_t size = 0;
        for (; pos < body.size() && HexValue(body[pos]) >= 0; ++pos) {
            // Checking before each shift keeps `size` at most 16 times the body length, far from
            // overflowing uint64_t.
            if (size > body.size()) {
                return std::nullopt;  // larger than anything received: broken
            }
            size = size * 16 + static_cast<uint64_t>(HexValue(body[pos]));
        }
        // A size of 0, or no hex digits at all, ends the body and returns what was decoded;
        // trailers are not read.
        if (size == 0) {
            return decoded;
        }
        size_t lineEnd = body.find("\r\n", pos);
        // A chunk longer than what follows its size line is rejected: "a\r\nhello" claims 10 bytes
        // but only 5 remain.
        if (lineEnd == std::string_view::npos || size > body.size() - (lineEnd + 2)) {
            return std::nullopt;
        }
        pos = lineEnd + 2;
        decoded.append(body.substr(pos, size));
        pos += size;
        if (body.substr(pos, 2) == "\r\n") {
            pos += 2;
        }
    }
}
