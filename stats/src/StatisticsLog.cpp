/*
 * Implements the statistics logger. Enqueue and LogEvent add messages under queueLock_, and the
 * sender task posted by the constructor takes one per cycle through SendNext. DrainBeforeExit
 * switches the sender to sending back to back while it waits on sent_ for an empty queue.
 * GetStatisticsLog creates the single process-wide logger on first use.
 */
#include "stats/StatisticsLog.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>

#include "common/ClientConfig.h"
#include "common/Trace.h"
#include "download/HttpTransfer.h"
#include "stats/StatEvent.h"
#include "stats/TaskPool.h"
#include "stats/UrlEncode.h"

namespace {

constexpr char kSenderTag[] = "CStatisticsLog::ServerThread";
constexpr uint32_t kSendIntervalMs = 1000;
constexpr size_t kFormattedPartBuffer = 4096;

std::mutex statisticsCreationLock;
std::atomic<CStatisticsLog*> statisticsLog{nullptr};

}  // namespace

// The base URL is read once at construction, so InitClientIdentity must have stored it before the
// first GetStatisticsLog call.
CStatisticsLog::CStatisticsLog() : CStatisticsLog(ClientConfig::Value("VardoBILogURL")) {}

CStatisticsLog::CStatisticsLog(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {
    PostTask(&CStatisticsLog::ServerThread, this);
}

void CStatisticsLog::Enqueue(std::string message) {
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        queue_.push_back(std::move(message));
    }
    // The sender is woken early only while draining; otherwise a new message waits until the
    // current one-second wait runs out.
    if (draining_) {
        wake_.Set();
    }
}

bool CStatisticsLog::DrainBeforeExit(uint32_t limitMs) {
    draining_ = true;
    wake_.Set();
    std::unique_lock<std::mutex> lock(queueLock_);
    // The predicate also checks sending_, because a message already taken from the queue may still
    // be on its way; SendNext notifies after each request.
    return sent_.wait_for(lock, std::chrono::milliseconds(limitMs),
                          [this] { return queue_.empty() && !sending_; });
}

void* CStatisticsLog::ServerThread(void* logger) {
    TraceLog("%s[%d]\n", kSenderTag, __LINE__);
    auto* self = static_cast<CStatisticsLog*>(logger);
    for (;;) {
        self->wake_.Wait(kSendIntervalMs);
        // The event resets manually, so it must be cleared after each wait or every later wait
        // would return at once.
        self->wake_.Reset();
        // One message a cycle; all of them, one after the other, once the program ends.
        while (self->SendNext() && self->draining_) {
        }
    }
}

bool CStatisticsLog::SendNext() {
    std::string message;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        if (queue_.empty()) {
            return false;
        }
        message = std::move(queue_.front());
        queue_.pop_front();
        // This is set in the same locked step as the pop, so a drain waiter never sees an empty
        // queue while a request is still pending.
        sending_ = true;
    }
    const std::string url = baseUrl_ + message;
    int error = 0;
    if (!GetUrlRespondContent(url.c_str(), nullptr, false, &error)) {
        TraceLog("%s[%d] errcode=%d\n", kSenderTag, __LINE__, error);
    }
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        sending_ = false;
    }
    sent_.notify_all();
    return true;
}

CStatisticsLog* GetStatisticsLog() {
    CStatisticsLog* logger = statisticsLog.load(std::memory_order_acquire);
    if (logger != nullptr) {
        return logger;
    }
    std::lock_guard<std::mutex> guard(statisticsCreationLock);
    logger = statisticsLog.load(std::memory_order_relaxed);
    if (logger == nullptr) {
        logger = new CStatisticsLog;
        statisticsLog.store(logger, std::memory_order_release);
    }
    return logger;
}

void LogEvent(int code, const char* extra, CStatisticsLog* logger, const char* format, ...) {
    std::string message;
    if (extra != nullptr) {
        message += ",";
        message += EscapeQueryDelimiters(extra);
    }
    if (const char* text = StatEventText(code)) {
        message += text;
    }
    if (format != nullptr) {
        // vsnprintf stops at 4095 characters and terminates the text. The escaping comes after
        // formatting, so delimiters inside the arguments are escaped too.
        char formatted[kFormattedPartBuffer] = "";
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(formatted, sizeof formatted, format, arguments);
        va_end(arguments);
        message += ",";
        message += EscapeQueryDelimiters(formatted);
    }
    logger->Enqueue(std::move(message));
}
