/*
 * Drives one row's repair: download the package, then queue a device command that backs up,
 * uninstalls, installs and restores, and show every report on the row. The engine and device
 * callbacks run on other threads. They touch the record only through LiveItems::Use, then send a
 * window message carrying the row pointer in WPARAM. HandleMessage checks again that the row is
 * live before acting. A finished download leads to QueueDeviceRepair. Milestones move the percent
 * through RepairPercentAt. The restore report ends a repair in OnRestoreDone and a failed command
 * ends it in OnRepairFailed; both release the command.
 */
#include "repair/RepairPipeline.h"

#include <unistd.h>

#include <algorithm>

#include "common/CacheFolder.h"
#include "common/Trace.h"
#include "common/WindowMessages.h"
#include "device/DeviceCommand.h"
#include "device/DeviceTypes.h"
#include "device/DeviceWatcher.h"
#include "device/DeviceWorker.h"
#include "device/KeptCopies.h"
#include "device/SafePath.h"
#include "download/DownloadEngine.h"
#include "download/DownloadStatus.h"
#include "repair/FailureReason.h"
#include "repair/IpaItemInfo.h"
#include "repair/LiveItems.h"
#include "repair/RepairHost.h"
#include "repair/RepairItemView.h"
#include "repair/RepairPercent.h"
#include "stats/StatEvent.h"
#include "stats/StatisticsLog.h"

namespace {

constexpr const char kNotifyTag[] = "QuilloHelperWnd::DLAppNotify";

// WPARAM carries the row pointer across the message queue; the pointer is dereferenced only after
// LiveItems confirms the row still exists.
RepairItemView* ItemOf(WPARAM wParam) {
    return reinterpret_cast<RepairItemView*>(wParam);
}
WPARAM ParamOf(RepairItemView* item) {
    return reinterpret_cast<WPARAM>(item);
}

void LogAppEvent(int code, const IpaItemInfo& record, const char* extra = nullptr) {
    LogEvent(code, extra, GetStatisticsLog(), kAppTextFormat, record.bundleId.c_str(),
             record.ipaversion.c_str());
}

// The statuses that end a download. The reason-coded app-information statuses (reason x 65536
// + 14) are above 20 and end nothing: the engine goes on trying, and reports the final
// failure as a plain DLS_APPINFOERR.
bool IsDownloadFailure(uint32_t status) {
    return status == static_cast<uint32_t>(DownloadState::NoReport) ||
           (status >= static_cast<uint32_t>(DownloadState::Failed) && status <= DLS_SINFINVALID);
}

// The record's values are the engine's codes where both have one.
static_assert(static_cast<int32_t>(DownloadState::Preparing) == DLS_PREPROCCES &&
              static_cast<int32_t>(DownloadState::Queued) == DLS_ALREADY &&
              static_cast<int32_t>(DownloadState::Downloading) == DLS_DOWNLOADING &&
              static_cast<int32_t>(DownloadState::Verifying) == DLS_POSTPROCCES &&
              static_cast<int32_t>(DownloadState::Complete) == DLS_COMPLETE &&
              static_cast<int32_t>(DownloadState::Stopped) == DLS_STOP &&
              static_cast<int32_t>(DownloadState::Stopping) == DLS_STOPPING);

// The name of a status that is only traced.
const char* TracedStatusName(uint32_t status) {
    // Returns null for every other status, which OnDownloadStatus takes as its cue to test for a
    // failure instead.
    switch (status) {
        case DLS_PREPROCCES:
            return "DLS_PREPROCCES";
        case DLS_ALREADY:
            return "DLS_ALREADY";
        case DLS_POSTPROCCES:
            return "DLS_POSTPROCCES";
        case DLS_ICONCOMPLETE:
            return "DLS_ICONCOMPLETE";
        default:
            return nullptr;
    }
}

// Sends `message` about the row to its window, outside the row's lock: the window may be
// waiting for that lock while it clears the lists.
void SendAboutItem(MessageTarget* window, uint32_t message, RepairItemView* item,
                   LPARAM lParam = 0) {
    // The window stays null when the row's record was already gone, and then nothing is sent.
    if (window != nullptr) {
        window->SendMessage(message, ParamOf(item), lParam);
    }
}

// The message a step report turns into, if any. A failure report may be followed by more
// reports of the same command; the command's outcome tells when it has ended.
uint32_t StepMessage(int step, int state) {
    // Only successes and install progress map to a message; failed states give 0 and are left to
    // the command's end report through OnCommandEnd.
    if (state == StateSucceeded) {
        switch (step) {
            case StepBackup:
                return UM_BACKUP_DONE;
            case StepUninstall:
                return UM_UNINSTALL_DONE;
            case StepInstall:
                return UM_INSTALL_DONE;
            case StepRestore:
                return UM_RESTORE_DONE;
        }
    } else if ((state == StateStarted || state == StateRunning) && step == StepInstall) {
        return UM_INSTALL_PROGRESS;
    }
    return 0;
}

}  // namespace

RepairPipeline::RepairPipeline(RepairHost& host) : host_(host) {}

RepairPipeline::~RepairPipeline() = default;

void RepairPipeline::StartRepair(RepairItemView& item) {
    IpaItemInfo& record = *item.Record();
    // Both flags are read before SetState below overwrites stepstatus with STEP_DOWNLOADING.
    bool packageKept = record.stepstatus == STEP_REPAIR_FAILED || record.stepstatus == STEP_IDLE;
    bool downloadFailed = record.stepstatus == STEP_DOWNLOAD_FAILED ||
                          record.dlstatus.Load() == DownloadState::Failed;
    // Clearing the last attempt's failure and unrestored links keeps stale text off the row during
    // the new attempt.
    record.failureReason.clear();
    record.failureDetail.clear();
    record.failure = RepairFailure::None;
    record.linksNotRestored.clear();
    SetState(item, STEP_DOWNLOADING);
    // The row is entered before any download or device step starts, so their callbacks can find
    // it.
    LiveItems::Instance().Enter(&item);
    if (packageKept && record.dltask == nullptr && !record.ipafilepath.empty() &&
        ::access(record.ipafilepath.c_str(), R_OK) == 0) {
        // A failed or cancelled repair keeps its package: the next start goes straight to the
        // device steps (which check the package against the catalogue's promise again).
        QueueDeviceRepair(item, record);
        return;
    }
    // Because downloadFailed is tested alongside dltask, a paused task is resumed below rather
    // than restarted.
    if (record.dltask != nullptr && downloadFailed) {
        // The engine does not resume a failed task: start over, reusing its part files.
        DeleteTask(record, DeleteMode::KeepFiles);
    }
    if (record.dltask != nullptr) {
        ResumeAppDownloadFile(record.dltask);
        return;
    }
    // Only a fresh download logs the start event; a resumed task logs nothing.
    StartDownload(item, record, true);
}

void RepairPipeline::StartStoreAppRepair(RepairItemView& item) {
    IpaItemInfo& record = *item.Record();
    LiveItems::Instance().Enter(&item);
    SetState(item, STEP_DOWNLOADING);
    host_.SetDeviceTip("奎洛苹果商店移动版正在后台进行安装...");
    StartDownload(item, record, false);
}

void RepairPipeline::StartDownload(RepairItemView& item, IpaItemInfo& record, bool logStart) {
    if (logStart) {
        LogAppEvent(STAT_DOWNLOAD_START, record);
    }
    // Nothing heard from the new task yet: its first failure is news.
    record.dlstatus = DownloadState::NoReport;
    // The row pointer becomes the engine's user data, which is why OnDownloadStatus looks it up in
    // LiveItems before using it.
    record.dltask = DownloadAppFromAPPID(record.appid.c_str(), record.ipaversion.c_str(),
                                         &RepairPipeline::OnDownloadStatus, &item);
}

void RepairPipeline::PauseRepair(RepairItemView& item) {
    IpaItemInfo& record = *item.Record();
    SetState(item, STEP_PAUSING);
    // The row shows pausing until the engine's DLS_STOP report arrives and HandleMessage sets
    // STEP_PAUSED.
    record.dlstatus = DownloadState::Stopping;
    StopAppDownloadFile(record.dltask);
}

bool RepairPipeline::CancelQueuedRepair(RepairItemView& item) {
    IpaItemInfo& record = *item.Record();
    // Local copies of the shared pointers keep the command and worker alive through the checks,
    // even if repaircmd is reset meanwhile.
    std::shared_ptr<DeviceCommand> command = record.repaircmd;
    std::shared_ptr<CDeviceWorker> worker = GetDeviceWatcher().Worker(record.udid);
    // Cancelling needs a repairing row, a held command, a worker for the device and CancelQueued's
    // acceptance; in any other case the method returns false and changes nothing.
    if (record.stepstatus != STEP_REPAIRING || command == nullptr || worker == nullptr ||
        !worker->CancelQueued(*command)) {
        return false;
    }
    ReleaseCommand(item);
    record.deviceStep = 0;
    item.SetRepairPercent(0);
    // A repair left unfinished earlier still is: its row keeps offering 重试.
    if (record.unfinished) {
        record.failureReason = FailureReasonText(RepairFailure::Cancelled);
        AddAppRemovedNote(record);
        SetState(item, STEP_REPAIR_FAILED);
    } else {
        SetState(item, STEP_IDLE);
    }
    host_.SyncSelectAll();
    return true;
}

void RepairPipeline::ReleaseItem(RepairItemView& item) {
    // The row is removed first, and Remove waits for any callback inside it, so the task and
    // command are torn down with no callback still using them.
    LiveItems::Instance().Remove(&item);
    IpaItemInfo* record = item.Record();
    if (record == nullptr) {
        return;
    }
    if (record->dltask != nullptr) {
        // KeepFiles leaves the part files, so a later download can reuse them.
        DeleteTask(*record, DeleteMode::KeepFiles);
    }
    ReleaseCommand(item);
}

void RepairPipeline::DeleteTask(IpaItemInfo& record, DeleteMode mode) {
    DeleteAppDownloadFile(record.dltask, mode);
    // A null dltask marks the row as having no task, which StartRepair and ReleaseItem test.
    record.dltask = nullptr;
}

void RepairPipeline::OnDownloadStatus(uint32_t status, void* userData, uint32_t a, uint32_t b) {
    // userData is the row given to DownloadAppFromAPPID. It may already be released, so it is
    // touched only through LiveItems.
    auto* item = static_cast<RepairItemView*>(userData);
    // Removal is only traced, before any lookup of the row.
    if (status == DLS_REMOVE) {
        DebugTrace("%s[%d] status = DLS_REMOVE\n", kNotifyTag, __LINE__);
        return;
    }
    MessageTarget* window = nullptr;
    // The engine reports a failure of a task's first part twice; the row hears of it once.
    bool failureReported = false;
    // Inside Use the row's lock is held, so record fields are written here. The window is copied
    // out so that messages go out only after Use returns.
    bool live = LiveItems::Instance().Use(item, [&](RepairItemView& row) {
        IpaItemInfo* record = row.Record();
        if (record == nullptr) {
            return;
        }
        window = record->ownerwnd;
        if (IsDownloadFailure(status)) {
            // Example: two failure reports in a row. The first sees NoReport, which StartDownload
            // set, and UM_DOWNLOAD_FAILED is sent. The second sees Failed, so failureReported is
            // true and nothing is sent.
            failureReported = record->dlstatus.Load() == DownloadState::Failed;
            record->dlstatus = DownloadState::Failed;
            return;
        }
        // Other statuses are stored as they are; the static_assert above keeps the enum's values
        // equal to the engine's codes.
        record->dlstatus = static_cast<DownloadState>(status);
        if (status == DLS_DOWNLOADING) {
            record->ipasize = b;
            record->downloadsize = a;
        }
    });
    if (!live) {
        DebugTrace("%s[%d] can't find item status = %d [%d][%d]\n", kNotifyTag, __LINE__,
                   static_cast<int>(status), static_cast<int>(a), static_cast<int>(b));
        return;
    }
    switch (status) {
        case DLS_DOWNLOADING:
            SendAboutItem(window, UM_DOWNLOAD_PROGRESS, item);
            return;
        case DLS_COMPLETE:
            DebugTrace("%s[%d] status = DLS_COMPLETE\n", kNotifyTag, __LINE__);
            if (window != nullptr) {
                window->PostMessage(UM_DOWNLOAD_COMPLETE, ParamOf(item));
            }
            return;
        case DLS_STOP:
            DebugTrace("%s[%d] status = DLS_STOP\n", kNotifyTag, __LINE__);
            SendAboutItem(window, UM_DOWNLOAD_STOPPED, item);
            return;
        default:
            // Statuses that are neither traced by name nor failures are ignored.
            if (const char* name = TracedStatusName(status)) {
                DebugTrace("%s[%d] status = %s\n", kNotifyTag, __LINE__, name);
            } else if (IsDownloadFailure(status)) {
                DebugTrace("%s[%d] status = %d\n", kNotifyTag, __LINE__, static_cast<int>(status));
                if (!failureReported) {
                    SendAboutItem(window, UM_DOWNLOAD_FAILED, item, static_cast<LPARAM>(status));
                }
            }
            return;
    }
}

void RepairPipeline::OnStepStatus(int step, int state, int percent, void* tag) {
    auto* item = static_cast<RepairItemView*>(tag);
    uint32_t message = StepMessage(step, state);
    // Uninstall progress is recorded too, though only install progress becomes a message.
    bool recordsPercent = (state == StateStarted || state == StateRunning) &&
                          (step == StepInstall || step == StepUninstall);
    MessageTarget* window = nullptr;
    LiveItems::Instance().Use(item, [&](RepairItemView& row) {
        IpaItemInfo* record = row.Record();
        if (record == nullptr) {
            return;
        }
        window = record->ownerwnd;
        if (recordsPercent) {
            record->steppercent = percent;
        }
    });
    // Example: an install report with StateStarted sends UM_STEP_STARTED and then
    // UM_INSTALL_PROGRESS, so deviceStep and STEP_REPAIRING are set before the percent shows.
    if (state == StateStarted) {
        SendAboutItem(window, UM_STEP_STARTED, item, step);
    }
    if (message != 0) {
        SendAboutItem(window, message, item);
    }
}

void RepairPipeline::OnCommandEnd(const DeviceCommand& command, MessageTarget& window) {
    // The command's tag is the row pointer, and its id goes in LPARAM, so HandleMessage can ignore
    // the end of a command the row no longer holds.
    window.PostMessage(UM_REPAIR_ENDED, reinterpret_cast<WPARAM>(command.tag),
                       static_cast<LPARAM>(command.id));
}

bool RepairPipeline::HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
    // Messages not listed return false, so the caller can route them elsewhere.
    switch (message) {
        case UM_DOWNLOAD_PROGRESS:
        case UM_DOWNLOAD_STOPPED:
        case UM_DOWNLOAD_FAILED:
        case UM_DOWNLOAD_COMPLETE:
        case UM_BACKUP_DONE:
        case UM_UNINSTALL_DONE:
        case UM_STEP_STARTED:
        case UM_INSTALL_PROGRESS:
        case UM_INSTALL_DONE:
        case UM_RESTORE_DONE:
        case UM_REPAIR_ENDED:
            break;
        default:
            return false;
    }
    RepairItemView* item = ItemOf(wParam);
    // The lists may have been cleared between the callback and now.
    if (!LiveItems::Instance().Contains(item) || item->Record() == nullptr) {
        if (message == UM_DOWNLOAD_COMPLETE) {
            // The download did succeed; only the app it was for is no longer known.
            LogEvent(STAT_DOWNLOAD_SUCCESS, nullptr, GetStatisticsLog(), nullptr);
        }
        return true;
    }
    IpaItemInfo& record = *item->Record();
    switch (message) {
        case UM_DOWNLOAD_PROGRESS:
            SetState(*item, STEP_DOWNLOADING);
            break;
        case UM_DOWNLOAD_STOPPED:
            SetState(*item, STEP_PAUSED);
            break;
        case UM_DOWNLOAD_FAILED:
            LogAppEvent(STAT_DOWNLOAD_FAILURE, record);
            SetState(*item, STEP_DOWNLOAD_FAILED);
            ClearStoreAppTip(record);
            break;
        case UM_DOWNLOAD_COMPLETE:
            OnDownloadComplete(*item);
            break;
        case UM_BACKUP_DONE:
            ShowRepairPercent(*item, RepairPercentAt(RepairMilestone::BackupDone));
            break;
        case UM_UNINSTALL_DONE:
            // appRemoved is set after the uninstall and cleared after the install, so a failure
            // between the two adds the removed note to the reason.
            record.appRemoved = true;
            ShowRepairPercent(*item, RepairPercentAt(RepairMilestone::UninstallDone));
            break;
        case UM_STEP_STARTED:
            // lParam carries the step number that OnStepStatus sent with UM_STEP_STARTED.
            record.deviceStep = static_cast<int32_t>(lParam);
            SetState(*item, STEP_REPAIRING);
            break;
        case UM_INSTALL_PROGRESS:
            // steppercent was stored under the row's lock by OnStepStatus and is read here on the
            // window's thread.
            ShowRepairPercent(*item, RepairPercentAt(RepairMilestone::InstallProgress,
                                                     record.steppercent.Load()));
            break;
        case UM_INSTALL_DONE:
            record.appRemoved = false;
            ShowRepairPercent(*item, RepairPercentAt(RepairMilestone::InstallDone));
            break;
        case UM_RESTORE_DONE:
            OnRestoreDone(*item);
            break;
        case UM_REPAIR_ENDED:
            // Only the end of the command the row holds counts; a success has shown with the
            // restore's report, which released the command.
            if (record.repaircmd != nullptr &&
                record.repaircmd->id == static_cast<uint64_t>(lParam) &&
                record.repaircmd->outcome.load() == CommandOutcome::Failed) {
                OnRepairFailed(*item);
            }
            break;
    }
    return true;
}

void RepairPipeline::OnDownloadComplete(RepairItemView& item) {
    IpaItemInfo& record = *item.Record();
    LogAppEvent(STAT_DOWNLOAD_SUCCESS, record);
    if (record.dltask != nullptr) {
        std::string path;
        // The engine writes the finished package's path into path.
        GetAppDownloadResult(record.dltask, &path);
        record.ipafilepath = path;
        // The task's part files go; the finished package stays for the device steps.
        DeleteTask(record, DeleteMode::RemoveFiles);
    }
    // The repair is queued even when there was no task, using whatever ipafilepath the row already
    // holds.
    QueueDeviceRepair(item, record);
}

void RepairPipeline::QueueDeviceRepair(RepairItemView& item, IpaItemInfo& record) {
    // Only the device the app was listed from may run its repair.
    std::shared_ptr<CDeviceWorker> worker = GetDeviceWatcher().Worker(record.udid);
    // The reason is set here because OnRepairFailed replaces it only when the row holds a failed
    // command.
    if (worker == nullptr) {
        record.failureReason = FailureReasonText(RepairFailure::DeviceUnplugged);
        OnRepairFailed(item);
        return;
    }
    std::string backupFolder = BackupFolder(record);
    // BackupFolder returns empty when either name fails IsSafeEntryName or a join fails; the
    // repair then fails with no new reason.
    if (backupFolder.empty()) {
        OnRepairFailed(item);
        return;
    }
    CreateFolder(backupFolder);
    // Any earlier command is dropped before a new one is queued, and deviceStep starts again from
    // zero.
    ReleaseCommand(item);
    record.deviceStep = 0;
    {
        // A failure report may come back before the command is stored: it waits for the lock.
        std::lock_guard lock(item.ItemLock());
        record.repaircmd = worker->QueueRepairCommand(
            record.bundleId, record.ipafilepath, {record.safeCode, record.ipaversion}, backupFolder,
            IsStoreApp(record) || record.unfinished, &item,
            record.keep != KeepChoice::Ask ? record.keep : host_.CopyToKeep());
        record.keep = KeepChoice::Ask;  // a choice is for this one repair
    }
    // The row shows 0 and STEP_REPAIRING until the first device milestone.
    ShowRepairPercent(item, RepairPercentAt(RepairMilestone::CommandQueued));
}

void RepairPipeline::OnRestoreDone(RepairItemView& item) {
    IpaItemInfo& record = *item.Record();
    std::string deviceText = host_.DeviceText(record.udid);
    LogAppEvent(STAT_REPAIR_SUCCESS, record, deviceText.c_str());
    item.SetChecked(false);
    item.SetRepairPercent(RepairPercentAt(RepairMilestone::RestoreDone));
    // keptFolders lists the kept copies found for this device and bundle ID, one per line.
    record.keptFolders = KeptFoldersOf(record);
    // The worker wrote them before it reported the restore done.
    if (const std::shared_ptr<DeviceCommand> command = record.repaircmd; command != nullptr) {
        record.linksNotRestored = command->linksNotRestored;
    }
    SetState(item, STEP_REPAIRED);
    ClearStoreAppTip(record);
    // The command is released only after its links are copied out, so a later UM_REPAIR_ENDED for
    // this success finds no command and does nothing.
    ReleaseCommand(item);
    record.ipasize = 0;
    record.downloadsize = 0;
    record.unfinished = false;
    record.appRemoved = false;
    // The backup and the package are removed only on success; OnRepairFailed keeps both for a
    // retry.
    RemoveFolderTree(BackupFolder(record));
    if (!record.ipafilepath.empty()) {
        ::unlink(record.ipafilepath.c_str());
    }
    host_.SyncSelectAll();
    host_.RepairEnded(record);
}

void RepairPipeline::OnRepairFailed(RepairItemView& item) {
    IpaItemInfo& record = *item.Record();
    // The worker wrote the failure before it stored the outcome.
    std::shared_ptr<DeviceCommand> command = record.repaircmd;
    // ended is false when the row holds no failed command, as after an unplugged device or an
    // unusable backup folder; any reason already on the record then stands.
    const bool ended = command != nullptr && command->outcome.load() == CommandOutcome::Failed;
    if (ended) {
        record.failure = command->failure;
        record.failureReason = FailureReasonText(command->failure, command->failureDetail);
        // The raw device detail is kept only for the two refusal failures; for any other failure
        // it is cleared.
        record.failureDetail = QuotesTheDevice(command->failure) ? command->failureDetail : "";
        DebugTrace("repair of %s failed at step %d: %s\n", record.bundleId.c_str(),
                   command->failedStep, command->failureDetail.c_str());
    }
    record.keptFolders = KeptFoldersOf(record);
    std::string deviceText = host_.DeviceText(record.udid);
    LogAppEvent(STAT_REPAIR_FAILED, record, deviceText.c_str());
    // The note is appended once the reason is final, so it follows the device's text.
    AddAppRemovedNote(record);
    SetState(item, STEP_REPAIR_FAILED);
    ClearStoreAppTip(record);
    // The package and the backup stay: a retry installs the package and restores the data.
    ReleaseCommand(item);
    host_.RepairEnded(record);
    if (ended && command->failure == RepairFailure::ChoiceNeeded) {
        host_.AskWhichCopyToKeep(item, command->backupCopy, command->phoneCopy);
    }
}

std::string RepairPipeline::KeptFoldersOf(const IpaItemInfo& record) const {
    std::string folders;
    for (const KeptCopy& copy : FindKeptCopiesIn(host_.CacheFolder(), record.udid)) {
        if (copy.bundleId == record.bundleId) {
            // Example: two matching copies give "folderA\nfolderB", and no match gives an empty
            // string.
            folders += (folders.empty() ? "" : "\n") + copy.folder;
        }
    }
    return folders;
}

void RepairPipeline::ClearStoreAppTip(const IpaItemInfo& record) {
    // The tip announces the store app's installation only while it runs.
    if (IsStoreApp(record)) {
        host_.SetDeviceTip("");
    }
}

void RepairPipeline::SetState(RepairItemView& item, int32_t state) {
    // Every stepstatus change in this file goes through here, writing the record first and then
    // the view.
    item.Record()->stepstatus = state;
    item.ShowStep(state);
}

void RepairPipeline::ShowRepairPercent(RepairItemView& item, int32_t percent) {
    item.SetRepairPercent(percent);
    // Any percent update also sets STEP_REPAIRING, so a row that showed downloading switches to
    // repairing at its first milestone.
    SetState(item, STEP_REPAIRING);
}

void RepairPipeline::AddAppRemovedNote(IpaItemInfo& record) {
    // When the reason is empty, no note is added.
    if (record.appRemoved && !record.failureReason.empty()) {
        record.failureReason += std::string("。") + kAppRemovedNote;
    }
}

void RepairPipeline::ReleaseCommand(RepairItemView& item) {
    // The worker keeps its own reference while it runs the command.
    std::lock_guard lock(item.ItemLock());
    item.Record()->repaircmd.reset();
}

std::string RepairPipeline::BackupFolder(const IpaItemInfo& record) const {
    const std::string& udid = record.udid;
    std::string deviceFolder;
    std::string backupFolder;
    // Both names must pass IsSafeEntryName before they are joined under the cache folder; any
    // failed check or join returns empty.
    if (!IsSafeEntryName(udid) || !IsSafeEntryName(record.bundleId) ||
        !JoinPcPath(host_.CacheFolder(), udid + "/", deviceFolder) ||
        !JoinPcPath(deviceFolder, record.bundleId + "/", backupFolder)) {
        return {};
    }
    return backupFolder;
}
