// The program without a display against Debian's real usbmuxd at the system socket, which
// runs without a phone: the daemon starts after the program, restarts, and stops for good.
// The program connects and listens each time the daemon is up, and its time-out still ends
// the run. The daemon has only the system socket, so the test runs alone (RUN_SERIAL, and a
// lock for test runs of other builds) and leaves the socket as it found it; it is skipped
// where it cannot run a daemon of its own (not root, no usbmuxd, a daemon already running).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "HelperWorld.h"

namespace {

using namespace std::chrono_literals;

constexpr char kDaemon[] = "/usr/sbin/usbmuxd";
constexpr char kSocket[] = "/var/run/usbmuxd";
constexpr char kPidFile[] = "/var/run/usbmuxd.pid";

bool DaemonAnswers() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", kSocket);
    bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answers;
}

// usbmuxd in the foreground, its verbose log in `logFile`.
pid_t StartDaemon(const std::string& logFile) {
    return Spawn({kDaemon, "-f", "-v", "-v"}, {}, "/dev/null", logFile);
}

void StopDaemon(pid_t& daemon) {
    if (daemon > 0) {
        ::kill(daemon, SIGTERM);
        ::waitpid(daemon, nullptr, 0);
        daemon = -1;
    }
}

// True once the daemon's log shows the program as a client that listens for devices.
bool WaitForListener(const std::string& logFile, pid_t program) {
    // The client is named by its path and process id.
    const std::string accepted = "quillo-helper[" + std::to_string(program) + "]";
    for (auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(100ms)) {
        std::string log = ReadFile(logFile);
        size_t at = log.find(accepted);
        if (at != std::string::npos && log.find("now LISTENING", at) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(RealDaemon, TheProgramListensWheneverTheDaemonRuns) {
    if (::geteuid() != 0 || !std::filesystem::exists(kDaemon)) {
        GTEST_SKIP() << "needs root and Debian's usbmuxd";
    }
    int lock = ::open("/tmp/quillo-real-usbmuxd.lock", O_CREAT | O_RDWR, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    if (DaemonAnswers()) {
        ::close(lock);
        GTEST_SKIP() << "a usbmuxd already runs on this machine";
    }
    const bool socketWasThere = std::filesystem::exists(kSocket);

    HelperWorld world({});
    std::string error;
    ASSERT_TRUE(world.Start(&error, false)) << error;
    constexpr int kTimeout = 60;
    pid_t run = world.Launch("run.out", {"--timeout=" + std::to_string(kTimeout)}, true);
    ASSERT_GT(run, 0);

    pid_t daemon = StartDaemon(world.Output("daemon1.log"));
    ASSERT_GT(daemon, 0);
    EXPECT_TRUE(WaitForListener(world.Output("daemon1.log"), run))
        << ReadFile(world.Output("daemon1.log"));
    StopDaemon(daemon);
    daemon = StartDaemon(world.Output("daemon2.log"));
    ASSERT_GT(daemon, 0);
    EXPECT_TRUE(WaitForListener(world.Output("daemon2.log"), run))
        << ReadFile(world.Output("daemon2.log"));
    StopDaemon(daemon);

    // Without a daemon and without a phone, the run ends at its time-out.
    EXPECT_EQ(WaitForExit(run, std::chrono::seconds(kTimeout + 60)), 1);
    EXPECT_NE(ReadFile(world.Output("run.out")).find("no device was read in time"),
              std::string::npos)
        << ReadFile(world.Output("run.out"));

    if (!socketWasThere) {
        std::filesystem::remove(kSocket);
        std::filesystem::remove(kPidFile);
    }
    ::close(lock);
}

}  // namespace
