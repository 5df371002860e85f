// Range requests and length probes against nginx as a real package host.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "HttpRange.h"

#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kPackageBytes = 2 * kMiB + 512 * 1024 + 3;

int FreePort() {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

// nginx in the foreground with its own configuration, serving one package and redirects.
class NginxHost {
public:
    NginxHost() {
        fs::create_directories(folder_ / "www/pkg");
        std::mt19937 random(42);
        package_.resize(kPackageBytes);
        for (char& byte : package_) {
            byte = static_cast<char>(random());
        }
        std::ofstream(folder_ / "www/pkg/app.ipa", std::ios::binary) << package_;
        port_ = FreePort();
        std::string base = folder_.string();
        std::ofstream(folder_ / "nginx.conf")
            << "daemon off;\nmaster_process off;\npid " << base << "/nginx.pid;\n"
            << "error_log " << base << "/error.log;\nevents {}\nhttp {\n  access_log off;\n"
            << "  client_body_temp_path " << base << "/tmp;\n  proxy_temp_path " << base
            << "/tmp;\n  fastcgi_temp_path " << base << "/tmp;\n  uwsgi_temp_path " << base
            << "/tmp;\n  scgi_temp_path " << base
            << "/tmp;\n  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << base
            << "/www;\n"
            << "    location = /moved.ipa { return 302 http://127.0.0.1:" << port_
            << "/pkg/app.ipa; }\n"
            << "    location = /elsewhere.ipa { return 301 http://localhost:" << port_
            << "/moved.ipa; }\n  }\n}\n";
        pid_ = fork();
        if (pid_ == 0) {
            execlp("nginx", "nginx", "-e", (base + "/error.log").c_str(), "-p", base.c_str(), "-c",
                   (base + "/nginx.conf").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            Socket probe = Connect("127.0.0.1", port_, Deadline());
            if (probe != kInvalidSocket) {
                CloseSocket(probe);
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~NginxHost() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool Ready() const { return ready_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    const std::string& Package() const { return package_; }

private:
    test_files::TemporaryFolder scratch_{"quillo-nginx"};
    const fs::path& folder_ = scratch_.path();
    std::string package_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

UrlInfo Parse(const std::string& address) {
    UrlInfo url;
    EXPECT_EQ(ParserUrl(&url, address.c_str()), 0);
    return url;
}

// The segment [first, end) as the engine would receive it; result and bytes.
std::pair<int, std::string> Fetch(const UrlInfo& url, const char* cookie, int64_t first,
                                  int64_t end) {
    char buffer[1024];
    size_t size = sizeof buffer;
    Socket socket = kInvalidSocket;
    int result =
        RequestStartDownload(&socket, url, url.host.c_str(), cookie, first, end, buffer, &size);
    std::string bytes(buffer, result == 0 ? size : 0);
    std::vector<char> piece(128 * 1024);
    while (result == 0 && static_cast<int64_t>(bytes.size()) < end - first) {
        long n = ReceiveData(socket, piece.data(), piece.size(), Deadline());
        if (n <= 0) {
            break;
        }
        bytes.append(piece.data(), static_cast<size_t>(n));
    }
    CloseSocket(socket);
    return {result, bytes};
}

class NginxPackageHost : public testing::Test {
protected:
    static void SetUpTestSuite() { host_ = new NginxHost(); }
    static void TearDownTestSuite() { delete host_; }
    void SetUp() override { ASSERT_TRUE(host_->Ready()) << "nginx did not start"; }
    static NginxHost* host_;
};

NginxHost* NginxPackageHost::host_ = nullptr;

TEST_F(NginxPackageHost, ProbesTheLengthDirectlyAndThroughARedirect) {
    EXPECT_EQ(GetContentLength(Parse(host_->Url("/pkg/app.ipa")), nullptr), kPackageBytes);
    EXPECT_EQ(GetContentLength(Parse(host_->Url("/moved.ipa")), nullptr), kPackageBytes);
    // Another host name, then a second redirect back.
    EXPECT_EQ(GetContentLength(Parse(host_->Url("/elsewhere.ipa")), "k=v"), kPackageBytes);
    EXPECT_EQ(GetContentLength(Parse(host_->Url("/pkg/missing.ipa")), nullptr), -1);
}

TEST_F(NginxPackageHost, DeliversEverySegmentOfAPackage) {
    struct Case {
        const char* path;
        const char* cookie;
    } const cases[] = {
        {"/pkg/app.ipa", nullptr},
        {"/pkg/app.ipa", "k=v"},  // absolute-form target
        {"/moved.ipa", nullptr},
        {"/elsewhere.ipa", "k=v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.cookie ? " with cookie" : ""));
        UrlInfo url = Parse(host_->Url(c.path));
        std::string assembled;
        for (int64_t first = 0; first < kPackageBytes; first += kMiB) {
            int64_t end = std::min(first + kMiB, kPackageBytes);
            auto [result, bytes] = Fetch(url, c.cookie, first, end);
            ASSERT_EQ(result, 0) << "segment at " << first;
            ASSERT_EQ(static_cast<int64_t>(bytes.size()), end - first);
            assembled += bytes;
        }
        EXPECT_TRUE(assembled == host_->Package());
    }
}

TEST_F(NginxPackageHost, RefusesRangesItCannotServe) {
    EXPECT_EQ(Fetch(Parse(host_->Url("/pkg/missing.ipa")), nullptr, 0, 10).first, -3);
    EXPECT_EQ(
        Fetch(Parse(host_->Url("/pkg/app.ipa")), nullptr, kPackageBytes + 10, kPackageBytes + 20)
            .first,
        -3);
}

}  // namespace
