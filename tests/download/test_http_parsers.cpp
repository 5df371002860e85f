// Readers of addresses and answers, and the exact request texts, as tables of cases.
#include <gtest/gtest.h>

#include <string>

#include "HttpRange.h"

namespace {

using namespace std::string_literals;

struct UrlCase {
    const char* address;
    int result;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
    const char* fileName;
};

TEST(ParserUrl, SplitsAddressesIntoTheirParts) {
    const UrlCase cases[] = {
        {"http://example.com:8080/a/b.ipa?x=1", 0, "http", "example.com", 8080, "/a/b.ipa?x=1",
         "b.ipa?x=1"},
        {"https://secure.example.com/pkg.ipa", 0, "https", "secure.example.com", 443, "/pkg.ipa",
         "pkg.ipa"},
        {"HTTPS://secure.example.com:8443/", 0, "HTTPS", "secure.example.com", 8443, "/", ""},
        {"example.com", 0, "", "example.com", 80, "/", ""},
        {"http://example.com", 0, "http", "example.com", 80, "/", ""},
        {"http://user:secret@host.example/p/q", 0, "http", "host.example", 80, "/p/q", "q"},
        {"/relative/path.ipa", 0, "", "", 80, "/relative/path.ipa", "path.ipa"},
        {"http://h/a?u=http://b/c", 0, "http", "h", 80, "/a?u=http://b/c", "c"},
        {"h/a?u=http://b/c", 0, "", "h", 80, "/a?u=http://b/c", "c"},
        {"http://127.0.0.1:65535/", 0, "http", "127.0.0.1", 65535, "/", ""},
        {"http://example.com:80x/a", -1, "", "", 80, "", ""},
        {"http://example.com:/a", -1, "", "", 80, "", ""},
        {"http://example.com:99999/a", -1, "", "", 80, "", ""},
        {"http://example.com:0/a", -1, "", "", 80, "", ""},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.address);
        UrlInfo url;
        url.host = "stale";
        ASSERT_EQ(ParserUrl(&url, c.address), c.result);
        EXPECT_EQ(url.scheme, c.scheme);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.secure, c.port == 443 || c.port == 8443);
        EXPECT_EQ(url.path, c.result == 0 ? c.path : "");
        EXPECT_EQ(url.fileName, c.fileName);
    }
}

TEST(ParserUrl, RefusesMissingArgumentsAndKeepsAtMost255HostCharacters) {
    UrlInfo url;
    EXPECT_EQ(ParserUrl(&url, nullptr), -1);
    EXPECT_EQ(ParserUrl(nullptr, "http://a/"), -1);
    std::string longHost(300, 'h');
    ASSERT_EQ(ParserUrl(&url, ("http://" + longHost + ":81/x").c_str()), 0);
    EXPECT_EQ(url.host, std::string(255, 'h'));
    EXPECT_EQ(url.port, 81);
    EXPECT_EQ(url.path, "/x");
}

TEST(GetHttpReplyCode, ReadsTheStatusBoundsSafely) {
    struct Case {
        std::string text;
        int code;
        size_t after;
    } const cases[] = {
        {"HTTP/1.1 200 OK\r\n", 200, 13},
        {"HTTP/1.0 404 Not Found\r\n", 404, 13},
        {"xxHTTP/1.1 302 Found", 302, 15},
        {"HTTP/1.1 200", 200, 12},
        {"HTTP/1.1 206 ", 206, 13},
        {"", -1, 0},
        {"HTTP", -1, 0},
        {"http/1.1 200 OK", -1, 0},
        {"HTTP/2.0 200 OK", -2, 0},
        {"HTTP/1.2 200 OK", -2, 0},
        {"HTTP/1.", -2, 0},
        {"HTTP/1.1", -3, 0},
        {"HTTP/1.1 ", -3, 0},
        {"HTTP/1.1 20", -3, 0},
        {"HTTP/1.1 2x0 OK", -3, 0},
        {"HTTP/1.1 200\0OK"s, 200, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // An exact-size copy lets the address sanitizer catch any read past the end.
        std::string text = c.text;
        size_t after = 0;
        EXPECT_EQ(GetHttpReplyCode(text, &after), c.code);
        if (c.code > 0) {
            EXPECT_EQ(after, c.after);
        }
    }
}

TEST(GetHttpReplayPackLength, ReadsOnlyAWholeLineOfDigits) {
    struct Case {
        const char* text;
        int64_t length;
    } const cases[] = {
        {"Content-Length: 42\r\n", 42},
        {"Content-Length: 42", 0},
        {"Content-Length:42\r\n", 42},
        {"HTTP/1.1 200 OK\r\nServer: x\r\nContent-Length: 1575707\r\n\r\n", 1575707},
        {"Content-Length: abc 7\r\n", 0},
        {"Content-Length: -7\r\n", 0},
        {"Content-Length: +7\r\n", 0},
        {"Content-Length: 7abc\r\n", 0},
        {"Content-Length: 7 \r\n", 7},
        {"Content-Length:\t7\n", 7},
        {"Content-Length: 0x10\r\n", 0},
        {"content-length: 42\r\n", 0},
        {"Content-Length: \r\n", 0},
        {"Content-Length", 0},
        {"Content-Length:", 0},
        {"X-Other: 5\r\n", 0},
        {"Content-Length: 0\r\n", 0},
        {"Content-Length: 99999999999999999999\r\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GetHttpReplayPackLength(c.text), c.length);
    }
}

TEST(HttpHeaderText, KeepsTheLastLineEndSoALastContentLengthIsRead) {
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 42\r\n\r\n{\"state\":1}";
    EXPECT_EQ(HttpHeaderText(reply), "HTTP/1.1 200 OK\r\nContent-Length: 42\r\n");
    EXPECT_EQ(GetHttpReplayPackLength(HttpHeaderText(reply)), 42);
    EXPECT_EQ(FindHeaderEnd(reply), reply.find('{'));
    EXPECT_EQ(HttpHeaderText("HTTP/1.1 200 OK\r\nContent-Length: 42\r\n"), "");
    EXPECT_EQ(FindHeaderEnd("HTTP/1.1 200 OK\r\n\r"), std::string_view::npos);
}

TEST(FindRedirectLocation, TakesTheAddressUpToTheLineEnd) {
    struct Case {
        const char* header;
        std::optional<std::string> location;
    } const cases[] = {
        {"HTTP/1.1 302 Found\r\nLocation: http://b:81/x?y=1\r\n\r\n", "http://b:81/x?y=1"},
        {"HTTP/1.1 301 Moved\r\nLocation:http://b/x\r\n", "http://b/x"},
        {"Location:  /two-blanks\r\n", " /two-blanks"},
        {"Location: /path-only\n", "/path-only"},
        {"Location: http://b/x", std::nullopt},
        {"location: http://b/x\r\n", std::nullopt},
        {"HTTP/1.1 302 Found\r\n\r\n", std::nullopt},
        {"Location:", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(FindRedirectLocation(c.header), c.location);
    }
}

TEST(GetContentRangeStart, ReadsTheFirstByteOfARange) {
    struct Case {
        const char* header;
        std::optional<int64_t> start;
    } const cases[] = {
        {"HTTP/1.1 206 Partial\r\nContent-Range: bytes 100-199/1000\r\n", 100},
        {"content-range: bytes 0-9/10\r\n", 0},
        {"Content-Range:bytes 1048576-2097151/3145729\r\n", 1048576},
        {"Content-Range: bytes */1000\r\n", std::nullopt},
        {"Content-Range: items 1-2/3\r\n", std::nullopt},
        {"Content-Range: bytes 100", std::nullopt},
        {"Content-Length: 10\r\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(GetContentRangeStart(c.header), c.start);
    }
}

TEST(DecodeChunkedBody, DecodesChunksAndRefusesBrokenCoding) {
    struct Case {
        std::string body;
        std::optional<std::string> decoded;
    } const cases[] = {
        {"5\r\nhello\r\n0\r\n\r\n", "hello"},
        {"4\r\na\r\nb\r\n0\r\n\r\n", "a\r\nb"},
        {"3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde"},
        {"5;name=value\r\nhello\r\n0\r\n\r\n", "hello"},
        {"A\r\n0123456789\r\n0\r\n\r\n", "0123456789"},
        {"0\r\n\r\n", ""},
        {"-1\r\n", ""},
        {"3\r\nabc\r\n", "abc"},
        {"5", std::nullopt},
        {"5\r\nhel", std::nullopt},
        {"a\r\nshort\r\n", std::nullopt},
        {"ffffffffffffffffffffff\r\nx", std::nullopt},
        {"3\r\nabc\r\n4", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(DecodeChunkedBody(c.body), c.decoded);
    }
    EXPECT_TRUE(IsChunkedReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"));
    EXPECT_FALSE(IsChunkedReply("HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n"));
}

TEST(EscapeRequestTarget, EncodesWhatWouldBreakTheRequestLine) {
    struct Case {
        const char* target;
        const char* escaped;
    } const cases[] = {
        {"/rk.js?p=t:2026-12-15 02:16:49,d:ABC", "/rk.js?p=t:2026-12-15%2002:16:49,d:ABC"},
        {"/a\r\nX-Injected: 1", "/a%0D%0AX-Injected:%201"},
        {"/\xE5\x90\x8D", "/%E5%90%8D"},
        {"/a%20b?c=d&e=f", "/a%20b?c=d&e=f"},
        {"/tab\there\x7F", "/tab%09here%7F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(EscapeRequestTarget(c.target), c.escaped);
    }
}

TEST(RequestTexts, AreWrittenByteForByte) {
    EXPECT_EQ(FormatTextRequest("POST", "/web/app/listByBids", "store.example", 27),
              "POST /web/app/listByBids HTTP/1.1\r\nAccept: */*\r\nHost: store.example\r\n"
              "Content-Type:application/x-www-form-urlencoded\r\nContent-Length: 27\r\n"
              "Connection: close\r\n\r\n");
    EXPECT_EQ(FormatLengthProbe("cdn.example", "/a/b.ipa", ""),
              "HEAD /a/b.ipa HTTP/1.1\r\nAccept: */*\r\nHost: cdn.example\r\n"
              "Connection: close\r\n\r\n");
    EXPECT_EQ(FormatLengthProbe("cdn.example", "/a/b.ipa", "k=v; s=1"),
              "HEAD http://cdn.example/a/b.ipa HTTP/1.1\r\nHost: cdn.example\r\n"
              "User-Agent: iTunes/11.1.3 (Windows; Microsoft Windows 7 x64 Ultimate Edition "
              "Service Pack 1 (Build 7601)) AppleWebKit/536.30.1\r\nAccept: */*\r\n"
              "Cookie: k=v; s=1\r\nConnection: close\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(FormatRangeRequest("cdn.example", "/a/b.ipa", "", 0, 1048575),
              "GET /a/b.ipa HTTP/1.1\r\nAccept: */*\r\nHost: cdn.example\r\n"
              "RANGE: bytes=0-1048575\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(FormatRangeRequest("cdn.example", "/a/b.ipa", "k=v", 1048576, 2097151),
              "GET http://cdn.example/a/b.ipa HTTP/1.1\r\nHost: cdn.example\r\n"
              "User-Agent: iTunes/11.0.1 (Windows; (Build 9200)) AppleWebKit/536.27.1\r\n"
              "Accept: */*\r\nRANGE: bytes=1048576-2097151\r\nCookie: k=v\r\n"
              "Connection: close\r\nConnection: close\r\n\r\n");
    // Outside texts never add a line.
    EXPECT_EQ(FormatRangeRequest("h", "/x", "a\r\nInjected: 1", 0, 0).find("\r\nInjected"),
              std::string::npos);
}

}  // namespace
