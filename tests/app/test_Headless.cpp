// The program itself without a display, against both simulators: killed right after an app's
// uninstall, the next run lists the repair it left unfinished, finishes it with the data as it
// was, names it in its summary and ends with status 0; a whole run's statistics all reach the
// server before it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "HelperWorld.h"

namespace {

using namespace std::chrono_literals;
using quillo::devicesim::ContainerTree;
using quillo::devicesim::SimulatorProcess;

// The sample iPhone's apps signed with a revoked signing: the ones a run repairs.
const std::vector<std::string> kRepaired = {"com.quillo.demo.notes", "com.quillo.demo.chess",
                                            "com.quillo.demo.reader", "com.quillo.demo.weather"};

// The sample iPhone on a slow link, and what the tests ask of its one phone.
class SamplePhoneWorld : public HelperWorld {
public:
    SamplePhoneWorld()
        : HelperWorld({.descriptions = {SimulatorProcess::sample()}, .bandwidthMBs = 4}) {}

    // quillo-helper --headless, with `extra` when given.
    pid_t Run(const std::string& outputName, const std::string& extra = {}) const {
        std::vector<std::string> arguments{"--timeout=400"};
        if (!extra.empty()) {
            arguments.push_back(extra);
        }
        return Launch(outputName, arguments);
    }
    // The program's folder for the phone's backups, and the one for copies set aside.
    std::string DeviceFolder() const { return CacheFolder() + udid_ + "/"; }
    std::string KeptFolder() const { return CacheFolder() + udid_ + "-kept/"; }
    std::filesystem::path Container(const std::string& bundleId) const {
        return Device().containerPath(udid_, bundleId);
    }

    ContainerTree AppData(const std::string& bundleId) const {
        return HelperWorld::AppData(udid_, bundleId);
    }
    // The Documents and Library of every app a run repairs, by bundle id.
    std::map<std::string, ContainerTree> RepairedAppsData() const {
        std::map<std::string, ContainerTree> data;
        for (const std::string& app : kRepaired) {
            data[app] = AppData(app);
        }
        return data;
    }
    std::map<std::string, std::string> Signings() const { return HelperWorld::Signings(udid_); }

    // Arms a one-shot fault of the simulated phone.
    bool Fault(const std::string& kind, const std::string& argument) const {
        return Device().fault(udid_, kind, argument);
    }
    // Adds a symbolic link to an app's container, as an app would make one.
    bool MakeLink(const std::string& bundleId, const std::string& path,
                  const std::string& target) const {
        const std::filesystem::path container = Container(bundleId);
        return !container.empty() && ::symlink(target.c_str(), (container / path).c_str()) == 0;
    }

private:
    const std::string udid_ = SimulatorProcess::sampleUdid();
};

// A cache folder other users could write into is refused at once: nothing is read from it or
// written into it.
TEST(Headless, ACacheFolderOthersCanWriteToIsRefused) {
    char pattern[] = "/tmp/quillo-shared-cache-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dataHome = pattern;
    const std::string cache = dataHome + "/QuilloCache";
    ASSERT_EQ(::mkdir(cache.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(cache.c_str(), 0777), 0);
    const std::string output = dataHome + "/output.txt";
    const pid_t pid = Spawn({QUILLO_BIN_DIR "/quillo-helper", "--headless"},
                            WithOwnEnvironment({"XDG_DATA_HOME=" + dataHome}), output, "/dev/null");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForExit(pid, 120s), 3);
    EXPECT_TRUE(std::filesystem::is_empty(cache));
    std::filesystem::remove_all(dataHome);
}

TEST(Headless, KilledAfterAnUninstallTheNextRunFinishesTheRepair) {
    SamplePhoneWorld world;
    std::string error;
    ASSERT_TRUE(world.Start(&error)) << error;
    const std::map<std::string, ContainerTree> before = world.RepairedAppsData();

    pid_t first = world.Run("first.out");
    ASSERT_GT(first, 0);
    std::string gone;
    for (auto end = std::chrono::steady_clock::now() + 300s;
         gone.empty() && std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms)) {
        std::map<std::string, std::string> signings = world.Signings();
        for (const std::string& app : kRepaired) {
            if (!signings.empty() && !signings.contains(app)) {
                gone = app;
            }
        }
    }
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    ASSERT_FALSE(gone.empty()) << "no app was uninstalled\n" << ReadFile(world.Output("first.out"));

    pid_t second = world.Run("second.out");
    ASSERT_GT(second, 0);
    int status = WaitForExit(second, 500s);
    std::string output = ReadFile(world.Output("second.out"));
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find(gone + "  (left unfinished earlier"), std::string::npos) << output;
    EXPECT_NE(output.find("(a repair an earlier run left unfinished)"), std::string::npos)
        << output;
    EXPECT_TRUE(world.Signings()[gone].starts_with("NEWTEAM002.")) << gone;
    EXPECT_EQ(world.AppData(gone), before.at(gone)) << gone;
}

// The events of a run's last moments (the repairs that just ended, the close) are still queued
// when the job is done; they reach the server before the program has ended, in order.
TEST(Headless, EveryRepairAndTheCloseReachTheServerBeforeTheEnd) {
    SamplePhoneWorld world;
    std::string error;
    ASSERT_TRUE(world.Start(&error)) << error;
    pid_t helper = world.Run("run.out");
    ASSERT_GT(helper, 0);
    ASSERT_EQ(WaitForExit(helper, 500s), 0) << ReadFile(world.Output("run.out"));

    const std::vector<std::string> events = world.Events();
    std::multiset<std::string> repaired;
    for (const std::string& event : events) {
        const std::string prefix = "&a=RepairSuccess,bid:";
        if (event.starts_with(prefix)) {
            repaired.insert(
                event.substr(prefix.size(), event.find(',', prefix.size()) - prefix.size()));
        }
    }
    std::multiset<std::string> expected(kRepaired.begin(), kRepaired.end());
    expected.insert("com.quillo.app");  // not on the phone: installed by the same repair
    EXPECT_EQ(repaired, expected);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "&a=Close");
}

// A link the phone refuses to make again is left out; the rest of the repair goes on, and
// both the row's line and the summary name the app and the link instead of a plain success.
TEST(Headless, ALinkThePhoneRefusesIsNamedWithTheRepair) {
    SamplePhoneWorld world;
    std::string error;
    ASSERT_TRUE(world.Start(&error)) << error;
    const std::string notes = "com.quillo.demo.notes";
    ASSERT_TRUE(world.MakeLink(notes, "Documents/最新", "笔记/二〇二六/第一篇.txt"));
    ASSERT_TRUE(world.MakeLink(notes, "Library/drafts", "../Documents/笔记/草稿"));
    const std::map<std::string, ContainerTree> before = world.RepairedAppsData();
    ASSERT_EQ(before.at(notes).at("Library/drafts").kind, 'L');
    ASSERT_TRUE(world.Fault("link-refused", "Library/drafts"));

    pid_t helper = world.Run("run.out");
    ASSERT_GT(helper, 0);
    const int status = WaitForExit(helper, 500s);
    const std::string output = ReadFile(world.Output("run.out"));
    ASSERT_EQ(status, 0) << output;

    const std::string named = "有 1 个链接未能恢复到手机：Library/drafts → ../Documents/笔记/草稿";
    EXPECT_NE(output.find("修复成功 · " + named), std::string::npos) << output;
    // The summary's line of the app: its name, then the outcome.
    const size_t summary = output.find("summary for");
    ASSERT_NE(summary, std::string::npos) << output;
    const size_t line = output.find("repaired · " + named, summary);
    ASSERT_NE(line, std::string::npos) << output;
    EXPECT_NE(output.rfind("随手记", line), std::string::npos);
    EXPECT_GT(output.rfind("随手记", line), output.rfind('\n', line)) << output;
    EXPECT_TRUE(world.Signings()[notes].starts_with("NEWTEAM002.")) << output;
    // Every other file and link of the app is back; the other apps are whole.
    std::map<std::string, ContainerTree> expected = before;
    expected[notes].erase("Library/drafts");
    EXPECT_EQ(world.RepairedAppsData(), expected);
}

// True once `condition` holds, polled while the program runs; false when it ended first.
bool WaitWhileRunning(pid_t pid, const std::function<bool()>& condition) {
    for (auto end = std::chrono::steady_clock::now() + 400s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(5ms)) {
        if (condition()) {
            return true;
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            return false;
        }
    }
    return false;
}

size_t EntriesIn(const std::string& folder) {
    std::error_code error;
    size_t count = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count;
}

// An app whose restore was cut short, then opened and used: a run without a choice leaves it
// as it is; runs that keep the backup are killed at each step of doing so, and every restart
// goes on from where the last one stopped. The app ends with the backup's data, and the
// phone's copy is kept on the PC once.
TEST(Headless, AppUsedAfterACutShortRestoreIsSettledThroughKillsAtEveryStep) {
    namespace fs = std::filesystem;
    SamplePhoneWorld world;
    std::string error;
    ASSERT_TRUE(world.Start(&error)) << error;
    const std::map<std::string, ContainerTree> before = world.RepairedAppsData();

    // Once an app's backup is marked, one of its files is swapped for a link, which the
    // restore refuses to follow.
    pid_t first = world.Run("first.out");
    ASSERT_GT(first, 0);
    std::string app;
    fs::path blocked;
    ASSERT_TRUE(WaitWhileRunning(first, [&] {
        for (const std::string& candidate : kRepaired) {
            const std::string backup = world.DeviceFolder() + candidate + "/";
            if (!fs::exists(backup + "uninstall-started.mark")) {
                continue;
            }
            for (const auto& entry : fs::recursive_directory_iterator(backup + "Documents")) {
                if (entry.is_regular_file()) {
                    app = candidate;
                    blocked = entry.path();
                    fs::rename(blocked, blocked.string() + ".aside");
                    fs::create_symlink("/etc/hostname", blocked);
                    return true;
                }
            }
        }
        return false;
    })) << ReadFile(world.Output("first.out"));
    EXPECT_EQ(WaitForExit(first, 500s), 1) << ReadFile(world.Output("first.out"));
    fs::remove(blocked);
    fs::rename(blocked.string() + ".aside", blocked);
    std::ofstream(world.Container(app) / "Documents/written-after.txt") << "a new note\n";
    const ContainerTree used = world.AppData(app);
    ASSERT_NE(used, before.at(app));

    pid_t asking = world.Run("asking.out");
    ASSERT_GT(asking, 0);
    EXPECT_EQ(WaitForExit(asking, 500s), 1);
    const std::string asked = ReadFile(world.Output("asking.out"));
    EXPECT_NE(asked.find("请选择保留电脑上的备份或手机上的数据"), std::string::npos) << asked;
    EXPECT_EQ(world.AppData(app), used);

    const std::string backup = world.DeviceFolder() + app + "/";
    // Each step is told by a file the run writes anew (the asking run left a fetched copy and
    // the first run a journal behind).
    fs::file_time_type launched;
    const auto writtenSinceLaunch = [&](const std::string& path) {
        std::error_code missing;
        const fs::file_time_type written = fs::last_write_time(path, missing);
        return !missing && written >= launched;
    };
    const struct {
        const char* step;
        std::function<bool()> reached;
    } kills[] = {
        {"fetching the phone's copy",
         [&] { return writtenSinceLaunch(world.DeviceFolder() + app + "@phone"); }},
        {"the phone's copy set aside", [&] { return EntriesIn(world.KeptFolder()) > 0; }},
        {"restoring the backup",
         [&] { return writtenSinceLaunch(backup + "restore-journal.plist"); }},
    };
    for (const auto& kill : kills) {
        SCOPED_TRACE(kill.step);
        launched = fs::file_time_type::clock::now();
        pid_t run = world.Run("killed.out", "--keep=backup");
        ASSERT_GT(run, 0);
        const bool reached = WaitWhileRunning(run, kill.reached);
        ::kill(run, SIGKILL);
        ::waitpid(run, nullptr, 0);
        EXPECT_TRUE(reached) << ReadFile(world.Output("killed.out"));
        EXPECT_LE(EntriesIn(world.KeptFolder()), 1u);
    }

    pid_t last = world.Run("last.out", "--keep=backup");
    ASSERT_GT(last, 0);
    EXPECT_EQ(WaitForExit(last, 500s), 0);
    const std::string output = ReadFile(world.Output("last.out"));
    EXPECT_EQ(world.AppData(app), before.at(app)) << output;
    EXPECT_NE(output.find("kept on the PC: " + app), std::string::npos) << output;
    ASSERT_EQ(EntriesIn(world.KeptFolder()), 1u);
    for (const auto& entry : fs::directory_iterator(world.KeptFolder())) {
        EXPECT_EQ(ReadFile((entry.path() / "Documents/written-after.txt").string()),
                  "a new note\n");
    }
    EXPECT_FALSE(fs::exists(backup));
}

}  // namespace
