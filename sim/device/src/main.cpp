// quillo-device-sim: a usbmuxd stand-in with virtual iPhones, for tests, demos and
// benchmarks. See sim/device/README.md.

#include "Simulator.h"
#include "quillo/devicesim/ControlClient.h"

#include <getopt.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using quillo::devicesim::Simulator;
using quillo::devicesim::SimulatorOptions;

constexpr const char* kUsage =
    "usage: quillo-device-sim --state DIR --socket PATH [--control PATH] [--tcp PORT]\n"
    "                         [--latency-ms MS] [--bandwidth-mbs MB_PER_S] [--no-tls]\n"
    "                         DEVICE.plist...\n"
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

// A whole argument as a number within [low, high]; empty when it is anything else.
std::optional<double> number(const char* text, double low, double high) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(value >= low && value <= high))
        return std::nullopt;
    return value;
}

bool parseOptions(int argc, char** argv, SimulatorOptions& options) {
    enum { State = 1, Socket, Control, Tcp, Latency, Bandwidth, NoTls };
    const option longOptions[] = {
        {"state", required_argument, nullptr, State},
        {"socket", required_argument, nullptr, Socket},
        {"control", required_argument, nullptr, Control},
        {"tcp", required_argument, nullptr, Tcp},
        {"latency-ms", required_argument, nullptr, Latency},
        {"bandwidth-mbs", required_argument, nullptr, Bandwidth},
        {"no-tls", no_argument, nullptr, NoTls},
        {nullptr, 0, nullptr, 0},
    };
    for (int choice; (choice = getopt_long(argc, argv, "", longOptions, nullptr)) != -1;) {
        std::optional<double> value;
        switch (choice) {
            case State:
                options.stateFolder = optarg;
                break;
            case Socket:
                options.socketPath = optarg;
                break;
            case Control:
                options.controlPath = optarg;
                break;
            case Tcp:
                if (!(value = number(optarg, 1, 65535)) || *value != static_cast<int>(*value))
                    return false;
                options.tcpPort = static_cast<std::uint16_t>(*value);
                break;
            case Latency:
                if (!(value = number(optarg, 0, 60000)))
                    return false;
                options.link.roundTrip =
                    std::chrono::microseconds(static_cast<long long>(*value * 1000));
                break;
            case Bandwidth:
                if (!(value = number(optarg, 0.001, 1e6)))
                    return false;
                options.link.bytesPerSecond = *value * 1e6;
                break;
            case NoTls:
                options.tls = false;
                break;
            default:  // getopt_long has named the unknown option or missing argument
                return false;
        }
    }
    for (int i = optind; i < argc; ++i)
        options.descriptions.emplace_back(argv[i]);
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
        return 1;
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
