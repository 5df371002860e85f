// The repair of one row: its package download, which the user may pause and resume, then one
// RepairApp command on the current device's worker (backup, uninstall, install, restore),
// and the clean-up once the data is back. Download and device callbacks arrive on their own
// threads and reach the row only through window messages; every change to rows and records
// is made on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "download/DeleteMode.h"
#include "platform/MessageLoop.h"

class RepairHost;
struct DeviceCommand;
class RepairItemView;
struct IpaItemInfo;

class RepairPipeline {
public:
    explicit RepairPipeline(RepairHost& host);
    ~RepairPipeline();
    RepairPipeline(const RepairPipeline&) = delete;
    RepairPipeline& operator=(const RepairPipeline&) = delete;

    // Starts, resumes or retries the repair of a row; the caller has made sure a device is
    // current.
    void StartRepair(RepairItemView& item);
    // The store app's repair, started by the list fill without the user asking.
    void StartStoreAppRepair(RepairItemView& item);
    void PauseRepair(RepairItemView& item);
    // Takes a repair that waits for its turn on the device off the worker's queue: the row can
    // be started again and keeps its package. False once the device steps have begun: they go
    // on to their end, so the app and its data are never left halfway.
    bool CancelQueuedRepair(RepairItemView& item);
    // Called before a row is destroyed: afterwards no callback reaches it. Its download task
    // is deleted keeping its files (a later repair resumes from them); a device command that
    // is still running goes on in the worker, which keeps its own reference.
    void ReleaseItem(RepairItemView& item);

    // The download engine's notification (user data = the row), on the engine's threads.
    static void OnDownloadStatus(uint32_t status, void* item, uint32_t a, uint32_t b);
    // The device worker's step report (tag = the row), on the worker's threads.
    static void OnStepStatus(int step, int state, int percent, void* tag);

    // The device worker's word that a command has ended (tag = the row), on the thread that
    // ended it; `window` receives UM_REPAIR_ENDED, posted: the thread may be the window's own,
    // in the middle of queuing the command.
    static void OnCommandEnd(const DeviceCommand& command, MessageTarget& window);

    // Handles the window messages about rows; false for any other message. Messages about a
    // row that has been destroyed meanwhile are dropped.
    bool HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam);

private:
    void StartDownload(RepairItemView& item, IpaItemInfo& record, bool logStart);
    void DeleteTask(IpaItemInfo& record, DeleteMode mode);
    void QueueDeviceRepair(RepairItemView& item, IpaItemInfo& record);
    void SetState(RepairItemView& item, int32_t state);
    void ShowRepairPercent(RepairItemView& item, int32_t percent);
    void OnDownloadComplete(RepairItemView& item);
    void OnRestoreDone(RepairItemView& item);
    void OnRepairFailed(RepairItemView& item);
    void ReleaseCommand(RepairItemView& item);
    // A failure line of an app the repair took off the device says that its data is safe.
    static void AddAppRemovedNote(IpaItemInfo& record);
    void ClearStoreAppTip(const IpaItemInfo& record);
    // The kept copies of the app's data on the PC, one folder a line.
    std::string KeptFoldersOf(const IpaItemInfo& record) const;
    std::string BackupFolder(const IpaItemInfo& record) const;

    RepairHost& host_;
};
