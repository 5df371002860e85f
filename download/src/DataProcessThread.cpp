// The writer thread: puts received data at its offsets in the part's data file, keeps the
// resume log in step, hands the written prefix to the hash thread and completes the file.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "EngineState.h"
#include "common/Trace.h"
#include "common/WriteAll.h"
#include "platform/Ticks.h"

namespace {

// The hash thread is handed the written prefix in steps of this size: small enough that it
// follows closely, large enough that handing over costs nothing.
constexpr uint32_t kHashStepBytes = 1024 * 1024;

void Fail(DownloadInfo* node, int32_t status) {
    node->status = status;
    if (!node->deleted) {
        NotifyNode(node, static_cast<uint32_t>(status), node->bytesDone, 0);
    }
}

void CloseDataFile(DlFileInfo* file) {
    if (file->cdlfd >= 0) {
        close(file->cdlfd);
        file->cdlfd = -1;
    }
}

// Opens the data file for writing, creating it and its log on the first data. Returns 0, or
// -2/-3 after marking the node failed.
int OpenDataFile(DownloadInfo* node) {
    DlFileInfo& file = node->file;
    if (access(file.cdlPath.c_str(), R_OK) == 0) {
        file.cdlfd = open(file.cdlPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (file.cdlfd < 0) {
            DebugTrace("%s[%d] [%s] can't open with write!!", __func__, __LINE__,
                       file.cdlPath.c_str());
            Fail(node, DLS_WRITEERR);
            return -2;
        }
        return 0;
    }
    if (access(file.cdlPath.c_str(), F_OK) == 0) {
        DebugTrace("%s[%d] %s can't write!!", __func__, __LINE__, file.cdlPath.c_str());
        Fail(node, DLS_WRITEERR);
        return -3;
    }
    file.cdlfd = CreateMyFile(file.cdlPath.c_str(), file.record.filesize);
    if (file.cdlfd < 0) {
        DebugTrace("%s[%d] Create download file failure!\n", __func__, __LINE__);
        Fail(node, DLS_FILEERR);
        return -3;
    }
    int log = CreateMyFile(file.cdlogPath.c_str(), kLogFileBytes);
    if (log < 0) {
        CloseDataFile(&file);
        unlink(file.cdlPath.c_str());
        DebugTrace("%s[%d] Create log failure!\n", __func__, __LINE__);
        Fail(node, DLS_FILEERR);
        return -3;
    }
    close(log);
    return 0;
}

// Hands the written prefix of the file that the hash thread has not been given yet to it, in
// steps of at least kHashStepBytes unless `all`.
void HandPrefixToHash(DownloadInfo* node, bool all) {
    RunningMd5* md5 = node->runningMd5.get();
    if (!md5) {
        return;
    }
    uint32_t prefix = ContiguousPrefix(node->file);
    if (node->file.record.dltotalbytes == node->file.record.filesize) {
        prefix = node->file.record.filesize;
    }
    if (prefix <= md5->handedBytes || (!all && prefix - md5->handedBytes < kHashStepBytes)) {
        return;
    }
    QueueHashRange(node, node->file.cdlfd, md5->handedBytes, prefix);
    md5->handedBytes = prefix;
}

// Moves the finished data file to the part's name without replacing a file there; if that
// fails, copies it there, again never replacing a file. False when neither worked; `copied`
// tells whether the file at the part's name is a copy.
bool PublishDataFile(DownloadInfo* node, bool* copied) {
    DlFileInfo* file = &node->file;
    if (renameat2(AT_FDCWD, file->cdlPath.c_str(), AT_FDCWD, file->path.c_str(),
                  RENAME_NOREPLACE) == 0) {
        return true;
    }
    DebugTrace("%s[%d]  rename error errno[%d]\n", __func__, __LINE__, errno);
    // copy_file refuses with file_exists when a file is at the path (or appears there while it
    // creates its own); any other failure may leave its own partial copy.
    std::error_code error;
    *copied = std::filesystem::copy_file(file->cdlPath, file->path, error);
    if (*copied) {
        unlink(file->cdlPath.c_str());
    } else {
        DebugTrace("%s[%d]  CopyFile failure\n", __func__, __LINE__);
        if (error != std::errc::file_exists) {
            unlink(file->path.c_str());  // our own partial copy, never a file that was there
        }
    }
    return *copied;
}

void CompleteFile(DownloadInfo* node) {
    DlFileInfo& file = node->file;
    HandPrefixToHash(node, true);
    if (close(file.cdlfd) != 0) {
        DebugTrace("%s[%d]  fclose error errno[%d]\n", __func__, __LINE__, errno);
    }
    file.cdlfd = -1;
    bool copied = false;
    if (!PublishDataFile(node, &copied)) {
        // The data file and its log stay: the finished bytes are not lost, and nothing that
        // is at the part's name is reported as the download.
        Fail(node, DLS_WRITEERR);
        return;
    }
    if (unlink(file.cdlogPath.c_str()) != 0) {
        DebugTrace("%s[%d]  remove error errno[%d]\n", __func__, __LINE__, errno);
        unlink(file.cdlogPath.c_str());
    }
    uint32_t done = file.record.dltotalbytes;
    if (file.record.md5[0] != 0) {
        node->status = DLS_POSTPROCCES;
        NotifyNode(node, DLS_POSTPROCCES, done, file.record.filesize);
        // After a copy the check hashes the file that is at the path, not the digest.
        QueueHashEnd(node, copied);
    } else {
        node->status = DLS_COMPLETE;
        NotifyNode(node, DLS_COMPLETE, done, file.record.filesize);
    }
}

void ReportProgress(DownloadInfo* node) {
    uint32_t period = GetTickCount() / node->progressInterval;
    if (period == node->progressPeriod) {
        return;
    }
    node->progressPeriod = period;
    int32_t status = node->status;
    if (status != DLS_DOWNLOADING && status != DLS_STOPPING) {
        // Buffers still arriving after a failure or stop would repeat that status as progress.
        return;
    }
    if (status != DLS_DOWNLOADING) {
        DebugTrace("%s[%d] ptrdownloadinfo->status=%d dltotalbytes=%d\n", __func__, __LINE__,
                   status, int(node->file.record.dltotalbytes));
    }
    if (status == DLS_STOPPING) {
        status = DLS_DOWNLOADING;
    }
    NotifyNode(node, static_cast<uint32_t>(status), node->file.record.dltotalbytes,
               node->file.record.filesize);
}

}  // namespace

int WriteDataToFile(ReceiveBuffer* buffer) {
    DownloadInfo* node = buffer->node;
    DlFileInfo& file = node->file;
    DownloadLogRecord& record = file.record;
    int32_t status = node->status;
    if (node->deleted) {
        // The owner let go: what was written stays resumable unless the files go too.
        CloseDownloadFiles(&file, node->deleteMode);
        return 0;
    }
    if (status == DLS_FILEERR || status == DLS_WRITEERR) {
        CloseDataFile(&file);
        return 0;
    }
    if (file.cdlfd < 0) {
        if (int opened = OpenDataFile(node); opened != 0) {
            return opened;
        }
    }
    if (uint64_t(record.dltotalbytes) + buffer->length > record.filesize) {
        DebugTrace("%s[%d]  filesize[%ld] dltotalbytes[%ld] length[%ld]\n", __func__, __LINE__,
                   long(record.filesize), long(record.dltotalbytes), long(buffer->length));
    }
    if (!WriteAllAt(file.cdlfd, buffer->Data(), buffer->length, buffer->offset)) {
        DebugTrace("%s[%d]  WriteDataToFile error wlen=%d errno = %d ptrdlfileinfo->cdlfp = 0x%x\n",
                   __func__, __LINE__, 0, errno, unsigned(file.cdlfd));
        CloseDataFile(&file);
        Fail(node, DLS_WRITEERR);
        return -2;
    }
    if (node->deleted) {
        CloseDownloadFiles(&file, node->deleteMode);
        return 0;
    }
    record.dltotalbytes += buffer->length;
    node->bytesDone = record.dltotalbytes;
    buffer->offset += buffer->length;
    if (record.dltotalbytes == record.filesize) {
        CompleteFile(node);
        return 1;
    }
    if (buffer->offset > buffer->segmentEnd) {
        DebugTrace("%s[%d] offset[%d] end[%d]\n", __func__, __LINE__, int(buffer->offset),
                   int(buffer->segmentEnd));
    }
    SegmentSpan& logged = record.seg[buffer->slotIndex];
    if (buffer->offset >= buffer->segmentEnd) {
        NextSegment(&file, &logged);
        node->slots[buffer->slotIndex].SetSpan(logged);
        WakeTransferThread();
    } else {
        logged = SegmentSpan{buffer->offset, buffer->segmentEnd};
    }
    HandPrefixToHash(node, false);
    ReportProgress(node);
    if (record.dltotalbytes / kSegmentBytes > file.reportedMiB) {
        file.reportedMiB = record.dltotalbytes / kSegmentBytes;
        RefreshLogfile(&file);
    }
    return 0;
}

void DataProcessThread() {
    Engine& engine = TheEngine();
    // At shutdown the data already received is still written, so the logs cover it.
    for (bool last = false; !last;) {
        last = engine.stopping;
        if (!last) {
            engine.received.WaitForItems(kQueueWaitMs);
        }
        while (ReceiveBuffer* buffer = engine.received.Pop()) {
            DownloadInfo* node = buffer->node;
            if (!node->deleted) {
                WriteDataToFile(buffer);
            }
            PutReceiveBuffer(buffer);
            --node->refcount;
        }
    }
}
