/*
 * Turns a repair failure code into the sentence shown on the row. FailureReasonText picks a fixed
 * sentence for each failure. Only the two refusal cases pass the device's detail to
 * WithKnownError, which adds a plain-words gloss when the detail starts with a listed service
 * code. QuotesTheDevice names those same two cases, so callers know when the raw detail is worth
 * keeping.
 */
#include "repair/FailureReason.h"

#include <string_view>

namespace {

// The installation service's error codes a person may meet, in plain words.
struct KnownError {
    std::string_view code;
    const char* words;
};
// The first prefix match wins, so order would matter if one code began another; none of these six
// begins another.
constexpr KnownError kKnownErrors[] = {
    {"ApplicationVerificationFailed", "签名校验失败"},
    {"PackageInspectionFailed", "安装包检查未通过"},
    {"DeviceOSVersionTooLow", "手机系统版本过低"},
    {"IncorrectArchitecture", "手机型号不支持该应用"},
    {"InsufficientStorage", "手机存储空间不足"},
    {"APIInternalError", "手机内部错误"},
};

// "text（words）" when the device's error code is a known one, else the text alone.
std::string WithKnownError(const std::string& text, const std::string& detail) {
    for (const KnownError& known : kKnownErrors) {
        // This is a prefix test, so a detail that begins with a listed code and carries more text
        // after it still matches; a detail that begins with no listed code leaves the text
        // unchanged.
        if (std::string_view(detail).starts_with(known.code)) {
            // Full-width parentheses match the Chinese text they follow.
            return text + "（" + known.words + "）";
        }
    }
    return text;
}

}  // namespace

bool QuotesTheDevice(RepairFailure failure) {
    // These are the only two failures whose sentence is built from the device's detail, so callers
    // keep the detail just for them.
    return failure == RepairFailure::UninstallRefused || failure == RepairFailure::InstallRefused;
}

std::string FailureReasonText(RepairFailure failure, const std::string& detail) {
    switch (failure) {
        case RepairFailure::DeviceUnplugged:
            return "设备已断开，请连接后重试";
        case RepairFailure::DeviceLocked:
            return "设备已锁定，请解锁后重试";
        case RepairFailure::ContainerRefused:
            return "手机拒绝读取应用数据";
        case RepairFailure::BackupIncomplete:
            return "应用数据备份未完成";
        case RepairFailure::DiskFull:
            return "磁盘空间不足";
        case RepairFailure::BadPackage:
            return "安装包无效，重试将重新下载";
        case RepairFailure::WrongSigning:
            return "安装包签名与商店不符，已删除，重试将重新下载";
        case RepairFailure::WrongVersion:
            return "安装包版本与商店不符，已删除，重试将重新下载";
        case RepairFailure::UninstallRefused:
            return WithKnownError("手机拒绝卸载旧版", detail);
        case RepairFailure::InstallRefused:
            return WithKnownError("手机拒绝安装", detail);
        case RepairFailure::RestoreIncomplete:
            return "数据恢复未完成，备份保留在电脑上";
        case RepairFailure::AppNotOnDevice:
            return "应用已不在设备上";
        case RepairFailure::ChoiceNeeded:
            return "应用在中断后被使用过，请选择保留电脑上的备份或手机上的数据";
        case RepairFailure::TypeConflict:
            return "文件与文件夹冲突，数据未能恢复，备份保留在电脑上";
        case RepairFailure::Stopped:
            return "修复被中断，请重试";
        case RepairFailure::Cancelled:
            return "修复已取消，手机上的应用未被改动";
        case RepairFailure::None:
            break;
    }
    // RepairFailure::None and any value outside the listed cases reach the generic retry sentence.
    return "修复未完成，请重试";
}
