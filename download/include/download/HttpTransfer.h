// The text exchange that the catalogue query and the statistics logger share with the download
// engine: HTTP/1.1 (over TLS for an "https" address), one connection per request, always
// "Connection: close". It uses its own socket and buffers and shares no state, so any thread
// may call it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Largest answer (header and body) the text exchange accepts.
inline constexpr size_t kMaxTextReplyBytes = 1024 * 1024;

// Text exchange: POST `body` (form content type) to `address`, or GET it when `body` is null.
// The user-agent flag asks for a "User-Agent" line; none is configured, so none is sent.
// Returns the body of a 200 answer (chunked coding decoded), or none with `*error`:
//  -1 missing address, -2 address does not parse, -3 connect, send or receive failure,
//  -4 status other than 200 or an answer over kMaxTextReplyBytes, -5 no header end,
//  -6 broken chunked coding.
std::optional<std::string> GetUrlRespondContent(const char* address, const char* body,
                                                bool withUserAgent, int* error);
