// The statistics logger: the user-interface code queues event messages, and a sender on the
// task pool sends them, at most one per second and in order, as GET requests of the base
// statistics URL followed by the message. Answers are ignored and failed sends are dropped.
// When the program ends, what is still queued is sent at once, within a bounded wait.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "platform/Event.h"

class CStatisticsLog {
public:
    // Takes the base URL from ClientConfig "VardoBILogURL".
    CStatisticsLog();
    // Posts its sender to the task pool, which must be started. The logger must live as long
    // as the process: the sender never ends.
    explicit CStatisticsLog(std::string baseUrl);
    CStatisticsLog(const CStatisticsLog&) = delete;
    CStatisticsLog& operator=(const CStatisticsLog&) = delete;

    // Appends a message for the sender's next cycle.
    void Enqueue(std::string message);

    // For the end of the program: from now on the sender sends without pausing between
    // messages, in the same order. Returns true once every queued message has been sent (or
    // has failed), false when that took longer than `limitMs`; what is left then goes with the
    // process.
    bool DrainBeforeExit(uint32_t limitMs);

    // The sender (a task function; `logger` is the CStatisticsLog). Never returns.
    static void* ServerThread(void* logger);

private:
    // Sends the first queued message; false when there was none.
    bool SendNext();

    std::mutex queueLock_;  // guards queue_ and sending_
    std::deque<std::string> queue_;
    bool sending_ = false;  // a message has left the queue and its request is under way
    std::condition_variable sent_;
    // Signalled only while draining: otherwise each wait of the sender lasts its full second.
    Event wake_{Event::Reset::Manual};
    std::atomic<bool> draining_{false};
    const std::string baseUrl_;
};

// The process-wide logger, created (and its sender started) on the first call.
CStatisticsLog* GetStatisticsLog();

// Queues the message [",", extra] + the event text of `code` + [",", formatted part], the
// formatted part (at most 4095 characters) being `format` with the arguments; `extra` and
// `format` may be null. In the extra and formatted parts, the query delimiters of outside
// texts ("%", "&", "#", "+") are percent-encoded so that they cannot add parameters.
// Called on the user-interface thread.
void LogEvent(int code, const char* extra, CStatisticsLog* logger, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
