// The exact request texts the client sends. Request targets and header values that come from
// outside are written so that they cannot break the request line or add a header: blanks,
// control bytes and non-ASCII bytes are percent-encoded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// `target` with every byte below 0x21, 0x7F and every byte above it percent-encoded
// ("%20" for a blank); other bytes, existing "%XX" escapes included, are kept.
std::string EscapeRequestTarget(std::string_view target);

// Head of the text exchange and the app-info GET, including the closing blank line:
// "<method> <target> HTTP/1.1", Accept, Host, the form Content-Type, Content-Length and
// "Connection: close". The body (for POST) follows it on the wire.
std::string FormatTextRequest(std::string_view method, std::string_view target,
                              std::string_view host, size_t bodyLength);

// HEAD request of the length probe; with a non-empty cookie it names the iTunes user agent,
// carries the cookie and uses the absolute target "http://host/path".
std::string FormatLengthProbe(std::string_view host, std::string_view path,
                              std::string_view cookie);

// GET of the bytes first..last (inclusive) with "RANGE: bytes=first-last"; with a non-empty
// cookie as for FormatLengthProbe.
std::string FormatRangeRequest(std::string_view host, std::string_view path,
                               std::string_view cookie, int64_t first, int64_t last);
