// The short reason a row shows with 修复失败, from the way its device command failed.
#pragma once

#include <string>

#include "device/DeviceCommand.h"

// The reason of a repair that an earlier run left unfinished after the uninstall.
inline constexpr char kUnfinishedRepairReason[] = "上次修复未完成，数据保存在电脑上";

// UTF-8 text for the user; `detail` is the device's own error text where the reason quotes it
// (a refused install).
std::string FailureReasonText(RepairFailure failure, const std::string& detail = {});
