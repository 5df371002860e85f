// quillo-device-sim: a usbmuxd stand-in with virtual iPhones, for tests, demos and
// benchmarks. See sim/device/README.md.

#include "Simulator.h"
#include "quillo/devicesim/ControlClient.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

using quillo::devicesim::Simulator;
using quillo::devicesim::SimulatorOptions;

constexpr const char* kUsage =
    "usage: quillo-device-sim --state DIR --socket PATH [--control PATH] [--tcp PORT]\n"
    "                         [--latency-ms MS] [--bandwidth-mbs MB_PER_S] DEVICE.plist...\n"
    "       quillo-device-sim ctl CONTROL_SOCKET COMMAND [ARGUMENT...]\n";

// Sends one control command and prints the answer; exit status 0 for "OK".
int runControlClient(const std::string& path, const std::string& command) {
    const auto answer = quillo::devicesim::sendControlCommand(path, command);
    if (!answer) {
        std::cerr << "cannot reach " << path << "\n";
        return 2;
    }
    std::cout << *answer;
    return answer->ends_with("OK\n") ? 0 : 1;
}

bool parseOptions(int argc, char** argv, SimulatorOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--state" && hasValue) {
            options.stateFolder = argv[++i];
        } else if (arg == "--socket" && hasValue) {
            options.socketPath = argv[++i];
        } else if (arg == "--control" && hasValue) {
            options.controlPath = argv[++i];
        } else if (arg == "--tcp" && hasValue) {
            options.tcpPort = static_cast<std::uint16_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--latency-ms" && hasValue) {
            options.link.roundTrip = std::chrono::microseconds(
                static_cast<long long>(std::strtod(argv[++i], nullptr) * 1000));
        } else if (arg == "--bandwidth-mbs" && hasValue) {
            options.link.bytesPerSecond = std::strtod(argv[++i], nullptr) * 1e6;
        } else if (!arg.empty() && arg[0] != '-') {
            options.descriptions.emplace_back(arg);
        } else {
            return false;
        }
    }
    return !options.stateFolder.empty() && !options.socketPath.empty() &&
           !options.descriptions.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "ctl") {
        std::string command = argv[3];
        for (int i = 4; i < argc; ++i)
            command += std::string(" ") + argv[i];
        return runControlClient(argv[2], command);
    }
    SimulatorOptions options;
    if (!parseOptions(argc, argv, options)) {
        std::cerr << kUsage;
        return 2;
    }
    // Signals are taken by sigwait below, not by whichever thread happens to run.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Simulator simulator(std::move(options));
    std::string error;
    if (!simulator.start(error)) {
        std::cerr << "quillo-device-sim: " << error << "\n";
        return 1;
    }
    std::cout << "quillo-device-sim: ready" << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    simulator.stop();
    return 0;
}
