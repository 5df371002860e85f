// The page shown until a device's lists are ready: its pictures, the main line and the
// explanation below it, for every state a device can be in before its apps show (none
// connected, being read, locked, waiting for the person to trust this computer, the server
// out of reach, the apps could not be listed). Every state that waits for the person says what to
// do.
#pragma once

#include <string>

namespace kit {
class Control;
class PaintManager;
}  // namespace kit

enum class DeviceState {
    NoDevice,
    Reading,
    Locked,
    Untrusted,
    ServerUnreachable,
    ListingFailed,
};

class DevicePage {
public:
    explicit DevicePage(kit::PaintManager& manager) : manager_(manager) {}

    // The main line the page shows in a state.
    static std::u16string TipOf(DeviceState state);
    // The explanation under it (empty when the main line says it all).
    static std::u16string HintOf(DeviceState state);

    // Looks the page's pictures, lines and the guide's link up in the loaded layout; throws
    // kit::MissingControl naming the first one it lacks.
    void Bind();
    // Sets the pictures and texts of the state (the page itself is shown by the caller).
    void Show(DeviceState state);
    DeviceState State() const { return state_; }

private:
    kit::PaintManager& manager_;
    DeviceState state_ = DeviceState::NoDevice;
    kit::Control* flag_ = nullptr;
    kit::Control* line_ = nullptr;
    kit::Control* tip_ = nullptr;
    kit::Control* hint_ = nullptr;
    kit::Control* guideTip_ = nullptr;   // "设备已经连接但无法识别，请"
    kit::Control* guideLink_ = nullptr;  // opens the guide
};
