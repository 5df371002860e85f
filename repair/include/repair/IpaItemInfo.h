// The repair record of one installed app: what the device reported about it, what the
// catalogue answered, and how far its repair has come.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/CatalogueFields.h"
#include "device/DeviceCommand.h"
#include "device/DeviceTypes.h"
#include "repair/CopyableAtomic.h"
#include "repair/DownloadState.h"
#include "repair/StepState.h"

class MessageTarget;
class RepairItemView;
struct AppDownloadInfo;
struct DeviceCommand;

// The store's own mobile app, repaired (or installed) without the user asking.
inline constexpr char kStoreAppBundleId[] = "com.quillo.app";
inline constexpr char kStoreAppDisplayName[] = "奎洛苹果商店";
inline constexpr char kStoreAppPlaceholderId[] = "-1000000";

// Text fields are byte strings: UTF-8 for device and catalogue texts, GBK for `pinyin`. The
// fields the device lists (InstalledApp) and those the catalogue answers (CatalogueFields) are
// one group each, so a fresh listing or answer is copied into a record as a whole.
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
    // Why the last repair failed, in plain words: a UTF-8 line shown with 修复失败; empty when
    // unknown. `failureDetail` holds the device's own words about it, if it gave any.
    std::string failureReason;
    std::string failureDetail;
    // Why the device steps of the last repair ended early (None while it runs or succeeded).
    RepairFailure failure = RepairFailure::None;
    // Links of the app's data the device refused to make in the last repair, which otherwise
    // succeeded; shown with 修复成功 so that it is never a plain success.
    std::vector<DataLink> linksNotRestored;
    // The repair uninstalled the app and has not installed the new package yet: the app is
    // not on the phone and its data waits in the backup on the PC.
    bool appRemoved = false;
    // The device step the repair runs now (a RepairStep); 0 while its command waits its turn.
    int32_t deviceStep = 0;
    // An earlier repair stopped after the uninstall: the app's data waits in its marked
    // backup, and the repair is listed as failed until it is finished.
    bool unfinished = false;
    // The person's choice for the next repair when the phone and the PC's backup both hold
    // data of their own; Ask: the program's standing choice (RepairHost::CopyToKeep).
    KeepChoice keep = KeepChoice::Ask;
    // Folders on the PC that hold a copy of the app's data set aside by such a choice, one
    // per line; shown with the row's status.
    std::string keptFolders;

    // Progress of the repair.
    int32_t stepstatus = STEP_IDLE;
    // Written by the download engine's threads while the window reads them.
    CopyableAtomic<DownloadState> dlstatus;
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
