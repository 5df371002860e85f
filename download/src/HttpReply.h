// Readers of HTTP answers. All of them take the received bytes as a string_view and never read
// past its end, whatever the peer sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The three-digit status after "HTTP/1.0 " or "HTTP/1.1 " (found anywhere in `header`).
// Returns -1 without "HTTP/", -2 for another version, -3 when the code is not three digits.
// `afterCode` (optional) receives the offset just past the code and one blank, at most
// header.size().
int GetHttpReplyCode(std::string_view header, size_t* afterCode = nullptr);

// The decimal value of the first "Content-Length:" (exact case) in `header`: blanks, the
// digits, blanks and the line end. Anything else there (a sign, text, digits that run into the
// end of the text) and a missing field give 0, which no caller takes for a length. See
// HttpHeaderText for cutting a header so that its last line keeps its line end.
int64_t GetHttpReplayPackLength(std::string_view header);

// Offset of the first byte after the "\r\n\r\n" that ends the header, or npos.
size_t FindHeaderEnd(std::string_view reply);

// The header of `reply` including the CR LF of its last line (the blank line left out), so
// that a field on the last line is read like any other; empty when the header is incomplete.
std::string_view HttpHeaderText(std::string_view reply);

// The address of the first "Location:" line (exact case): after the colon and one optional
// blank, up to the line end. None without the field or without its line end.
std::optional<std::string> FindRedirectLocation(std::string_view header);

// The first byte of "Content-Range: bytes FIRST-LAST/TOTAL" (field name in any case), or none
// when the field is missing or malformed.
std::optional<int64_t> GetContentRangeStart(std::string_view header);

// True when the header announces "Transfer-Encoding: chunked" (exact case).
bool IsChunkedReply(std::string_view header);

// Decodes a chunked body: hexadecimal size line, that many bytes (which may hold CR LF), CR
// LF, until a size of 0. Returns none when a size line has no line end or a chunk runs past
// the received data.
std::optional<std::string> DecodeChunkedBody(std::string_view body);
