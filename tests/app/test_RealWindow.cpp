// The program itself with a real display: quillo-helper runs under Xvfb against both
// simulators; a click of xdotool on the first row's repair button repairs that app, and so do
// the arrow keys and Enter on the row they reach.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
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

// Both simulators, Xvfb on a free display and quillo-helper shown on it with the device's
// lists read.
class RealWindow : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        store_ = quillo::storesim::StoreSimHarness::Start(
            QUILLO_SOURCE_DIR "/sim/samples/store.json", &error);
        ASSERT_TRUE(store_) << error;
        device_ = std::make_unique<SimulatorProcess>(
            SimulatorProcess::Options{.descriptions = {SimulatorProcess::sample()}});
        ASSERT_TRUE(device_->start()) << device_->error();

        // Xvfb picks a free display and writes its number to the pipe.
        int numberPipe[2];
        ASSERT_EQ(::pipe(numberPipe), 0);
        xvfb_ = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(numberPipe[1]), "-screen",
                                     "0", "1280x800x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, numberPipe[1]);
        ::close(numberPipe[1]);
        // The number ends with a line feed; it may arrive in pieces.
        std::string number;
        char ch = 0;
        while (::read(numberPipe[0], &ch, 1) == 1 && ch != '\n') {
            number += ch;
        }
        ::close(numberPipe[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;

        ASSERT_NE(::mkdtemp(dataHome_), nullptr);
        helper_ = std::make_unique<Child>(
            std::vector<std::string>{
                QUILLO_BIN_DIR "/quillo-helper", "--catalogue-url=" + store_->BaseUrl(),
                "--appinfo-url=" + store_->BaseUrl(), "--stats-url=" + store_->BaseUrl()},
            std::vector<std::string>{
                "DISPLAY=" + display_, "USBMUXD_SOCKET_ADDRESS=" + device_->socketAddress(),
                "XDG_DATA_HOME=" + std::string(dataHome_), "QUILLO_HEADLESS=",
                // Xvfb has no GPU: the window shows X images, not textures of Mesa's threads.
                "SDL_FRAMEBUFFER_ACCELERATION=0"});
        xdotool_ = "DISPLAY=" + display_ + " xdotool ";
        ASSERT_TRUE(Eventually(
            [&] {
                windowId_ = Shell(xdotool_ + "search --onlyvisible --pid " +
                                  std::to_string(helper_->Pid()) + " 2>/dev/null | head -1");
                return !windowId_.empty();
            },
            120s))
            << "the window did not appear";
        ASSERT_TRUE(
            Eventually([&] { return !store_->Requests("/web/app/listByBids").empty(); }, 120s))
            << "the device was not read";
    }

    void TearDown() override {
        helper_.reset();
        Shell("rm -rf " + std::string(dataHome_));
    }

    bool Received(const std::string& event) const {
        for (const auto& request : store_->Requests("/rk.js")) {
            if (request.target.find(event) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Repeats the input until the event arrives (the window may not take input yet).
    ::testing::AssertionResult InputUntil(const std::string& input, const std::string& event) {
        if (Eventually(
                [&] {
                    Shell(xdotool_ + input);
                    return Eventually([&] { return Received(event); }, 3s);
                },
                90s)) {
            return ::testing::AssertionSuccess();
        }
        std::string events;
        for (const auto& request : store_->Requests("/rk.js")) {
            events += request.target.substr(request.target.find("&a=")) + " ";
        }
        Shell("DISPLAY=" + display_ + " import -window root /tmp/quillo-real-window.png");
        return ::testing::AssertionFailure()
               << "no " << event << " after " << input << "; events: " << events;
    }

    // The version of the app on the device ("" when it is not installed).
    std::string VersionOnDevice(const std::string& bundleId) const {
        std::string apps = device_->command("apps " + SimulatorProcess::sampleUdid()).value_or("");
        size_t at = apps.find(bundleId + " ");
        return at == std::string::npos ? std::string() : apps.substr(at + bundleId.size() + 1, 5);
    }

    // Waits for the repair to succeed and checks the catalogue's version is on the device.
    void ExpectRepaired(const std::string& bundleId, const std::string& version) {
        EXPECT_TRUE(Eventually([&] { return Received("&a=RepairSuccess,bid:" + bundleId); }, 120s));
        EXPECT_EQ(VersionOnDevice(bundleId), version);
        EXPECT_TRUE(helper_->Running());
    }

    std::unique_ptr<quillo::storesim::StoreSimHarness> store_;
    std::unique_ptr<SimulatorProcess> device_;
    std::unique_ptr<Child> xvfb_;
    std::unique_ptr<Child> helper_;
    std::string display_;
    std::string xdotool_;
    std::string windowId_;
    char dataHome_[32] = "/tmp/quillo-real-window-XXXXXX";
};

TEST_F(RealWindow, XdotoolClickOnARepairButtonRepairsTheApp) {
    // The first row's action button: row 1 starts under the title bar (130) and the tab bar
    // (40); its button sits at 828,15 inside the row, 90 x 28.
    ASSERT_TRUE(InputUntil("mousemove --window " + windowId_ + " 873 199 click 1",
                           "&a=RepairStart,bid:com.quillo.demo.notes"));
    ExpectRepaired("com.quillo.demo.notes", "2.2.0");
}

TEST_F(RealWindow, KeysMoveBetweenRowsAndEnterRepairsTheFocusedOne) {
    // A click on the first row's name puts the focus in that row; Down moves it to the second
    // row, Space ticks that row's box twice, Enter presses its 修复.
    ASSERT_TRUE(InputUntil(
        "mousemove --window " + windowId_ + " 200 199 click 1 key Down space space Return",
        "&a=RepairStart,bid:com.quillo.demo.chess"));
    EXPECT_FALSE(Received("&a=RepairStart,bid:com.quillo.demo.notes"));
    ExpectRepaired("com.quillo.demo.chess", "3.0.2");
}

}  // namespace
