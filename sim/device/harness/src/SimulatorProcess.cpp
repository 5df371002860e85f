/*
 * Runs the device simulator as a child process for tests and talks to it over its control socket.
 * start builds the command line from the options, then forks and execs the simulator. It polls
 * until the simulator answers "list" and its usbmux socket exists. stop and restart send SIGTERM
 * and reap the child. The state folder is chosen once and holds both sockets and the containers. A
 * temporary folder is owned and removed by stop, so restart keeps it while stop discards it.
 */
#include "quillo/devicesim/SimulatorProcess.h"

#include "quillo/devicesim/ControlClient.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace quillo::devicesim {

namespace fs = std::filesystem;

namespace {

// A loopback port nobody uses right now.
std::uint16_t freeTcpPort() {
    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back before the
    // socket is closed; if the socket, bind or lookup fails, the port is 0.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

}  // namespace

SimulatorProcess::SimulatorProcess(Options options) : options_(std::move(options)) {}

SimulatorProcess::~SimulatorProcess() {
    stop();
}

fs::path SimulatorProcess::executable() {
    return QUILLO_DEVICE_SIM_PATH;
}

fs::path SimulatorProcess::sample() {
    return fs::path(QUILLO_DEVICE_SIM_SAMPLES) / "iphone.plist";
}

std::string SimulatorProcess::sampleUdid() {
    return "00008110-001A2B3C4D5E6F70";
}

std::string SimulatorProcess::tcpAddress() const {
    return "127.0.0.1:" + std::to_string(tcpPort_);
}

void SimulatorProcess::exportSocketAddress() const {
    ::setenv("USBMUXD_SOCKET_ADDRESS", socketAddress().c_str(), 1);
}

bool SimulatorProcess::start() {
    // While a child is running, start does nothing and reports success.
    if (child_ > 0)
        return true;
    // The state folder is chosen only on the first start; restart reuses it because it never calls
    // stop.
    if (stateFolder_.empty()) {
        if (options_.stateFolder.empty()) {
            std::string pattern = (fs::temp_directory_path() / "quillo-devsim-XXXXXX").string();
            // mkdtemp fills in the XXXXXX in place, so pattern then holds the created folder's
            // name.
            if (!::mkdtemp(pattern.data())) {
                error_ = "cannot create a temporary folder";
                return false;
            }
            stateFolder_ = pattern;
            ownsStateFolder_ = true;
        } else {
            stateFolder_ = options_.stateFolder;
        }
    }
    socketPath_ = stateFolder_ / "usbmuxd.sock";
    controlPath_ = stateFolder_ / "control.sock";
    std::vector<std::string> args{
        executable().string(), "--state",   stateFolder_.string(), "--socket",
        socketPath_,           "--control", controlPath_};
    if (options_.tcp) {
        tcpPort_ = freeTcpPort();
        args.insert(args.end(), {"--tcp", std::to_string(tcpPort_)});
    }
    if (options_.latencyMs > 0)
        args.insert(args.end(), {"--latency-ms", std::to_string(options_.latencyMs)});
    if (options_.bandwidthMBs > 0)
        args.insert(args.end(), {"--bandwidth-mbs", std::to_string(options_.bandwidthMBs)});
    if (!options_.tls)
        args.push_back("--no-tls");
    // The descriptions go last, one device each, after all the flags.
    for (const auto& description : options_.descriptions)
        args.push_back(description.string());
    std::vector<char*> argv;
    // argv points into the strings held by args, which must outlive the execve call below.
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    child_ = ::fork();
    // In the child, execve replaces the process. _exit(127) runs only if exec fails, and the
    // parent then sees the child end during waitUntilReady.
    if (child_ == 0) {
        // A test that dies (a sanitizer report, a crash) takes its simulator along, so no
        // orphan keeps the test's output open and the test runner waiting.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    // A failed fork leaves child_ at -1, so stop and start treat the simulator as not running.
    if (child_ < 0) {
        child_ = -1;
        error_ = "cannot run " + executable().string();
        return false;
    }
    return waitUntilReady();
}

bool SimulatorProcess::waitUntilReady() {
    const auto deadline = std::chrono::steady_clock::now() + options_.startTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG checks without blocking; a child that already ended is reaped, and its raw wait
        // status goes into the error.
        if (::waitpid(child_, &status, WNOHANG) == child_) {
            child_ = -1;
            error_ = "the simulator ended at start (status " + std::to_string(status) + ")";
            return false;
        }
        // Readiness needs both the control socket answering "list" and the usbmux socket existing.
        if (ok("list") && fs::exists(socketPath_))
            return true;
        // Polling every 20 ms, the default 60 s timeout allows about 3000 tries.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error_ = "the simulator did not answer in time";
    // On timeout, stop kills and reaps the child and removes an owned temporary folder, which
    // clears error_ of nothing.
    stop();
    return false;
}

void SimulatorProcess::stop() {
    // SIGTERM is followed by a blocking waitpid, so stop waits as long as the simulator takes to
    // exit.
    if (child_ > 0) {
        ::kill(child_, SIGTERM);
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = -1;
    }
    // The folder is removed only when start created it; a caller's folder is left as it is.
    if (ownsStateFolder_) {
        std::error_code ec;
        fs::remove_all(stateFolder_, ec);
        stateFolder_.clear();
        ownsStateFolder_ = false;
    }
}

bool SimulatorProcess::restart() {
    // Unlike stop, restart keeps the state folder, so start reuses it and installs survive.
    if (child_ > 0) {
        ::kill(child_, SIGTERM);
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = -1;
    }
    return start();
}

std::optional<std::string> SimulatorProcess::command(const std::string& line) const {
    return sendControlCommand(controlPath_.string(), line);
}

bool SimulatorProcess::ok(const std::string& line) const {
    const auto answer = command(line);
    // The answer must end with OK and a newline; an unreachable simulator gives no answer, and the
    // result is false.
    return answer && answer->ends_with("OK\n");
}

bool SimulatorProcess::fault(const std::string& udid, const std::string& kind,
                             const std::string& argument) const {
    // Example: fault(U, "install-error", "Foo") sends "fault U install-error Foo", while an empty
    // argument adds nothing.
    return ok("fault " + udid + " " + kind + (argument.empty() ? "" : " " + argument));
}

std::optional<ContainerTree> SimulatorProcess::dumpContainer(const std::string& udid,
                                                             const std::string& bundleId) const {
    const auto answer = command("dump " + udid + " " + bundleId);
    if (!answer || !answer->ends_with("OK\n"))
        return std::nullopt;
    ContainerTree tree;
    std::istringstream in(*answer);
    // Lines are read up to the closing OK line; each holds a kind, a size and a digest, then the
    // path after a separating space.
    for (std::string line; std::getline(in, line) && line != "OK";) {
        std::istringstream fields(line);
        std::string kind, size, digest;
        fields >> kind >> size >> digest;
        std::string path;
        // getline keeps the space before the path, so substr(1) below drops it; a path shorter
        // than two characters is skipped.
        std::getline(fields, path);
        if (kind.empty() || path.size() < 2)
            continue;
        ContainerEntry entry;
        entry.kind = kind[0];
        if (entry.kind == 'F') {
            // stoull throws on a size field that is not a number.
            entry.size = std::stoull(size);
            entry.sha256 = digest;
        } else if (entry.kind == 'L') {
            // For links, the third field holds the link's text.
            entry.linkTarget = digest;
        }
        // A repeated path overwrites the earlier entry.
        tree[path.substr(1)] = entry;
    }
    return tree;
}

fs::path SimulatorProcess::containerPath(const std::string& udid,
                                         const std::string& bundleId) const {
    // The path is built from the state folder alone, without asking the simulator, so it comes
    // back even for an app that is not installed.
    return stateFolder_ / udid / "containers" / bundleId;
}

}  // namespace quillo::devicesim
