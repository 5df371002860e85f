// The program itself with a real display: quillo-helper runs under Xvfb against both
// simulators, and a click of xdotool on the first row's repair button repairs that app.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "quillo/devicesim/SimulatorProcess.h"
#include "storesim/StoreSimHarness.h"

namespace {

using namespace std::chrono_literals;
using quillo::devicesim::SimulatorProcess;

// A child process that is ended (SIGTERM) when it goes out of scope.
class Child {
public:
    explicit Child(const std::vector<std::string>& command,
                   const std::vector<std::string>& env = {}, int keepFd = -1) {
        pid_ = ::fork();
        if (pid_ == 0) {
            for (const std::string& assignment : env) {
                ::putenv(const_cast<char*>(assignment.c_str()));
            }
            if (keepFd < 0) {
                int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, STDOUT_FILENO);
            }
            std::vector<char*> argv;
            for (const std::string& word : command) {
                argv.push_back(const_cast<char*>(word.c_str()));
            }
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Output of a shell command; empty when it fails.
std::string Shell(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r"); pipe != nullptr) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
        output.pop_back();
    }
    return output;
}

template <typename Condition>
bool Eventually(Condition condition, std::chrono::seconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(250ms)) {
        if (condition()) {
            return true;
        }
    }
    return false;
}

TEST(RealWindow, XdotoolClickOnARepairButtonRepairsTheApp) {
    std::string error;
    auto store = quillo::storesim::StoreSimHarness::Start(
        QUILLO_SOURCE_DIR "/sim/samples/store.json", &error);
    ASSERT_TRUE(store) << error;
    SimulatorProcess device({.descriptions = {SimulatorProcess::sample()}});
    ASSERT_TRUE(device.start()) << device.error();
    const std::string udid = SimulatorProcess::sampleUdid();

    // Xvfb picks a free display and writes its number to the pipe.
    int numberPipe[2];
    ASSERT_EQ(::pipe(numberPipe), 0);
    Child xvfb({"Xvfb", "-displayfd", std::to_string(numberPipe[1]), "-screen", "0", "1280x800x24",
                "-nolisten", "tcp"},
               {}, numberPipe[1]);
    ::close(numberPipe[1]);
    // The number ends with a line feed; it may arrive in pieces.
    std::string number;
    char ch = 0;
    while (::read(numberPipe[0], &ch, 1) == 1 && ch != '\n') {
        number += ch;
    }
    ::close(numberPipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::string display = ":" + number;

    char dataHome[] = "/tmp/quillo-real-window-XXXXXX";
    ASSERT_NE(::mkdtemp(dataHome), nullptr);
    Child helper({QUILLO_BIN_DIR "/quillo-helper", "--catalogue-url=" + store->BaseUrl(),
                  "--appinfo-url=" + store->BaseUrl(), "--stats-url=" + store->BaseUrl()},
                 {"DISPLAY=" + display, "USBMUXD_SOCKET_ADDRESS=" + device.socketAddress(),
                  "XDG_DATA_HOME=" + std::string(dataHome), "QUILLO_HEADLESS=",
                  // Xvfb has no GPU: the window shows X images, not textures of Mesa's threads.
                  "SDL_FRAMEBUFFER_ACCELERATION=0"});
    const std::string xdotool = "DISPLAY=" + display + " xdotool ";
    std::string windowId;
    ASSERT_TRUE(Eventually(
        [&] {
            windowId = Shell(xdotool + "search --onlyvisible --pid " +
                             std::to_string(helper.Pid()) + " 2>/dev/null | head -1");
            return !windowId.empty();
        },
        120s))
        << "the window did not appear";
    ASSERT_TRUE(Eventually([&] { return !store->Requests("/web/app/listByBids").empty(); }, 120s))
        << "the device was not read";

    // The first row's action button: row 1 starts under the title bar (130) and the tab bar
    // (40); its button sits at 828,15 inside the row, 90 x 28.
    const std::string click = xdotool + "mousemove --window " + windowId + " 873 199 click 1";
    auto received = [&](const std::string& event) {
        for (const auto& request : store->Requests("/rk.js")) {
            if (request.target.find(event) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    auto repairStarted = [&] { return received("&a=RepairStart,bid:com.quillo.demo.notes"); };
    ASSERT_TRUE(Eventually(
        [&] {
            Shell(click);
            return Eventually(repairStarted, 3s);
        },
        90s))
        << "the click did not start a repair; events: " << [&] {
               std::string events;
               for (const auto& request : store->Requests("/rk.js")) {
                   events += request.target.substr(request.target.find("&a=")) + " ";
               }
               Shell("DISPLAY=" + display + " import -window root /tmp/quillo-real-window.png");
               return events;
           }();

    auto version = [&] {
        std::string apps = device.command("apps " + udid).value_or("");
        size_t at = apps.find("com.quillo.demo.notes ");
        return at == std::string::npos ? std::string() : apps.substr(at + 22, 5);
    };
    EXPECT_TRUE(
        Eventually([&] { return received("&a=RepairSuccess,bid:com.quillo.demo.notes"); }, 120s));
    EXPECT_EQ(version(), "2.2.0");
    EXPECT_TRUE(helper.Running());
    Shell("rm -rf " + std::string(dataHome));
}

}  // namespace
