/*
 * Shows a guide dialog for when no device is found, with a button that copies a fixed support
 * number to the clipboard. That click logs a stat event, shows a tip and starts a timer.
 * HandleMessage hides the tip when the timer fires, so it stays visible for about kCopyTipMs.
 */
#include "ui/NoDeviceGuideDlg.h"

#include "kit/Desktop.h"
#include "stats/StatEvent.h"
#include "stats/StatisticsLog.h"

namespace {

constexpr char16_t kSupportGroupNumber[] = u"731905246";

}  // namespace

NoDeviceGuideDlg::NoDeviceGuideDlg() : CDialogWnd(u"no_device_guide_dlg.xml") {}

LRESULT NoDeviceGuideDlg::OnCreate() {
    LRESULT result = CDialogWnd::OnCreate();
    // copyTip_ stays null if the layout lacks the control, so every use checks it. The tip starts
    // hidden.
    copyTip_ = paintManager_.FindControl(u"copy_qq_num_tip");
    HideCopyTip();
    return result;
}

void NoDeviceGuideDlg::HideCopyTip() {
    if (copyTip_ != nullptr) {
        copyTip_->SetVisible(false);
    }
}

void NoDeviceGuideDlg::Notify(kit::TNotifyUI& msg) {
    if (msg.sType == u"click" && msg.pSender != nullptr) {
        const std::u16string& name = msg.pSender->GetName();
        if (name == u"closebtn") {
            HideCopyTip();
            Close(kResultCancel);
            return;
        }
        if (name == u"click_copy_qq_btn") {
            LogEvent(STAT_CLICK_COPY_QQ, nullptr, GetStatisticsLog(), nullptr);
            // Whether the clipboard took the number or not, the user sees the same.
            kit::Desktop::Current().SetClipboardText(kSupportGroupNumber);
            if (copyTip_ != nullptr) {
                copyTip_->SetVisible(true);
            }
            SetTimer(kTimerHideCopyTip, kCopyTipMs);
            return;
        }
    }
    CDialogWnd::Notify(msg);
}

LRESULT NoDeviceGuideDlg::HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
    // Every WM_TIMER is handled here and returns 0, whatever its id, so the base class never
    // receives timer messages.
    if (message == WM_TIMER) {
        if (wParam == kTimerHideCopyTip) {
            HideCopyTip();
            // Killing the timer makes the hide happen once. Otherwise WM_TIMER would keep arriving
            // every period.
            KillTimer(kTimerHideCopyTip);
        }
        return 0;
    }
    return CDialogWnd::HandleMessage(message, wParam, lParam);
}
