// The package exchanges of the download engine: the length probe and the range requests of a
// part. Plain HTTP/1.1 over one connection per request, always "Connection: close".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "HttpReply.h"
#include "HttpRequest.h"
#include "HttpSocket.h"
#include "UrlInfo.h"

// Redirects (301/302) followed in a row before a request fails as for a missing Location.
inline constexpr int kMaxRedirects = 5;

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
