/*
 * Spreads numbered jobs over AFC connections, with one thread per connection, and all threads draw
 * job numbers from one shared counter.
 */
#include "ParallelTransfer.h"

#include "AfcChunk.h"

#include <algorithm>
#include <thread>

namespace {

// Takes job numbers from `next` until they run out, a job fails or a stop is requested.
void RunJobs(afc_client_t afc, size_t jobCount, const TransferJob& job, std::atomic<size_t>& next,
             std::atomic<bool>& failed, const std::atomic<bool>& stopRequested) {
    std::vector<char> buffer(kAfcChunkBytes);
    while (!failed.load() && !stopRequested.load()) {
        // fetch_add hands each number to exactly one thread. Once a job fails, threads stop taking
        // new numbers, but jobs already running finish.
        const size_t index = next.fetch_add(1);
        if (index >= jobCount) {
            return;
        }
        if (!job(afc, index, buffer)) {
            failed.store(true);
        }
    }
}

}  // namespace

bool RunOnChannels(const std::vector<afc_client_t>& channels, size_t jobCount,
                   const TransferJob& job, const std::atomic<bool>& stopRequested) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    // Four connections and two jobs start two threads, on channels[0] and channels[1]. One
    // connection or one job runs on the caller.
    const size_t threads = std::min(channels.size(), jobCount);
    if (threads <= 1) {
        if (!channels.empty() && jobCount > 0) {
            RunJobs(channels.front(), jobCount, job, next, failed, stopRequested);
        }
    } else {
        std::vector<std::thread> crew;
        crew.reserve(threads);
        for (size_t i = 0; i < threads; ++i) {
            crew.emplace_back(RunJobs, channels[i], jobCount, std::cref(job), std::ref(next),
                              std::ref(failed), std::cref(stopRequested));
        }
        for (std::thread& thread : crew) {
            thread.join();
        }
    }
    // Zero jobs counts as success unless a stop was requested; jobs with no connection count as
    // failure.
    return !failed.load() && !stopRequested.load() && (jobCount == 0 || !channels.empty());
}
