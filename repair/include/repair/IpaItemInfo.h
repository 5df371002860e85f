// The repair record of one installed app: what the device reported about it, what the
// catalogue answered, and how far its repair has come.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device/DeviceTypes.h"
#include "repair/CopyableAtomic.h"

class MessageTarget;
class RepairItemView;
struct AppDownloadInfo;
struct DeviceCommand;

// Step state of a record (`stepstatus`) and of its list row; each value has its own status
// text, progress bar and action button.
enum ItemStepState : int32_t {
    STEP_IDLE = 0,
    STEP_DOWNLOADING = 11,
    STEP_PAUSED = 12,
    STEP_DOWNLOAD_FAILED = 14,
    STEP_PAUSING = 15,
    STEP_REPAIRING = 51,
    STEP_REPAIRED = 52,
    STEP_REPAIR_FAILED = 53,
    STEP_UNSUPPORTED = 61,
    STEP_FEEDBACK_SENT = 62,
};

// The store's own mobile app, repaired (or installed) without the user asking.
inline constexpr char kStoreAppBundleId[] = "com.quillo.app";
inline constexpr char kStoreAppDisplayName[] = "奎洛苹果商店";
inline constexpr char kStoreAppPlaceholderId[] = "-1000000";

// `type` of an answer record that does not carry the key.
inline constexpr int32_t kCatalogueTypeAbsent = 101;

// What the catalogue answers about an app.
struct CatalogueFields {
    std::string appid;  // decimal catalogue id; empty when the catalogue does not know the app
    std::string ipaversion;
    std::string osversion;  // kept as received; nothing decides on it
    std::string appleCode;
    std::string safeCode;
    std::string loseSafeCode;  // comma-separated revoked signings
    int32_t type = 0;          // kept as received; nothing decides on it
};

// Text fields are byte strings: UTF-8 for device and catalogue texts, GBK for `pinyin`. The
// fields the device lists (InstalledApp; an answer record carries the catalogue's
// "simpleName" as its displayName) and those the catalogue answers are one group each, so a
// fresh listing or answer is copied into a record as a whole.
struct IpaItemInfo : InstalledApp, CatalogueFields {
    IpaItemInfo() = default;
    IpaItemInfo(std::string deviceUdid, const InstalledApp& listed)
        : InstalledApp(listed), udid(std::move(deviceUdid)) {}

    InstalledApp& Listed() { return *this; }
    const InstalledApp& Listed() const { return *this; }
    CatalogueFields& Catalogue() { return *this; }
    const CatalogueFields& Catalogue() const { return *this; }

    // The device the app was listed from: its repair runs there and nowhere else.
    std::string udid;
    std::string ipafilepath;  // the downloaded package, once complete
    std::string pinyin;       // display name in pinyin, for the search
    // Why the last repair failed: a short UTF-8 text shown with 修复失败; empty when unknown.
    std::string failureReason;
    // An earlier repair stopped after the uninstall: the app's data waits in its marked
    // backup, and the repair is listed as failed until it is finished.
    bool unfinished = false;

    // Progress of the repair.
    int32_t stepstatus = STEP_IDLE;
    // Written by the download engine's threads while the window reads them.
    CopyableAtomic<int32_t> dlstatus;
    CopyableAtomic<uint64_t> ipasize;
    CopyableAtomic<uint64_t> downloadsize;
    AppDownloadInfo* dltask = nullptr;  // owned by the record until deleted in the engine
    MessageTarget* ownerwnd = nullptr;  // receives every message about this record
    CopyableAtomic<int32_t> steppercent;
    RepairItemView* itemui = nullptr;  // the list row that shows this record
    // The RepairApp command queued for this record; the device worker shares it while it runs.
    std::shared_ptr<DeviceCommand> repaircmd;
};

// The record standing for the store app while it is not installed on the device `udid`.
IpaItemInfo MakeStoreAppPlaceholder(const std::string& udid);

bool IsStoreApp(const IpaItemInfo& record);
