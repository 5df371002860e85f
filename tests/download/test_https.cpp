// The transfer over TLS against the stand-in store's TLS port, whose certificate for
// "localhost" comes from a test authority made for this run: text exchanges and segmented,
// resumable package downloads work; a certificate that names another host or comes from an
// authority nobody trusts is refused before any request is sent, with the reason, and nothing
// is written.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "FetchProcess.h"
#include "StoreSuite.h"
#include "download/HttpTransfer.h"

namespace {

using quillo::storesim::StorePackage;
using test_files::ReadFile;

constexpr uint32_t kMiB = 1024 * 1024;

constexpr char kStoreData[] = R"({"apps": [
  {"id": 51, "bundleId": "com.test.tls", "version": "1.0", "head": "k=tls",
   "package": {"parts": 1, "sizeKiB": 3000}}
]})";

class HttpsTest : public StoreSuite<kStoreData, true> {
protected:
    void SetUp() override {
        ASSERT_TRUE(store_->Reset());
        package_ = store_->FindPackage("com.test.tls");
        ASSERT_NE(package_, nullptr);
        ASSERT_EQ(package_->first.url.rfind(store_->SecureBaseUrl() + "/pkg/", 0), 0u)
            << package_->first.url;
    }

    pid_t Fetch(const std::string& url, const std::string& errors = "/dev/null") {
        return RunFetch({url, "--md5", package_->first.md5, "--cookie", package_->head, "--out",
                         folder_, "--name", "part.ipa"},
                        "/dev/null", errors);
    }

    test_files::TemporaryFolder scratch_{"quillo-https"};
    std::string folder_ = scratch_.path().string();
    std::string part_ = folder_ + "/part.ipa";
    const StorePackage* package_ = nullptr;
};

TEST_F(HttpsTest, TextExchangeOverTls) {
    int error = 1;
    std::optional<std::string> answer =
        GetUrlRespondContent((store_->SecureBaseUrl() + "/web/app/listByBids").c_str(),
                             R"(bids={"dateArray":[{"bid":"com.test.tls"}]})", false, &error);
    ASSERT_TRUE(answer) << error;
    EXPECT_EQ(error, 0);
    EXPECT_NE(answer->find("\"bundleId\":\"com.test.tls\""), std::string::npos) << *answer;
    EXPECT_EQ(store_->Requests("/web/app/listByBids").size(), 1u);
}

// Several segments at once over TLS, interrupted and continued from the resume log.
TEST_F(HttpsTest, SegmentedDownloadResumesOverTls) {
    ASSERT_TRUE(store_->AddFault(R"({"kind":"bandwidth","path":"/pkg/","bytesPerSecond":150000})"));
    pid_t pid = Fetch(package_->first.url);
    WaitForLoggedBytes(part_ + ".cdlog", kMiB);
    kill(pid, SIGINT);
    EXPECT_EQ(FetchExitCode(pid), 130);
    DownloadLogRecord logged;
    ASSERT_EQ(LoadDownloadLogInfo((part_ + ".cdlog").c_str(), nullptr, &logged), 0);
    ASSERT_LT(logged.dltotalbytes, package_->first.size);

    ASSERT_TRUE(store_->Reset());
    EXPECT_EQ(FetchExitCode(Fetch(package_->first.url)), 0);
    EXPECT_EQ(ReadFile(part_), ReadFile(package_->first.diskPath));
    EXPECT_EQ(RefetchingStarts(PackageRangeStarts(*store_), logged), std::vector<int64_t>{});
}

// Refused peers: quillo-fetch fails as for an unreachable server, says why, writes nothing,
// and the store never sees a request.
TEST_F(HttpsTest, RefusedCertificatesAreNeverTalkedTo) {
    test_files::TemporaryFolder otherFolder("quillo-other-ca");
    std::string error;
    auto other =
        quillo::storesim::TestAuthority::Create(otherFolder.path().string(), {"localhost"}, &error);
    ASSERT_TRUE(other) << error;
    const std::string path = package_->first.url.substr(store_->SecureBaseUrl().size());
    struct Case {
        const char* what;
        std::string url;
        std::string caFile;
        const char* reason;
    };
    const Case cases[] = {
        {"another host name", store_->SecureBaseUrl("127.0.0.1") + path, caFile_,
         "the certificate of 127.0.0.1 is refused: IP address mismatch"},
        {"an authority not trusted", package_->first.url, other->caFile,
         "the certificate of localhost is refused: unable to get local issuer certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string errors = folder_ + "/errors.txt";
        setenv("QUILLO_CA_FILE", c.caFile.c_str(), 1);
        pid_t pid = Fetch(c.url, errors);
        setenv("QUILLO_CA_FILE", caFile_.c_str(), 1);
        EXPECT_EQ(FetchExitCode(pid), 8);
        EXPECT_NE(ReadFile(errors).find(c.reason), std::string::npos) << ReadFile(errors);
        EXPECT_FALSE(std::filesystem::exists(part_));
        EXPECT_FALSE(std::filesystem::exists(part_ + ".cdl"));
        EXPECT_TRUE(store_->Requests("/pkg/").empty());
    }
}

}  // namespace
