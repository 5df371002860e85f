#include "app/HeadlessRun.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/DevicePage.h"
#include "app/QuilloHelperWnd.h"
#include "common/CodePage.h"
#include "device/KeptCopies.h"
#include "kit/CheckBox.h"
#include "kit/Desktop.h"
#include "platform/Ticks.h"
#include "ui/CDeviceIpaItem.h"
#include "ui/ItemPresentation.h"

namespace {

constexpr int kPollMs = 100;
// Longer than the device watcher takes to report a detach (one to two seconds).
constexpr int kDetachSettleMs = 6000;
constexpr uint32_t kRetryClickMs = 500;

uint32_t startTick = GetTickCount();

std::string Utf8(const std::u16string& text) {
    return WideToCodePage(text, CP_UTF8);
}

// Prints one line with the seconds since start.
template <typename... Args>
void Say(const char* format, Args... args) {
    std::printf("[%6.1fs] ", (GetTickCount() - startTick) / 1000.0);
    std::printf(format, args...);
    std::printf("\n");
    std::fflush(stdout);
}

// The name padded with spaces to `columns` terminal columns (CJK characters take two).
std::string PaddedName(const IpaItemInfo& record, size_t columns = 24) {
    std::string name = record.displayName.empty() ? record.bundleId : record.displayName;
    size_t width = 0;
    for (char16_t ch : CodePageToWide(name, CP_UTF8)) {
        width += ch >= 0x1100 ? 2 : 1;
    }
    return name + std::string(width < columns ? columns - width : 1, ' ');
}

// " (reason)" of a failed repair that knows why, else nothing.
std::string Reason(const IpaItemInfo& record) {
    bool known = record.stepstatus == STEP_REPAIR_FAILED && !record.failureReason.empty();
    return known ? " (" + record.failureReason + ")" : "";
}

// " · 有 1 个链接未能恢复到手机：…" naming every link a repair that otherwise succeeded could
// not restore, else nothing.
std::string LinksNote(const IpaItemInfo& record) {
    if (record.stepstatus != STEP_REPAIRED || record.linksNotRestored.empty()) {
        return {};
    }
    return " · " +
           Utf8(LinksNotRestoredText(record.linksNotRestored, record.linksNotRestored.size()));
}

// The row's status with the step its device side runs (" · 第 1/4 步：备份数据到电脑"), the links a
// repair could not restore, or why it failed. The download's byte counts are left out: the
// percentage already tells them.
std::string StatusLine(const CDeviceIpaItem& row, const IpaItemInfo& record) {
    std::string status = Utf8(row.StatusText());
    // A repair that could not restore some links says so under 修复成功.
    const std::u16string detail = row.DetailText();
    if (record.stepstatus == STEP_REPAIRING ||
        (record.stepstatus == STEP_REPAIRED && !detail.empty())) {
        status += " · " + Utf8(detail);
    }
    return status + Reason(record);
}

}  // namespace

HeadlessRun::HeadlessRun(QuilloHelperWnd& window, kit::Automation& automation,
                         std::string screenshotFolder, int timeoutSeconds, std::string udid)
    : window_(window),
      automation_(automation),
      screenshotFolder_(std::move(screenshotFolder)),
      deadline_(GetTickCount() + static_cast<uint32_t>(timeoutSeconds) * 1000),
      udid_(std::move(udid)) {}

int HeadlessRun::RemainingMs() const {
    auto left = static_cast<int32_t>(deadline_ - GetTickCount());
    return left > 0 ? left : 0;
}

void HeadlessRun::Screenshot(const std::string& name) {
    if (screenshotFolder_.empty()) {
        return;
    }
    automation_.Settle();
    std::string path = screenshotFolder_ + "/" + name + ".png";
    if (automation_.SavePng(path)) {
        Say("screenshot %s", path.c_str());
    }
}

int HeadlessRun::Run() {
    AcknowledgeNotices();
    window_.Session().BindTo(udid_);
    if (udid_.empty()) {
        Say("waiting for a device");
    } else {
        Say("waiting for the device %s", udid_.c_str());
    }
    Screenshot("main-no-device");
    bool read = false;
    // The device that leaves during the repairs is waited for; plugged in again, it is read
    // again and what is left is repaired, until the time is up.
    while (WaitForLists()) {
        read = true;
        PrintLists();
        Screenshot("main-lists");
        if (!StartOneKeyRepair()) {
            Say("nothing to repair");
        }
        if (!FollowRepairs()) {
            Say("the time is up");
            break;
        }
        if (!DeviceLeft()) {
            break;
        }
        Say("the device was disconnected, waiting for it to come back");
    }
    if (!read) {
        return 1;
    }
    Screenshot("main-repaired");
    return PrintSummary();
}

bool HeadlessRun::DeviceLeft() {
    bool failed = false;
    for (CDeviceIpaItem* row : window_.Lists().Rows(AppListKind::Recommend)) {
        const IpaItemInfo* record = row->Record();
        failed |= record != nullptr && (record->stepstatus == STEP_REPAIR_FAILED ||
                                        record->stepstatus == STEP_DOWNLOAD_FAILED);
    }
    // Repairs cut by an unplug (or by usbmuxd stopping) fail at once, a moment before the
    // detach reaches the window; the lists go when it does.
    if (failed) {
        automation_.RunUntil([this] { return !ListsShown(); },
                             std::min(RemainingMs(), kDetachSettleMs));
    }
    return !ListsShown();
}

bool HeadlessRun::NoticeShown() const {
    // A notice has only an OK button; the questions (with a cancel button) are answered by
    // the step that asks them.
    return automation_.IsShown(u"okbtn") && !automation_.IsShown(u"cancelbtn");
}

void HeadlessRun::AcknowledgeNotices() {
    kit::Desktop::Current().When([this] { return NoticeShown(); },
                                 [this] {
                                     Say("acknowledging the notice that the device was "
                                         "disconnected");
                                     automation_.Click(u"okbtn");
                                     AwaitNoticeClosed(GetTickCount());
                                 });
}

void HeadlessRun::AwaitNoticeClosed(uint32_t clickedAt) {
    // The notice fades out while the loop runs on, so it still shows right after the click:
    // the next notice is looked for once it has gone, or a moment later should the click not
    // have reached it.
    kit::Desktop::Current().When(
        [this, clickedAt] { return !NoticeShown() || GetTickCount() - clickedAt >= kRetryClickMs; },
        [this] { AcknowledgeNotices(); });
}

bool HeadlessRun::ListsShown() const {
    // Shown lists always hold the store app's row, visible or not.
    return automation_.IsShown(u"main_device_page") &&
           !window_.Lists().Rows(AppListKind::Recommend).empty();
}

bool HeadlessRun::WaitForLists() {
    const std::u16string unreachable = DevicePage::TipOf(DeviceState::ServerUnreachable);
    std::u16string lastTip = automation_.Text(u"device_connect_tip");
    automation_.RunUntil(
        [&] {
            std::u16string tip = automation_.Text(u"device_connect_tip");
            if (tip != lastTip) {
                lastTip = tip;
                // What the page asks of the person, as a person would read it.
                Say("%s %s", Utf8(tip).c_str(),
                    Utf8(automation_.Text(u"device_connect_hint")).c_str());
                if (tip == DevicePage::TipOf(DeviceState::Reading)) {
                    Screenshot("main-device-reading");
                }
            }
            return ListsShown() || tip == unreachable;
        },
        RemainingMs());
    if (ListsShown()) {
        return true;
    }
    Say(lastTip == unreachable ? "the store's server could not be reached"
                               : "no device was read in time");
    return false;
}

void HeadlessRun::PrintLists() {
    udid_ = window_.Session().CurrentUdid();
    deviceName_ = Utf8(automation_.Text(u"DeviceName"));
    Say("device: %s (%s)", deviceName_.c_str(), udid_.c_str());
    const struct {
        AppListKind kind;
        const char* title;
    } lists[] = {{AppListKind::Recommend, "推荐修复 (recommended for repair)"},
                 {AppListKind::Unsupported, "暂不支持修复 (repair not supported)"},
                 {AppListKind::Unneeded, "无需修复 (no repair needed)"}};
    for (const auto& list : lists) {
        Say("%s:", list.title);
        for (CDeviceIpaItem* row : window_.Lists().Rows(list.kind)) {
            const IpaItemInfo* record = row->Record();
            if (record == nullptr) {
                continue;
            }
            if (record->unfinished) {
                leftUnfinished_.insert(record->bundleId);
            }
            if (list.kind == AppListKind::Recommend) {
                SeenRow& seen = seen_[record->bundleId];
                seen.name = PaddedName(*record);
                seen.visible = row->IsVisible();
            }
            std::printf(
                "           %s %-12s %s%s%s\n", PaddedName(*record).c_str(),
                record->version.c_str(), record->bundleId.c_str(),
                row->IsVisible() ? "" : "  (automatic, not shown)",
                record->unfinished ? "  (left unfinished earlier, its data waits on the PC)" : "");
        }
    }
    std::fflush(stdout);
}

bool HeadlessRun::StartOneKeyRepair() {
    // 全选 may still be ticked from lists shown before: untick it first so it ticks every row.
    if (automation_.IsChecked(u"AllItemCheckbox")) {
        automation_.Click(u"AllItemCheckbox");
    }
    automation_.Click(u"AllItemCheckbox");
    bool any = false;
    for (CDeviceIpaItem* row : window_.Lists().Rows(AppListKind::Recommend)) {
        any |= row->IsChecked() && row->CheckBox()->IsEnabled();
    }
    if (!any) {
        return false;
    }
    Say("ticked every app with 全选, clicking 一键修复");
    auto confirmed = std::make_shared<bool>(false);
    kit::Desktop::Current().When(
        [this] { return automation_.IsShown(u"okbtn") && automation_.IsShown(u"cancelbtn"); },
        [this, confirmed] {
            Screenshot("dialog-onekey-confirm");
            Say("confirming: %s", "一键修复将会占用您更多的时间与磁盘空间，确定开始？");
            *confirmed = automation_.Click(u"okbtn");
        });
    automation_.Click(u"repair_all");
    return *confirmed;
}

bool HeadlessRun::FollowRepairs() {
    return automation_.RunUntil(
        [&] {
            PrintRowChanges();
            for (CDeviceIpaItem* row : window_.Lists().Rows(AppListKind::Recommend)) {
                if (row->Record() != nullptr && IsUnfinishedStep(row->Record()->stepstatus)) {
                    return false;
                }
            }
            return true;
        },
        RemainingMs());
}

void HeadlessRun::PrintRowChanges() {
    for (CDeviceIpaItem* row : window_.Lists().Rows(AppListKind::Recommend)) {
        const IpaItemInfo* record = row->Record();
        if (record == nullptr) {
            continue;
        }
        std::string status = StatusLine(*row, *record);
        SeenRow& seen = seen_[record->bundleId];
        seen.state = record->stepstatus;
        seen.linksNote = LinksNote(*record);
        if (record->stepstatus == STEP_IDLE || status == seen.status) {
            continue;
        }
        seen.status = status;
        Say("%s %s", PaddedName(*record).c_str(), status.c_str());
        if (!row->IsVisible()) {
            continue;  // the store app: nothing of it shows in a picture
        }
        if (!shotDownloading_ && record->stepstatus == STEP_DOWNLOADING &&
            record->downloadsize.Load() > 0) {
            shotDownloading_ = true;
            Screenshot("main-downloading");
        }
        if (!shotRepairing_ && record->stepstatus == STEP_REPAIRING &&
            row->GetRepairPercent() > 10) {
            shotRepairing_ = true;
            Screenshot("main-repairing");
        }
    }
}

int HeadlessRun::PrintSummary() {
    Say("summary for %s (%s):", deviceName_.c_str(), udid_.c_str());
    bool attached = ListsShown();
    if (attached) {
        PrintRowChanges();  // the rows as they are now
    } else {
        Say("the device is not attached: its repairs are unfinished");
    }
    int repaired = 0;
    int failed = 0;
    for (const auto& [bundleId, row] : seen_) {
        bool ok = row.state == STEP_REPAIRED;
        (ok ? repaired : failed)++;
        std::string outcome = ok                   ? "repaired" + row.linksNote
                              : row.status.empty() ? "not started"
                                                   : row.status;
        if (!ok && (IsUnfinishedStep(row.state) || !attached)) {
            outcome += " (unfinished)";
        }
        // The store app is installed without asking; the user never sees its row.
        std::printf(
            "           %s %s%s%s\n", row.name.c_str(), outcome.c_str(),
            row.visible ? "" : " (the store app, installed without asking)",
            leftUnfinished_.contains(bundleId) ? " (a repair an earlier run left unfinished)" : "");
    }
    std::printf("           %d repaired, %d not repaired\n", repaired, failed);
    // Copies set aside by a choice stay until the person removes them: say where they are.
    for (const KeptCopy& copy : FindKeptCopiesIn(window_.CacheFolder(), udid_)) {
        std::printf("           kept on the PC: %s, %s set aside %s, in %s\n",
                    copy.bundleId.c_str(), copy.fromPhone ? "the phone's data" : "the PC's backup",
                    copy.when.c_str(), copy.folder.c_str());
    }
    std::fflush(stdout);
    return failed == 0 && attached ? 0 : 1;
}
