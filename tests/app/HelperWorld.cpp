/*
 * Runs the helper program as a separate headless process against the store simulator and a device
 * simulator. Each HelperWorld owns a temporary data folder that becomes the child's XDG_DATA_HOME
 * and also holds the simulator's state folder and the output files. The constructor makes the
 * folder and configures the simulator without starting it. Start brings up the store and,
 * optionally, the device, and Launch spawns the program with the store URLs and the simulator
 * socket. The destructor stops the device and deletes the folder. Spawn, WaitForExit,
 * WithOwnEnvironment and ReadFile are standalone process and file helpers.
 */
#include "HelperWorld.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

// The process environment, walked by WithOwnEnvironment.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// The state folder the simulator keeps across restarts, inside the data folder.
quillo::devicesim::SimulatorProcess::Options WithStateFolder(
    quillo::devicesim::SimulatorProcess::Options options, const std::string& dataHome) {
    // A state folder the caller already gave is kept, and none is made when the data folder could
    // not be created.
    if (options.stateFolder.empty() && !dataHome.empty()) {
        options.stateFolder = dataHome + "/device";
        std::filesystem::create_directories(options.stateFolder);
    }
    return options;
}

std::string MakeDataHome() {
    char folder[] = "/tmp/quillo-headless-test-XXXXXX";
    return ::mkdtemp(folder) != nullptr ? folder : "";
}

}  // namespace

pid_t Spawn(std::vector<std::string> words, std::vector<std::string> environment,
            const std::string& outputFile, const std::string& errorFile) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        // The pointers point into `words`, taken by value, so they stay valid through posix_spawn;
        // envp works the same way on `environment`.
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& assignment : environment) {
        envp.push_back(assignment.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const auto& [fd, file] :
         {std::pair{STDOUT_FILENO, &outputFile}, {STDERR_FILENO, &errorFile}}) {
        // In the child, standard output and error are opened as new or emptied files with mode
        // 0600.
        posix_spawn_file_actions_addopen(&actions, fd, file->c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    pid_t pid = -1;
    // posix_spawn does no PATH search, so words[0] must be a path; any failure gives -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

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

std::vector<std::string> WithOwnEnvironment(std::vector<std::string> assignments,
                                            std::string_view leftOut) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // An empty leftOut keeps every entry; otherwise the match is by prefix.
        if (leftOut.empty() || !std::string_view(*entry).starts_with(leftOut)) {
            assignments.emplace_back(*entry);
        }
    }
    return assignments;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

HelperWorld::HelperWorld(quillo::devicesim::SimulatorProcess::Options options)
    : dataHome_(MakeDataHome()), device_(WithStateFolder(std::move(options), dataHome_)) {}

HelperWorld::~HelperWorld() {
    // The device is stopped first because its state folder lives inside the data folder.
    device_.stop();
    if (!dataHome_.empty()) {
        std::filesystem::remove_all(dataHome_);
    }
}

bool HelperWorld::Start(std::string* error, bool startDevice) {
    // An empty dataHome_ means mkdtemp failed.
    if (dataHome_.empty()) {
        *error = "cannot create a temporary folder";
        return false;
    }
    store_ = quillo::storesim::StoreSimHarness::Start(QUILLO_SOURCE_DIR "/sim/samples/store.json",
                                                      error);
    if (store_ == nullptr) {
        return false;
    }
    if (startDevice && !device_.start()) {
        *error = device_.error();
        return false;
    }
    return true;
}

pid_t HelperWorld::Launch(const std::string& outputName, const std::vector<std::string>& arguments,
                          bool systemDaemon) const {
    const std::string server = store_->BaseUrl();
    // The argument order is the binary, --headless, three URLs all naming the one store, then the
    // caller's arguments.
    std::vector<std::string> words{QUILLO_BIN_DIR "/quillo-helper", "--headless",
                                   "--catalogue-url=" + server, "--appinfo-url=" + server,
                                   "--stats-url=" + server};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const std::string socketSetting = "USBMUXD_SOCKET_ADDRESS=";
    std::vector<std::string> assignments = {"XDG_DATA_HOME=" + dataHome_};
    if (!systemDaemon) {
        // The socket lies in the "device" folder that WithStateFolder picks under the data folder.
        assignments.push_back(socketSetting + "UNIX:" + dataHome_ + "/device/usbmuxd.sock");
    }
    // The system's daemon needs no address: none is passed on from this process either.
    return Spawn(std::move(words), WithOwnEnvironment(std::move(assignments), socketSetting),
                 Output(outputName), "/dev/null");
}

std::vector<std::string> HelperWorld::Events() const {
    std::vector<std::string> events;
    for (const quillo::storesim::StoreRequest& request : store_->Requests("/rk.js")) {
        const size_t at = request.target.find("&a=");
        if (at != std::string::npos) {
            // Unlike the window tests, the whole rest of the target after "&a=" is kept, later
            // parameters included.
            events.push_back(request.target.substr(at));
        }
    }
    return events;
}

quillo::devicesim::ContainerTree HelperWorld::AppData(const std::string& udid,
                                                      const std::string& bundleId) const {
    quillo::devicesim::ContainerTree data;
    for (const auto& [path, entry] :
         device_.dumpContainer(udid, bundleId).value_or(quillo::devicesim::ContainerTree{})) {
        if (path.starts_with("Documents") || path.starts_with("Library")) {
            data.emplace(path, entry);
        }
    }
    return data;
}

std::map<std::string, std::string> HelperWorld::Signings(const std::string& udid) const {
    // "apps" answers "<bundle id> <version> <signing>" per app, then "OK".
    std::map<std::string, std::string> signings;
    std::istringstream lines(device_.command("apps " + udid).value_or(""));
    // Words are read three at a time, and the "OK" terminator is skipped. A line with a missing
    // field fails the stream and ends the loop, so fields must not contain spaces.
    for (std::string bundleId, version, signing; lines >> bundleId;) {
        if (bundleId != "OK" && lines >> version >> signing) {
            signings[bundleId] = signing;
        }
    }
    return signings;
}
