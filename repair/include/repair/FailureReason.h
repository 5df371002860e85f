// What a row says of a failed repair, in plain words, from the way its device command failed.
#pragma once

#include <string>

#include "device/DeviceCommand.h"

// The reason of a repair that an earlier run left unfinished after the uninstall.
inline constexpr char kUnfinishedRepairReason[] = "上次修复未完成，数据保存在电脑上";

// UTF-8 line for the person. `detail` is the device's error text where the failure quotes one
// (a refused install or uninstall): a known error code is named in plain words, the device's
// own words are left to the tooltip.
std::string FailureReasonText(RepairFailure failure, const std::string& detail = {});

// Whether `failure` carries the device's own error text in its detail.
bool QuotesTheDevice(RepairFailure failure);

// Added to the reason when the app was uninstalled and its new package is not on the phone yet:
// the data waits in the backup on the PC and a retry finishes the repair.
inline constexpr char kAppRemovedNote[] = "应用已从手机移除，数据保存在电脑上，点击重试完成修复";
