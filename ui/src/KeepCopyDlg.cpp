#include "ui/KeepCopyDlg.h"

#include "common/CodePage.h"
#include "kit/Desktop.h"

#include <cstdio>
#include <ctime>

namespace {

std::u16string Utf16(std::string_view utf8) {
    return CodePageToWide(utf8, CP_UTF8);
}

// Below 1024 * 1024 bytes the size is shown in KB, otherwise in MB, with one decimal. For example,
// 1536 bytes gives "1.5 KB" and 3145728 gives "3.0 MB".
std::u16string SizeText(uint64_t bytes) {
    char text[32];
    if (bytes < 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024);
    } else {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024 * 1024));
    }
    return Utf16(text);
}

// Treats the value as a time_t, converts it to local time with localtime_r, and formats it as
// year-month-day hour:minute.
std::u16string TimeText(int64_t seconds) {
    char text[32] = {};
    const auto when = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&when, &local);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return Utf16(text);
}

}  // namespace

KeepCopyDlg::KeepCopyDlg(std::string appName, CopySummary backup, CopySummary phone,
                         std::string folder)
    : CDialogWnd(u"keep_copy_dlg.xml"),
      appName_(std::move(appName)),
      backup_(backup),
      phone_(phone),
      folder_(std::move(folder)) {}

KeepChoice KeepCopyDlg::Ask(kit::Window& owner, const IpaItemInfo& record,
                            const CopySummary& backup, const CopySummary& phone,
                            const std::string& cacheFolder) {
    // Falls back to the bundle id when the record has no display name.
    const std::string name = record.displayName.empty() ? record.bundleId : record.displayName;
    // The device's folder holds both copies: the backup and the copy fetched from the phone.
    const int result =
        RunModal(new KeepCopyDlg(name, backup, phone, cacheFolder + record.udid + "/"), owner);
    // Any result code other than the two keep codes maps to KeepChoice::Ask.
    return result == kResultKeepBackup  ? KeepChoice::Backup
           : result == kResultKeepPhone ? KeepChoice::Phone
                                        : KeepChoice::Ask;
}

std::u16string KeepCopyDlg::CopyText(const char16_t* which, const CopySummary& copy) {
    std::u16string text = which;
    text += u"：" + Utf16(std::to_string(copy.files)) + u" 个文件，" + SizeText(copy.bytes);
    // The time is added only when newestChange is positive, so zero leaves it out.
    if (copy.newestChange > 0) {
        text += u"，最近修改于 " + TimeText(copy.newestChange);
    }
    return text;
}

LRESULT KeepCopyDlg::OnCreate() {
    // The base OnCreate runs first so the layout's controls exist before FindControl looks them
    // up. A control that is not found is simply not filled.
    const LRESULT result = CDialogWnd::OnCreate();
    if (kit::Control* app = paintManager_.FindControl(u"keep_copy_app")) {
        app->SetText(u"「" + Utf16(appName_) +
                     u"」在修复中断后被打开使用过，请选择保留哪一份数据：");
    }
    if (kit::Control* backup = paintManager_.FindControl(u"keep_copy_backup")) {
        backup->SetText(CopyText(u"电脑上的备份", backup_));
    }
    if (kit::Control* phone = paintManager_.FindControl(u"keep_copy_phone")) {
        phone->SetText(CopyText(u"手机上的数据", phone_));
    }
    return result;
}

void KeepCopyDlg::Notify(kit::TNotifyUI& msg) {
    if (msg.sType == u"click" && msg.pSender != nullptr) {
        const std::u16string& name = msg.pSender->GetName();
        if (name == u"keep_backup_btn") {
            Close(kResultKeepBackup);
            return;
        }
        if (name == u"keep_phone_btn") {
            Close(kResultKeepPhone);
            return;
        }
        if (name == u"keep_copy_folder_btn") {
            kit::Desktop::Current().OpenUrl("file://" + folder_);
            return;
        }
    }
    // Other clicks and all other notifications go to the base class.
    CDialogWnd::Notify(msg);
}
