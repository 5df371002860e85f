// App download tasks through the engine's public interface against the stand-in store: the
// info request and its failures, one- and two-part packages, the limit of active tasks,
// stop, resume and delete.
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "AppTask.h"
#include "DownloadLog.h"
#include "DownloadNode.h"
#include "PackagePost.h"
#include "StatusRecorder.h"
#include "StoreSuite.h"
#include "download/DownloadEngine.h"
#include "storesim/StoreSimHarness.h"

#include "TestFiles.h"

namespace {

using test_files::ReadFile;

using quillo::storesim::StorePackage;

// The store's catalogue. App 21 is the only two-part package and 22 is a small one-part app. 23 is
// an 8 MiB package, big enough to be caught mid-transfer under a bandwidth limit. 31 to 37 are
// seven equal apps for the limit on active tasks.
constexpr char kStoreData[] = R"({"apps": [
  {"id": 21, "bundleId": "com.test.two", "version": "2.0",
   "package": {"parts": 2, "sizeKiB": 600, "diffKiB": 120}},
  {"id": 22, "bundleId": "com.test.one", "version": "1.0", "package": {"parts": 1, "sizeKiB": 300}},
  {"id": 23, "bundleId": "com.test.big", "version": "3.0", "package": {"parts": 1, "sizeKiB": 8192}},
  {"id": 31, "bundleId": "com.test.s1", "version": "1", "package": {"parts": 1, "sizeKiB": 512}},
  {"id": 32, "bundleId": "com.test.s2", "version": "1", "package": {"parts": 1, "sizeKiB": 512}},
  {"id": 33, "bundleId": "com.test.s3", "version": "1", "package": {"parts": 1, "sizeKiB": 512}},
  {"id": 34, "bundleId": "com.test.s4", "version": "1", "package": {"parts": 1, "sizeKiB": 512}},
  {"id": 35, "bundleId": "com.test.s5", "version": "1", "package": {"parts": 1, "sizeKiB": 512}},
  {"id": 36, "bundleId": "com.test.s6", "version": "1", "package": {"parts": 1, "sizeKiB": 512}},
  {"id": 37, "bundleId": "com.test.s7", "version": "1", "package": {"parts": 1, "sizeKiB": 512}}
]})";

// Lists a zip's entry names in archive order; a file that cannot be opened yields an empty list,
// because the loop then starts at the end-of-list code.
std::vector<std::string> EntryNames(const std::string& zip) {
    std::vector<std::string> names;
    unzFile archive = unzOpen(zip.c_str());
    for (int more = archive ? unzGoToFirstFile(archive) : UNZ_END_OF_LIST_OF_FILE; more == UNZ_OK;
         more = unzGoToNextFile(archive)) {
        char name[1024];
        unz_file_info info;
        unzGetCurrentFileInfo(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        names.emplace_back(name);
    }
    if (archive) {
        unzClose(archive);
    }
    return names;
}

// The path of an address ("http://host:port/path" -> "/path").
std::string PathOf(const std::string& url) {
    return url.substr(url.find('/', 7));
}

// The suite shares one store built from kStoreData; each test gets its own fixture, and so its own
// scratch folder, recorders and task list.
class AppTaskTest : public StoreSuite<kStoreData> {
protected:
    static void SetUpTestSuite() {
        StoreSuite::SetUpTestSuite();
        InitDownloadEngine(0);
        // The engine is set up once per suite and told to ask the store's info address for every
        // task.
        SetAppInfoServer(store_->InfoUrl().c_str());
    }

    void SetUp() override {
        // Resetting clears the faults and logged requests of an earlier test, so request counts
        // such as the ten info attempts start from zero.
        ASSERT_TRUE(store_->Reset());
        // folder_ ends in a separator, since the expected paths append file names to it directly.
        SetSavePath(folder_.c_str());
    }
    void TearDown() override {
        // Tasks still listed are deleted with their files; tests that delete a task themselves
        // clear tasks_ so it is not deleted twice.
        for (AppDownloadInfo* task : tasks_) {
            DeleteAppDownloadFile(task, DeleteMode::RemoveFiles);
        }
        store_->Reset();
        SleepMs(1500);  // the scheduler lets go of the tasks before the folder goes
    }

    // No version is passed, and the recorder is the callback's context. EXPECT is used rather than
    // ASSERT because fatal assertions need a void function, so a null task is still listed.
    AppDownloadInfo* Start(const char* appid, StatusRecorder* recorder) {
        AppDownloadInfo* task =
            DownloadAppFromAPPID(appid, nullptr, StatusRecorder::Notify, recorder);
        EXPECT_NE(task, nullptr);
        tasks_.push_back(task);
        return task;
    }

    // A failed ASSERT here ends only this helper; the calling test goes on, with the fault text in
    // the message.
    void Fault(const std::string& json) { ASSERT_TRUE(store_->AddFault(json)) << json; }

    // The app ids of every info request so far: "/ginfo?id=22&v=1" gives "22". With no '&' after
    // the id, find returns npos and substr takes the rest.
    std::set<std::string> InfoIds() {
        std::set<std::string> ids;
        for (const auto& request : store_->Requests("/ginfo")) {
            size_t at = request.target.find("id=");
            ids.insert(request.target.substr(at + 3, request.target.find('&', at) - at - 3));
        }
        return ids;
    }

    static void SleepMs(int ms) { usleep(ms * 1000); }

    // A recorder for one task; it outlives the test's tasks, which may still report while
    // they are let go of.
    StatusRecorder& NewRecorder() { return recorders_.emplace_back(); }

    test_files::TemporaryFolder scratch_{"quillo-tasks"};
    // scratch_ is declared first, so it is built before folder_ copies its prefix.
    std::string folder_ = scratch_.prefix();
    // A deque, so references handed out by NewRecorder stay valid as more recorders are added.
    std::deque<StatusRecorder> recorders_;
    std::vector<AppDownloadInfo*> tasks_;
};

TEST_F(AppTaskTest, TwoPartAppIsMergedWithTheSecondPartWinning) {
    const StorePackage* package = store_->FindPackage("com.test.two");
    ASSERT_NE(package, nullptr);
    StatusRecorder& recorder = NewRecorder();
    AppDownloadInfo* task = Start("21", &recorder);
    ASSERT_EQ(recorder.WaitForOutcome(), uint32_t(DLS_COMPLETE));
    Notification done = recorder.Seen().back();
    EXPECT_EQ(done.status, uint32_t(DLS_COMPLETE));
    // On completion both counters equal the two parts' sizes added, so progress covers the whole
    // package and not only the last part.
    EXPECT_EQ(done.a, package->first.size + package->second.size);
    EXPECT_EQ(done.b, done.a);
    std::string path;
    ASSERT_EQ(GetAppDownloadResult(task, &path), 0);
    EXPECT_EQ(path, folder_ + "com.test.two_2.0.ipa");
    // unzip -tqq quietly tests every entry of the merged package and exits 0 only when all of them
    // are sound.
    EXPECT_EQ(std::system(("unzip -tqq '" + path + "'").c_str()), 0);
    // The part files do not outlive the merge.
    EXPECT_FALSE(std::filesystem::exists(folder_ + "com.test.two_2.0_p1.ipa"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "com.test.two_2.0_p2.ipa"));

    std::string second = folder_ + "second.zip";
    // The second part is stored encoded; decoding it gives the zip whose entries are compared.
    ASSERT_EQ(decodeAuthFile(package->second.diskPath.c_str(), second.c_str()), 0);
    std::vector<std::string> replacing = EntryNames(second);
    std::vector<std::string> expected;
    // The expected order is the first part's entries that the second does not replace, in their
    // order, then all of the second part's entries.
    for (const std::string& name : EntryNames(package->first.diskPath)) {
        if (std::find(replacing.begin(), replacing.end(), name) == replacing.end()) {
            expected.push_back(name);
        }
    }
    // Guards the test itself: if no entry were shared, the test could not tell which part won.
    ASSERT_LT(expected.size(), EntryNames(package->first.diskPath).size())
        << "the second part should replace an entry of the first";
    expected.insert(expected.end(), replacing.begin(), replacing.end());
    EXPECT_EQ(EntryNames(path), expected);

    // Progress counts over both parts and never goes back.
    uint32_t last = 0;
    // Only downloading notifications are checked: a never exceeds the final total and never drops,
    // even across the switch to the second part.
    for (const Notification& n : recorder.Seen()) {
        if (n.status == DLS_DOWNLOADING) {
            EXPECT_GE(n.a, last);
            EXPECT_LE(n.a, done.a);
            last = n.a;
        }
    }
}

// What an earlier run left in the folder is checked before it is used: a package must open
// and hold what its parts give, a part its expected MD5. Sound files are taken without a
// transfer; anything else is built or fetched again.
TEST_F(AppTaskTest, LeftoversAreCheckedBeforeTheyAreUsed) {
    const StorePackage* package = store_->FindPackage("com.test.two");
    ASSERT_NE(package, nullptr);
    std::string merged = folder_ + "merged.ipa";
    std::string second = folder_ + "second.zip";
    ASSERT_EQ(decodeAuthFile(package->second.diskPath.c_str(), second.c_str()), 0);
    // Builds the expected package from the first part and the decoded second part, so whole and
    // cut-off copies of it can be planted.
    ASSERT_EQ(mergerZip(package->first.diskPath.c_str(), second.c_str(), merged.c_str()), 0);
    std::string whole = ReadFile(merged);
    const std::string garbage = "x";
    const std::string cut = whole.substr(0, whole.size() / 2);
    const std::string p1 = ReadFile(package->first.diskPath);
    const std::string p2 = ReadFile(package->second.diskPath);
    struct Case {
        const char* what;
        const std::string* final;  // what the folder holds; null for nothing
        const std::string* part1;
        const std::string* part2;
        // transfers tells whether any GET reaches a package address. A cut-off merge with sound
        // parts is rebuilt from the parts, while a cut-off package alone must be fetched.
        bool transfers;
    };
    const Case cases[] = {
        {"package alone", &whole, nullptr, nullptr, false},
        {"package and parts", &whole, &p1, &p2, false},
        {"cut-off merge and parts", &cut, &p1, &p2, false},
        {"cut-off package alone", &cut, nullptr, nullptr, true},
        {"garbage everywhere", &garbage, &garbage, &garbage, true},
    };
    std::string base = folder_ + "com.test.two_2.0";
    for (const Case& c : cases) {
        ASSERT_TRUE(store_->Reset());
        // Null content leaves that name empty, so each case plants only the files it lists.
        for (auto [suffix, content] : {std::pair{".ipa", c.final}, std::pair{"_p1.ipa", c.part1},
                                       std::pair{"_p2.ipa", c.part2}}) {
            if (content) {
                std::ofstream(base + suffix, std::ios::binary) << *content;
            }
        }
        StatusRecorder& recorder = NewRecorder();
        AppDownloadInfo* task = Start("21", &recorder);
        ASSERT_EQ(recorder.WaitForOutcome(), uint32_t(DLS_COMPLETE)) << c.what;
        Notification done = recorder.Seen().back();
        EXPECT_EQ(done.a, package->first.size + package->second.size) << c.what;
        EXPECT_EQ(done.b, done.a) << c.what;
        auto requests = store_->Requests("/pkg/");
        // Only GET requests count as transfers; other methods sent to a package address do not.
        EXPECT_EQ(std::any_of(requests.begin(), requests.end(),
                              [](const auto& r) { return r.method == "GET"; }),
                  c.transfers)
            << c.what;
        std::string path;
        ASSERT_EQ(GetAppDownloadResult(task, &path), 0);
        EXPECT_EQ(path, base + ".ipa");
        EXPECT_EQ(ReadFile(path), whole) << c.what;
        // No part or temporary file remains after a finished task, whichever leftovers it began
        // with.
        for (const char* leftover : {"_p1.ipa", "_p2.ipa", ".ipa.tmp", "_p2.ipa.tmp"}) {
            EXPECT_FALSE(std::filesystem::exists(base + leftover)) << c.what << " " << leftover;
        }
        // The task and package are removed and tasks_ is cleared. The next case then starts from
        // only its own planted files, and TearDown deletes nothing twice.
        DeleteAppDownloadFile(task, DeleteMode::RemoveFiles);
        tasks_.clear();
        std::filesystem::remove(path);
    }
}

// An unusable answer is reported with its reason (an answer cut before its closing brace
// counts as a failed request and has none), and the next attempt succeeds.
TEST_F(AppTaskTest, UnusableInfoAnswersAreReportedAndRetried) {
    struct Case {
        const char* fault;
        uint32_t firstStatus;
    };
    // Status 2 and status 3 answers report their reasons first. A malformed answer reports no
    // reason, so its first status is DLS_POSTPROCCES.
    const Case cases[] = {
        {R"({"kind":"infoState","status":2,"times":1})", APPINFOERR_MALFORMED},
        {R"({"kind":"infoState","status":3,"times":1})", APPINFOERR_WITHDRAWN},
        {R"({"kind":"infoMalformed","times":1})", DLS_POSTPROCCES},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(store_->Reset());
        Fault(c.fault);
        StatusRecorder& recorder = NewRecorder();
        AppDownloadInfo* task = Start("22", &recorder);
        ASSERT_TRUE(recorder.WaitFor(DLS_COMPLETE)) << c.fault;
        EXPECT_EQ(recorder.Statuses().front(), c.firstStatus) << c.fault;
        EXPECT_EQ(InfoIds(), std::set<std::string>{"22"});
        // Each fault fires once, so there are exactly two info requests: the unusable one and the
        // retry that succeeds.
        EXPECT_EQ(store_->Requests("/ginfo").size(), 2u) << c.fault;
        DeleteAppDownloadFile(task, DeleteMode::RemoveFiles);
        // The completed package is removed so the next case downloads again instead of finding it
        // finished.
        std::filesystem::remove(folder_ + "com.test.one_1.0.ipa");
        tasks_.clear();
    }
}

TEST_F(AppTaskTest, InfoAnswerWithContentLengthOnItsLastHeaderLineIsRead) {
    // The store puts Content-Length on the answer's last header line; a single request shows the
    // reader found it there.
    Fault(R"({"kind":"contentLengthLast","path":"/ginfo"})");
    StatusRecorder& recorder = NewRecorder();
    Start("22", &recorder);
    ASSERT_EQ(recorder.WaitForOutcome(), uint32_t(DLS_COMPLETE));
    EXPECT_EQ(store_->Requests("/ginfo").size(), 1u) << "the first answer was usable";
}

TEST_F(AppTaskTest, TenFailedInfoAttemptsEndTheTask) {
    // Every info request fails with 500, so the task uses up its attempts.
    Fault(R"({"kind":"status","path":"/ginfo","status":500})");
    StatusRecorder& recorder = NewRecorder();
    AppDownloadInfo* task = Start("22", &recorder);
    ASSERT_TRUE(recorder.WaitFor(DLS_APPINFOERR, 120));
    std::vector<uint32_t> statuses = recorder.Statuses();
    ASSERT_GE(statuses.size(), 2u);
    // The reason comes first and the failure status last.
    EXPECT_EQ(statuses.front(), uint32_t(APPINFOERR_TOO_MANY_TRIES));
    EXPECT_EQ(statuses.back(), uint32_t(DLS_APPINFOERR));
    // There are exactly ten attempts. Four more seconds without an eleventh show the task gave up,
    // and it cannot be resumed.
    EXPECT_EQ(store_->Requests("/ginfo").size(), 10u);
    SleepMs(4000);
    EXPECT_EQ(store_->Requests("/ginfo").size(), 10u) << "a task that gave up is not tried again";
    EXPECT_EQ(ResumeAppDownloadFile(task), -1);
}

TEST_F(AppTaskTest, SeventhTaskWaitsForOneOfSixToStop) {
    // At 20000 bytes per second a 512 KiB package takes about 26 seconds (524288 / 20000), so the
    // first six tasks stay busy throughout.
    Fault(R"({"kind":"bandwidth","path":"/pkg/","bytesPerSecond":20000})");
    for (const char* id : {"31", "32", "33", "34", "35", "36", "37"}) {
        Start(id, &NewRecorder());
    }
    StatusRecorder& first = recorders_.front();
    // The first recorder serves only to poll, until six distinct apps have asked for info.
    ASSERT_TRUE(first.WaitUntil([&] { return InfoIds().size() >= 6; }));
    // The pause gives a wrongly started seventh task time to show itself in the requests.
    SleepMs(2500);
    EXPECT_EQ(InfoIds(), (std::set<std::string>{"31", "32", "33", "34", "35", "36"}));
    ASSERT_EQ(StopAppDownloadFile(tasks_[0]), 0);
    ASSERT_TRUE(first.WaitFor(DLS_STOP));
    EXPECT_TRUE(first.WaitUntil([&] { return InfoIds().count("37") == 1; }));
}

TEST_F(AppTaskTest, StopAndResumeOfATask) {
    Fault(R"({"kind":"status","path":"/ginfo","status":500})");
    StatusRecorder& recorder = NewRecorder();
    AppDownloadInfo* task = Start("22", &recorder);
    // A running task cannot be resumed.
    EXPECT_EQ(ResumeAppDownloadFile(task), -1) << "never stopped";
    ASSERT_TRUE(recorder.WaitUntil([&] { return !store_->Requests("/ginfo").empty(); }));
    // Stopping reports only DLS_STOP, and a second stop is refused.
    EXPECT_EQ(StopAppDownloadFile(task), 0);
    EXPECT_EQ(recorder.Statuses(), std::vector<uint32_t>{DLS_STOP});
    EXPECT_EQ(StopAppDownloadFile(task), -1);
    ASSERT_TRUE(store_->ClearFaults());
    // With the faults cleared the resumed task completes, after which there is nothing left to
    // stop.
    EXPECT_EQ(ResumeAppDownloadFile(task), 0);
    EXPECT_TRUE(recorder.WaitFor(DLS_COMPLETE));
    EXPECT_EQ(StopAppDownloadFile(task), -1) << "nothing left to stop";
}

TEST_F(AppTaskTest, RefusedRangeRequestsFailTheTask) {
    struct Case {
        int httpStatus;
        uint32_t outcome;
    };
    for (Case c : {Case{403, DLS_REFUSED}, Case{404, DLS_URLERR}}) {
        ASSERT_TRUE(store_->Reset());
        // 8 MiB at 200000 bytes per second takes about 42 seconds, so a fault set after the first
        // progress meets the transfer mid-way.
        Fault(R"({"kind":"bandwidth","path":"/pkg/","bytesPerSecond":200000})");
        StatusRecorder& recorder = NewRecorder();
        AppDownloadInfo* task = Start("23", &recorder);
        ASSERT_TRUE(recorder.WaitUntil([&] { return recorder.Progress() > 0; }));
        Fault(R"({"kind":"status","path":"/pkg/","status":)" + std::to_string(c.httpStatus) + "}");
        EXPECT_EQ(recorder.WaitForOutcome(), c.outcome) << c.httpStatus;
        // A task that failed this way cannot be resumed.
        EXPECT_EQ(ResumeAppDownloadFile(task), -1);
        DeleteAppDownloadFile(task, DeleteMode::RemoveFiles);
        tasks_.clear();
    }
}

TEST_F(AppTaskTest, SecondPartThatCannotStartStopsTheTask) {
    const StorePackage* package = store_->FindPackage("com.test.two");
    ASSERT_NE(package, nullptr);
    // Only the first part's address is slowed, so the second part's address can be made to fail
    // before the engine reaches it.
    Fault(R"({"kind":"bandwidth","path":")" + PathOf(package->first.url) +
          R"(","bytesPerSecond":100000})");
    StatusRecorder& recorder = NewRecorder();
    AppDownloadInfo* task = Start("21", &recorder);
    ASSERT_TRUE(recorder.WaitUntil([&] { return recorder.Progress() > 0; }));
    Fault(R"({"kind":"status","path":")" + PathOf(package->second.url) + R"(","status":404})");
    ASSERT_TRUE(recorder.WaitFor(DLS_APPINFOERR));
    std::vector<uint32_t> statuses = recorder.Statuses();
    ASSERT_GE(statuses.size(), 2u);
    // The part-two reason comes just before the failure. The task is left stopped with no current
    // download, and neither resume nor stop is accepted.
    EXPECT_EQ(statuses[statuses.size() - 2], uint32_t(APPINFOERR_PART2_URL));
    EXPECT_EQ(statuses.back(), uint32_t(DLS_APPINFOERR));
    EXPECT_EQ(task->status.load(), APP_DLS_STOP);
    EXPECT_EQ(task->curdownloadinfo.load(), nullptr);
    EXPECT_EQ(ResumeAppDownloadFile(task), -1);
    EXPECT_EQ(StopAppDownloadFile(task), -1);
}

TEST_F(AppTaskTest, DeleteKeepsOrRemovesThePartialFiles) {
    for (DeleteMode mode : {DeleteMode::KeepFiles, DeleteMode::RemoveFiles}) {
        const bool kept = mode == DeleteMode::KeepFiles;
        ASSERT_TRUE(store_->Reset());
        Fault(R"({"kind":"bandwidth","path":"/pkg/","bytesPerSecond":200000})");
        StatusRecorder& recorder = NewRecorder();
        AppDownloadInfo* task = Start("23", &recorder);
        // Past 1500000 bytes a kept log has a nonzero total to check.
        ASSERT_TRUE(recorder.WaitUntil([&] { return recorder.Progress() > 1500000; }));
        ASSERT_EQ(DeleteAppDownloadFile(task, mode), 0);
        tasks_.clear();
        std::string part = folder_ + "com.test.big_3.0.ipa";
        DownloadLogRecord record;
        // Polls every 100 ms until no process holds the data file open and the log is either
        // loadable (when kept) or gone (when removed). A null MD5 skips the log's MD5 check.
        bool settled = recorder.WaitUntil([&] {
            SleepMs(100);
            bool held = ProcessHoldsOpen(part + ".cdl");
            bool logged = LoadDownloadLogInfo((part + ".cdlog").c_str(), nullptr, &record) == 0;
            return !held && (kept ? logged : !std::filesystem::exists(part + ".cdlog"));
        });
        EXPECT_TRUE(settled) << (kept ? "kept" : "removed");
        // The data file follows the mode as well: kept or removed.
        EXPECT_EQ(std::filesystem::exists(part + ".cdl"), kept);
        if (kept) {
            EXPECT_GT(record.dltotalbytes, 0u);
            // Kept files are removed by hand, since no task is left to own them.
            std::filesystem::remove(part + ".cdl");
            std::filesystem::remove(part + ".cdlog");
        }
    }
}

TEST_F(AppTaskTest, SameOwnerGetsTheSameTaskAndBadArgumentsNone) {
    Fault(R"({"kind":"status","path":"/ginfo","status":500})");
    StatusRecorder& recorder = NewRecorder();
    AppDownloadInfo* task = Start("22", &recorder);
    // A second request from the same owner for the same app returns the first task, even when a
    // version is given.
    EXPECT_EQ(DownloadAppFromAPPID("22", "1.0", StatusRecorder::Notify, &recorder), task);
    // A null app id or a null callback gets no task.
    EXPECT_EQ(DownloadAppFromAPPID(nullptr, nullptr, StatusRecorder::Notify, &recorder), nullptr);
    EXPECT_EQ(DownloadAppFromAPPID("22", nullptr, nullptr, &recorder), nullptr);
    std::string path = "unchanged";
    // A task that has not finished reports 0 and sets the path to empty.
    EXPECT_EQ(GetAppDownloadResult(task, &path), 0);
    EXPECT_EQ(path, "");
    EXPECT_EQ(StopAppDownloadFile(nullptr), -1);
    EXPECT_EQ(DeleteAppDownloadFile(nullptr, DeleteMode::KeepFiles), -1);
    ASSERT_EQ(DeleteAppDownloadFile(task, DeleteMode::KeepFiles), 0);
    tasks_.clear();
    // Once deleted, the owner gets a new task. It may sit at the old address, so it shows
    // itself by working: with the server mended it completes.
    ASSERT_TRUE(store_->ClearFaults());
    // Earlier notifications are cleared so WaitForOutcome sees only the new task's.
    recorder.Clear();
    Start("22", &recorder);
    EXPECT_EQ(recorder.WaitForOutcome(), uint32_t(DLS_COMPLETE));
}

}  // namespace
