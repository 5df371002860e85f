// The check thread: compares each completed file with its expected MD5.
#include <unistd.h>

#include <string_view>

#include "EngineState.h"
#include "common/Trace.h"

namespace {

// The file's MD5: the running digest when it saw every byte, else read from disk.
int CompletedFileMd5(DownloadInfo* node, std::string* hex) {
    RunningMd5* md5 = node->runningMd5.get();
    if (md5 && md5->hashedBytes == node->file.record.filesize) {
        *hex = md5->digest.FinalHex();
        return 0;
    }
    return FileMd5Hex(node->file.path.c_str(), hex);
}

void CheckNode(DownloadInfo* node) {
    DlFileInfo& file = node->file;
    unlink(file.cdlogPath.c_str());
    unlink(file.cdlPath.c_str());
    if (file.cdlfd >= 0) {
        close(file.cdlfd);
        file.cdlfd = -1;
    }
    if (node->deleted) {
        return;
    }
    std::string hex;
    std::string_view expected(file.record.md5, sizeof file.record.md5);
    bool same = CompletedFileMd5(node, &hex) == 0 && SameMd5(hex, expected);
    DebugTrace("%s[%d] curmd5[%-32.32s] appinfomd5[%-32.32s]\n", __func__, __LINE__, hex.c_str(),
               std::string(expected).c_str());
    if (same) {
        node->status = DLS_COMPLETE;
        if (!node->deleted) {
            NotifyNode(node, DLS_COMPLETE, node->bytesDone, file.record.filesize);
        }
        return;
    }
    unlink(file.path.c_str());
    node->status = DLS_MD5ERR;
    if (!node->deleted) {
        NotifyNode(node, DLS_MD5ERR, node->bytesDone, 0);
    }
}

}  // namespace

void PostprocessThread() {
    Engine& engine = TheEngine();
    // At shutdown the files already complete are still checked.
    for (bool last = false; !last;) {
        last = engine.stopping;
        if (!last) {
            engine.checks.WaitForItems(kQueueWaitMs);
        }
        while (CheckItem* item = engine.checks.Pop()) {
            DownloadInfo* node = item->node;
            CheckNode(node);
            DeleteToPool(&engine.checkPool, item);
            --node->refcount;
        }
    }
}
