// What a repair record knows of its download task (its `dlstatus`): the engine's last report,
// every failure folded into one value, and a pause asked for and not yet done. Where the
// engine has a status code of that meaning the value is that code; a report of another code
// is kept as its number.
#pragma once

#include <cstdint>

enum class DownloadState : int32_t {
    NoReport = 0,     // the task has not reported since it was started
    Preparing = 1,    // its download information is being fetched
    Queued = 2,       // waiting for a transfer slot
    Downloading = 3,  // bytes are arriving
    Verifying = 4,    // the file is complete and its MD5 is being checked
    Complete = 6,     // the package is ready
    Stopped = 7,      // paused
    Failed = 9,       // ended by a failure, whatever the engine's code for it
    Stopping = 20,    // a pause asked for and not yet done
};
