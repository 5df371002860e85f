#include "Simulator.h"

#include "DeviceStore.h"

#include <random>

namespace quillo::devicesim {

std::string Simulator::loadSystemBuid() {
    const auto file = options_.stateFolder / "SystemBUID";
    if (auto existing = readWholeFile(file); existing && !existing->empty())
        return *existing;
    std::random_device random;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string buid;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            buid += '-';
        buid += "0123456789ABCDEF"[digit(random)];
    }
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
    std::uint32_t nextId = 1;
    for (const auto& file : options_.descriptions) {
        auto description = DeviceDescription::load(file, error);
        if (!description)
            return false;
        for (const auto& device : devices_) {
            if (device->udid() == description->udid) {
                error = "two descriptions use the UDID " + description->udid;
                return false;
            }
        }
        const auto folder = options_.stateFolder / description->udid;
        devices_.push_back(std::make_unique<VirtualDevice>(nextId++, std::move(*description),
                                                           folder, options_.link));
        if (!devices_.back()->initialize(buid, error))
            return false;
    }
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
