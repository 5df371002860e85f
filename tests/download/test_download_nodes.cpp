// File download nodes against the stand-in store over real loopback sockets: segments,
// stalls, refusals, MD5 checks, stop and resume, and release.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "DownloadLog.h"
#include "DownloadNode.h"
#include "FileMd5.h"
#include "StatusRecorder.h"
#include "StoreSuite.h"
#include "download/DownloadEngine.h"
#include "storesim/StoreSimHarness.h"

#include "TestFiles.h"

namespace {

using test_files::ReadFile;

using quillo::storesim::StorePackage;

constexpr uint32_t kMiB = 1024 * 1024;

constexpr char kStoreData[] = R"({"apps": [
  {"id": 11, "bundleId": "com.test.segments", "version": "1.0", "head": "k=segments",
   "package": {"parts": 1, "sizeKiB": 3200}}
]})";

class DownloadNodeTest : public StoreSuite<kStoreData> {
protected:
    static void SetUpTestSuite() {
        StoreSuite::SetUpTestSuite();
        InitDownloadEngine(0);
    }

    void SetUp() override {
        ASSERT_TRUE(store_->Reset());
        package_ = store_->FindPackage("com.test.segments");
        ASSERT_NE(package_, nullptr);
    }

    // Creates the node of the package (not yet listed).
    DownloadInfo* Create(const char* md5) {
        DownloadInfo* node = nullptr;
        EXPECT_EQ(
            CreateDownloadNode(&node, package_->first.url.c_str(), md5, package_->head.c_str(),
                               folder_.c_str(), "part.ipa", StatusRecorder::Notify, &recorder_),
            0);
        return node;
    }

    void Fault(const std::string& json) { ASSERT_TRUE(store_->AddFault(json)) << json; }

    // Lets go of a node and waits until the engine has freed it.
    void Release(DownloadInfo* node, DeleteMode mode) {
        DeleteDownloadFile(node, mode);
        ASSERT_TRUE(recorder_.WaitFor(DLS_REMOVE));
    }

    // Waits until the stopped node's data file is closed and its log written; returns it.
    DownloadLogRecord LogAfterStop(const std::string& part) {
        DownloadLogRecord record;
        bool written = recorder_.WaitUntil([&] {
            usleep(50000);
            return !ProcessHoldsOpen(part + ".cdl") &&
                   LoadDownloadLogInfo((part + ".cdlog").c_str(), nullptr, &record) == 0;
        });
        EXPECT_TRUE(written);
        return record;
    }

    test_files::TemporaryFolder scratch_{"quillo-nodes"};
    std::string folder_ = scratch_.prefix();
    const StorePackage* package_ = nullptr;
    StatusRecorder recorder_;
};

TEST_F(DownloadNodeTest, PartArrivesInMebibyteSegmentsAndIsChecked) {
    ASSERT_GT(package_->first.size, 3 * kMiB);
    ASSERT_LT(package_->first.size, 4 * kMiB);
    DownloadInfo* node = Create(package_->first.md5.c_str());
    ASSERT_NE(node, nullptr);
    PushDownloadNode(node);
    ASSERT_EQ(recorder_.WaitForOutcome(), uint32_t(DLS_COMPLETE));
    EXPECT_EQ(recorder_.Statuses(), (std::vector<uint32_t>{DLS_POSTPROCCES, DLS_COMPLETE}));
    Notification last = recorder_.Seen().back();
    EXPECT_EQ(last.a, package_->first.size);
    EXPECT_EQ(last.b, package_->first.size);
    EXPECT_EQ(ReadFile(folder_ + "part.ipa"), ReadFile(package_->first.diskPath));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "part.ipa.cdl"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "part.ipa.cdlog"));

    std::vector<int64_t> starts = PackageRangeStarts(*store_);
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<int64_t>{0, kMiB, 2 * kMiB, 3 * kMiB}));
    for (const auto& request : store_->Requests("/pkg/")) {
        if (request.method == "GET" && RangeStart(request.range) == 3 * kMiB) {
            EXPECT_EQ(request.range, "bytes=" + std::to_string(3 * kMiB) + "-" +
                                         std::to_string(package_->first.size - 1));
            EXPECT_EQ(request.cookie, package_->head);
        }
    }
    Release(node, DeleteMode::RemoveFiles);
    EXPECT_EQ(recorder_.Count(DLS_REMOVE), 1u);
}

TEST_F(DownloadNodeTest, StalledSegmentIsAskedForAgainFromTheFirstMissingByte) {
    DownloadInfo* node = Create(package_->first.md5.c_str());
    ASSERT_NE(node, nullptr);
    Fault(R"({"kind":"stall","path":"/pkg/","afterBytes":65536,"seconds":8,"times":1})");
    PushDownloadNode(node);
    ASSERT_EQ(recorder_.WaitForOutcome(), uint32_t(DLS_COMPLETE));
    EXPECT_EQ(ReadFile(folder_ + "part.ipa"), ReadFile(package_->first.diskPath));
    std::vector<int64_t> starts = PackageRangeStarts(*store_);
    auto resumed = std::find_if(starts.begin(), starts.end(),
                                [](int64_t start) { return start % kMiB == 65536; });
    EXPECT_NE(resumed, starts.end()) << "no request from the first missing byte";
    Release(node, DeleteMode::RemoveFiles);
}

TEST_F(DownloadNodeTest, RefusedRangeRequestsEndTheNode) {
    struct Case {
        int httpStatus;
        uint32_t nodeStatus;
    };
    for (Case c : {Case{403, DLS_SINFINVALID}, Case{404, DLS_URLERR}}) {
        recorder_.Clear();
        ASSERT_TRUE(store_->Reset());
        DownloadInfo* node = Create(package_->first.md5.c_str());
        ASSERT_NE(node, nullptr);
        Fault(R"({"kind":"status","path":"/pkg/","status":)" + std::to_string(c.httpStatus) + "}");
        PushDownloadNode(node);
        EXPECT_EQ(recorder_.WaitForOutcome(), c.nodeStatus) << c.httpStatus;
        EXPECT_EQ(node->status.load(), int32_t(c.nodeStatus));
        Release(node, DeleteMode::RemoveFiles);
        EXPECT_FALSE(std::filesystem::exists(folder_ + "part.ipa.cdl"));
    }
}

TEST_F(DownloadNodeTest, Md5MismatchDeletesTheFile) {
    DownloadInfo* node = Create("00000000000000000000000000000000");
    ASSERT_NE(node, nullptr);
    PushDownloadNode(node);
    EXPECT_EQ(recorder_.WaitForOutcome(), uint32_t(DLS_MD5ERR));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "part.ipa"));
    EXPECT_EQ(ResumeDownloadFile(node), 0);
    EXPECT_EQ(node->status.load(), int32_t(DLS_MD5ERR)) << "a failed node does not resume";
    Release(node, DeleteMode::RemoveFiles);
}

TEST_F(DownloadNodeTest, StoppedNodeContinuesWhereItsLogSays) {
    Fault(R"({"kind":"bandwidth","path":"/pkg/","bytesPerSecond":400000})");
    DownloadInfo* node = Create(package_->first.md5.c_str());
    ASSERT_NE(node, nullptr);
    PushDownloadNode(node);
    ASSERT_TRUE(recorder_.WaitUntil([&] { return recorder_.Progress() >= 300000; }));
    ASSERT_EQ(StopDownloadFile(node), 0);
    ASSERT_TRUE(recorder_.WaitFor(DLS_STOP));
    std::string part = folder_ + "part.ipa";
    DownloadLogRecord stopped = LogAfterStop(part);
    EXPECT_GT(stopped.dltotalbytes, 0u);
    EXPECT_LT(stopped.dltotalbytes, package_->first.size);
    EXPECT_EQ(recorder_.Count(DLS_STOP), 1u);

    ASSERT_TRUE(store_->Reset());
    ASSERT_EQ(ResumeDownloadFile(node), 0);
    ASSERT_EQ(recorder_.WaitForOutcome(), uint32_t(DLS_STOP));
    ASSERT_TRUE(recorder_.WaitFor(DLS_COMPLETE));
    EXPECT_EQ(ReadFile(part), ReadFile(package_->first.diskPath));

    // Every request after the resume starts where a slot had stopped or at a segment that
    // had not been handed out: nothing already written was fetched again.
    EXPECT_EQ(RefetchingStarts(PackageRangeStarts(*store_), stopped), std::vector<int64_t>{});
    Release(node, DeleteMode::RemoveFiles);
}

TEST_F(DownloadNodeTest, ReleaseKeepsOrRemovesThePartialFiles) {
    for (DeleteMode mode : {DeleteMode::KeepFiles, DeleteMode::RemoveFiles}) {
        const bool kept = mode == DeleteMode::KeepFiles;
        recorder_.Clear();
        ASSERT_TRUE(store_->Reset());
        Fault(R"({"kind":"bandwidth","path":"/pkg/","bytesPerSecond":300000})");
        DownloadInfo* node = Create(package_->first.md5.c_str());
        ASSERT_NE(node, nullptr);
        PushDownloadNode(node);
        ASSERT_TRUE(recorder_.WaitUntil([&] { return recorder_.Progress() >= 100000; }));
        Release(node, mode);
        EXPECT_EQ(recorder_.Count(DLS_REMOVE), 1u);
        std::string part = folder_ + "part.ipa";
        EXPECT_EQ(std::filesystem::exists(part + ".cdl"), kept);
        EXPECT_EQ(std::filesystem::exists(part + ".cdlog"), kept);
        DownloadLogRecord record;
        EXPECT_EQ(LoadDownloadLogInfo((part + ".cdlog").c_str(), nullptr, &record) == 0, kept);
    }
}

}  // namespace
