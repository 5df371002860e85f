// Runs numbered transfer jobs on several AFC connections to the same container at once.
// One connection answers one request at a time and each request waits a round trip for its
// answer; with several connections those waits overlap with the bytes of the others, which
// is what keeps the cable busy when a container holds many small files.
#pragma once

#include <libimobiledevice/afc.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

// job(afc, index, buffer) runs job number `index` on the connection `afc` with a buffer of
// kAfcChunkBytes that belongs to that connection; true when it succeeded.
using TransferJob = std::function<bool(afc_client_t afc, size_t index, std::vector<char>& buffer)>;

// Runs jobs 0 .. jobCount-1, each once, in order of their numbers, on one thread per
// connection (on the calling thread when there is one connection). After a failed job or a
// stop request no further job starts. True when every job succeeded and no stop was
// requested.
bool RunOnChannels(const std::vector<afc_client_t>& channels, size_t jobCount,
                   const TransferJob& job, const std::atomic<bool>& stopRequested);
