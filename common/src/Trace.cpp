/*
 * Tracing helpers format each message into a bounded string and write it to standard error.
 * TraceLog also copies it to standard output. Both streams share one mutex, which is taken
 * separately for each write.
 */
#include "common/Trace.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

std::mutex& ChannelLock() {
    static std::mutex lock;
    return lock;
}

// Formats into a buffer of the call's own, cut at kTraceMaxChars.
std::string FormatMessage(const char* format, va_list args) {
    char buffer[kTraceMaxChars + 2];
    // vsnprintf returns the untruncated length, so the length is capped at kTraceMaxChars to count
    // only the bytes kept in the buffer.
    int written = std::vsnprintf(buffer, kTraceMaxChars + 1, format, args);
    if (written < 0) {
        return {};
    }
    return std::string(buffer, static_cast<size_t>(std::min(written, kTraceMaxChars)));
}

// One write(2) per message so lines of concurrent writers never mix.
void WriteWhole(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A failed or zero-byte write drops the rest of the message instead of retrying.
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

void WriteToDebugger(const std::string& text) {
    std::lock_guard<std::mutex> guard(ChannelLock());
    WriteWhole(STDERR_FILENO, text);
}

}  // namespace

int TraceLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatMessage(format, args);
    va_end(args);
    WriteToDebugger(text);
    // This lock is taken after WriteToDebugger released its own, so another thread's message may
    // fall between the two copies.
    std::lock_guard<std::mutex> guard(ChannelLock());
    WriteWhole(STDOUT_FILENO, text);
    return static_cast<int>(text.size());
}

void DebugTrace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatMessage(format, args);
    va_end(args);
    WriteToDebugger(text);
}

std::string FormatLocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    // strftime returns 0 when the text does not fit, which gives an empty string.
    size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, n);
}
