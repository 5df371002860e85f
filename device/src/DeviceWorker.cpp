/*
 * Runs one attached device on its own thread. The thread opens the device, waits until lockdown
 * pairing succeeds, prepares the device folder on the PC and reports properties and the app
 * listing, then executes queued commands until a stop is requested. Other threads queue repair and
 * refresh commands under commandLock_ and wake the worker through commandSignal_. Once Finish sets
 * closed_, every command still queued or queued later fails as Stopped. Each command ends through
 * End, which stores its outcome and reports only repair commands to onCommandEnd, while a separate
 * heartbeat thread pings the device.
 */
#include "device/DeviceWorker.h"

#include "DeviceConnection.h"
#include "DeviceInventory.h"
#include "FolderRemover.h"
#include "InstallTracker.h"
#include "PcFile.h"
#include "RepairSequence.h"
#include "StepReporter.h"

#include "device/SafePath.h"

#include "common/Trace.h"
#include "platform/Ticks.h"

#include <libimobiledevice/heartbeat.h>

#include <algorithm>
#include <utility>

namespace {

// Pause between pairing attempts while the person is asked to unlock or trust the device.
constexpr uint32_t kPairingRetryMs = 2000;
// The command loop wakes at least this often to notice a stop request.
constexpr uint32_t kCommandWaitMs = 1000;
constexpr uint32_t kAfterCommandMs = 100;
constexpr uint32_t kQueuePauseMs = 10;
constexpr uint32_t kHeartbeatReceiveMs = 1000;
constexpr uint32_t kHeartbeatPauseMs = 3000;
// Slice of every interruptible sleep: a stop is noticed within about this time.
constexpr uint32_t kStopCheckMs = 50;
constexpr char kHeartbeatLabel[] = "quillo";

}  // namespace

CDeviceWorker::CDeviceWorker(std::string udid, Options options)
    : udid_(std::move(udid)),
      options_(std::move(options)),
      reporter_(std::make_unique<StepReporter>(options_.onStepStatus)),
      tracker_(std::make_unique<InstallTracker>(*reporter_)),
      connection_(std::make_unique<DeviceConnection>(udid_)),
      remover_(std::make_unique<FolderRemover>()) {
    listing_.udid = udid_;
}

CDeviceWorker::~CDeviceWorker() {
    // The thread's loops are told to stop first, so the join below does not wait on a device still
    // attached.
    RequestStop();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();  // released from its own callback: the thread is ending anyway
        } else {
            thread_.join();
        }
    }
}

void CDeviceWorker::Start() {
    // Called once per worker; assigning over a joinable thread_ would terminate the process.
    thread_ = std::thread(&CDeviceWorker::WorkerThread, this);
}

void CDeviceWorker::RequestStop() {
    stopRequested_.store(true);
}

std::shared_ptr<DeviceCommand> CDeviceWorker::QueueRepairCommand(
    const std::string& bundleId, const std::string& packagePath, const PromisedPackage& promised,
    const std::string& backupFolder, bool installIfMissing, void* tag, KeepChoice keep) {
    auto command = std::make_shared<DeviceCommand>();
    command->kind = RepairApp;
    command->bundleId = bundleId;
    command->packagePath = packagePath;
    command->promised = promised;
    command->backupFolder = backupFolder;
    command->installIfMissing = installIfMissing;
    command->keep = keep;
    command->tag = tag;
    Queue(command);
    return command;
}

void CDeviceWorker::QueueRefreshCommand() {
    Queue(std::make_shared<DeviceCommand>());
}

void CDeviceWorker::Queue(std::shared_ptr<DeviceCommand> command) {
    {
        std::lock_guard<std::mutex> lock(commandLock_);
        // Checked under the same lock Finish sets closed_ with, so a command is either queued and
        // later failed by Finish, or failed right here; none goes unreported.
        if (!closed_) {
            commands_.push_back(std::move(command));
            commandSignal_.Set();
            SleepMs(kQueuePauseMs);
            return;
        }
    }
    // Failed after the lock is released, so the end callback never runs with commandLock_ held.
    FailUnrun(*command);
}

bool CDeviceWorker::CancelQueued(const DeviceCommand& command) {
    std::shared_ptr<DeviceCommand> taken;
    {
        // The worker takes commands off the queue under this lock: one still here has not begun.
        std::lock_guard<std::mutex> lock(commandLock_);
        // Matched by address: only the very object returned by QueueRepairCommand is found, never
        // an equal copy.
        auto at = std::find_if(commands_.begin(), commands_.end(),
                               [&](const auto& queued) { return queued.get() == &command; });
        if (at == commands_.end()) {
            // No longer queued, so it is running or already ended, and nothing is reported again.
            return false;
        }
        taken = std::move(*at);
        commands_.erase(at);
    }
    taken->failure = RepairFailure::Cancelled;
    End(*taken, CommandOutcome::Failed);
    return true;
}

void CDeviceWorker::FailUnrun(DeviceCommand& command) const {
    command.failure = RepairFailure::Stopped;
    End(command, CommandOutcome::Failed);
}

void CDeviceWorker::End(DeviceCommand& command, CommandOutcome outcome) const {
    command.outcome.store(outcome);
    // A refresh command only gets its outcome stored; no end callback reports it.
    if (command.kind == RepairApp && options_.onCommandEnd != nullptr) {
        options_.onCommandEnd(command, options_.callbackContext);
    }
}

void CDeviceWorker::Finish() {
    // Whoever waits for the worker's end may remove the device's folder next.
    remover_->Finish();
    std::deque<std::shared_ptr<DeviceCommand>> unrun;
    {
        std::lock_guard<std::mutex> lock(commandLock_);
        // From here on Queue fails new commands at once instead of queueing them.
        closed_ = true;
        unrun.swap(commands_);
    }
    // Whoever queued these waits for an outcome; they will never run.
    for (const auto& command : unrun) {
        FailUnrun(*command);
    }
    // Set last, after every unrun command has its outcome, so a finished worker has nothing left
    // to report.
    finished_.store(true);
}

void CDeviceWorker::SendEvent(int code, const void* payload) const {
    if (options_.onDeviceEvent != nullptr) {
        options_.onDeviceEvent(code, payload, options_.callbackContext);
    }
}

bool CDeviceWorker::SleepUnlessStopped(uint32_t milliseconds) const {
    // Unsigned tick arithmetic keeps elapsed right across a counter wrap: started at 4294967000
    // and now 300, elapsed is 596.
    const uint32_t start = GetTickCount();
    while (!stopRequested_.load()) {
        const uint32_t elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) {
            return true;
        }
        // Never sleeps past the deadline: with 1990 of 2000 ms gone, the last slice is 10 ms.
        SleepMs(std::min(kStopCheckMs, milliseconds - elapsed));
    }
    return false;
}

void CDeviceWorker::WorkerThread() {
    // Finish still runs on this path, so queued commands fail and the worker is marked finished.
    if (!connection_->OpenDevice()) {
        DebugTrace("No iPhone found, is it plugged in?\n");
        Finish();
        return;
    }
    WaitForPairing();
    if (stopRequested_.load()) {
        // Unplugged (or closed) before pairing worked: nothing about this device is reported
        // after its detach.
        connection_.reset();
        Finish();
        return;
    }

    // For instance "/cache/" and "abc" give "/cache/abc/"; a udid IsSafeEntryName rejects or an
    // empty base leaves deviceFolder_ empty, and icons are then not cached.
    if (IsSafeEntryName(udid_) && !options_.baseFolder.empty()) {
        deviceFolder_ = options_.baseFolder + udid_ + "/";
        CreatePcFolder(deviceFolder_);
        // Folders an earlier removal moved aside but left behind are queued for deletion.
        remover_->RemoveLeftoversIn(deviceFolder_);
    } else {
        DebugTrace("no device folder for '%s'\n", udid_.c_str());
    }
    // The result is not checked: the properties are reported even when they could not be read,
    // possibly empty.
    ReadDeviceProperties(connection_->Device(), properties_);
    SendEvent(EventDeviceInfo, &properties_);

    heartbeat_client_t heartbeat = nullptr;
    // The heartbeat thread exists only when this service starts; the worker runs without it
    // otherwise.
    if (heartbeat_client_start_service(connection_->Device(), &heartbeat, kHeartbeatLabel) ==
        HEARTBEAT_E_SUCCESS) {
        heartbeatThread_ = std::thread(&CDeviceWorker::HeartbeatThread, this, heartbeat);
    }

    RunInventory(EventAppList);
    // Returns only after a stop request.
    RunCommands();

    // Every connection refers to the device handle, so the handle goes last.
    if (heartbeatThread_.joinable()) {
        heartbeatThread_.join();
    }
    if (heartbeat != nullptr) {
        heartbeat_client_free(heartbeat);
    }
    connection_.reset();
    Finish();
}

void CDeviceWorker::WaitForPairing() {
    // The name shows while the person is still asked to unlock or trust the phone.
    if (const DeviceName told{udid_, connection_->ReadNameBeforePairing()}; !told.name.empty()) {
        SendEvent(EventDeviceName, &told);
    }
    while (!stopRequested_.load()) {
        // Success only proves pairing; the client is closed at once, and later steps open what
        // they need.
        const lockdownd_error_t result = connection_->OpenLockdown();
        if (result == LOCKDOWN_E_SUCCESS) {
            connection_->CloseLockdown();
            return;
        }
        // Sent on every failed try, so a locked device is reported again each retry period.
        if (result == LOCKDOWN_E_PASSWORD_PROTECTED) {
            SendEvent(EventLocked, udid_.c_str());
            DebugTrace("Could not pair to device.\n");
        } else if (result == LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING ||
                   result == LOCKDOWN_E_USER_DENIED_PAIRING) {
            // The person has not tapped "Trust" yet (or tapped the other button): pairing is
            // asked for again at the next try.
            SendEvent(EventUntrusted, udid_.c_str());
        }
        // Other lockdown errors are retried silently at the same pace.
        SleepUnlessStopped(kPairingRetryMs);
    }
}

void CDeviceWorker::HeartbeatThread(void* client) {
    auto heartbeat = static_cast<heartbeat_client_t>(client);
    plist_t ping = plist_new_dict();
    plist_dict_set_item(ping, "Label", plist_new_string(kHeartbeatLabel));
    plist_dict_set_item(ping, "Command", plist_new_string("ping"));
    while (!stopRequested_.load()) {
        plist_t received = nullptr;
        // Whatever arrives, or a timeout, is discarded; the ping goes out either way, so one round
        // takes up to 1 s of waiting plus the 3 s pause.
        heartbeat_receive_with_timeout(heartbeat, &received, kHeartbeatReceiveMs);
        plist_free(received);
        heartbeat_send(heartbeat, ping);
        SleepUnlessStopped(kHeartbeatPauseMs);
    }
    plist_free(ping);
}

void CDeviceWorker::RunInventory(DeviceEventCode code) {
    InstalledAppList& apps = listing_.apps;
    bool listed = false;
    // Icons and the marker probe run only with an open installer; after a failed listing they get
    // the list ListInstalledApps cleared.
    if (connection_->OpenInstaller()) {
        listed = ListInstalledApps(connection_->Installer(), apps);
        FetchAppIcons(*connection_, deviceFolder_, apps, stopRequested_);
        ProbeMarkerFolders(*connection_, apps, stopRequested_);
    } else {
        apps.clear();
    }
    // Closed on both paths, also when opening failed.
    connection_->CloseInstaller();
    // A listing that failed is not a device without apps: the application offers a retry.
    if (listed) {
        // The listing is passed by address and stays owned by the worker.
        SendEvent(code, &listing_);
    } else {
        SendEvent(EventAppListFailed, udid_.c_str());
    }
}

void CDeviceWorker::RunCommands() {
    while (!stopRequested_.load()) {
        // A timeout just rechecks the stop flag.
        if (!commandSignal_.Wait(kCommandWaitMs)) {
            continue;
        }
        // Takes one command at a time under the lock, so CancelQueued can still remove the ones
        // behind it.
        for (;;) {
            std::shared_ptr<DeviceCommand> command;
            size_t remaining = 0;
            {
                std::lock_guard<std::mutex> lock(commandLock_);
                if (commands_.empty()) {
                    break;
                }
                command = std::move(commands_.front());
                commands_.pop_front();
                remaining = commands_.size();
            }
            // Runs without commandLock_, so other threads can queue or cancel during a long
            // repair.
            Execute(*command);
            SleepMs(kAfterCommandMs);
            // Checked after each command; commands still queued are failed by Finish.
            if (stopRequested_.load()) {
                return;
            }
            // The size read with the command says the queue was empty then; a command queued
            // meanwhile also called commandSignal_.Set().
            if (remaining == 0) {
                break;
            }
        }
    }
}

void CDeviceWorker::Execute(DeviceCommand& command) {
    if (command.kind == RepairApp) {
        // The tag goes to the reporter first, so this repair's step statuses carry it.
        reporter_->SetTag(command.tag);
        RepairSequence sequence(*connection_, *tracker_, *remover_, stopRequested_,
                                options_.statusSilenceLimitMs);
        const bool repaired = sequence.Run(command);
        End(command, repaired ? CommandOutcome::Succeeded : CommandOutcome::Failed);
    } else {
        // Any other kind is a refresh; it always succeeds, even when the listing failed, which
        // RunInventory reports as EventAppListFailed.
        RunInventory(EventAppListRefreshed);
        End(command, CommandOutcome::Succeeded);
    }
}
