#pragma once

#include "ControlCommands.h"
#include "ControlServer.h"
#include "LinkModel.h"
#include "UsbmuxServer.h"
#include "VirtualDevice.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillo::devicesim {

struct SimulatorOptions {
    std::filesystem::path stateFolder;
    std::string socketPath;
    std::string controlPath;  // defaults to socketPath + ".control"
    std::optional<std::uint16_t> tcpPort;
    LinkModel::Settings link;
    bool tls = true;  // lockdown sessions over TLS, as on a phone
    std::vector<std::filesystem::path> descriptions;
};

// Everything one simulator process runs: the devices, usbmux and the control socket.
class Simulator {
public:
    explicit Simulator(SimulatorOptions options) : options_(std::move(options)) {}
    ~Simulator() { stop(); }

    // Loads and seeds the devices, then starts listening. False with error on failure.
    bool start(std::string& error);
    void stop();

private:
    std::string loadSystemBuid();

    SimulatorOptions options_;
    std::vector<std::unique_ptr<VirtualDevice>> devices_;
    std::unique_ptr<UsbmuxServer> usbmux_;
    std::unique_ptr<ControlCommands> commands_;
    std::unique_ptr<ControlServer> control_;
};

}  // namespace quillo::devicesim
