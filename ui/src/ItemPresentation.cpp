/*
 * Pure functions that turn a row's step state and byte figures into status text, progress, detail
 * lines, action-button roles and size, time and version strings. They touch no controls, so the
 * row applies their results. Optional fields in RowStatus mark what a state changes and leave the
 * rest as it was.
 */
#include "ui/ItemPresentation.h"

#include <cmath>
#include <cstdio>

#include "common/CodePage.h"
#include "common/TextUtil.h"
#include "device/DeviceTypes.h"
#include "repair/StepState.h"

namespace {

std::u16string Utf16(const std::string& utf8) {
    return CodePageToWide(utf8, CP_UTF8);
}

// A row's line has room for a few links; its tooltip and the headless summary name them all.
constexpr size_t kLinksNamedInRow = 3;

template <typename... Args>
std::u16string Format(const char* format, Args... args) {
    // Output longer than 127 bytes is cut off; the result is read as UTF-8.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return Utf16(buffer);
}

}  // namespace

RowStatus StatusForState(int32_t state, double downloadPercent, int32_t repairPercent,
                         bool waiting) {
    // Only STEP_IDLE enables the row; unknown states return a status with no field set.
    RowStatus status;
    switch (state) {
        case STEP_IDLE:
            status.statusShown = false;
            status.progressShown = false;
            status.enableItem = true;
            break;
        case STEP_DOWNLOADING:
        case STEP_PAUSED:
        case STEP_PAUSING:
            status.text = Format("下载安装包(%0.0f%%)", downloadPercent);
            status.statusShown = true;
            status.blue = true;
            status.progressShown = true;
            // The bar drops the fraction while the text rounds it. Example: 25.7 shows as "26%"
            // over a bar at 25.
            status.progressValue = static_cast<int>(downloadPercent);
            break;
        case STEP_DOWNLOAD_FAILED:
            status.text = u"应用下载失败";
            status.statusShown = true;
            status.blue = true;
            status.actionButtonShown = true;
            break;
        case STEP_REPAIRING:
            if (waiting) {
                status.text = u"等待中";
            } else {
                status.text = repairPercent < 0 ? std::u16string(u"正在安装(%0)")
                                                : Format("修复中 (%d%%)", repairPercent);
            }
            status.statusShown = true;
            status.blue = true;
            status.progressShown = true;
            // A negative percentage means installing, with the bar held at 0.
            status.progressValue = repairPercent < 0 ? 0 : repairPercent;
            break;
        case STEP_REPAIRED:
            status.text = u"修复成功";
            status.statusShown = true;
            status.progressShown = false;
            status.actionButtonShown = true;
            break;
        case STEP_REPAIR_FAILED:
            // The line under the name says why; a bar frozen where it stopped would not.
            status.text = u"修复失败";
            status.statusShown = true;
            status.progressShown = false;
            status.actionButtonShown = true;
            break;
        case STEP_UNSUPPORTED:
        case STEP_FEEDBACK_SENT:
            status.statusShown = false;
            status.progressShown = false;
            break;
        default:
            break;
    }
    return status;
}

ActionButtonRole ActionButtonRoleForState(int32_t state) {
    // Fields in order: control name, image base, enabled, use frame 4 for disabled, then text and
    // tooltip where given.
    switch (state) {
        case STEP_DOWNLOADING:
            return {u"AppItemPauseBtn", "pause_btn", true, false};
        case STEP_PAUSING:
            return {u"AppItemPauseBtn", "pause_btn", false, false};
        case STEP_REPAIRING:
            return {u"AppItemPauseBtn",
                    "pause_btn",
                    false,
                    false,
                    u"",
                    u"正在与手机交换数据，这一步不能暂停"};
        case STEP_PAUSED:
            return {u"AppItemResumeBtn", "resume_btn", true, false};
        case STEP_DOWNLOAD_FAILED:
        case STEP_REPAIR_FAILED:
            return {u"AppItemRetryBtn", "retry_btn", true, false};
        case STEP_UNSUPPORTED:
            return {u"AppItemFeedbackBtn", "feedback_btn", true, false};
        case STEP_FEEDBACK_SENT:
            return {u"AppItemFeedbackBtn", "feedback_btn", false, true};
        case STEP_REPAIRED:
            // Nothing to do: a second repair would only move the data back and forth.
            return {u"AppItemRepairedBtn", nullptr, false, false, u"已修复"};
        default:
            return {u"AppItemRepairBtn", "repair_btn", true, false};
    }
}

std::u16string ButtonFrameImage(const char* imageBase, int frame) {
    // Frames are 90 pixels wide, side by side in one strip. Example: frame 2 cuts pixels 180 to
    // 270.
    return Format("file='%s.png' dest='0,0,90,28' source='%d,0,%d,28'", imageBase, frame * 90,
                  frame * 90 + 90);
}

std::u16string SizeText(uint64_t bytes) {
    constexpr uint64_t kKiB = 1024;
    constexpr uint64_t kMiB = 1024 * kKiB;
    constexpr uint64_t kGiB = 1024 * kMiB;
    // Each limit is strict: exactly 1024 bytes shows "1024 Bytes", 1536 shows "1.50 KB", and 0
    // shows the still-fetching text.
    if (bytes > kGiB) {
        return Format("%0.2f GB", bytes / static_cast<double>(kGiB));
    }
    if (bytes > kMiB) {
        return Format("%0.2f MB", bytes / static_cast<double>(kMiB));
    }
    if (bytes > kKiB) {
        return Format("%0.2f KB", bytes / static_cast<double>(kKiB));
    }
    if (bytes != 0) {
        return Format("%llu Bytes", static_cast<unsigned long long>(bytes));
    }
    return u"正在获取中...";
}

std::u16string DurationText(double seconds) {
    if (seconds < 60) {
        // Under a second shows 1; under a minute rounds, so 59.6 s becomes "60 秒"; from 60 s
        // minutes round up, so 61 s becomes 2.
        return Format("%d 秒", seconds < 1 ? 1 : static_cast<int>(std::lround(seconds)));
    }
    return Format("%d 分钟", static_cast<int>((seconds + 59) / 60));
}

std::u16string VersionText(const std::u16string& version) {
    return u"V" + version;
}

namespace {

// "已下载 3.00 MB / 12.00 MB", with the speed and the time left when a speed is known.
std::u16string TransferText(const char16_t* verb, uint64_t done, uint64_t total,
                            double bytesPerSecond) {
    std::u16string text = verb + SizeText(done) + u" / " + SizeText(total);
    // Speed and time left show only with a positive speed and bytes still to go. Example: 3 MiB of
    // 12 MiB at 1 MiB/s leaves 9 s.
    if (bytesPerSecond > 0 && done < total) {
        text += u" · " + SizeText(static_cast<uint64_t>(bytesPerSecond)) + u"/s · 剩余约 " +
                DurationText(static_cast<double>(total - done) / bytesPerSecond);
    }
    return text;
}

// A device step's name, with its bytes, speed and time left once it knows how much it carries.
std::u16string WithStepBytes(std::u16string name, const RowFigures& figures) {
    // A step whose total is not known yet shows only its name.
    if (figures.stepTotal == 0) {
        return name;
    }
    return name + u" · " +
           TransferText(u"", figures.stepDone, figures.stepTotal, figures.bytesPerSecond);
}

std::u16string DeviceStepText(const RowFigures& figures) {
    switch (figures.deviceStep) {
        case StepBackup:
            return WithStepBytes(u"第 1/4 步：备份数据到电脑", figures);
        case StepUninstall:
            return u"第 2/4 步：卸载旧版";
        case StepInstall:
            // While the package goes up to the phone its bytes tell more than the install's
            // own percentage, which only moves once the upload is done.
            if (figures.stepTotal != 0 && figures.stepDone < figures.stepTotal) {
                return WithStepBytes(u"第 3/4 步：安装新版", figures);
            }
            return Format("第 3/4 步：安装新版 (%d%%)", figures.stepPercent);
        case StepRestore:
            return WithStepBytes(u"第 4/4 步：恢复数据到手机", figures);
        default:
            // Covers device step 0, while the repair is queued behind another app.
            return u"排队中，前面的应用修复完成后开始";
    }
}

}  // namespace

std::u16string LinksNotRestoredText(const std::vector<DataLink>& links, size_t shown) {
    if (links.empty()) {
        return {};
    }
    std::u16string text = Format("有 %zu 个链接未能恢复到手机：", links.size());
    // Only the first `shown` links are named; when there are more, "；…" follows. Example: 5 links
    // with shown 3 name three, then the ellipsis.
    for (size_t index = 0; index < links.size() && index < shown; ++index) {
        text += (index == 0 ? u"" : u"；") + Utf16(links[index].path) + u" → " +
                Utf16(links[index].target);
    }
    return links.size() > shown ? text + u"；…" : text;
}

std::u16string DetailLine(const RowFigures& figures) {
    // Both counts are needed, so nothing downloaded yet shows the waiting text.
    bool sized = figures.total != 0 && figures.downloaded != 0;
    switch (figures.state) {
        case STEP_DOWNLOADING:
            return sized ? TransferText(u"下载 ", figures.downloaded, figures.total,
                                        figures.bytesPerSecond)
                         : u"等待下载";
        case STEP_PAUSING:
            return u"正在暂停下载";
        case STEP_PAUSED:
            // A paused download passes speed 0, so no rate or time left is shown.
            return sized ? TransferText(u"已暂停，已下载 ", figures.downloaded, figures.total, 0)
                         : u"已暂停";
        case STEP_DOWNLOAD_FAILED:
            return u"网络中断或服务器无响应，点击重试继续下载";
        case STEP_REPAIRING:
            return DeviceStepText(figures);
        case STEP_REPAIRED:
            return LinksNotRestoredText(figures.linksNotRestored, kLinksNamedInRow);
        case STEP_REPAIR_FAILED:
            return figures.failure;
        case STEP_UNSUPPORTED:
            return u"应用商店暂未收录此应用，暂时无法修复";
        case STEP_FEEDBACK_SENT:
            return u"已收到反馈，收录后即可在此修复";
        default:
            return {};
    }
}

std::optional<std::u16string> UpgradeHint(const std::u16string& installed,
                                          const std::u16string& latest) {
    // The hint is given only when CompareDottedVersion ranks latest above installed with a result
    // of 1; equal or older versions give none.
    if (CompareDottedVersion(latest.c_str(), installed.c_str()) != 1) {
        return std::nullopt;
    }
    return VersionText(installed) + u" → " + VersionText(latest);
}
