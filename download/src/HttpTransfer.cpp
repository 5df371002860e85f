/*
 * Runs the three client exchanges over HttpSocket: a HEAD probe for a file's length, a ranged GET
 * that hands its open socket to the caller, and a text GET or POST whose whole answer is returned.
 * Each builds its request with the HttpRequest formatters, sends it under one Deadline, and reads
 * the answer with ReceiveHeader or ReceiveWholeReply before parsing it with the HttpReply readers.
 * The probe and the ranged GET follow 301 and 302 answers up to kMaxRedirects times on the same
 * deadline, refusing to move from TLS to plain HTTP; a SocketGuard closes each hop's socket unless
 * the ranged GET succeeds.
 */
#include "download/HttpTransfer.h"
#include "HttpRange.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/Trace.h"
#include "platform/Ticks.h"

namespace {

// The whole probe header must arrive within these bytes; the probe reads nothing more.
constexpr size_t kProbeReplyBytes = 4096;
constexpr size_t kMinTextReadBytes = 2048;
// Added to the address and body lengths when sizing each read of a text answer.
constexpr size_t kTextRequestReserve = 2155;

// Closes the socket it holds when it goes out of scope unless released to the caller.
class SocketGuard {
public:
    explicit SocketGuard(Socket socket) : socket_(socket) {}
    ~SocketGuard() { CloseSocket(socket_); }
    SocketGuard(const SocketGuard&) = delete;
    SocketGuard& operator=(const SocketGuard&) = delete;
    Socket Get() const { return socket_; }
    // Gives up ownership so the destructor closes nothing; whoever takes the socket must close it.
    Socket Release() {
        Socket socket = socket_;
        socket_ = kInvalidSocket;
        return socket;
    }

private:
    Socket socket_;
};

// Reads into buffer[*got, capacity) until the header's blank line has arrived. Returns the
// last read's result: above 0 when the header is complete, 0 when the buffer filled or the
// peer closed first, below 0 on failure.
long ReceiveHeader(Socket socket, char* buffer, size_t capacity, size_t* got,
                   const Deadline& deadline) {
    while (*got < capacity) {
        long n = ReceiveData(socket, buffer + *got, capacity - *got, deadline);
        if (n <= 0) {
            return n;
        }
        *got += static_cast<size_t>(n);
        // The whole buffer is searched again each time, so a blank line split across two reads is
        // still found.
        if (FindHeaderEnd(std::string_view(buffer, *got)) != std::string_view::npos) {
            return n;
        }
    }
    // The buffer filled without a blank line.
    return 0;
}

bool IsRedirect(int status) {
    // Other redirect codes such as 303 or 307 are handled like any failing status.
    return status == 301 || status == 302;
}

// The record a redirect answer points to; none when it names no address that parses, or
// when it would leave TLS for plain HTTP.
std::optional<UrlInfo> RedirectTarget(std::string_view header, const UrlInfo& from) {
    std::optional<std::string> location = FindRedirectLocation(header);
    UrlInfo next;
    if (!location || ParserUrl(&next, location->c_str()) != 0) {
        return std::nullopt;
    }
    // Example: an https page redirecting to an http address returns none, so the caller reports
    // the redirect as a failure.
    if (from.secure && !next.secure) {
        TraceLog("redirect from https to plain http refused [%s]\n", next.host.c_str());
        return std::nullopt;
    }
    return next;
}

}  // namespace

// Returns the length from a 200 answer; 0 on a failed connect, send or read and when the length is
// missing or invalid; -1 for any other status or a redirect it will not follow.
int64_t GetContentLength(const UrlInfo& url, const char* cookie) {
    std::string_view cookieText = cookie != nullptr ? cookie : "";
    UrlInfo current = url;
    Deadline deadline;  // redirects included
    for (int redirects = 0;; ++redirects) {
        // The guard is rebuilt on each pass, so continue closes the previous hop's socket before
        // the next connect.
        SocketGuard socket(Connect(current.host.c_str(), current.port, deadline, current.secure));
        if (socket.Get() == kInvalidSocket) {
            TraceLog("%s[%d] host[%s] port[%d] Connect failure\n", __func__, __LINE__,
                     current.host.c_str(), current.port);
            return 0;
        }
        std::string request = FormatLengthProbe(current.host, current.path, cookieText);
        if (SendData(socket.Get(), request.data(), request.size(), deadline) != 0) {
            TraceLog("http Send data failure\n");
            return 0;
        }
        SleepMs(1);
        char reply[kProbeReplyBytes];
        size_t got = 0;
        long last = ReceiveHeader(socket.Get(), reply, sizeof reply, &got, deadline);
        // Any bytes received are parsed, even when the blank line never arrived; only a read that
        // got nothing fails.
        if (got == 0) {
            TraceLog("%s[%d] ret[%d] errno[%d] WSAGetLastError[%u]\n", __func__, __LINE__,
                     static_cast<int>(last), errno, static_cast<unsigned>(errno));
            return 0;
        }
        std::string_view text(reply, got);
        size_t afterCode = 0;
        int status = GetHttpReplyCode(text, &afterCode);
        if (status == 200) {
            // Searching from after the status code keeps the status line out of the field search;
            // a complete header keeps the line end of its last field.
            int64_t length = GetHttpReplayPackLength(text.substr(afterCode));
            if (length == 0) {
                TraceLog("%s[%d] GetHttpReplayPackLength = %zd\n", __func__, __LINE__,
                         static_cast<ssize_t>(length));
            }
            return length;
        }
        if (IsRedirect(status)) {
            // With redirects counted from 0, at most kMaxRedirects hops are followed; one more
            // redirect ends in -1.
            std::optional<UrlInfo> next =
                redirects < kMaxRedirects ? RedirectTarget(text, current) : std::nullopt;
            if (next) {
                TraceLog("Location[%s]\n", next->host.c_str());
                current = std::move(*next);
                continue;
            }
            TraceLog("%s[%d]\n", __func__, __LINE__);
        }
        TraceLog("%s[%d] http reply value = %d host[%s] doc[%s]\n", __func__, __LINE__, status,
                 current.host.c_str(), current.path.c_str());
        return -1;
    }
}

namespace {

// Checks the answer to a range request and moves the body bytes already read to the start of
// the buffer, reading once more when the announced length is not all there yet.
int AcceptRangeAnswer(Socket socket, std::string_view text, size_t headerEnd, int status,
                      int64_t first, char* buffer, size_t capacity, size_t* size,
                      const Deadline& deadline) {
    // Includes the closing CR LF pair, so the last field keeps its line end for
    // GetHttpReplayPackLength. A segment at offset 0 accepts 200 or 206 without any Content-Range
    // check.
    std::string_view header = text.substr(0, headerEnd);
    // A later segment is only right when the server confirms it starts where we asked; the
    // whole file written into it would corrupt the part.
    if (first != 0 && (status != 206 || GetContentRangeStart(header) != first)) {
        TraceLog("%s[%d] replycode=[%d]\n", "RequestStartDownload", __LINE__, status);
        return -3;
    }
    size_t bodyBytes = text.size() - headerEnd;
    // A header with no body bytes yet is a success with *size 0; the caller reads the body from
    // the socket.
    if (bodyBytes == 0) {
        *size = 0;
        return 0;
    }
    int64_t length = GetHttpReplayPackLength(header);
    if (length == 0) {
        TraceLog("%s[%d] GetHttpReplayPackLength = %lld error!\n", "RequestStartDownload", __LINE__,
                 static_cast<long long>(length));
        return -1;
    }
    // memmove because body and header share the buffer and the two ranges can overlap.
    std::memmove(buffer, buffer + headerEnd, bodyBytes);
    // Example: capacity 65536 and 1000 bytes read with headerEnd 300 leave 700 body bytes at the
    // start; with an announced length of 10000, one more read of up to 64836 bytes goes to
    // buffer+700.
    if (static_cast<int64_t>(bodyBytes) < length && bodyBytes < capacity) {
        long n = ReceiveData(socket, buffer + bodyBytes, capacity - bodyBytes, deadline);
        if (n <= 0) {
            TraceLog("%s[%d] ReceiveData[%d]\n", "RequestStartDownload", __LINE__,
                     static_cast<int>(n));
            return -1;
        }
        bodyBytes += static_cast<size_t>(n);
    }
    *size = bodyBytes;
    return 0;
}

}  // namespace

// *size is the buffer capacity on entry and the body bytes held on success; end is exclusive.
// Returns 0 with *socket open for the caller; -1 on bad arguments or a failed connect, send or
// read; -2 for 403; -3 for other statuses, a rejected redirect or a segment that does not start
// where asked.
int RequestStartDownload(Socket* socket, const UrlInfo& url, const char* host, const char* cookie,
                         int64_t first, int64_t end, char* buffer, size_t* size) {
    if (socket == nullptr) {
        return -1;
    }
    *socket = kInvalidSocket;
    // *socket is already invalid here, so every failure leaves the caller an invalid socket.
    if (buffer == nullptr || size == nullptr || *size == 0) {
        return -1;
    }
    if (first >= end) {
        TraceLog("%s[%d] **offset[%d] end[%d]  failure***\n", __func__, __LINE__,
                 static_cast<int>(first), static_cast<int>(end));
        *size = 0;
        return -1;
    }
    const size_t capacity = *size;
    std::string_view cookieText = cookie != nullptr ? cookie : "";
    UrlInfo current = url;
    // The first hop connects to the given host rather than url.host; after a redirect, the new
    // address's host is used.
    std::string currentHost = host != nullptr ? host : "";
    Deadline deadline;  // redirects included
    for (int redirects = 0;; ++redirects) {
        SocketGuard connection(
            Connect(currentHost.c_str(), current.port, deadline, current.secure));
        if (connection.Get() == kInvalidSocket) {
            TraceLog("Connect failure\n");
            return -1;
        }
        // The inclusive end of RANGE: first 0 and end 1000 ask for bytes=0-999.
        std::string request =
            FormatRangeRequest(currentHost, current.path, cookieText, first, end - 1);
        if (SendData(connection.Get(), request.data(), request.size(), deadline) != 0) {
            TraceLog("%s[%d] http Send data failure\n", __func__, __LINE__);
            return -1;
        }
        SleepMs(1);
        size_t got = 0;
        long last = ReceiveHeader(connection.Get(), buffer, capacity, &got, deadline);
        // Also fails when the header filled the whole buffer without its blank line.
        if (last <= 0) {
            if (got < capacity) {
                TraceLog("%s[%d] ReceiveData[%d]\n", __func__, __LINE__, static_cast<int>(last));
            } else {
                TraceLog("%s[%d] ReceiveData error!!\n", __func__, __LINE__);
            }
            return -1;
        }
        std::string_view text(buffer, got);
        size_t headerEnd = FindHeaderEnd(text);
        // headerEnd is valid here because ReceiveHeader returned above 0 only after finding it.
        int status = GetHttpReplyCode(text.substr(0, headerEnd));
        if (status == 200 || status == 206) {
            int result = AcceptRangeAnswer(connection.Get(), text, headerEnd, status, first, buffer,
                                           capacity, size, deadline);
            // Only on success does the caller take the socket; on any other return the guard
            // closes it.
            if (result == 0) {
                *socket = connection.Release();
            }
            return result;
        }
        if (IsRedirect(status)) {
            std::optional<UrlInfo> next = redirects < kMaxRedirects
                                              ? RedirectTarget(text.substr(0, headerEnd), current)
                                              : std::nullopt;
            if (next) {
                TraceLog("Localtion[%s]\n", next->host.c_str());
                current = std::move(*next);
                currentHost = current.host;
                continue;
            }
            TraceLog("%s[%d] redirect url error![%s]\n", __func__, __LINE__, request.c_str());
        }
        TraceLog("%s[%d] replycode=[%d]\n", __func__, __LINE__, status);
        return status == 403 ? -2 : -3;
    }
}

namespace {

void SetError(int* error, int value) {
    if (error != nullptr) {
        *error = value;
    }
}

// Reads until the peer closes. Returns 0, -3 on a failed read, -4 past kMaxTextReplyBytes.
int ReceiveWholeReply(Socket socket, size_t readBytes, std::string* reply,
                      const Deadline& deadline) {
    // Each read fills at most this many bytes; the loop ends only when the peer closes, a read
    // fails or the limit is passed.
    std::string piece(readBytes, '\0');
    for (;;) {
        long n = ReceiveData(socket, piece.data(), piece.size(), deadline);
        if (n == 0) {
            return 0;
        }
        if (n < 0) {
            TraceLog("%s[%d] ret[%d] errno[%d] WSAGetLastError[%u]\n", "GetUrlRespondContent",
                     __LINE__, static_cast<int>(n), errno, static_cast<unsigned>(errno));
            return -3;
        }
        reply->append(piece.data(), static_cast<size_t>(n));
        // Checked after appending, so the reply may pass kMaxTextReplyBytes by up to one piece
        // before -4.
        if (reply->size() > kMaxTextReplyBytes) {
            TraceLog("%s[%d] http reply length too max\n", "GetUrlRespondContent", __LINE__);
            return -4;
        }
    }
}

}  // namespace

// No user agent is configured in this system, so the flag never adds a line.
std::optional<std::string> GetUrlRespondContent(const char* address, const char* body,
                                                [[maybe_unused]] bool withUserAgent, int* error) {
    // Error codes: -1 no address, -2 unparsable address, -3 connect, send or read failure, -4 a
    // non-200 status or an oversized reply, -5 no blank line, -6 bad chunked data; 0 on success.
    if (address == nullptr) {
        SetError(error, -1);
        return std::nullopt;
    }
    UrlInfo url;
    if (ParserUrl(&url, address) != 0) {
        TraceLog("%s[%d] ParseAppFileInfo error!\n", __func__, __LINE__);
        SetError(error, -2);
        return std::nullopt;
    }
    Deadline deadline;
    SocketGuard socket(Connect(url.host.c_str(), url.port, deadline, url.secure));
    if (socket.Get() == kInvalidSocket) {
        TraceLog("%s[%d] Connect failure\n", __func__, __LINE__);
        SetError(error, -3);
        return std::nullopt;
    }
    std::string_view bodyText = body != nullptr ? body : "";
    // Any non-null body makes a POST, an empty one included; a null body makes a GET.
    std::string request =
        FormatTextRequest(body != nullptr ? "POST" : "GET", url.path, url.host, bodyText.size());
    request.append(bodyText);
    if (SendData(socket.Get(), request.data(), request.size(), deadline) != 0) {
        TraceLog("http Send data failure\n");
        SetError(error, -3);
        return std::nullopt;
    }
    SleepMs(10);

    // Example: a 40-byte address and a 100-byte body give 40 + 2155 + 100 - 1 = 2294 bytes per
    // read.
    size_t readBytes =
        std::max(std::strlen(address) + kTextRequestReserve + bodyText.size(), kMinTextReadBytes) -
        1;
    std::string reply;
    if (int result = ReceiveWholeReply(socket.Get(), readBytes, &reply, deadline); result != 0) {
        SetError(error, result);
        return std::nullopt;
    }
    size_t afterCode = 0;
    // The status is read from the whole reply, which by now holds everything the peer sent.
    int status = GetHttpReplyCode(reply, &afterCode);
    if (status != 200) {
        TraceLog("%s[%d] http reply value = %d\n", __func__, __LINE__, status);
        SetError(error, -4);
        return std::nullopt;
    }
    size_t blank = reply.find("\r\n\r\n", afterCode);
    if (blank == std::string::npos) {
        TraceLog("can't find http body\n");
        SetError(error, -5);
        return std::nullopt;
    }
    // Ends after the CR LF of the last header line so that IsChunkedReply reads that line like any
    // other.
    std::string_view header(reply.data(), blank + 2);
    // Skips all four bytes of the blank line; the rest is the body as received.
    std::string_view received = std::string_view(reply).substr(blank + 4);
    if (!IsChunkedReply(header)) {
        SetError(error, 0);
        return std::string(received);
    }
    std::optional<std::string> decoded = DecodeChunkedBody(received);
    if (!decoded) {
        TraceLog("%s[%d] error http data chunked\n", __func__, __LINE__);
        SetError(error, -6);
        return std::nullopt;
    }
    SetError(error, 0);
    return decoded;
}
