// The statistics logger against the stand-in store: event messages, their pace and order,
// what reaches the wire, and a server that fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <vector>

#include "common/ClientConfig.h"
#include "common/ServerSettings.h"
#include "stats/ClientIdentity.h"
#include "stats/StatEvent.h"
#include "stats/StatisticsLog.h"
#include "stats/TaskPool.h"
#include "storesim/StoreSimHarness.h"

using quillo::storesim::StoreRequest;
using quillo::storesim::StoreSimHarness;
using Clock = std::chrono::steady_clock;

namespace {

class OneDisk : public ManagementSource {
public:
    // Answers only the physical-media query, with one row whose text has a blank in it, and gives
    // every other query no rows; the expected identity below carries the serial without that
    // blank.
    int Select(std::string_view query, std::string_view, ManagementRows* rows) override {
        *rows = query == kPhysicalMediaQuery ? ManagementRows{u"SER 42"} : ManagementRows{};
        return 0;
    }
};

// Starts a store that knows one app; on failure the error is logged and a null store is returned,
// so each caller asserts on the result before using it.
std::unique_ptr<StoreSimHarness> StartStore() {
    std::string error;
    auto store = StoreSimHarness::StartWithData(
        R"({"apps": [{"id": 1, "bundleId": "com.a", "package": {"sizeKiB": 8}}]})", &error);
    EXPECT_TRUE(store) << error;
    return store;
}

// One statistics request, with the time the poll first saw it rather than the time the store
// received it.
struct Arrival {
    StoreRequest request;
    Clock::time_point time;
};

// Watches the store's statistics requests until `count` have arrived (or 20 s passed) and
// notes when each was first seen.
std::vector<Arrival> WaitForStatistics(const StoreSimHarness& store, size_t count) {
    std::vector<Arrival> arrivals;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (arrivals.size() < count && Clock::now() < deadline) {
        std::vector<StoreRequest> requests = store.Requests("/rk.js");
        // Starts at the count already noted, so each request is stamped once, on the poll that
        // first finds it.
        for (size_t i = arrivals.size(); i < requests.size(); ++i) {
            arrivals.push_back({requests[i], Clock::now()});
        }
        // The 20 ms poll bounds how far a noted time can trail the real arrival, which the pace
        // checks below tolerate.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return arrivals;
}

TEST(StatEvent, TextsOfTheCodes) {
    EXPECT_STREQ(StatEventText(STAT_START), "&a=Start");
    EXPECT_STREQ(StatEventText(STAT_CLICK_COPY_QQ), "&a=Click731905246");
    EXPECT_STREQ(StatEventText(STAT_DOWNLOAD_START), "&a=DownloadStart");
    // These codes have no text, so the lookup gives null for them, as it does for values outside
    // the range.
    for (int code : {-1, 5, 6, 26, 1000}) {
        EXPECT_EQ(StatEventText(code), nullptr) << code;
    }
    EXPECT_EQ(DeviceText("u1", "iPhone9,1", "12.4"), "i:u1,y:iPhone9,1,v:12.4");
}

TEST(StatisticsLog, EventsLeaveOnePerSecondInOrderWithSafeTargets) {
    auto store = StartStore();
    ASSERT_TRUE(store);
    // Points the shared statistics setting at this store; it is cleared at the end so later tests
    // do not send here.
    ServerSettings::Set(ServerSetting::Statistics, store->BaseUrl());
    OneDisk disk;
    InitClientIdentity(disk);
    StartTaskPool();

    // Creation is once only, whichever thread comes first.
    std::vector<CStatisticsLog*> seen(4);
    std::vector<std::thread> threads;
    for (CStatisticsLog*& logger : seen) {
        // Four threads race to the first call; each must get the same instance that a later plain
        // call returns.
        threads.emplace_back([&logger] { logger = GetStatisticsLog(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    CStatisticsLog* logger = GetStatisticsLog();
    for (CStatisticsLog* other : seen) {
        EXPECT_EQ(other, logger);
    }

    // The device id carries a line break and a header-like text, to show it is percent-encoded
    // into the target and never splits the request.
    const std::string device = DeviceText("udid-1\r\nX-Injected: 1", "iPhone9,1", "12.4");
    LogEvent(STAT_IPHONE_SUCCESS, device.c_str(), logger, nullptr);
    // The bundle id and version hold '&', '#' and a blank, which must arrive as %26, %23 and %20
    // so they cannot start a new query field.
    LogEvent(STAT_REPAIR_START, nullptr, logger, kAppTextFormat, "com.a&a=Fake", "1.0 beta#2");
    // Code 5 has no event text, so its message is only the extra text and the formatted part,
    // ",only-extra,n:7".
    LogEvent(5, "only-extra", logger, "n:%d", 7);

    std::vector<Arrival> arrivals = WaitForStatistics(*store, 3);
    ASSERT_EQ(arrivals.size(), 3u);
    const std::string base = "/rk.js?p=t:";
    const std::string identity =
        ",d:SER42,k:QuilloHelperPC,g:1.0.0,c:duridevir,o:" + ClientConfig::Value("SERVERCFG_OS");
    const char* messages[] = {
        ",i:udid-1%0D%0AX-Injected:%201,y:iPhone9,1,v:12.4&a=Iphone_Success",
        "&a=RepairStart,bid:com.a%26a=Fake,av:1.0%20beta%232",
        ",only-extra,n:7",
    };
    for (size_t i = 0; i < arrivals.size(); ++i) {
        const StoreRequest& request = arrivals[i].request;
        EXPECT_EQ(request.method, "GET");
        // The start time's blank travels encoded; the time is the same in every request.
        EXPECT_EQ(request.target.substr(0, base.size()), base);
        // Ten characters after "t:" comes the start time's blank, which must arrive as %20.
        EXPECT_EQ(request.target.substr(base.size() + 10, 3), "%20") << request.target;
        const std::string tail = identity + messages[i];
        ASSERT_GE(request.target.size(), tail.size());
        EXPECT_EQ(request.target.substr(request.target.size() - tail.size()), tail);
        // The first 22 characters after "t:", which are ten characters, the encoded blank and nine
        // more, must match the first request, so every request carries one start time.
        EXPECT_EQ(request.target.substr(0, base.size() + 22),
                  arrivals[0].request.target.substr(0, base.size() + 22));
        // The first place the name appears must be its encoded form; if it also stood raw as a
        // header line, that place would come earlier.
        EXPECT_EQ(request.head.find("X-Injected"), request.head.find("X-Injected:%201"));
        // The first empty line must end the head, so no extra header or early end reached the
        // wire.
        EXPECT_EQ(request.head.find("\r\n\r\n") + 4, request.head.size());
        if (i > 0) {
            auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(arrivals[i].time -
                                                                             arrivals[i - 1].time);
            // At one event a second, each gap is about 1000 ms; the bounds allow for the 20 ms
            // polling and a slow machine.
            EXPECT_GE(gap.count(), 700) << "event " << i;
            EXPECT_LE(gap.count(), 5000) << "event " << i;
        }
    }
    ServerSettings::Set(ServerSetting::Statistics, "");
}

// Collects what the process writes to standard output meanwhile.
class CapturedOutput {
public:
    // The file name carries the process id, so parallel test processes do not share a capture
    // file.
    CapturedOutput() : path_(::testing::TempDir() + "stats-out-" + std::to_string(::getpid())) {
        // Flushes first so output buffered earlier is not written into the capture.
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        std::FILE* file = std::fopen(path_.c_str(), "w");
        ::dup2(::fileno(file), STDOUT_FILENO);
        // Closing the stream is harmless because descriptor 1 now holds its own reference to the
        // file.
        std::fclose(file);
    }
    // Finish is the only step that restores standard output, since there is no destructor; it must
    // run once before the object goes.
    std::string Finish() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        std::ifstream file(path_);
        std::string text(std::istreambuf_iterator<char>(file), {});
        std::remove(path_.c_str());
        return text;
    }

private:
    std::string path_;
    int saved_;
};

// Lines the sender traced for failed sends with `error`.
long FailureTraces(const std::string& traced, int error) {
    // Counts whole lines of the form "CStatisticsLog::ServerThread[<digits>] errcode=<error>"
    // followed by a newline.
    const std::regex line(
        "CStatisticsLog::ServerThread\\[\\d+\\] errcode=" + std::to_string(error) + "\n");
    return std::distance(std::sregex_iterator(traced.begin(), traced.end(), line),
                         std::sregex_iterator());
}

TEST(StatisticsLog, FailedSendsAreTracedOnceAndDropped) {
    auto store = StartStore();
    ASSERT_TRUE(store);
    // The store takes each request and fails it.
    ASSERT_TRUE(store->AddFault(R"({"kind": "status", "path": "/text", "status": 500})"));
    StartTaskPool();
    // Lives as long as the process, as its sender never ends.
    static CStatisticsLog* const failing = new CStatisticsLog(store->BaseUrl() + "/text?p=t:x");

    CapturedOutput output;
    for (int code : {STAT_REFRESH, STAT_SEARCH, STAT_CLICK_MIN}) {
        LogEvent(code, nullptr, failing, nullptr);
    }
    // Waits at most 1000 × 20 ms = 20 s for the three requests.
    for (int wait = 0; wait < 1000 && store->Requests("/text").size() < 3; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));  // room for any retry
    const std::string traced = output.Finish();

    std::vector<StoreRequest> requests = store->Requests("/text");
    // Exactly three requests means no event was sent a second time after failing.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/text?p=t:x&a=Refresh");
    EXPECT_EQ(requests[1].target, "/text?p=t:x&a=Search");
    EXPECT_EQ(requests[2].target, "/text?p=t:x&a=Clickmin");
    // One failure line per event with code -4, and no more.
    EXPECT_EQ(FailureTraces(traced, -4), 3) << traced;
}

TEST(StatisticsLog, UnreachableServerCostsOneAttemptPerEvent) {
    StartTaskPool();
    auto store = StartStore();
    ASSERT_TRUE(store);
    // With the port closed, each send fails at the connection, so each event is traced with -3
    // instead.
    store->Stop();  // its port is closed now
    static CStatisticsLog* const unreachable =
        new CStatisticsLog(store->BaseUrl() + "/rk.js?p=t:x");
    CapturedOutput output;
    for (int code : {STAT_REFRESH, STAT_SEARCH, STAT_CLICK_MIN}) {
        LogEvent(code, nullptr, unreachable, nullptr);
    }
    // Three events at one a second take about 3 s; the remaining time leaves room for any retry to
    // appear in the trace.
    std::this_thread::sleep_for(std::chrono::milliseconds(6500));
    const std::string traced = output.Finish();
    EXPECT_EQ(FailureTraces(traced, -3), 3) << traced;
}

// At the end of a run everything queued leaves at once, in order: far more events than the
// one-a-second pace could send within the limit. A server that holds its answer cannot hold
// the end longer than the limit.
TEST(StatisticsLog, DrainBeforeExitSendsTheQueueInOrderWithinItsLimit) {
    auto store = StartStore();
    ASSERT_TRUE(store);
    StartTaskPool();
    static CStatisticsLog* const logger = new CStatisticsLog(store->BaseUrl() + "/rk.js?p=t:x");
    // At one event a second, forty events would need 40 s, twice the 20 s drain limit, so passing
    // shows the drain does not keep that pace.
    constexpr int kEvents = 40;
    for (int i = 0; i < kEvents; ++i) {
        LogEvent(STAT_CLICK_MIN, nullptr, logger, "n:%d", i);
    }
    ASSERT_TRUE(logger->DrainBeforeExit(20000));
    std::vector<StoreRequest> requests = store->Requests("/rk.js");
    ASSERT_EQ(requests.size(), size_t(kEvents));
    for (int i = 0; i < kEvents; ++i) {
        EXPECT_EQ(requests[i].target, "/rk.js?p=t:x&a=Clickmin,n:" + std::to_string(i));
    }
    // With an empty queue the drain succeeds even with no time at all.
    EXPECT_TRUE(logger->DrainBeforeExit(0)) << "nothing is left";

    // Holds each answer for 30 s, far beyond the 300 ms drain limit below.
    ASSERT_TRUE(store->AddFault(R"({"kind": "stall", "path": "/rk.js", "seconds": 30})"));
    for (int code : {STAT_REFRESH, STAT_SEARCH, STAT_CLOSE}) {
        LogEvent(code, nullptr, logger, nullptr);
    }
    // The drain returns false once its limit passes rather than waiting on the held answer.
    EXPECT_FALSE(logger->DrainBeforeExit(300));
    // Fewer than all three new events reached the store within the limit.
    EXPECT_LT(store->Requests("/rk.js").size(), size_t(kEvents + 3));
}

}  // namespace
