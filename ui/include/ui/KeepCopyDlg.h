// The choice between the two copies of an app's data after the app was used since an
// interrupted repair: the PC's backup or the phone's data. It names the app and what each
// copy holds, opens the PC folder that holds the copies, and closes with the choice.
#pragma once

#include "ui/CDialogWnd.h"

#include "device/DeviceCommand.h"
#include "repair/IpaItemInfo.h"

#include <string>

class KeepCopyDlg : public CDialogWnd {
public:
    static constexpr int kResultKeepBackup = 3;
    static constexpr int kResultKeepPhone = 4;

    // folder: the PC folder that holds both copies.
    KeepCopyDlg(std::string appName, CopySummary backup, CopySummary phone, std::string folder);

    // Shows the dialog for the app of `record` over `owner` and returns the person's choice;
    // Ask when the dialog was closed without one.
    static KeepChoice Ask(kit::Window& owner, const IpaItemInfo& record, const CopySummary& backup,
                          const CopySummary& phone, const std::string& cacheFolder);

    void Notify(kit::TNotifyUI& msg) override;

    // "电脑上的备份：12 个文件，3.4 MB，最近修改于 2026-12-15 16:00" and the like.
    static std::u16string CopyText(const char16_t* which, const CopySummary& copy);

protected:
    LRESULT OnCreate() override;

private:
    std::string appName_;
    CopySummary backup_;
    CopySummary phone_;
    std::string folder_;
};
