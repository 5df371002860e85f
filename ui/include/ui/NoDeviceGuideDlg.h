// The help shown when a device is not detected. Its copy button puts the support group's
// number on the clipboard and shows a "copied" bubble for two seconds.
#pragma once

#include "ui/CDialogWnd.h"

class NoDeviceGuideDlg : public CDialogWnd {
public:
    NoDeviceGuideDlg();

    LRESULT HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) override;
    void Notify(kit::TNotifyUI& msg) override;

protected:
    LRESULT OnCreate() override;

private:
    static constexpr uint32_t kTimerHideCopyTip = 10001;
    static constexpr uint32_t kCopyTipMs = 2000;

    void HideCopyTip();

    kit::Control* copyTip_ = nullptr;
};
