#pragma once

#include "Socket.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>

namespace quillo::devicesim {

// One detached thread per accepted connection, with a way to end them all: stopAll shuts
// every socket down (which wakes blocked reads) and waits until the last thread is done.
class ConnectionThreads {
public:
    using Handler = std::function<void(const Socket&)>;

    ConnectionThreads() = default;
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;
    ~ConnectionThreads() { stopAll(); }

    // Runs handler(socket) on a new thread; refused (socket closed) after stopAll.
    void spawn(Socket socket, Handler handler);
    void stopAll();

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    std::set<const Socket*> sockets_;
    bool stopping_ = false;
};

}  // namespace quillo::devicesim
