/*
 * Builds the exact HTTP request texts from fixed printf templates, percent-encoding every piece
 * that comes from outside before it is formatted in. Targets pass through EscapeRequestTarget,
 * which also escapes blanks, while host and cookie values pass through EscapeHeaderValue, which
 * keeps blanks but escapes control bytes; both share AppendPercentByte. The probe and range
 * builders pick one of two templates by whether the cookie is empty, and only the cookie form uses
 * the absolute target.
 */
#include "HttpRequest.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr char kTextRequestHead[] =
    "%s %s HTTP/1.1\r\nAccept: */*\r\nHost: %s\r\n"
    "Content-Type:application/x-www-form-urlencoded\r\nContent-Length: %zu\r\n"
    "Connection: close\r\n\r\n";
constexpr char kProbeWithCookie[] =
    "HEAD %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: iTunes/11.1.3 (Windows; Microsoft Windows 7 x64 "
    "Ultimate Edition Service Pack 1 (Build 7601)) AppleWebKit/536.30.1\r\nAccept: */*\r\n"
    "Cookie: %s\r\nConnection: close\r\nConnection: close\r\n\r\n";
constexpr char kProbeWithoutCookie[] =
    "HEAD %s HTTP/1.1\r\nAccept: */*\r\nHost: %s\r\nConnection: close\r\n\r\n";
constexpr char kRangeWithCookie[] =
    "GET %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: iTunes/11.0.1 (Windows; (Build 9200)) "
    "AppleWebKit/536.27.1\r\nAccept: */*\r\nRANGE: bytes=%lld-%lld\r\nCookie: %s\r\n"
    "Connection: close\r\nConnection: close\r\n\r\n";
constexpr char kRangeWithoutCookie[] =
    "GET %s HTTP/1.1\r\nAccept: */*\r\nHost: %s\r\nRANGE: bytes=%lld-%lld\r\n"
    "Connection: close\r\n\r\n";

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    // vsnprintf with a null buffer only measures the text; it runs on a copy because a va_list
    // cannot be walked twice.
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // One byte more for the terminator vsnprintf always writes; a negative length from a failed
    // format yields an empty string.
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    // Drops the terminator so that size() is the text length.
    text.pop_back();
    return text;
}

void AppendPercentByte(std::string* out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out->push_back('%');
    // High nibble then low nibble, so 0x0D becomes "%0D".
    out->push_back(kHex[byte >> 4]);
    out->push_back(kHex[byte & 0xF]);
}

// Header values (host, cookie) keep blanks and non-ASCII text but can never end their line.
std::string EscapeHeaderValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
        // CR and LF are below 0x20, so a value can never end its header line; the blank 0x20
        // itself is kept.
        if (byte < 0x20 || byte == 0x7F) {
            AppendPercentByte(&out, byte);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The target a request names: the absolute form when the request carries a cookie.
std::string PackageTarget(std::string_view host, std::string_view path, std::string_view cookie) {
    // The host goes into the target unescaped here and is escaped together with the path on the
    // next line.
    std::string target =
        cookie.empty() ? std::string(path) : "http://" + std::string(host) + std::string(path);
    return EscapeRequestTarget(target);
}

}  // namespace

std::string EscapeRequestTarget(std::string_view target) {
    std::string out;
    out.reserve(target.size());
    for (char c : target) {
        auto byte = static_cast<unsigned char>(c);
        // Example: "a b" gives "a%20b" and byte 0xC3 gives "%C3"; '%' (0x25) is kept, so existing
        // escapes survive.
        if (byte <= 0x20 || byte >= 0x7F) {
            AppendPercentByte(&out, byte);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string FormatTextRequest(std::string_view method, std::string_view target,
                              std::string_view host, size_t bodyLength) {
    // A string_view need not be null-terminated, so each piece becomes a temporary string; the
    // temporaries live until Format returns, which keeps the c_str pointers valid.
    return Format(kTextRequestHead, std::string(method).c_str(),
                  EscapeRequestTarget(target).c_str(), EscapeHeaderValue(host).c_str(), bodyLength);
}

std::string FormatLengthProbe(std::string_view host, std::string_view path,
                              std::string_view cookie) {
    std::string target = PackageTarget(host, path, cookie);
    std::string hostValue = EscapeHeaderValue(host);
    if (cookie.empty()) {
        return Format(kProbeWithoutCookie, target.c_str(), hostValue.c_str());
    }
    // The cookie is escaped only when it is sent; the empty case uses the template without a
    // Cookie line.
    return Format(kProbeWithCookie, target.c_str(), hostValue.c_str(),
                  EscapeHeaderValue(cookie).c_str());
}

std::string FormatRangeRequest(std::string_view host, std::string_view path,
                               std::string_view cookie, int64_t first, int64_t last) {
    std::string target = PackageTarget(host, path, cookie);
    std::string hostValue = EscapeHeaderValue(host);
    // %lld expects long long, which int64_t need not be.
    auto from = static_cast<long long>(first);
    auto to = static_cast<long long>(last);
    if (cookie.empty()) {
        return Format(kRangeWithoutCookie, target.c_str(), hostValue.c_str(), from, to);
    }
    return Format(kRangeWithCookie, target.c_str(), hostValue.c_str(), from, to,
                  EscapeHeaderValue(cookie).c_str());
}
