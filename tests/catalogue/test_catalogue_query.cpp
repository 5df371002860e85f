// The app-status query against the stand-in store: the request, the answer handed to the
// window, and the three attempts when the server fails.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "catalogue/CatalogueAnswer.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueRequest.h"
#include "common/ServerSettings.h"
#include "common/WindowMessages.h"
#include "stats/TaskPool.h"
#include "storesim/StoreSimHarness.h"

using quillo::storesim::StoreRequest;
using quillo::storesim::StoreSimHarness;
using Clock = std::chrono::steady_clock;

namespace {

// The messages the query sends are compared against these two values, so the build stops here if
// either identifier changes.
static_assert(UM_CATALOG_RESULT == WM_USER + 131 && UM_CATALOG_FAILED == WM_USER + 107);

// There are two store records, and the app without "type" is the one expected to come back as
// kCatalogueTypeAbsent. The store lists them in the opposite order to the test's query, so the
// checks below show that answers follow the query's order.
constexpr char kStoreData[] = R"({"apps": [
    {"id": 12345, "bundleId": "com.tencent.xin", "simpleName": "微信", "version": "8.0.1",
     "osVersion": "9.0", "appleCode": "APPLE.com.tencent.xin", "safeCode": "SAFE.com.tencent.xin",
     "loseSafeCode": "L1,L2", "package": {"sizeKiB": 8}},
    {"id": 2, "bundleId": "com.b", "version": "1.0", "type": 3, "package": {"sizeKiB": 8}}
]})";

// The window's side: takes the query's messages on the test thread, as the main window does.
class Receiver : public MessageTarget {
public:
    explicit Receiver(MessageLoop& loop) : MessageTarget(loop) {}

    // One delivered message. The list is owned here and freed with the message; the time stamp is
    // taken on arrival for the timing checks.
    struct Message {
        uint32_t id;
        std::unique_ptr<CatalogueAnswerList> list;
        Clock::time_point time;
    };
    std::vector<Message> messages;

    // Only UM_CATALOG_RESULT carries a list, passed as a pointer in wParam and adopted here. Every
    // other message is stored with a null list.
    LRESULT HandleMessage(uint32_t message, WPARAM wParam, LPARAM) override {
        auto* list =
            message == UM_CATALOG_RESULT ? reinterpret_cast<CatalogueAnswerList*>(wParam) : nullptr;
        messages.push_back({message, std::unique_ptr<CatalogueAnswerList>(list), Clock::now()});
        return 0;
    }
};

class CatalogueQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartTaskPool(); }
    // Clears the catalogue server setting so that a later test cannot reach a store that an
    // earlier test already stopped.
    void TearDown() override { ServerSettings::Set(ServerSetting::Catalogue, ""); }

    // Posts a query for `apps` (bundle id, marker) to the pool and dispatches until its one
    // message arrived.
    Receiver::Message Query(const std::vector<std::pair<std::string, bool>>& apps) {
        // The job names the receiver and the message id to answer with. Each entry pairs a bundle
        // id with its marker.
        auto* job = new CatalogueQueryJob{&receiver_, UM_CATALOG_RESULT, ""};
        for (const auto& [bundleId, marker] : apps) {
            AppendCatalogueEntry(&job->entries, bundleId, marker);
        }
        // The time is taken before posting, so the measured time covers every attempt and every
        // pause.
        posted_ = Clock::now();
        PostTask(QueryCatalogue, job);
        // Window messages are dispatched on this thread until one arrives, or until 30000 ms have
        // passed.
        EXPECT_TRUE(loop_.RunUntil([this] { return !receiver_.messages.empty(); }, 30000));
        Receiver::Message message = std::move(receiver_.messages.front());
        // The rest is dropped so that the next Query starts from an empty list.
        receiver_.messages.clear();
        return message;
    }

    // The catalogue setting is pointed at the store only when it started. Otherwise the caller's
    // ASSERT_TRUE ends the test.
    std::unique_ptr<StoreSimHarness> StartStore() {
        std::string error;
        auto store = StoreSimHarness::StartWithData(kStoreData, &error);
        EXPECT_TRUE(store) << error;
        if (store) {
            ServerSettings::Set(ServerSetting::Catalogue, store->BaseUrl());
        }
        return store;
    }

    long MillisecondsSincePost(Clock::time_point time) const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(time - posted_).count();
    }

    // loop_ is declared before receiver_ so that it already exists when receiver_ is constructed
    // with it.
    MessageLoop loop_;
    Receiver receiver_{loop_};
    Clock::time_point posted_;
};

// Three ids are asked and two come back. The unknown id is dropped, and the rest keep the query's
// order: com.b first, with appid "2" as text.
TEST_F(CatalogueQueryTest, AnswerReachesTheWindowAsRecords) {
    auto store = StartStore();
    ASSERT_TRUE(store);
    Receiver::Message message =
        Query({{"com.b", false}, {"com.unknown", false}, {"com.tencent.xin", true}});
    ASSERT_EQ(message.id, UM_CATALOG_RESULT);
    ASSERT_NE(message.list, nullptr);
    ASSERT_EQ(message.list->size(), 2u);
    const CatalogueAnswer& b = (*message.list)[0];
    EXPECT_EQ(b.bundleId, "com.b");
    EXPECT_EQ(b.appid, "2");
    EXPECT_EQ(b.type, 3);
    const CatalogueAnswer& xin = (*message.list)[1];
    EXPECT_EQ(xin.appid, "12345");
    EXPECT_EQ(xin.displayName, "微信");
    EXPECT_EQ(xin.safeCode, "SAFE.com.tencent.xin");
    EXPECT_EQ(xin.type, kCatalogueTypeAbsent);

    // There is exactly one POST. The form field bids holds a JSON dateArray, and a marker of true
    // is sent as state 1.
    std::vector<StoreRequest> requests = store->Requests(kAppStatusPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body,
              "bids={\"dateArray\":[{\"bid\":\"com.b\",\"state\":0},"
              "{\"bid\":\"com.unknown\",\"state\":0},{\"bid\":\"com.tencent.xin\",\"state\":1}]}");
    EXPECT_NE(requests[0].head.find("Content-Type:application/x-www-form-urlencoded\r\n"),
              std::string::npos);
}

// An empty app list still sends one request. An answer of "[]" arrives as a result message with no
// list.
TEST_F(CatalogueQueryTest, NoInstalledAppsStillAsksAndGetsNoList) {
    auto store = StartStore();
    ASSERT_TRUE(store);
    Receiver::Message message = Query({});
    EXPECT_EQ(message.id, UM_CATALOG_RESULT);
    EXPECT_EQ(message.list, nullptr);  // the answer "[]"
    std::vector<StoreRequest> requests = store->Requests(kAppStatusPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "bids={\"dateArray\":[]}");
}

// Worked cases: a single 404 is followed by a successful second attempt (2 requests, 1 pause). Two
// 500s lead to 3 requests and 2 pauses. A constant 500 uses all 3 attempts and 3 pauses, so the
// failure is due no earlier than 2900 ms.
TEST_F(CatalogueQueryTest, ErrorStatusesAreFailedAttemptsOneSecondApart) {
    struct Case {
        const char* fault;
        size_t attempts;
        uint32_t message;
    } cases[] = {
        {R"({"kind": "status", "status": 404, "path": "/web/", "times": 1})", 2, UM_CATALOG_RESULT},
        {R"({"kind": "status", "status": 500, "path": "/web/", "times": 2})", 3, UM_CATALOG_RESULT},
        {R"({"kind": "status", "status": 500, "path": "/web/"})", 3, UM_CATALOG_FAILED},
    };
    auto store = StartStore();
    ASSERT_TRUE(store);
    for (const Case& c : cases) {
        // The store is reset so that each case counts only its own requests and faults.
        ASSERT_TRUE(store->Reset());
        ASSERT_TRUE(store->AddFault(c.fault));
        Receiver::Message message = Query({{"com.b", false}});
        EXPECT_EQ(message.id, c.message) << c.fault;
        EXPECT_EQ(message.list != nullptr, c.message == UM_CATALOG_RESULT) << c.fault;
        EXPECT_EQ(store->Requests(kAppStatusPath).size(), c.attempts) << c.fault;
        // One pause of a second after each failed attempt, the last one's included.
        const long pauses = c.message == UM_CATALOG_FAILED ? 3 : static_cast<long>(c.attempts) - 1;
        EXPECT_GE(MillisecondsSincePost(message.time), pauses * 1000 - 100) << c.fault;
        EXPECT_LE(MillisecondsSincePost(message.time), pauses * 1000 + 10000) << c.fault;
    }
}

// With the port closed every attempt fails. Three attempts and three one-second pauses give the
// lower bound of 2900 ms.
TEST_F(CatalogueQueryTest, UnreachableServerFailsAfterThreeAttempts) {
    auto store = StartStore();
    ASSERT_TRUE(store);
    store->Stop();  // its port is closed now
    Receiver::Message message = Query({{"com.b", false}});
    EXPECT_EQ(message.id, UM_CATALOG_FAILED);
    EXPECT_GE(MillisecondsSincePost(message.time), 2900);
    EXPECT_LE(MillisecondsSincePost(message.time), 15000);
}

}  // namespace
