#pragma once

// Test support: runs quillo-device-sim as a child process so tests of any module can talk
// to simulated iPhones through the real libimobiledevice.
//
//   quillo::devicesim::SimulatorProcess sim({.descriptions = {SimulatorProcess::sample()}});
//   ASSERT_TRUE(sim.start()) << sim.error();
//   sim.exportSocketAddress();            // USBMUXD_SOCKET_ADDRESS for this process
//   ... use libimobiledevice or run idevice* tools ...
//   sim.detach(udid);  sim.lock(udid);  sim.fault(udid, "install-error", "Foo");
//   auto before = sim.dumpContainer(udid, "com.example.app");
//
// Control commands and fault names are those of sim/device/README.md.

#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillo::devicesim {

// One entry of an app container as the simulator dumps it.
struct ContainerEntry {
    char kind = 'F';  // 'F' file, 'D' folder, 'L' symbolic link
    std::uint64_t size = 0;
    std::string sha256;      // files only, lower-case hex
    std::string linkTarget;  // links only, the link's text
    bool operator==(const ContainerEntry&) const = default;
};
// Relative path ("Documents/a.txt") to entry.
using ContainerTree = std::map<std::string, ContainerEntry>;

class SimulatorProcess {
public:
    struct Options {
        std::vector<std::filesystem::path> descriptions;  // one device each
        // Folder for the devices' state; empty: a new temporary folder, removed by stop().
        std::filesystem::path stateFolder;
        bool tcp = false;         // also serve usbmux on a free loopback TCP port
        double latencyMs = 0;     // link model: delay per round trip
        double bandwidthMBs = 0;  // link model: MB/s shared per device (0: unlimited)
        bool tls = true;          // false: lockdown sessions stay plain (--no-tls)
        std::chrono::seconds startTimeout{60};
    };

    explicit SimulatorProcess(Options options);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Starts the simulator and waits until it answers. False with error() on failure.
    bool start();
    // Ends the simulator (SIGTERM, then waits); removes a temporary state folder.
    void stop();
    // Stops and starts again on the same state folder (installs and data survive).
    bool restart();
    const std::string& error() const { return error_; }

    // usbmux addresses in the form USBMUXD_SOCKET_ADDRESS takes.
    std::string socketAddress() const { return "UNIX:" + socketPath_.string(); }
    std::string tcpAddress() const;
    // Sets USBMUXD_SOCKET_ADDRESS in this process to socketAddress().
    void exportSocketAddress() const;
    const std::filesystem::path& stateFolder() const { return stateFolder_; }
    const std::filesystem::path& controlPath() const { return controlPath_; }

    // A control command's whole answer, or empty when the simulator cannot be reached.
    std::optional<std::string> command(const std::string& line) const;
    // True when the command's answer ends with "OK".
    bool ok(const std::string& line) const;
    bool attach(const std::string& udid) const { return ok("attach " + udid); }
    bool detach(const std::string& udid) const { return ok("detach " + udid); }
    bool lock(const std::string& udid) const { return ok("lock " + udid); }
    bool unlock(const std::string& udid) const { return ok("unlock " + udid); }
    // The person at the phone taps Trust or Don't Trust in the pairing dialog.
    bool trust(const std::string& udid) const { return ok("trust " + udid); }
    bool deny(const std::string& udid) const { return ok("deny " + udid); }
    bool fault(const std::string& udid, const std::string& kind,
               const std::string& argument = {}) const;
    // The app's container; empty when the app is not installed.
    std::optional<ContainerTree> dumpContainer(const std::string& udid,
                                               const std::string& bundleId) const;
    // Host folder of the app's container (readable by tests while the simulator runs).
    std::filesystem::path containerPath(const std::string& udid, const std::string& bundleId) const;

    static std::filesystem::path executable();
    // The sample iPhone of sim/samples (UDID sampleUdid()).
    static std::filesystem::path sample();
    static std::string sampleUdid();

private:
    bool waitUntilReady();

    Options options_;
    std::filesystem::path stateFolder_;
    bool ownsStateFolder_ = false;
    std::filesystem::path socketPath_;
    std::filesystem::path controlPath_;
    std::uint16_t tcpPort_ = 0;
    pid_t child_ = -1;
    std::string error_;
};

}  // namespace quillo::devicesim
