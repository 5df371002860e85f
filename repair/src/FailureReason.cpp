#include "repair/FailureReason.h"

namespace {

// The text, followed by the device's own words when it gave any.
std::string WithDetail(const std::string& text, const std::string& detail) {
    return detail.empty() ? text : text + "：" + detail;
}

}  // namespace

std::string FailureReasonText(RepairFailure failure, const std::string& detail) {
    switch (failure) {
        case RepairFailure::DeviceUnplugged:
            return "设备已断开，请连接后重试";
        case RepairFailure::DeviceLocked:
            return "设备已锁定，请解锁后重试";
        case RepairFailure::ContainerRefused:
            return "设备拒绝读取应用数据";
        case RepairFailure::BackupIncomplete:
            return "应用数据备份未完成";
        case RepairFailure::DiskFull:
            return "磁盘空间不足";
        case RepairFailure::BadPackage:
            return "安装包无效，重试将重新下载";
        case RepairFailure::UninstallRefused:
            return WithDetail("设备拒绝卸载旧版", detail);
        case RepairFailure::InstallRefused:
            return WithDetail("设备拒绝安装", detail);
        case RepairFailure::RestoreIncomplete:
            return "数据恢复未完成，备份保留在电脑上";
        case RepairFailure::AppNotOnDevice:
            return "应用已不在设备上";
        case RepairFailure::Stopped:
            return "修复被中断，请重试";
        case RepairFailure::None:
            break;
    }
    return "修复未完成，请重试";
}
