// quillo-fetch as a user runs it: killed or interrupted mid-transfer and started again, it
// continues from the resume log; failures end with their documented exit codes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DownloadLog.h"
#include "FetchProcess.h"
#include "ScriptedPeer.h"
#include "StatusRecorder.h"
#include "StoreSuite.h"
#include "storesim/StoreSimHarness.h"

#include "TestFiles.h"

namespace {

using test_files::ReadFile;

using quillo::storesim::StorePackage;

constexpr uint32_t kMiB = 1024 * 1024;

constexpr char kStoreData[] = R"({"apps": [
  {"id": 41, "bundleId": "com.test.fetch", "version": "1.0", "head": "k=fetch",
   "package": {"parts": 1, "sizeKiB": 4000}},
  {"id": 42, "bundleId": "com.test.pair", "version": "2.1",
   "package": {"parts": 2, "sizeKiB": 300, "diffKiB": 80}}
]})";

// The file name at the end of an address.
std::string NameOf(const std::string& url) {
    return url.substr(url.rfind('/') + 1);
}

class FetchResumeTest : public StoreSuite<kStoreData> {
protected:
    void SetUp() override {
        ASSERT_TRUE(store_->Reset());
        package_ = store_->FindPackage("com.test.fetch");
        ASSERT_NE(package_, nullptr);
        part_ = folder_ + "/part.ipa";
    }

    // Starts quillo-fetch for the package; returns its process id.
    pid_t Spawn(const std::string& md5) {
        return Run({package_->first.url, "--md5", md5, "--cookie", package_->head, "--out", folder_,
                    "--name", "part.ipa"});
    }

    pid_t Run(std::vector<std::string> args, const std::string& output = "/dev/null") {
        return RunFetch(std::move(args), output);
    }

    int ExitCode(pid_t pid) { return FetchExitCode(pid); }

    // Interrupts a slow transfer with `signal` once part of it is logged, then runs quillo-fetch
    // again to the end.
    void InterruptAndResume(int signal, int expectedExit) {
        ASSERT_TRUE(
            store_->AddFault(R"({"kind":"bandwidth","path":"/pkg/","bytesPerSecond":150000})"));
        pid_t pid = Spawn(package_->first.md5);
        WaitForLoggedBytes(part_ + ".cdlog", kMiB);
        kill(pid, signal);
        EXPECT_EQ(ExitCode(pid), expectedExit);
        DownloadLogRecord logged;
        ASSERT_EQ(LoadDownloadLogInfo((part_ + ".cdlog").c_str(), nullptr, &logged), 0);
        ASSERT_LT(logged.dltotalbytes, package_->first.size);
        if (signal != SIGKILL) {
            // Brought up to date on the way out, not left at its last whole mebibyte.
            EXPECT_NE(logged.dltotalbytes % kMiB, 0u);
        }

        ASSERT_TRUE(store_->Reset());
        EXPECT_EQ(ExitCode(Spawn(package_->first.md5)), 0);
        EXPECT_EQ(ReadFile(part_), ReadFile(package_->first.diskPath));
        EXPECT_FALSE(std::filesystem::exists(part_ + ".cdlog"));
        EXPECT_EQ(RefetchingStarts(PackageRangeStarts(*store_), logged), std::vector<int64_t>{});
    }

    test_files::TemporaryFolder scratch_{"quillo-fetch"};
    std::string folder_ = scratch_.path().string();
    std::string part_;
    const StorePackage* package_ = nullptr;
};

TEST_F(FetchResumeTest, KilledFetchContinuesFromItsLog) {
    InterruptAndResume(SIGKILL, 128 + 9);
}

TEST_F(FetchResumeTest, InterruptedFetchSavesItsLogAndContinues) {
    InterruptAndResume(SIGINT, 130);
}

TEST_F(FetchResumeTest, FailuresHaveTheirExitCodes) {
    EXPECT_EQ(ExitCode(Spawn("00000000000000000000000000000000")), 3);
    EXPECT_FALSE(std::filesystem::exists(part_));
    ASSERT_TRUE(store_->AddFault(R"({"kind":"status","path":"/pkg/","status":404})"));
    EXPECT_EQ(ExitCode(Spawn(package_->first.md5)), 5);
    ASSERT_TRUE(store_->Reset());
    EXPECT_EQ(ExitCode(Spawn(package_->first.md5)), 0);
    EXPECT_EQ(ExitCode(Spawn(package_->first.md5)), 0) << "a complete file is reported at once";
    EXPECT_EQ(ExitCode(Spawn("11111111111111111111111111111111")), 3);
}

// quillo-fetch ends with 0 only when the output path holds the served file: a link or a stale
// file there is replaced by it (a link's target is left alone), a folder there is refused
// before anything is fetched.
TEST_F(FetchResumeTest, WhatIsAtTheOutputPathNeverPassesForTheDownload) {
    const std::string outside = folder_ + "/outside.txt";
    struct Case {
        const char* what;
        void (*place)(const std::string& path, const std::string& outside);
        int exit;
    };
    const Case cases[] = {
        {"dangling link",
         [](const std::string& path, const std::string&) {
             std::filesystem::create_symlink("/nonexistent/x", path);
         },
         0},
        {"link to another file",
         [](const std::string& path, const std::string& target) {
             std::filesystem::create_symlink(target, path);
         },
         0},
        {"stale file of another size",
         [](const std::string& path, const std::string&) { test_files::WriteFile(path, "old"); },
         0},
        {"directory",
         [](const std::string& path, const std::string&) {
             std::filesystem::create_directory(path);
         },
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(part_);
        test_files::WriteFile(outside, "keep");
        c.place(part_, outside);
        std::string output = folder_ + "/stdout.txt";
        EXPECT_EQ(ExitCode(Run({package_->first.url, "--cookie", package_->head, "--out", folder_,
                                "--name", "part.ipa"},
                               output)),
                  c.exit);
        if (c.exit == 0) {
            EXPECT_EQ(ReadFile(output), part_ + "\n");
            EXPECT_FALSE(std::filesystem::is_symlink(part_));
            EXPECT_EQ(ReadFile(part_), ReadFile(package_->first.diskPath));
            EXPECT_EQ(std::filesystem::status(part_).permissions(),
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        } else {
            EXPECT_EQ(ReadFile(output), "");
            EXPECT_TRUE(std::filesystem::is_directory(part_));
        }
        EXPECT_EQ(ReadFile(outside), "keep");
        std::filesystem::remove_all(part_);
    }
}

// A data file planted as a link with a hand-made log that calls a short stub complete: the
// server's size wins, the package is fetched into a file of our own, and nothing is written
// where the link points.
TEST_F(FetchResumeTest, PlantedLinkAndLogAreNotFollowed) {
    const std::string outside = folder_ + "/outside.bin";
    test_files::WriteFile(outside, std::string(1000, 's'));
    std::filesystem::create_symlink(outside, part_ + ".cdl");
    DlFileInfo planted;
    planted.cdlogPath = part_ + ".cdlog";
    planted.record.filesize = 1000;
    planted.record.segsize = kMiB;
    planted.record.dltotalbytes = 1000;
    for (SegmentSpan& span : planted.record.seg) {
        span.cur = span.end = 1000;
    }
    ASSERT_EQ(RefreshLogfile(&planted), 0);

    std::string output = folder_ + "/stdout.txt";
    EXPECT_EQ(ExitCode(Run({package_->first.url, "--cookie", package_->head, "--out", folder_,
                            "--name", "part.ipa"},
                           output)),
              0);
    EXPECT_EQ(ReadFile(output), part_ + "\n");
    EXPECT_EQ(ReadFile(part_), ReadFile(package_->first.diskPath));
    EXPECT_EQ(ReadFile(outside), std::string(1000, 's'));
}

// A length the server gives that is no length fails the fetch; it is never read as another.
TEST_F(FetchResumeTest, MalformedContentLengthIsAnError) {
    for (const char* length : {"-7", "7x", "abc"}) {
        SCOPED_TRACE(length);
        ScriptedPeer peer(
            std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + length + "\r\n\r\n1234567", 7);
        std::string output = folder_ + "/stdout.txt";
        EXPECT_EQ(ExitCode(Run({peer.Url("/odd.ipa"), "--out", folder_}, output)), 8);
        EXPECT_EQ(ReadFile(output), "");
        EXPECT_FALSE(std::filesystem::exists(folder_ + "/odd.ipa"));
    }
}

// An interruption is taken at once wherever the program is, even while a server trickles the
// header of the length probe.
TEST_F(FetchResumeTest, InterruptDuringTheLengthProbeEndsAtOnce) {
    for (int signal : {SIGINT, SIGTERM}) {
        ScriptedPeer peer("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(100000, 'a'), 1,
                          std::chrono::milliseconds(200));
        pid_t pid = Run({peer.Url("/slow.ipa"), "--out", folder_});
        StatusRecorder clock;
        ASSERT_TRUE(clock.WaitUntil([&] { return peer.Connections() > 0; }));
        kill(pid, signal);
        EXPECT_EQ(ExitCode(pid), 130) << signal;
    }
}

TEST_F(FetchResumeTest, BadCommandLinesAreRefused) {
    const std::string url = package_->first.url;
    const std::vector<std::vector<std::string>> lines = {
        {url, "--md55", package_->first.md5},     {url, "--out"},    {"--bogus", url}, {},
        {url, url, "--md5", package_->first.md5}, {"--appid", "41"},
    };
    for (const auto& line : lines) {
        EXPECT_EQ(ExitCode(Run(line)), 1) << testing::PrintToString(line);
    }
    EXPECT_TRUE(store_->Requests("/").empty()) << "nothing is fetched for a bad command line";
}

// Several files come through the one engine at once, named on the command line or in an
// input file with their own options.
TEST_F(FetchResumeTest, SeveralFilesInOneRun) {
    const StorePackage* pair = store_->FindPackage("com.test.pair");
    ASSERT_NE(pair, nullptr);
    std::string list = folder_ + "/list.txt";
    std::ofstream(list) << "# packages\n"
                        << pair->first.url << "\n  md5=" << pair->first.md5 << "\n  out=one.ipa\n\n"
                        << pair->second.url << "\n out=two.ipa\n";
    std::string output = folder_ + "/stdout.txt";
    ASSERT_EQ(ExitCode(Run({"-i", list, "--cookie", pair->head, "--out", folder_}, output)), 0);
    EXPECT_EQ(ReadFile(output), folder_ + "/one.ipa\n" + folder_ + "/two.ipa\n");
    EXPECT_EQ(ReadFile(folder_ + "/one.ipa"), ReadFile(pair->first.diskPath));
    EXPECT_EQ(ReadFile(folder_ + "/two.ipa"), ReadFile(pair->second.diskPath));

    std::filesystem::create_directory(folder_ + "/urls");
    ASSERT_EQ(ExitCode(Run({"--cookie", pair->head, "--out", folder_ + "/urls", pair->first.url,
                            pair->second.url})),
              0);
    for (const auto* part : {&pair->first, &pair->second}) {
        EXPECT_EQ(ReadFile(folder_ + "/urls/" + NameOf(part->url)), ReadFile(part->diskPath));
    }

    std::ofstream(list) << "  md5=" << package_->first.md5 << "\n";
    EXPECT_EQ(ExitCode(Run({"-i", list, "--out", folder_})), 1) << "an option without its URL";
}

TEST_F(FetchResumeTest, AppModePrintsTheFinishedPackage) {
    std::string output = folder_ + "/stdout.txt";
    std::vector<std::string> app = {"--info-server", store_->InfoUrl(), "--appid", "42", "--out",
                                    folder_};
    ASSERT_EQ(ExitCode(Run(app, output)), 0);
    std::string package = folder_ + "/com.test.pair_2.1.ipa";
    EXPECT_EQ(ReadFile(output), package + "\n");
    EXPECT_EQ(std::system(("unzip -tqq '" + package + "'").c_str()), 0);

    ASSERT_TRUE(store_->AddFault(R"({"kind":"status","path":"/ginfo","status":500})"));
    app[3] = "41";
    EXPECT_EQ(ExitCode(Run(app)), 7) << "ten failed information requests";
}

}  // namespace
