// The statistics events and the texts they put into a statistics message.
#pragma once

#include <string>

enum StatEvent : int {
    STAT_START = 0,
    STAT_CLOSE = 1,
    STAT_REPAIRING_CLOSE = 2,
    STAT_CLICK_MIN = 3,
    STAT_INSTALL = 4,
    STAT_NO_CONNECTION = 7,
    STAT_IPHONE_SUCCESS = 8,
    STAT_CLICK_HERE = 9,
    STAT_CLICK_COPY_QQ = 10,
    STAT_REFRESH = 11,
    STAT_TAB_RECOMMEND = 12,
    STAT_TAB_NO_SERVICE = 13,
    STAT_TAB_NO_NEED = 14,
    STAT_ONE_REPAIR = 15,
    STAT_REPAIR_START = 16,
    STAT_REPAIR_SUCCESS = 17,
    STAT_REPAIR_FAILED = 18,
    STAT_DOWNLOAD_SUCCESS = 19,
    STAT_DOWNLOAD_FAILURE = 20,
    STAT_FEEDBACK = 21,
    STAT_CLICK_WEB = 22,
    STAT_CLICK_WWW = 23,
    STAT_SEARCH = 24,
    STAT_DOWNLOAD_START = 25,
};

// The event text of `code` ("&a=Start" ...), or null for a code without one (5, 6, any
// code outside 0 to 25).
const char* StatEventText(int code);

// Format of the app text (bundle id, catalogue version), given to LogEvent as its format.
inline constexpr char kAppTextFormat[] = "bid:%s,av:%s";

// The device text: "i:<UniqueDeviceID>,y:<ProductType>,v:<ProductVersion>".
std::string DeviceText(const std::string& uniqueDeviceId, const std::string& productType,
                       const std::string& productVersion);
