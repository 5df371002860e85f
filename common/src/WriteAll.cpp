/*
 * Writes a whole buffer to a descriptor, either sequentially or at a file offset. One shared loop
 * retries partial writes and interrupted calls.
 */
#include "common/WriteAll.h"

#include <unistd.h>

#include <cerrno>

namespace {

// Calls `write(bytes, length, done)` until every byte is written; `done` counts the bytes
// already written.
template <typename Write>
bool WriteLoop(const char* bytes, size_t length, Write write) {
    size_t done = 0;
    while (done < length) {
        const ssize_t written = write(bytes + done, length - done, done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero bytes written counts as failure, so a descriptor that accepts nothing cannot make
        // the loop spin forever.
        if (written <= 0) {
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

bool WriteAll(int fd, const char* bytes, size_t length) {
    return WriteLoop(bytes, length, [fd](const char* from, size_t count, size_t) {
        return ::write(fd, from, count);
    });
}

bool WriteAllAt(int fd, const char* bytes, size_t length, off_t offset) {
    return WriteLoop(bytes, length, [fd, offset](const char* from, size_t count, size_t done) {
        // Adding done makes each retry continue at the byte after the last one written. pwrite
        // leaves the descriptor's own offset unchanged.
        return ::pwrite(fd, from, count, offset + static_cast<off_t>(done));
    });
}
