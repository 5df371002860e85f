// The download engine's notifications as a row's window receives them: which statuses end a
// download, that one failure becomes one message even though the engine reports a first
// part's failure twice, and the names the traces give; the completion of a row that is
// gone, as the statistics server receives it; and the end of a device command, which counts
// only for the command the row holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <new>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestRow.h"
#include "common/ClientConfig.h"
#include "common/WindowMessages.h"
#include "device/DeviceCommand.h"
#include "download/DownloadStatus.h"
#include "platform/MessageLoop.h"
#include "repair/IpaItemInfo.h"
#include "repair/LiveItems.h"
#include "repair/RepairHost.h"
#include "repair/RepairItemView.h"
#include "repair/RepairPipeline.h"
#include "repair/StepState.h"
#include "stats/TaskPool.h"
#include "storesim/StoreSimHarness.h"

namespace {

struct Received {
    uint32_t message;
    LPARAM lParam;
    bool operator==(const Received&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Received& received) {
        return out << "message " << received.message << " lParam " << received.lParam;
    }
};

class RecordingWindow : public MessageTarget {
public:
    explicit RecordingWindow(MessageLoop& loop) : MessageTarget(loop) {}
    LRESULT HandleMessage(uint32_t message, WPARAM, LPARAM lParam) override {
        received.push_back({message, lParam});
        return 0;
    }
    std::vector<Received> received;
};

struct Notice {
    uint32_t status;
    uint32_t a = 0;
    uint32_t b = 0;
};

// What the row's window receives for the notices a task sends in turn.
std::vector<Received> Deliver(const std::vector<Notice>& notices) {
    MessageLoop loop;
    RecordingWindow window(loop);
    TestRow row(&window);
    LiveItems::Instance().Enter(&row);
    for (const Notice& notice : notices) {
        RepairPipeline::OnDownloadStatus(notice.status, &row, notice.a, notice.b);
    }
    loop.DispatchPending();  // the completion is posted
    LiveItems::Instance().Remove(&row);
    return window.received;
}

constexpr uint32_t kTotal = 4096;

TEST(DownloadNotify, OneMessagePerOutcome) {
    const Received progress{UM_DOWNLOAD_PROGRESS, 0};
    struct Case {
        const char* name;
        std::vector<Notice> notices;
        std::vector<Received> expected;
    };
    const Case cases[] = {
        {"app information withdrawn once, then the download goes on",
         {{APPINFOERR_WITHDRAWN},
          {APPINFOERR_WITHDRAWN},
          {DLS_ALREADY, 0, kTotal},
          {DLS_DOWNLOADING, 100, kTotal},
          {DLS_POSTPROCCES, kTotal, kTotal},
          {DLS_COMPLETE, kTotal, kTotal}},
         {progress, {UM_DOWNLOAD_COMPLETE, 0}}},
        {"app information failing for good",
         {{APPINFOERR_MALFORMED},
          {APPINFOERR_MALFORMED},
          {APPINFOERR_TOO_MANY_TRIES},
          {APPINFOERR_TOO_MANY_TRIES},
          {DLS_APPINFOERR}},
         {{UM_DOWNLOAD_FAILED, DLS_APPINFOERR}}},
        {"second part's node not created",
         {{DLS_DOWNLOADING, 100, kTotal},
          {APPINFOERR_PART2_URL, 0, kTotal},
          {DLS_APPINFOERR, 0, kTotal}},
         {progress, {UM_DOWNLOAD_FAILED, DLS_APPINFOERR}}},
        {"first part refused, reported twice",
         {{DLS_DOWNLOADING, 100, kTotal}, {DLS_URLERR, 0, kTotal}, {DLS_URLERR, 100, kTotal}},
         {progress, {UM_DOWNLOAD_FAILED, DLS_URLERR}}},
        {"checksum differs", {{DLS_MD5ERR, 0, kTotal}}, {{UM_DOWNLOAD_FAILED, DLS_MD5ERR}}},
        {"failure without a code", {{0}}, {{UM_DOWNLOAD_FAILED, 0}}},
        {"stopped", {{DLS_STOPPING, 0, kTotal}, {DLS_STOP, 0, kTotal}}, {{UM_DOWNLOAD_STOPPED, 0}}},
        {"statuses that are only traced",
         {{DLS_PREPROCCES}, {DLS_ICONCOMPLETE}, {DLS_REMOVE}, {21}, {0xFFFFFFFF}},
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Deliver(c.notices), c.expected) << c.name;
    }
}

TEST(DownloadNotify, FailureIsRecordedAndProgressCounted) {
    MessageLoop loop;
    RecordingWindow window(loop);
    TestRow row(&window);
    LiveItems::Instance().Enter(&row);
    RepairPipeline::OnDownloadStatus(DLS_DOWNLOADING, &row, 100, kTotal);
    EXPECT_EQ(row.Record()->downloadsize.Load(), 100u);
    EXPECT_EQ(row.Record()->ipasize.Load(), kTotal);
    RepairPipeline::OnDownloadStatus(APPINFOERR_WITHDRAWN, &row, 0, 0);
    EXPECT_NE(row.Record()->dlstatus.Load(), DownloadState::Failed)
        << "a passing failure is not the end";
    RepairPipeline::OnDownloadStatus(DLS_FILEERR, &row, 0, kTotal);
    EXPECT_EQ(row.Record()->dlstatus.Load(), DownloadState::Failed);
    LiveItems::Instance().Remove(&row);
    // A row that is gone hears nothing.
    RepairPipeline::OnDownloadStatus(DLS_FILEERR, &row, 0, kTotal);
    EXPECT_EQ(window.received.size(), 2u);
}

TEST(DownloadNotify, TracesNameTheStatuses) {
    MessageLoop loop;
    RecordingWindow window(loop);
    TestRow row(&window);
    LiveItems::Instance().Enter(&row);
    testing::internal::CaptureStderr();
    const uint32_t statuses[] = {DLS_PREPROCCES, DLS_ALREADY, DLS_POSTPROCCES, DLS_ICONCOMPLETE,
                                 DLS_WRITEERR};
    for (uint32_t status : statuses) {
        RepairPipeline::OnDownloadStatus(status, &row, 0, kTotal);
    }
    const std::string traced = testing::internal::GetCapturedStderr();
    LiveItems::Instance().Remove(&row);
    for (const char* name :
         {"DLS_PREPROCCES", "DLS_ALREADY", "DLS_POSTPROCCES", "DLS_ICONCOMPLETE", "17"}) {
        const std::regex line(std::string(R"(QuilloHelperWnd::DLAppNotify\[\d+\] status = )") +
                              name + "\n");
        EXPECT_TRUE(std::regex_search(traced, line)) << name << "\n" << traced;
    }
}

class Host : public RepairHost {
public:
    explicit Host(MessageTarget& window) : window_(window) {}
    MessageTarget& Window() override { return window_; }
    const std::string& CacheFolder() const override { return folder_; }
    std::string DeviceText(const std::string&) const override { return {}; }
    void RepairEnded(const IpaItemInfo&) override {}
    void SetDeviceTip(const std::string&) override {}
    void SyncSelectAll() override {}
    KeepChoice CopyToKeep() const override { return KeepChoice::Ask; }
    void AskWhichCopyToKeep(RepairItemView&, const CopySummary&, const CopySummary&) override {}

private:
    MessageTarget& window_;
    std::string folder_ = "/nonexistent/";
};

// The download finished, but by the time the window handles the news its row has gone (the
// lists were cleared), or is losing its record: the success still reaches the server, without
// the app, which is no longer known.
TEST(DownloadNotify, CompletionOfARowThatIsGoneIsStillCounted) {
    std::string error;
    auto store = quillo::storesim::StoreSimHarness::StartWithData(
        R"({"apps": [{"id": 1, "bundleId": "com.a", "package": {"sizeKiB": 8}}]})", &error);
    ASSERT_TRUE(store) << error;
    ClientConfig::Value("VardoBILogURL") = store->BaseUrl() + "/rk.js?p=t:x";
    StartTaskPool();

    MessageLoop loop;
    RecordingWindow window(loop);
    Host host(window);
    RepairPipeline pipeline(host);
    TestRow gone(&window);
    TestRow losingRecord(&window);
    LiveItems::Instance().Enter(&losingRecord);
    losingRecord.DropRecord();
    for (TestRow* row : {&gone, &losingRecord}) {
        EXPECT_TRUE(pipeline.HandleMessage(UM_DOWNLOAD_COMPLETE, reinterpret_cast<WPARAM>(row), 0));
    }
    LiveItems::Instance().Remove(&losingRecord);

    for (int wait = 0; wait < 3000 && store->Requests("/rk.js").size() < 2; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<quillo::storesim::StoreRequest> requests = store->Requests("/rk.js");
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.target, "/rk.js?p=t:x&a=Downloadsuccess");
    }
}

// A repair command's end reaches the row as a posted message. By the time the window handles
// it, the row may have let that command go (cancelled, restarted) and hold another one, made
// at the very address of the first: the other command's failure shows with its own end, after
// its step reports, and not with the first one's.
TEST(CommandEnd, CountsOnlyForTheCommandItNames) {
    // Where the row's commands are made, one after the other; it outlives the row.
    alignas(DeviceCommand) std::byte place[sizeof(DeviceCommand)];
    MessageLoop loop;
    RecordingWindow window(loop);
    Host host(window);
    RepairPipeline pipeline(host);
    TestRow row(&window);
    LiveItems::Instance().Enter(&row);
    IpaItemInfo& record = *row.Record();
    record.stepstatus = STEP_REPAIRING;
    // The window handles what was posted to it.
    auto handlePosted = [&] {
        loop.DispatchPending();
        for (const Received& received : std::exchange(window.received, {})) {
            EXPECT_TRUE(pipeline.HandleMessage(received.message, reinterpret_cast<WPARAM>(&row),
                                               received.lParam));
        }
    };
    auto commandAt = [&] {
        auto* command = new (place) DeviceCommand;
        command->tag = &row;
        return std::shared_ptr<DeviceCommand>(
            command, [](DeviceCommand* ended) { ended->~DeviceCommand(); });
    };

    record.repaircmd = commandAt();
    record.repaircmd->outcome = CommandOutcome::Failed;
    RepairPipeline::OnCommandEnd(*record.repaircmd, window);
    record.repaircmd = nullptr;
    record.repaircmd = commandAt();
    record.repaircmd->outcome = CommandOutcome::Failed;
    const DeviceCommand* held = record.repaircmd.get();
    handlePosted();
    EXPECT_EQ(record.stepstatus, STEP_REPAIRING);
    EXPECT_EQ(record.repaircmd.get(), held);

    RepairPipeline::OnCommandEnd(*record.repaircmd, window);
    handlePosted();
    EXPECT_EQ(record.stepstatus, STEP_REPAIR_FAILED);
    EXPECT_EQ(record.repaircmd, nullptr);
    LiveItems::Instance().Remove(&row);
}

}  // namespace
