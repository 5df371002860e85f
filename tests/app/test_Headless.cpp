// The program itself without a display, against both simulators: killed right after an app's
// uninstall, the next run lists the repair it left unfinished, finishes it with the data as it
// was, names it in its summary and ends with status 0; a whole run's statistics all reach the
// server before it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quillo/devicesim/SimulatorProcess.h"
#include "storesim/StoreSimHarness.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using quillo::devicesim::ContainerTree;
using quillo::devicesim::SimulatorProcess;

// The sample iPhone's apps signed with a revoked signing: the ones a run repairs.
const std::vector<std::string> kRepaired = {"com.quillo.demo.notes", "com.quillo.demo.chess",
                                            "com.quillo.demo.reader", "com.quillo.demo.weather"};

// quillo-helper --headless with its standard output in `outputFile`.
pid_t LaunchHelper(const std::vector<std::string>& arguments, const std::vector<std::string>& env,
                   const std::string& outputFile) {
    std::vector<std::string> words{QUILLO_BIN_DIR "/quillo-helper", "--headless"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> assignments = env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        assignments.emplace_back(*entry);  // later entries do not override earlier ones
    }
    std::vector<char*> envp;
    for (std::string& assignment : assignments) {
        envp.push_back(assignment.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or -1 when the program did not end in time (it is then killed).
int WaitForExit(pid_t pid, std::chrono::seconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(100ms)) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class HelperWorld {
public:
    HelperWorld() : device_({.descriptions = {SimulatorProcess::sample()}, .bandwidthMBs = 4}) {}

    bool Start(std::string* error) {
        store_ = quillo::storesim::StoreSimHarness::Start(
            QUILLO_SOURCE_DIR "/sim/samples/store.json", error);
        if (store_ == nullptr) {
            return false;
        }
        if (!device_.start()) {
            *error = device_.error();
            return false;
        }
        char folder[] = "/tmp/quillo-headless-test-XXXXXX";
        dataHome_ = ::mkdtemp(folder) != nullptr ? folder : "";
        return !dataHome_.empty();
    }
    ~HelperWorld() {
        if (!dataHome_.empty()) {
            std::filesystem::remove_all(dataHome_);
        }
    }

    pid_t Launch(const std::string& outputName) const {
        const std::string server = store_->BaseUrl();
        return LaunchHelper(
            {"--timeout=400", "--catalogue-url=" + server, "--appinfo-url=" + server,
             "--stats-url=" + server},
            {"USBMUXD_SOCKET_ADDRESS=" + device_.socketAddress(), "XDG_DATA_HOME=" + dataHome_},
            Output(outputName));
    }
    std::string Output(const std::string& name) const { return dataHome_ + "/" + name; }

    // The statistics events the store has received, in order, from the event text on.
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        for (const quillo::storesim::StoreRequest& request : store_->Requests("/rk.js")) {
            size_t at = request.target.find("&a=");
            if (at != std::string::npos) {
                events.push_back(request.target.substr(at));
            }
        }
        return events;
    }

    // The app's Documents and Library on the device.
    ContainerTree AppData(const std::string& bundleId) const {
        ContainerTree data;
        for (const auto& [path, entry] :
             device_.dumpContainer(udid_, bundleId).value_or(ContainerTree{})) {
            if (path.starts_with("Documents") || path.starts_with("Library")) {
                data.emplace(path, entry);
            }
        }
        return data;
    }
    // The installed apps and their signings ("apps" answers "<bundle id> <version> <signing>").
    std::map<std::string, std::string> Signings() const {
        std::map<std::string, std::string> signings;
        std::istringstream lines(device_.command("apps " + udid_).value_or(""));
        for (std::string bundleId, version, signing; lines >> bundleId;) {
            if (bundleId != "OK" && lines >> version >> signing) {
                signings[bundleId] = signing;
            }
        }
        return signings;
    }

private:
    std::unique_ptr<quillo::storesim::StoreSimHarness> store_;
    SimulatorProcess device_;
    const std::string udid_ = SimulatorProcess::sampleUdid();
    std::string dataHome_;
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
    const pid_t pid = LaunchHelper({}, {"XDG_DATA_HOME=" + dataHome}, output);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForExit(pid, 120s), 3);
    EXPECT_TRUE(std::filesystem::is_empty(cache));
    std::filesystem::remove_all(dataHome);
}

TEST(Headless, KilledAfterAnUninstallTheNextRunFinishesTheRepair) {
    HelperWorld world;
    std::string error;
    ASSERT_TRUE(world.Start(&error)) << error;
    std::map<std::string, ContainerTree> before;
    for (const std::string& app : kRepaired) {
        before[app] = world.AppData(app);
    }

    pid_t first = world.Launch("first.out");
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

    pid_t second = world.Launch("second.out");
    ASSERT_GT(second, 0);
    int status = WaitForExit(second, 500s);
    std::string output = ReadFile(world.Output("second.out"));
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find(gone + "  (left unfinished earlier"), std::string::npos) << output;
    EXPECT_NE(output.find("(a repair an earlier run left unfinished)"), std::string::npos)
        << output;
    EXPECT_TRUE(world.Signings()[gone].starts_with("NEWTEAM002.")) << gone;
    EXPECT_EQ(world.AppData(gone), before[gone]) << gone;
}

// The events of a run's last moments (the repairs that just ended, the close) are still queued
// when the job is done; they reach the server before the program has ended, in order.
TEST(Headless, EveryRepairAndTheCloseReachTheServerBeforeTheEnd) {
    HelperWorld world;
    std::string error;
    ASSERT_TRUE(world.Start(&error)) << error;
    pid_t helper = world.Launch("run.out");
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

}  // namespace
