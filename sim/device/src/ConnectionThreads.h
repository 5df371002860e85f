#pragma once

#include "Socket.h"

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace quillo::devicesim {

// One thread per accepted connection, with a way to end them all: stopAll shuts every open
// socket down (which wakes blocked reads) and joins every thread, so nothing of a
// connection outlives the server. Finished threads are joined as new ones start.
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
    struct Connection {
        Socket socket;
        bool done = false;  // guarded by mutex_; the socket is closed then
        std::thread thread;
    };

    void joinFinished();

    std::mutex mutex_;
    std::list<std::shared_ptr<Connection>> connections_;
    bool stopping_ = false;
};

}  // namespace quillo::devicesim
