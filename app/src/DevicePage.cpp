/*
 * Shows the device's state on the connection page. Each DeviceState has one row in kLooks with its
 * badge image, whether the connected line image is used, and its tip and hint texts. Bind has to
 * run before Show, which writes through the control pointers Bind looks up and also records the
 * state in state_. TipOf and HintOf read the same table for callers that need the text without
 * showing it.
 */
#include "app/DevicePage.h"

#include "kit/MissingControl.h"

namespace {

constexpr char16_t kNoDeviceFlag[] = u"unchecked_device.png";
constexpr char16_t kReadingFlag[] = u"checked_device.png";
constexpr char16_t kWaitingFlag[] = u"device_waiting.png";
constexpr char16_t kErrorFlag[] = u"device_error.png";

struct StateLook {
    DeviceState state;
    bool connected;
    const char16_t* flag;  // the badge before the main line
    const char16_t* tip;
    const char16_t* hint;
};

constexpr StateLook kLooks[] = {
    {DeviceState::NoDevice, false, kNoDeviceFlag, u"请使用数据线连接您的设备", u""},
    {DeviceState::Reading, true, kReadingFlag, u"您的设备已经连接，正在读取...", u""},
    {DeviceState::Locked, true, kWaitingFlag, u"您的设备已锁定，请解锁",
     u"请在设备上输入密码解锁屏幕，解锁后将自动继续读取"},
    {DeviceState::Untrusted, true, kWaitingFlag, u"请在设备上点击“信任”",
     u"设备上会询问“要信任此电脑吗？”，点击“信任”后将自动继续读取"},
    {DeviceState::ServerUnreachable, true, kErrorFlag, u"无法连接到服务器",
     u"请检查网络连接，稍后将自动重试，也可点击右上角的“刷新”"},
    {DeviceState::ListingFailed, true, kErrorFlag, u"读取应用列表失败",
     u"请点击右上角的“刷新”重试"},
};

// A state with no row falls back to the first row, the no-device look.
const StateLook& LookOf(DeviceState state) {
    for (const StateLook& look : kLooks) {
        if (look.state == state) {
            return look;
        }
    }
    return kLooks[0];
}

}  // namespace

std::u16string DevicePage::TipOf(DeviceState state) {
    return LookOf(state).tip;
}

std::u16string DevicePage::HintOf(DeviceState state) {
    return LookOf(state).hint;
}

void DevicePage::Bind() {
    // Each control is found by its name in the layout held by manager_.
    flag_ = &kit::RequireControl(manager_, u"device_connect_flag");
    line_ = &kit::RequireControl(manager_, u"device_connect_line");
    tip_ = &kit::RequireControl(manager_, u"device_connect_tip");
    hint_ = &kit::RequireControl(manager_, u"device_connect_hint");
    guideTip_ = &kit::RequireControl(manager_, u"click_here_tip");
    guideLink_ = &kit::RequireControl(manager_, u"click_here_btn");
}

void DevicePage::Show(DeviceState state) {
    state_ = state;
    const StateLook& look = LookOf(state);
    flag_->SetBkImage(look.flag);
    // The guide is for a phone the computer does not see: no help with any other state.
    guideTip_->SetVisible(state == DeviceState::NoDevice);
    guideLink_->SetVisible(state == DeviceState::NoDevice);
    // Only the no-device row has connected false, so every other state shows the connected line.
    line_->SetBkImage(look.connected ? u"device_connect_line.png" : u"device_disconnect_line.png");
    tip_->SetText(look.tip);
    hint_->SetText(look.hint);
}
