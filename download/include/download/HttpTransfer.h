// The HTTP/1.1 exchanges of the download engine, the catalogue query and the statistics
// logger: plain TCP, one connection per request, always "Connection: close", no TLS.
// Every operation is re-entrant: it uses its own socket and buffers and shares no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "download/HttpReply.h"
#include "download/HttpRequest.h"
#include "download/HttpSocket.h"
#include "download/UrlInfo.h"

// Redirects (301/302) followed in a row before a request fails as for a missing Location.
inline constexpr int kMaxRedirects = 5;
// Largest answer (header and body) the text exchange accepts.
inline constexpr size_t kMaxTextReplyBytes = 1024 * 1024;

// Length of the resource from a HEAD request, following redirects. `cookie` may be null or
// empty (then no Cookie and the path as target). Returns the length; 0 on a connection, send
// or receive failure or a 200 answer without a usable Content-Length; -1 on an HTTP error
// status (or a redirect without a usable Location, or too many redirects).
int64_t GetContentLength(const UrlInfo& url, const char* cookie);

// Starts the transfer of bytes [first, end) of `url`: connects to `host` (the record's port),
// sends the range request for first..end-1 and reads the answer's header. `*size` is the
// buffer's capacity on entry (the header must fit in it) and the count of body bytes now at
// the start of the buffer on return. Follows redirects. A range that does not start at 0 is
// accepted only as 206 with a Content-Range starting at `first`.
// Returns 0 with `*socket` open for the rest of the body; -1 on failure; -2 when the server
// answered 403; -3 for any other refusal. On every failure `*socket` is kInvalidSocket.
int RequestStartDownload(Socket* socket, const UrlInfo& url, const char* host, const char* cookie,
                         int64_t first, int64_t end, char* buffer, size_t* size);

// Text exchange: POST `body` (form content type) to `address`, or GET it when `body` is null.
// The user-agent flag asks for a "User-Agent" line; none is configured, so none is sent.
// Returns the body of a 200 answer (chunked coding decoded), or none with `*error`:
//  -1 missing address, -2 address does not parse, -3 connect, send or receive failure,
//  -4 status other than 200 or an answer over kMaxTextReplyBytes, -5 no header end,
//  -6 broken chunked coding.
std::optional<std::string> GetUrlRespondContent(const char* address, const char* body,
                                                bool withUserAgent, int* error);
