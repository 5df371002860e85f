/*
 * Brings up a simulator: creates the state folder, loads or makes the system BUID, builds and
 * seeds one VirtualDevice per description file, then starts the control socket and usbmux on the
 * same device list. Any failure ends start at once with a message in error.
 */
#include "Simulator.h"

#include "DeviceStore.h"
#include "RandomId.h"

namespace quillo::devicesim {

std::string Simulator::loadSystemBuid() {
    const auto file = options_.stateFolder / "SystemBUID";
    // A missing or empty file gets a fresh id, which is written back so later runs reuse it.
    if (auto existing = readWholeFile(file); existing && !existing->empty())
        return *existing;
    const std::string buid = randomId();
    writeFileAtomically(file, buid);
    return buid;
}

bool Simulator::start(std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(options_.stateFolder, ec);
    if (ec) {
        error = "cannot create " + options_.stateFolder.string() + ": " + ec.message();
        return false;
    }
    const std::string buid = loadSystemBuid();
    // Device ids follow the order of the description files, starting at 1.
    std::uint32_t nextId = 1;
    for (const auto& file : options_.descriptions) {
        auto description = DeviceDescription::load(file, error);
        if (!description)
            return false;
        // Each UDID is checked against the devices already built, so a duplicate stops start
        // before its folder under the state folder is used.
        for (const auto& device : devices_) {
            if (device->udid() == description->udid) {
                error = "two descriptions use the UDID " + description->udid;
                return false;
            }
        }
        const auto folder = options_.stateFolder / description->udid;
        devices_.push_back(std::make_unique<VirtualDevice>(nextId++, std::move(*description),
                                                           folder, options_.link, options_.tls));
        if (!devices_.back()->initialize(buid, error))
            return false;
    }
    // usbmux_ is made before commands_ because ControlCommands is given a reference to it.
    usbmux_ = std::make_unique<UsbmuxServer>(devices_, buid);
    commands_ = std::make_unique<ControlCommands>(devices_, *usbmux_);
    control_ = std::make_unique<ControlServer>(*commands_);
    const std::string controlPath =
        options_.controlPath.empty() ? options_.socketPath + ".control" : options_.controlPath;
    if (!control_->listen(controlPath)) {
        error = "cannot listen on " + controlPath;
        return false;
    }
    return usbmux_->listen(options_.socketPath, options_.tcpPort, error);
}

void Simulator::stop() {
    if (control_)
        control_->stop();
    if (usbmux_)
        usbmux_->stop();
}

}  // namespace quillo::devicesim
