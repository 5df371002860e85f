// Turns the statuses of a task's file nodes into the statuses the task's creator receives.
#include "AppTask.h"
#include "DownloadNode.h"
#include "common/Trace.h"

namespace {

// Rejects null and the pointer with all bits set. Any other value is treated as a live task.
bool IsValidTask(const AppDownloadInfo* task) {
    return task && task != (void*)~uintptr_t(0);
}

bool IsProgress(uint32_t status) {
    return status == DLS_DOWNLOADING || status == DLS_ALREADY;
}

// Takes the current node of the task, leaving `replacement` in its place.
DownloadInfo* TakeNode(AppDownloadInfo* task, DownloadInfo* replacement) {
    // The exchange means only one caller receives a given node to release. IsRealNode filters out
    // marker values such as kStartingNode, so a marker is never released.
    DownloadInfo* node = task->curdownloadinfo.exchange(replacement);
    return IsRealNode(node) ? node : nullptr;
}

void ReleaseNode(DownloadInfo* node, DeleteMode mode) {
    if (node) {
        ReleaseDownloadNode(node, mode);
    }
}

void FirstPartComplete(AppDownloadInfo* task) {
    DebugTrace("%s[%d] ------first part download complete!------\n", __func__, __LINE__);
    if (task->Info().diffUrl) {
        // kStartingNode keeps the slot non-null while part 2's node is created, so StartPart
        // cannot start another part meanwhile. Part 1's path is kept for the merge.
        DownloadInfo* node = TakeNode(task, kStartingNode);
        if (node) {
            task->SetPart1Path(node->file.path);
        }
        ReleaseNode(node, DeleteMode::RemoveFiles);
        StartDownLoadIpa(task);
        return;
    }
    // A one-part task ends here, and the creator receives DLS_COMPLETE with total as both values.
    task->status = APP_DLS_COMPLETE;
    ReleaseNode(TakeNode(task, nullptr), DeleteMode::RemoveFiles);
    NotifyCreator(task, DLS_COMPLETE, task->total, task->total);
}

void SecondPartComplete(AppDownloadInfo* task) {
    DebugTrace("%s[%d] ------second part download complete!------\n", __func__, __LINE__);
    task->status = APP_DLS_COMPLETE;
    DownloadInfo* node = TakeNode(task, nullptr);
    if (node) {
        task->SetPart2Path(node->file.path);
    }
    // The creator then hears DLS_COMPLETE or DLS_WRITEERR from FinishWithMerge, depending on the
    // merge.
    ReleaseNode(node, task->deleteMode);
    FinishWithMerge(task);
}

// A pending delete wins over any report: the task's node is let go of and its creator, who
// has let go of the task, hears nothing more.
bool DropForDelete(AppDownloadInfo* task) {
    if (task->control != kTaskDelete) {
        return false;
    }
    ReleaseNode(TakeNode(task, nullptr), task->deleteMode);
    DebugTrace("%s[%d] delete pending appid[%s]\n", __func__, __LINE__, task->appid.c_str());
    return true;
}

void FirstPartStatus(AppDownloadInfo* task, uint32_t status, uint32_t a, uint32_t b) {
    if (DropForDelete(task)) {
        return;
    }
    switch (status) {
        case DLS_COMPLETE:
            FirstPartComplete(task);
            return;
        case DLS_STOP:
            NotifyCreator(task, status, 0, b);
            break;
        case DLS_URLERR:
        // Codes 9 and 12 are handled like DLS_URLERR: the task stops and its node is released.
        case 9:
        case 12:
            NotifyCreator(task, status, 0, b);
            ReleaseNode(TakeNode(task, nullptr), task->deleteMode);
            task->status = APP_DLS_STOP;
            break;
        default:
            break;
    }
    // Every status, once the task is planned, is also forwarded here: as DLS_STOP while a stop is
    // pending, otherwise with part 1's bytes and the task total.
    if (task->status != APP_DLS_UNKNOW) {
        if (task->control == kTaskStop) {
            NotifyCreator(task, DLS_STOP, 0, b);
        } else {
            NotifyCreator(task, status, a, task->total);
        }
    }
    // Reasons keep 14 in the low bits. Example: 0x1000E & 0xFF is 0x0E, so
    // APPINFOERR_TOO_MANY_TRIES is forwarded with a = 0.
    if ((status & 0xFF) == DLS_APPINFOERR) {
        DebugTrace("%s[%d] DLS_APPINFOERR[0x%x]", __func__, __LINE__, status);
        NotifyCreator(task, status, 0, b);
    }
}

void SecondPartStatus(AppDownloadInfo* task, uint32_t status, uint32_t a, uint32_t b) {
    if (DropForDelete(task)) {
        return;
    }
    if (status == DLS_COMPLETE) {
        SecondPartComplete(task);
    } else if (task->control == kTaskStop) {
        NotifyCreator(task, DLS_STOP, 0, b);
    } else {
        // Part 2's progress is offset by part 1's size, so the creator sees one count. Example:
        // size1 1000 plus 300 bytes of part 2 gives a = 1300 of total.
        NotifyCreator(task, status, a + task->size1, task->total);
    }
}

}  // namespace

void AppNotifyDownloadStatus(uint32_t status, void* userData, uint32_t a, uint32_t b) {
    auto* task = static_cast<AppDownloadInfo*>(userData);
    // DLS_REMOVE concerns a node already freed, so nothing is passed to the task.
    if (status == DLS_REMOVE) {
        return;
    }
    if (!IsValidTask(task)) {
        DebugTrace("%s[%d] status[%d] ####---appdownloadinfo == 0x%x\n", __func__, __LINE__, status,
                   0u);
        return;
    }
    if (task->appid.empty()) {
        DebugTrace("%s[%d] status[%d] ####---appdownloadinfo[0x%0x] appid[0] == 0!\n", __func__,
                   __LINE__, status, 0u);
        return;
    }
    // Progress arriving while on part 2 with no real node in the slot belongs to a node already
    // let go, and is dropped.
    if (IsProgress(status) && !IsRealNode(task->curdownloadinfo) && task->curdownloadindex != 0) {
        DebugTrace(
            "%s[%d] status[%d] ####---tmpdownloadinfo == NULL && "
            "appdownloadinfo->curdownloadindex != 0\n",
            __func__, __LINE__, status);
        return;
    }
    if (task->status == APP_DLS_UNKNOW) {
        DebugTrace("%s[%d] status[%d] ####---appdownloadinfo->status == APP_DLS_UNKNOW\n", __func__,
                   __LINE__, status);
        return;
    }
    // A 403 on either part ends the task. The creator gets DLS_REFUSED, and the node is released
    // with its files removed.
    if (status == DLS_SINFINVALID) {
        DebugTrace(
            "%s[%d] appid[%s] status[SOCKETINFO_SINFINVALID] curdownloadindex[%d] "
            "dlinfo[0x%x]\n",
            __func__, __LINE__, task->appid.c_str(), task->curdownloadindex.load(), 0u);
        task->status = APP_DLS_STOP;
        NotifyCreator(task, DLS_REFUSED, 0, task->total);
        ReleaseNode(TakeNode(task, nullptr), DeleteMode::RemoveFiles);
        return;
    }
    if (task->curdownloadindex == 0) {
        FirstPartStatus(task, status, a, b);
    } else {
        SecondPartStatus(task, status, a, b);
    }
}
