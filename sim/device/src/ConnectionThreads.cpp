#include "ConnectionThreads.h"

#include <memory>
#include <thread>

namespace quillo::devicesim {

void ConnectionThreads::spawn(Socket socket, Handler handler) {
    auto owned = std::make_shared<Socket>(std::move(socket));
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        sockets_.insert(owned.get());
    }
    std::thread([this, owned, handler = std::move(handler)] {
        handler(*owned);
        owned->close();
        std::lock_guard lock(mutex_);
        sockets_.erase(owned.get());
        finished_.notify_all();
    }).detach();
}

void ConnectionThreads::stopAll() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    for (const Socket* socket : sockets_)
        socket->shutdown();
    finished_.wait(lock, [this] { return sockets_.empty(); });
}

}  // namespace quillo::devicesim
