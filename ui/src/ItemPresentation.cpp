#include "ui/ItemPresentation.h"

#include <cstdio>

#include "common/CodePage.h"
#include "common/TextUtil.h"
#include "repair/IpaItemInfo.h"

namespace {

std::u16string Utf16(const std::string& utf8) {
    return CodePageToWide(utf8, CP_UTF8);
}

template <typename... Args>
std::u16string Format(const char* format, Args... args) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return Utf16(buffer);
}

}  // namespace

RowStatus StatusForState(int32_t state, double downloadPercent, int32_t repairPercent) {
    RowStatus status;
    switch (state) {
        case STEP_IDLE:
            status.statusShown = false;
            status.progressShown = false;
            status.checkBoxEnabled = true;
            status.enableItem = true;
            break;
        case STEP_DOWNLOADING:
        case STEP_PAUSED:
        case STEP_PAUSING:
            status.text = Format("下载安装包(%0.0f%%)", downloadPercent);
            status.statusShown = true;
            status.blue = true;
            status.progressShown = true;
            status.progressValue = static_cast<int>(downloadPercent);
            status.checkBoxEnabled = state == STEP_PAUSED;
            break;
        case STEP_DOWNLOAD_FAILED:
            status.text = u"应用下载失败";
            status.statusShown = true;
            status.blue = true;
            status.checkBoxEnabled = true;
            status.actionButtonShown = true;
            break;
        case STEP_REPAIRING:
            status.text = repairPercent < 0 ? std::u16string(u"正在安装(%0)")
                                            : Format("修复中 (%d%%)", repairPercent);
            status.statusShown = true;
            status.blue = true;
            status.progressShown = true;
            status.progressValue = repairPercent < 0 ? 0 : repairPercent;
            status.checkBoxEnabled = false;
            break;
        case STEP_REPAIRED:
            status.text = u"修复成功";
            status.statusShown = true;
            status.progressShown = false;
            status.checkBoxEnabled = true;
            status.actionButtonShown = true;
            break;
        case STEP_REPAIR_FAILED:
            status.text = u"修复失败";
            status.statusShown = true;
            status.progressShown = true;
            status.checkBoxEnabled = true;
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
    switch (state) {
        case STEP_DOWNLOADING:
            return {u"AppItemPauseBtn", "pause_btn", true, false};
        case STEP_PAUSING:
        case STEP_REPAIRING:
            return {u"AppItemPauseBtn", "pause_btn", false, false};
        case STEP_PAUSED:
            return {u"AppItemResumeBtn", "resume_btn", true, false};
        case STEP_DOWNLOAD_FAILED:
        case STEP_REPAIR_FAILED:
            return {u"AppItemRetryBtn", "retry_btn", true, false};
        case STEP_UNSUPPORTED:
            return {u"AppItemFeedbackBtn", "feedback_btn", true, false};
        case STEP_FEEDBACK_SENT:
            return {u"AppItemFeedbackBtn", "feedback_btn", false, true};
        default:
            return {u"AppItemRepairBtn", "repair_btn", true, false};
    }
}

std::u16string ButtonFrameImage(const char* imageBase, int frame) {
    return Format("file='%s.png' dest='0,0,90,28' source='%d,0,%d,28'", imageBase, frame * 90,
                  frame * 90 + 90);
}

std::u16string SizeText(uint64_t bytes) {
    constexpr uint64_t kKiB = 1024;
    constexpr uint64_t kMiB = 1024 * kKiB;
    constexpr uint64_t kGiB = 1024 * kMiB;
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

std::optional<std::u16string> UpgradeHint(const std::u16string& installed,
                                          const std::u16string& latest) {
    if (CompareDottedVersion(latest.c_str(), installed.c_str()) != 1) {
        return std::nullopt;
    }
    return u"V" + installed + u" → V" + latest;
}
