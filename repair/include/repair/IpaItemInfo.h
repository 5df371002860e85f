// The repair record of one installed app: what the device reported about it, what the
// catalogue answered, and how far its repair has come.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

// Text fields are byte strings: UTF-8 for device and catalogue texts, GBK for `pinyin`.
struct IpaItemInfo {
    // From the device's installed-app list.
    std::string bundleId;
    std::string displayName;  // an answer record carries the catalogue's "simpleName" here
    std::string bundleName;
    std::string version;
    std::string iconPath;
    std::string appIdentifier;  // "application-identifier" entitlement
    uint64_t staticDiskUsage = 0;
    uint64_t dynamicDiskUsage = 0;

    // From the catalogue's answer.
    std::string appid;  // decimal catalogue id; empty when the catalogue does not know the app
    std::string ipaversion;
    std::string osversion;    // kept as received; nothing decides on it
    std::string ipafilepath;  // the downloaded package, once complete
    std::string pinyin;       // display name in pinyin, for the search
    std::string appleCode;
    std::string safeCode;
    std::string loseSafeCode;  // comma-separated revoked signings
    int32_t type = 0;          // kept as received; nothing decides on it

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

// The record standing for the store app while it is not installed.
IpaItemInfo MakeStoreAppPlaceholder();

bool IsStoreApp(const IpaItemInfo& record);

// Copies what the catalogue said about an app (appid, versions, type and signing codes).
void CopyCatalogueFields(const IpaItemInfo& from, IpaItemInfo& to);
