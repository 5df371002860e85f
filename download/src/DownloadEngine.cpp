// The task registry and the scheduler thread that drives each app task.
#include "download/DownloadEngine.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "AppTask.h"
#include "EngineState.h"
#include "LinkedList.h"
#include "common/Trace.h"
#include "platform/Event.h"
#include "platform/Ticks.h"

namespace {

// After SetAppInfo returns -1, AdvanceTask waits this long from lastTry before it calls it again:
// a failure at tick 10000 allows the next try from tick 13000.
constexpr uint32_t kInfoRetryMs = 3000;
// The longest wait between scheduler passes; a Set on `added` (new task, resume, delete, shutdown)
// cuts it short.
constexpr uint32_t kSchedulerPassMs = 500;
// Tasks with a node at once: a new one starts while at most this many are active.
constexpr size_t kMaxActiveTasksBeforeStart = 5;

// Tasks form a singly linked list through their `next` fields; the mutex guards only the links,
// and walkers take it one step at a time, so tasks can be appended while a pass is running.
struct TaskRegistry {
    std::mutex mutex;  // guards the links of the task list
    AppDownloadInfo* head = nullptr;
    AppDownloadInfo* tail = nullptr;
    // Auto reset: one Wait consumes a Set, so several Sets before a Wait wake the scheduler only
    // once.
    Event added{Event::Reset::Auto};
    MemPool pool{20, sizeof(AppDownloadInfo), 10};
    // Tasks that had a real node started in part 1 or 2; its size limits how many new starts
    // AdvanceTask makes, and PruneActive drops tasks that left that state.
    std::vector<AppDownloadInfo*> active;  // scheduler thread only
};

// Allocated once and never deleted, so the registry stays usable by engine threads that are still
// running after static destruction.
TaskRegistry& Registry() {
    static TaskRegistry* registry = new TaskRegistry;
    return *registry;
}

// The engine's threads in the order they are started.
enum EngineThread : size_t {
    kRequestThread,
    kWriterThread,
    kCheckThread,
    kTransferThread,
    kSchedulerThread,
    kHashThread,
};

// Kept past the end of main: a program that leaves without the shutdown leaves them running.
std::vector<std::thread>& EngineThreads() {
    static auto* threads = new std::vector<std::thread>;
    return *threads;
}

// Rejects null and the all-ones pointer, the same value kStartingNode uses for nodes.
bool IsValidTask(const AppDownloadInfo* task) {
    return task && task != reinterpret_cast<AppDownloadInfo*>(~uintptr_t(0));
}

bool IsFailure(int32_t nodeStatus) {
    return nodeStatus == DLS_MD5ERR || nodeStatus == DLS_FILEERR || nodeStatus == DLS_URLERR ||
           nodeStatus == DLS_WRITEERR || nodeStatus == DLS_SINFINVALID;
}

// True when the task's node ended with a failure; such a task waits to be deleted.
bool HasFailedNode(AppDownloadInfo* task) {
    // The node is read under nodeFreeMutex, as in PruneActive and the stop and resume calls.
    std::lock_guard lock(TheEngine().nodeFreeMutex);
    DownloadInfo* node = task->curdownloadinfo;
    return IsRealNode(node) && IsFailure(node->status);
}

// A null task gives the head, so a walk starts with NextTask(nullptr) and ends on null.
AppDownloadInfo* NextTask(AppDownloadInfo* task) {
    std::lock_guard lock(Registry().mutex);
    return task ? task->next.load() : Registry().head;
}

void Unlink(AppDownloadInfo* task) {
    TaskRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    UnlinkFromList(&registry.head, &registry.tail, task);
}

void PruneActive() {
    TaskRegistry& registry = Registry();
    std::lock_guard lock(TheEngine().nodeFreeMutex);
    std::erase_if(registry.active, [](AppDownloadInfo* task) {
        int32_t status = task->status;
        if (status != APP_DLS_PART1 && status != APP_DLS_PART2) {
            return true;
        }
        DownloadInfo* node = task->curdownloadinfo;
        if (!IsRealNode(node)) {
            return false;
        }
        int32_t nodeStatus = node->status;
        return node->deleted || nodeStatus < DLS_PREPROCCES || nodeStatus > DLS_POSTPROCCES;
    });
}

// True only when every task is unknown or stopped and none is being deleted; then the pass does
// nothing but wait.
bool NothingToDo() {
    for (AppDownloadInfo* task = NextTask(nullptr); task; task = NextTask(task)) {
        int32_t status = task->status;
        if (task->control == kTaskDelete || (status != APP_DLS_UNKNOW && status != APP_DLS_STOP)) {
            return false;
        }
    }
    return true;
}

// A deleted task: its node is let go of first; the task is freed on a later pass, once no
// notification can still be on its way to it.
void TendDeletedTask(AppDownloadInfo* task) {
    // Two passes: this one lets go of the node, and a later one, finding no real node, frees the
    // task.
    if (IsRealNode(task->curdownloadinfo)) {
        DetachNode(task, task->deleteMode);
        return;
    }
    if (NotificationsInFlight() != 0) {
        return;
    }
    Unlink(task);
    DebugTrace(
        "%s[%d] -----delete appid[%s] appinfo[0x%x]--curdownloadinfo[0x%0x] "
        "-status[%d]------\n",
        __func__, __LINE__, task->appid.c_str(), 0u, 0u, task->status.load());
    // Dropped from `active` and reset before returning to the pool, so no stale entry or status
    // survives into a reused block.
    std::erase(Registry().active, task);
    task->status = APP_DLS_UNKNOW;
    DeleteToPool(&Registry().pool, task);
}

void AdvanceTask(AppDownloadInfo* task) {
    TaskRegistry& registry = Registry();
    int32_t status = task->status;
    bool waited = !task->failedBefore || GetTickCount() - task->lastTry >= kInfoRetryMs;
    if (!waited || task->curdownloadinfo.load() != nullptr || status == APP_DLS_UNKNOW ||
        status == APP_DLS_STOP || status == APP_DLS_COMPLETE ||
        registry.active.size() > kMaxActiveTasksBeforeStart) {
        return;
    }
    int result = SetAppInfo(task);
    status = task->status;
    // Erase then push keeps each task once in `active`, at the back.
    if (IsRealNode(task->curdownloadinfo) && (status == APP_DLS_PART1 || status == APP_DLS_PART2)) {
        std::erase(registry.active, task);
        registry.active.push_back(task);
    }
    // A delete that arrived during SetAppInfo gets no notification and no retry.
    if (task->control == kTaskDelete) {
        return;
    }
    // A call that succeeded yet left the task stopped is reported to the creator as
    // DLS_APPINFOERR.
    if (result == 0 && status == APP_DLS_STOP) {
        NotifyCreator(task, DLS_APPINFOERR, 0, 0);
    }
    // Only -1 under kTaskRun arms the retry delay; -2 and the other results do not.
    if (result == -1 && task->control == kTaskRun) {
        DebugTrace("%s[%d] again appinfo[0x%x]\n", __func__, __LINE__, 0u);
        task->lastTry = GetTickCount();
        task->failedBefore = true;
    }
}

void AppDownloadPreprocessThread() {
    TaskRegistry& registry = Registry();
    while (!TheEngine().stopping) {
        // With no tasks at all the thread sleeps up to five seconds or until a task is added.
        if (!NextTask(nullptr)) {
            registry.added.Wait(5000);
            continue;
        }
        PruneActive();
        if (NothingToDo()) {
            DebugTrace("%s[%d] no app can download!", __func__, __LINE__);
            registry.added.Wait(kSchedulerPassMs);
            continue;
        }
        // `next` is read before the task is tended, because TendDeletedTask may unlink and free
        // it.
        for (AppDownloadInfo *task = NextTask(nullptr), *next = nullptr; task; task = next) {
            next = NextTask(task);
            SleepMs(1);
            int32_t control = task->control;
            if (control == kTaskDelete) {
                TendDeletedTask(task);
            } else if (control == kTaskRun) {
                AdvanceTask(task);
            }
        }
        registry.added.Wait(kSchedulerPassMs);
    }
}

}  // namespace

// call_once makes later calls return 0 without starting threads again or changing the bandwidth
// limit.
int InitDownloadEngine(uint32_t bandwidthLimit) {
    static std::once_flag started;
    std::call_once(started, [bandwidthLimit] {
        DebugTrace("build time: %s %s\n", __DATE__, __TIME__);
        TheEngine().bandwidthLimit = bandwidthLimit;
        // Creates the registry before any thread can use it.
        Registry();
        for (void (*thread)() : {PreprocessThread, DataProcessThread, PostprocessThread,
                                 DownloadThread, AppDownloadPreprocessThread, HashThread}) {
            EngineThreads().emplace_back(thread);
        }
    });
    return 0;
}

void ShutdownDownloadEngine() {
    Engine& engine = TheEngine();
    // exchange lets only the first call shut down; later ones return at once.
    if (engine.stopping.exchange(true)) {
        return;
    }
    // Every wait the threads may block in is broken first, so each join below can finish.
    CancelNetworkWaits();
    WakeTransferThread();
    engine.requests.Wake();
    Registry().added.Set();
    // The threads that feed the writer stop first; the writer then writes what they handed
    // over, the hash thread hashes what the writer handed over, and the check thread checks
    // what they completed.
    std::vector<std::thread>& threads = EngineThreads();
    for (size_t i : {kRequestThread, kTransferThread, kSchedulerThread, kWriterThread, kHashThread,
                     kCheckThread}) {
        // When the engine was never started the vector is empty and nothing is joined.
        if (i < threads.size()) {
            if (i == kWriterThread) {
                engine.received.Wake();
            } else if (i == kHashThread) {
                engine.hashing.Wake();
            } else if (i == kCheckThread) {
                engine.checks.Wake();
            }
            threads[i].join();
        }
    }
    // After every thread is joined, nodes the owner deleted close according to their mode; all
    // others keep their files so the download can resume.
    std::lock_guard lock(engine.nodeListMutex);
    for (DownloadInfo* node = engine.nodeHead; node; node = node->next) {
        CloseDownloadFiles(&node->file,
                           node->deleted ? node->deleteMode.load() : DeleteMode::KeepFiles);
    }
}

// The stored folder always ends in '/': "dl" becomes "dl/", and null or empty becomes "/". Tasks
// already created keep their own saveFolder.
int SetSavePath(const char* path) {
    Engine& engine = TheEngine();
    std::string folder = path ? path : "";
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    {
        std::lock_guard lock(engine.savePathMutex);
        engine.savePath = folder;
    }
    DebugTrace("%s[%d] g_savepath = %s\n", __func__, __LINE__, folder.c_str());
    return 0;
}

std::string GetSavePath() {
    return CurrentSavePath();
}

// Duplicates are found by callback and userData alone, not by appid: a second call with the same
// pair returns the existing task even for another appid.
AppDownloadInfo* DownloadAppFromAPPID(const char* appid, const char* version,
                                      DownloadNotify callback, void* userData) {
    if (!appid || !*appid || !callback) {
        DebugTrace("%s[%d] param error!\n", __func__, __LINE__);
        return nullptr;
    }
    TaskRegistry& registry = Registry();
    {
        std::lock_guard lock(registry.mutex);
        for (AppDownloadInfo* task = registry.head; task; task = task->next) {
            if (task->callback == callback && task->userData == userData &&
                task->control != kTaskDelete) {
                DebugTrace("%s[%d] find exist download node\n", __func__, __LINE__);
                return task;
            }
        }
    }
    DebugTrace("%s[%d], -----DownloadAppFromAPPID appid=%s usrdata = 0x%x\n", __func__, __LINE__,
               appid, unsigned(reinterpret_cast<uintptr_t>(userData)));
    AppDownloadInfo* task = NewFromPool<AppDownloadInfo>(&registry.pool);
    if (!task) {
        return nullptr;
    }
    // At most 127 characters of the appid are kept.
    task->appid = std::string(appid).substr(0, 127);
    task->saveFolder = CurrentSavePath();
    task->SetVersion(version ? version : "0.0");
    task->callback = callback;
    task->userData = userData;
    // The status is set before the task is linked, so the scheduler never sees it unknown.
    task->status = APP_DLS_WAITINFO;
    {
        std::lock_guard lock(registry.mutex);
        AppendToList(&registry.head, &registry.tail, task);
    }
    registry.added.Set();
    return task;
}

// Refuses a task that is stopped, complete, not running, or whose node failed. With a real node
// the node's own stop result is returned and nothing is notified here; otherwise DLS_STOP is
// reported at once with the task total.
int StopAppDownloadFile(AppDownloadInfo* task) {
    if (!IsValidTask(task)) {
        return -1;
    }
    DebugTrace("%s[%d] status[%d] appid[%s]\n", __func__, __LINE__, task->status.load(),
               task->appid.c_str());
    int32_t current = task->status;
    if (current == APP_DLS_STOP || current == APP_DLS_COMPLETE || task->control != kTaskRun ||
        HasFailedNode(task)) {
        return -1;
    }
    task->control = kTaskStop;
    int32_t status = task->status;
    if (status == APP_DLS_PART1 || status == APP_DLS_PART2) {
        // The lock stays held through StopDownloadFile so the node cannot be freed meanwhile.
        std::lock_guard lock(TheEngine().nodeFreeMutex);
        DownloadInfo* node = task->curdownloadinfo;
        if (IsRealNode(node)) {
            return StopDownloadFile(node);
        }
    } else {
        SleepMs(1);
    }
    NotifyCreator(task, DLS_STOP, 0, task->total);
    DebugTrace("%s[%d] error:  appid=%s verison = %s status = %d\n", __func__, __LINE__,
               task->appid.c_str(), task->Version().c_str(), task->status.load());
    return 0;
}

// Only a task stopped through kTaskStop resumes. A real node is resumed directly; without one the
// scheduler is woken so AdvanceTask starts the part again.
int ResumeAppDownloadFile(AppDownloadInfo* task) {
    if (!IsValidTask(task)) {
        return -1;
    }
    DebugTrace("%s[%d] status[%d] appid[%s] [%d]\n", __func__, __LINE__, task->status.load(),
               task->appid.c_str(), task->control.load());
    int32_t status = task->status;
    if (status == APP_DLS_UNKNOW || status == APP_DLS_STOP || task->control != kTaskStop ||
        HasFailedNode(task)) {
        return -1;
    }
    task->control = kTaskRun;
    if (status == APP_DLS_PART1 || status == APP_DLS_PART2) {
        std::lock_guard lock(TheEngine().nodeFreeMutex);
        DownloadInfo* node = task->curdownloadinfo;
        if (IsRealNode(node)) {
            return ResumeDownloadFile(node);
        }
        DebugTrace("%s[%d] appid=%s verison = %s status = %d\n", __func__, __LINE__,
                   task->appid.c_str(), task->Version().c_str(), status);
    }
    DebugTrace("%s[%d] status = %d\n", __func__, __LINE__, status);
    Registry().added.Set();
    return 0;
}

int DeleteAppDownloadFile(AppDownloadInfo* task, DeleteMode mode) {
    if (!IsValidTask(task)) {
        return -1;
    }
    if (task->control == kTaskDelete) {
        return 0;
    }
    task->deleteMode = mode;
    std::string bundleId;
    std::string version;
    if (mode == DeleteMode::RemoveFiles && task->NameParts(&bundleId, &version)) {
        std::string base = task->saveFolder + bundleId + "_" + version;
        unlink((base + "_p1.ipa").c_str());
        unlink((base + "_p2.ipa").c_str());
    }
    // Last: from here on the scheduler may free the task at any moment.
    task->control = kTaskDelete;
    Registry().added.Set();
    return 0;
}

// Gives the final package path while either part runs or once complete, and an empty path in any
// other state; -1 once the task is being deleted.
int GetAppDownloadResult(AppDownloadInfo* task, std::string* path) {
    if (!IsValidTask(task) || !path || task->control == kTaskDelete) {
        return -1;
    }
    int32_t status = task->status;
    if (status == APP_DLS_PART1 || status == APP_DLS_PART2 || status == APP_DLS_COMPLETE) {
        *path = task->FinalPath();
    } else {
        path->clear();
    }
    return 0;
}
