// The custom window messages through which every thread reports to the main window, and the
// window's timer. Values are WM_USER (1024) + n; they are spelled out here so that modules
// below the message plumbing can name them too.
#pragma once

#include <cstdint>

inline constexpr uint32_t UM_DEVICE_CONNECTED = 1024 + 101;     // wParam: UDID text
inline constexpr uint32_t UM_DEVICE_INFO = 1024 + 102;          // wParam: DeviceProperties
inline constexpr uint32_t UM_DEVICE_DISCONNECTED = 1024 + 103;  // wParam: UDID text
inline constexpr uint32_t UM_APP_LIST = 1024 + 105;             // wParam: DeviceAppList
inline constexpr uint32_t UM_APP_LIST_FAILED = 1024 + 106;      // wParam: UDID text
inline constexpr uint32_t UM_CATALOG_FAILED = 1024 + 107;       // no payload
inline constexpr uint32_t UM_DOWNLOAD_PROGRESS = 1024 + 121;    // wParam: list item
inline constexpr uint32_t UM_DOWNLOAD_COMPLETE = 1024 + 125;    // wParam: list item; posted
inline constexpr uint32_t UM_DOWNLOAD_STOPPED = 1024 + 126;     // wParam: list item
inline constexpr uint32_t UM_DOWNLOAD_FAILED = 1024 + 128;      // wParam: item, lParam: status
inline constexpr uint32_t UM_CATALOG_RESULT = 1024 + 131;       // wParam: answer list or 0
inline constexpr uint32_t UM_BACKUP_DONE = 1024 + 141;          // wParam: list item
inline constexpr uint32_t UM_INSTALL_DONE = 1024 + 142;         // wParam: list item
inline constexpr uint32_t UM_INSTALL_PROGRESS = 1024 + 143;     // wParam: list item
// A device command has ended (wParam: its list item, lParam: the command's id); posted.
inline constexpr uint32_t UM_REPAIR_ENDED = 1024 + 145;
inline constexpr uint32_t UM_UNINSTALL_DONE = 1024 + 146;  // wParam: list item
inline constexpr uint32_t UM_STEP_STARTED = 1024 + 147;    // wParam: list item, lParam: RepairStep
inline constexpr uint32_t UM_RESTORE_DONE = 1024 + 150;    // wParam: list item

// Timer of the main window that refreshes the download-speed text every second.
inline constexpr uint32_t TIMER_DOWNLOAD_SPEED = 300;
inline constexpr uint32_t kDownloadSpeedIntervalMs = 1000;
