// The HTTP exchanges over real loopback sockets against the stand-in store (and a scripted
// peer for answers the store never gives).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "HttpRange.h"
#include "ScriptedPeer.h"
#include "download/HttpTransfer.h"
#include "storesim/StoreSimSuite.h"

namespace {

using quillo::storesim::StorePackage;

// 1048576 bytes; it sets the segment boundary in the range tests, so a request for [0, kMiB) must
// carry "bytes=0-1048575", whose last number is inclusive.
constexpr int64_t kMiB = 1024 * 1024;

// Two packages: the first is large enough to split at kMiB and needs its head text as a cookie.
// The second has two parts and is fetched without a cookie.
constexpr char kStoreData[] = R"({"apps": [
  {"id": 1, "bundleId": "com.test.one", "version": "1.0", "head": "k=one; s=1",
   "package": {"parts": 1, "sizeKiB": 1536}},
  {"id": 2, "bundleId": "com.test.two", "version": "2.0", "head": "k=two",
   "package": {"parts": 2, "sizeKiB": 200, "diffKiB": 64}}
]})";

// Reads up to count bytes of the file on disk starting at first. The result is cut to what
// gcount() reports, so a window that runs past the end of the file yields fewer bytes instead of
// trailing zeros.
std::string FileBytes(const std::string& path, int64_t first, int64_t count) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(first);
    std::string bytes(static_cast<size_t>(count), '\0');
    file.read(bytes.data(), count);
    bytes.resize(static_cast<size_t>(file.gcount()));
    return bytes;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void. A bad address is reported, but the partly filled UrlInfo is still returned.
UrlInfo Parse(const std::string& address) {
    UrlInfo url;
    EXPECT_EQ(ParserUrl(&url, address.c_str()), 0) << address;
    return url;
}

// A port on the loopback where nothing listens.
int ClosedPort() {
    // The peer lives only inside this call, so the returned port came from a listener that no
    // longer exists once the function returns.
    ScriptedPeer peer("", 1);
    return peer.Port();
}

class HttpTransferTest : public quillo::storesim::StoreSimSuite<HttpTransferTest> {
public:
    static std::string StoreData() { return kStoreData; }

protected:
    void SetUp() override {
        // The base SetUp runs first so that store_ exists before packages are looked up in it.
        StoreSimSuite::SetUp();
        one_ = store_->FindPackage("com.test.one");
        two_ = store_->FindPackage("com.test.two");
        // twoParts is checked because the tests read two_->second, which only a two-part package
        // has.
        ASSERT_TRUE(one_ != nullptr && two_ != nullptr && two_->twoParts);
    }
    // ASSERT here only ends this helper; the test calling it still runs on after a failed fault.
    void Fault(const std::string& json) { ASSERT_TRUE(store_->AddFault(json)) << json; }

    // Fetches [first, end) the way the engine does: the range request, then reads until the
    // segment is complete or the connection ends.
    struct Segment {
        // Mirrors RequestStartDownload's return code; zero means the header was accepted and the
        // socket is open.
        int result = 0;
        std::string bytes;
        // The last ReceiveData result: 0 when the peer closed, -1 when the read failed or timed
        // out, positive when the loop stopped because the segment was full.
        long lastRead = 0;
    };
    static Segment Fetch(const UrlInfo& url, const std::string& cookie, int64_t first, int64_t end,
                         size_t capacity = 1024) {
        Segment segment;
        std::vector<char> buffer(capacity);
        size_t size = buffer.size();
        Socket socket = kInvalidSocket;
        // size goes in as the buffer's capacity and comes back as the count of body bytes already
        // read past the header. Those bytes are the start of the segment.
        segment.result = RequestStartDownload(&socket, url, url.host.c_str(), cookie.c_str(), first,
                                              end, buffer.data(), &size);
        if (segment.result != 0) {
            // On any refusal the call must leave no open socket behind, so nothing is closed here.
            EXPECT_EQ(socket, kInvalidSocket);
            return segment;
        }
        segment.bytes.assign(buffer.data(), size);
        std::vector<char> piece(128 * 1024);
        // Stops once end - first bytes are in hand or at the first read that returns 0 or less. A
        // stall therefore ends with lastRead -1 after the Deadline time-out.
        while (static_cast<int64_t>(segment.bytes.size()) < end - first) {
            segment.lastRead = ReceiveData(socket, piece.data(), piece.size(), Deadline());
            if (segment.lastRead <= 0) {
                break;
            }
            segment.bytes.append(piece.data(), static_cast<size_t>(segment.lastRead));
        }
        CloseSocket(socket);
        // The engine stops at the segment's end whatever the peer sends on.
        segment.bytes.resize(
            std::min<size_t>(segment.bytes.size(), static_cast<size_t>(end - first)));
        return segment;
    }

    const StorePackage* one_ = nullptr;
    const StorePackage* two_ = nullptr;
};

TEST_F(HttpTransferTest, LengthProbeSendsTheExactTextsAndReadsTheLength) {
    UrlInfo first = Parse(one_->first.url);
    // The probe returns the part's size both with a cookie and, for the second package, with a
    // null cookie.
    EXPECT_EQ(GetContentLength(first, one_->head.c_str()), static_cast<int64_t>(one_->first.size));
    UrlInfo second = Parse(two_->second.url);
    EXPECT_EQ(GetContentLength(second, nullptr), static_cast<int64_t>(two_->second.size));

    // Only the two HEAD probes touched /pkg/, so exactly two records are expected, in sending
    // order.
    auto requests = store_->Requests("/pkg/");
    ASSERT_EQ(requests.size(), 2u);
    // With a cookie the request uses the absolute form of the target and a fixed header set,
    // including Connection twice. Without one it uses the short origin form. Both are compared
    // byte for byte, so any change in header order or spelling fails here.
    EXPECT_EQ(requests[0].head,
              "HEAD http://127.0.0.1" + first.path +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: iTunes/11.1.3 (Windows; Microsoft "
                  "Windows 7 x64 Ultimate Edition Service Pack 1 (Build 7601)) "
                  "AppleWebKit/536.30.1\r\nAccept: */*\r\nCookie: k=one; s=1\r\n"
                  "Connection: close\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(requests[1].head, "HEAD " + second.path +
                                    " HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1\r\n"
                                    "Connection: close\r\n\r\n");
}

TEST_F(HttpTransferTest, LengthProbeFollowsRedirectsAndReportsRefusals) {
    struct Case {
        const char* fault;  // injected on the first part, or empty
        bool withCookie;
        int64_t expected;  // -2 stands for the file's size
    } const cases[] = {
        {"", false, -1},
        {R"({"kind":"status","status":404})", true, -1},
        {R"({"kind":"redirect","hops":3})", true, -2},
        {R"({"kind":"redirect","hops":5,"status":301})", true, -2},
        {R"({"kind":"redirect","hops":6})", true, -1},
        {R"({"kind":"redirect","location":"path"})", true, 0},
        {R"({"kind":"redirect","location":"missing"})", true, -1},
        {R"({"kind":"contentLengthLast"})", true, -2},
    };
    UrlInfo url = Parse(one_->first.url);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Faults are cleared on every pass so that each case sees only its own fault.
        ASSERT_TRUE(store_->ClearFaults());
        if (*c.fault != '\0') {
            Fault(c.fault);
        }
        int64_t expected = c.expected == -2 ? static_cast<int64_t>(one_->first.size) : c.expected;
        EXPECT_EQ(GetContentLength(url, c.withCookie ? one_->head.c_str() : ""), expected);
    }
    // An unreachable port yields 0, which the probe keeps apart from the -1 of an answer that
    // refuses.
    EXPECT_EQ(
        GetContentLength(Parse("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x"), nullptr),
        0);
}

TEST_F(HttpTransferTest, RangeRequestsDeliverTheAskedSegments) {
    UrlInfo url = Parse(one_->first.url);
    auto size = static_cast<int64_t>(one_->first.size);
    Segment head = Fetch(url, one_->head, 0, kMiB);
    ASSERT_EQ(head.result, 0);
    EXPECT_TRUE(head.bytes == FileBytes(one_->first.diskPath, 0, kMiB))
        << head.bytes.size() << " bytes";
    // The tail segment runs from kMiB to the part's size, so it is size - kMiB bytes long and ends
    // exactly at the file's end.
    Segment tail = Fetch(url, one_->head, kMiB, size);
    ASSERT_EQ(tail.result, 0);
    EXPECT_TRUE(tail.bytes == FileBytes(one_->first.diskPath, kMiB, size - kMiB))
        << tail.bytes.size() << " bytes";

    UrlInfo second = Parse(two_->second.url);
    Segment plain = Fetch(second, "", 10, 20);
    ASSERT_EQ(plain.result, 0);
    EXPECT_TRUE(plain.bytes == FileBytes(two_->second.diskPath, 10, 10))
        << plain.bytes.size() << " bytes";

    auto requests = store_->Requests("/pkg/");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].head,
              "GET http://127.0.0.1" + url.path +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: iTunes/11.0.1 (Windows; (Build "
                  "9200)) AppleWebKit/536.27.1\r\nAccept: */*\r\nRANGE: bytes=0-1048575\r\n"
                  "Cookie: k=one; s=1\r\nConnection: close\r\nConnection: close\r\n\r\n");
    // The end is the file's last byte index: for a size of S, the header reads
    // bytes=1048576-(S-1).
    EXPECT_EQ(requests[1].range, "bytes=1048576-" + std::to_string(size - 1));
    // Fetching [10, 20) without a cookie sends RANGE: bytes=10-19 in the short request form.
    EXPECT_EQ(requests[2].head, "GET " + second.path +
                                    " HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1\r\n"
                                    "RANGE: bytes=10-19\r\nConnection: close\r\n\r\n");
}

TEST_F(HttpTransferTest, RangeRequestsTellRefusalsApart) {
    struct Case {
        const char* fault;
        bool withCookie;
        int64_t first;
        int expected;
    } const cases[] = {
        {"", false, 0, -2},
        {R"({"kind":"status","status":403})", true, kMiB, -2},
        {R"({"kind":"status","status":404})", true, 0, -3},
        {R"({"kind":"status","status":500})", true, 0, -3},
        {R"({"kind":"ignoreRanges"})", true, kMiB, -3},
        {R"({"kind":"ignoreRanges"})", true, 0, 0},
        {R"({"kind":"redirect","hops":2})", true, kMiB, 0},
        {R"({"kind":"redirect","hops":6})", true, 0, -3},
        {R"({"kind":"redirect","location":"missing"})", true, 0, -3},
        {R"({"kind":"redirect","location":"path"})", true, 0, -1},
    };
    UrlInfo url = Parse(one_->first.url);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " from " + std::to_string(c.first));
        ASSERT_TRUE(store_->ClearFaults());
        if (*c.fault != '\0') {
            Fault(c.fault);
        }
        // Every case asks for 4096 bytes, so a result of 0 can be checked against the same window
        // of the file.
        Segment segment = Fetch(url, c.withCookie ? one_->head : "", c.first, c.first + 4096);
        EXPECT_EQ(segment.result, c.expected);
        if (c.expected == 0) {
            EXPECT_TRUE(segment.bytes == FileBytes(one_->first.diskPath, c.first, 4096))
                << segment.bytes.size() << " bytes";
        }
    }
}

TEST_F(HttpTransferTest, RangeRequestsRefuseBadArguments) {
    UrlInfo url = Parse(one_->first.url);
    // An empty range, first equal to end, is refused before anything is sent.
    EXPECT_EQ(Fetch(url, one_->head, 100, 100).result, -1);
    // The answer's header must fit into the caller's buffer.
    EXPECT_EQ(Fetch(url, one_->head, 0, 100, 64).result, -1);
    // The socket is preset to a non-invalid value to show that even a refusal for a null buffer
    // and size resets it to kInvalidSocket.
    Socket socket = 7;
    EXPECT_EQ(
        RequestStartDownload(&socket, url, url.host.c_str(), nullptr, 0, 10, nullptr, nullptr), -1);
    EXPECT_EQ(socket, kInvalidSocket);
    UrlInfo closed = Parse("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x");
    // Here an unreachable peer gives -1, unlike the length probe's 0.
    EXPECT_EQ(Fetch(closed, "", 0, 10).result, -1);
}

TEST_F(HttpTransferTest, StallsCutsAndSlowLinks) {
    UrlInfo url = Parse(one_->first.url);
    // The peer sends 5000 bytes and then goes quiet for 60 s, once. The segment keeps those 5000
    // bytes with result 0, and only lastRead shows the failure.
    Fault(R"({"kind":"stall","afterBytes":5000,"seconds":60,"times":1})");
    auto started = std::chrono::steady_clock::now();
    Segment stalled = Fetch(url, one_->head, 0, kMiB);
    auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(stalled.result, 0);
    EXPECT_EQ(stalled.lastRead, -1);
    EXPECT_TRUE(stalled.bytes == FileBytes(one_->first.diskPath, 0, 5000))
        << stalled.bytes.size() << " bytes";
    // Bounded by the receive time-out, far below the 60 s the peer stays silent.
    EXPECT_LT(waited, std::chrono::seconds(40));

    // A slow link delivers the same bytes, just later.
    Fault(R"({"kind":"bandwidth","bytesPerSecond":1048576,"times":1})");
    // At 1048576 bytes per second the 300000-byte window takes about 0.3 s but must match the file
    // exactly.
    Segment slow = Fetch(url, one_->head, 100000, 400000);
    ASSERT_EQ(slow.result, 0);
    EXPECT_TRUE(slow.bytes == FileBytes(one_->first.diskPath, 100000, 300000)) << slow.bytes.size();

    // A close after 7000 bytes ends the loop with lastRead 0, a clean end of stream, unlike the
    // stall's -1.
    Fault(R"({"kind":"close","afterBytes":7000,"times":1})");
    Segment cut = Fetch(url, one_->head, 0, kMiB);
    ASSERT_EQ(cut.result, 0);
    EXPECT_EQ(cut.lastRead, 0);
    EXPECT_TRUE(cut.bytes == FileBytes(one_->first.diskPath, 0, 7000))
        << cut.bytes.size() << " bytes";
}

TEST_F(HttpTransferTest, TextExchangePostsTheBodyAsGiven) {
    std::string body =
        R"(bids={"dateArray":[{"bid":"com.test.one","state":0},{"bid":"com.unknown","state":1}]})";
    int error = 1;
    // Passing true sends the body as a POST, and the body is sent without any encoding. The
    // Content-Length in the expected head equals body.size().
    auto answer = GetUrlRespondContent(store_->CatalogueUrl().c_str(), body.c_str(), true, &error);
    ASSERT_TRUE(answer);
    EXPECT_EQ(error, 0);
    EXPECT_NE(answer->find("\"bundleId\":\"com.test.one\""), std::string::npos);
    // The answer lists only known bundle ids, so the unknown one must be absent.
    EXPECT_EQ(answer->find("com.unknown"), std::string::npos);

    auto requests = store_->Requests("/web/app/listByBids");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].head,
              "POST /web/app/listByBids HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1\r\n"
              "Content-Type:application/x-www-form-urlencoded\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(requests[0].body, body);
}

TEST_F(HttpTransferTest, TextExchangeEncodesOutsideTextsInTheTarget) {
    std::string address =
        store_->BaseUrl() +
        "/rk.js?p=t:2026-12-15 02:16:49,d:\xE5\x90\x8D\r\nX-Evil: 1,k:QuilloHelperPC"
        "&a=Start";
    int error = 1;
    auto answer = GetUrlRespondContent(address.c_str(), nullptr, false, &error);
    ASSERT_TRUE(answer);
    EXPECT_EQ(error, 0);
    auto requests = store_->Requests("/rk.js");
    ASSERT_EQ(requests.size(), 1u);
    // Spaces become %20, CR LF becomes %0D%0A and high bytes become uppercase %XX, while ':', ',',
    // '?', '&' and '=' pass through. Unencoded, the CR LF would end the request line inside the
    // target.
    EXPECT_EQ(requests[0].target,
              "/rk.js?p=t:2026-12-15%2002:16:49,d:%E5%90%8D%0D%0AX-Evil:%201,k:QuilloHelperPC"
              "&a=Start");
    // A GET with a null body still carries the form Content-Type and Content-Length: 0.
    EXPECT_EQ(requests[0].head, "GET " + requests[0].target +
                                    " HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1\r\n"
                                    "Content-Type:application/x-www-form-urlencoded\r\n"
                                    "Content-Length: 0\r\nConnection: close\r\n\r\n");
}

// The store's header for a text answer; its size only depends on the digits of the length.
size_t TextHeaderBytes(const std::string& baseUrl, size_t bodyBytes) {
    int error = 0;
    // The first exchange only confirms that the store returns exactly bodyBytes. The raw exchange
    // below then measures everything sent before the body.
    auto body = GetUrlRespondContent((baseUrl + "/text?bytes=" + std::to_string(bodyBytes)).c_str(),
                                     nullptr, false, &error);
    EXPECT_TRUE(body && body->size() == bodyBytes);
    UrlInfo url = Parse(baseUrl + "/text?bytes=" + std::to_string(bodyBytes));
    Socket socket = Connect(url.host.c_str(), url.port, Deadline());
    std::string request = FormatTextRequest("GET", url.path, url.host, 0);
    EXPECT_EQ(SendData(socket, request.data(), request.size(), Deadline()), 0);
    std::string reply;
    std::vector<char> piece(64 * 1024);
    // Reads until the peer closes, so reply holds header and body, and subtracting bodyBytes
    // leaves the header's length.
    for (long n; (n = ReceiveData(socket, piece.data(), piece.size(), Deadline())) > 0;) {
        reply.append(piece.data(), static_cast<size_t>(n));
    }
    CloseSocket(socket);
    return reply.size() - bodyBytes;
}

TEST_F(HttpTransferTest, TextExchangeAcceptsExactlyOneMebibyte) {
    // Measured with a seven-digit length. That matches largest and largest + 1 only while those
    // also have seven digits, which the limit in the test's name keeps true.
    const size_t header = TextHeaderBytes(store_->BaseUrl(), 1000000);
    // The limit covers header plus body, so the largest accepted body is the limit minus the
    // header. One more byte must give -4 and no body.
    const size_t largest = kMaxTextReplyBytes - header;
    struct Case {
        size_t bodyBytes;
        int error;
    } const cases[] = {{largest, 0}, {largest + 1, -4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bodyBytes);
        int error = 1;
        auto body = GetUrlRespondContent(
            (store_->BaseUrl() + "/text?bytes=" + std::to_string(c.bodyBytes)).c_str(), nullptr,
            false, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(body.has_value(), c.error == 0);
        if (body) {
            EXPECT_EQ(body->size(), c.bodyBytes);
        }
    }
}

TEST_F(HttpTransferTest, TextExchangeDecodesChunkedAnswers) {
    // Four-byte chunks split the body so that its own CR LF pairs fall inside and across chunks.
    // The decoder must take chunk sizes only from the chunk framing.
    Fault(R"({"kind":"chunked","path":"/text","chunkBytes":4})");
    int error = 1;
    auto small = GetUrlRespondContent(
        (store_->BaseUrl() + "/text?body=ab%0D%0Acd%0D%0Aefg").c_str(), nullptr, false, &error);
    ASSERT_TRUE(small);
    EXPECT_EQ(*small, "ab\r\ncd\r\nefg");
    ASSERT_TRUE(store_->ClearFaults());
    Fault(R"({"kind":"chunked","path":"/text","chunkBytes":1000})");
    // 100000 bytes in 1000-byte chunks makes 100 chunks, and the decoded body must keep the
    // store's repeating pattern unchanged.
    auto large = GetUrlRespondContent((store_->BaseUrl() + "/text?bytes=100000").c_str(), nullptr,
                                      false, &error);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size(), 100000u);
    EXPECT_EQ(large->substr(0, 40), "0123456789abcdefghijklmnopqrstuvwxyz\r\n01");
}

TEST_F(HttpTransferTest, TextExchangeReportsEachFailure) {
    // The 404 fault is limited to /text, so only the fourth case meets it.
    Fault(R"({"kind":"status","path":"/text","status":404})");
    struct Case {
        std::optional<std::string> address;
        int error;
    } const cases[] = {
        {std::nullopt, -1},
        {"http://127.0.0.1:80x/", -2},
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", -3},
        {store_->BaseUrl() + "/text?bytes=10", -4},
        {ScriptedPeer("", 0).Url("/"), -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.value_or("(none)"));
        int error = 1;
        EXPECT_FALSE(
            GetUrlRespondContent(c.address ? c.address->c_str() : nullptr, nullptr, false, &error));
        EXPECT_EQ(error, c.error);
    }
}

// Answers that arrive split at random points read the same as whole ones.
TEST(HttpAnswersInPieces, ReadTheSameWhereverTheyAreSplit) {
    // Each seed splits the scripted answer at different points, and the outcome must not depend on
    // the split.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        {
            ScriptedPeer peer("HTTP/1.1 200 OK\r\nServer: x\r\nContent-Length: 12345\r\n\r\n",
                              seed);
            EXPECT_EQ(GetContentLength(Parse(peer.Url("/a.ipa")), nullptr), 12345);
        }
        {
            ScriptedPeer peer(
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"
                "4\r\na\r\nb\r\n0\r\n\r\n",
                seed);
            int error = 1;
            auto body = GetUrlRespondContent(peer.Url("/t").c_str(), "x=1", false, &error);
            ASSERT_TRUE(body);
            EXPECT_EQ(*body, "helloa\r\nb");
        }
        {
            ScriptedPeer peer(
                "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/10\r\n"
                "Content-Length: 10\r\n\r\n0123456789",
                seed);
            Socket socket = kInvalidSocket;
            char buffer[1024];
            size_t size = sizeof buffer;
            UrlInfo url = Parse(peer.Url("/a.ipa"));
            ASSERT_EQ(
                RequestStartDownload(&socket, url, "127.0.0.1", nullptr, 0, 10, buffer, &size), 0);
            // Part of the body may already sit in the buffer after the header, and the rest comes
            // from later reads; only the two joined must equal the ten digits.
            std::string body(buffer, size);
            for (long n; (n = ReceiveData(socket, buffer, sizeof buffer, Deadline())) > 0;) {
                body.append(buffer, static_cast<size_t>(n));
            }
            CloseSocket(socket);
            EXPECT_EQ(body, "0123456789");
        }
    }
}

// A peer that sends a byte now and then but never ends its header holds no exchange beyond its
// deadline.
TEST(HttpExchangeDeadline, TricklingHeaderEndsTheExchange) {
    ScriptedPeer peer("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(100000, 'a'), 1,
                      std::chrono::milliseconds(200));
    // Both exchanges fail the way an unreachable peer does: 0 from the probe, -3 from the text
    // exchange.
    EXPECT_EQ(GetContentLength(Parse(peer.Url("/p.ipa")), nullptr), 0);
    int error = 0;
    EXPECT_FALSE(GetUrlRespondContent(peer.Url("/text").c_str(), nullptr, false, &error));
    EXPECT_EQ(error, -3);
}

// Descriptor numbers past what select() can watch connect like any other.
TEST_F(HttpTransferTest, HighDescriptorNumbersConnect) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The test needs room for about 1200 descriptors; if the hard limit forbids that, it is
    // skipped rather than failed.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1200) {
        GTEST_SKIP() << "at most " << limit.rlim_max << " descriptors may be open";
    }
    rlimit raised = limit;
    // Only the soft limit is raised, and the original limits are put back at the end.
    raised.rlim_cur = std::max<rlim_t>(limit.rlim_cur, 1200);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    std::vector<int> held;
    // Duplicates standard input until a descriptor numbered 1100 or higher is held, so the socket
    // opened next gets a still higher number.
    while (held.empty() || held.back() < 1100) {
        held.push_back(dup(STDIN_FILENO));
        ASSERT_GE(held.back(), 0);
    }
    // The probe must still return the part's size over that high-numbered socket.
    EXPECT_EQ(GetContentLength(Parse(one_->first.url), one_->head.c_str()),
              int64_t(one_->first.size));
    for (int fd : held) {
        close(fd);
    }
    setrlimit(RLIMIT_NOFILE, &limit);
}

TEST(HttpAnswersInPieces, BrokenTextAnswersAreRefused) {
    struct Case {
        const char* answer;
        int error;
    } const cases[] = {
        {"HTTP/1.1 200 OK\r\nServer: x\r\n", -5},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", -6},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz", 0},
        {"HTTP/1.1 302 Found\r\nLocation: http://x/\r\n\r\n", -4},
        {"garbage", -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A fixed seed keeps each broken answer's split points the same on every run.
        ScriptedPeer peer(c.answer, 7);
        int error = 1;
        auto body = GetUrlRespondContent(peer.Url("/").c_str(), nullptr, false, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(body.has_value(), c.error == 0);
    }
}

}  // namespace
