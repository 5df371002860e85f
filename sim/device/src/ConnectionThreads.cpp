/*
 * Runs one thread per connection, each sharing its Connection with the connections_ list through a
 * shared_ptr. A thread marks its Connection done under mutex_ once its handler returns. spawn
 * first joins threads already done through joinFinished. stopAll sets stopping_ so later spawns
 * are dropped, then wakes and joins the rest.
 */
#include "ConnectionThreads.h"

namespace quillo::devicesim {

void ConnectionThreads::spawn(Socket socket, Handler handler) {
    joinFinished();
    auto connection = std::make_shared<Connection>();
    connection->socket = std::move(socket);
    std::lock_guard lock(mutex_);
    if (stopping_)
        return;
    // The thread is started under the lock, so it cannot finish before it is listed.
    connection->thread = std::thread([this, connection, handler = std::move(handler)] {
        handler(connection->socket);
        std::lock_guard inner(mutex_);
        connection->socket.close();  // the peer sees the end at once
        connection->done = true;
    });
    connections_.push_back(connection);
}

void ConnectionThreads::joinFinished() {
    std::list<std::shared_ptr<Connection>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->done) {
                finished.push_back(*it);
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock, so spawn and other threads are not held up while joins finish.
    for (const auto& connection : finished)
        connection->thread.join();
}

void ConnectionThreads::stopAll() {
    std::list<std::shared_ptr<Connection>> all;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const auto& connection : connections_)
            if (!connection->done)
                connection->socket.shutdown();
        all.swap(connections_);
    }
    // Joined after the lock is released, because threads still running must take mutex_ to set
    // done; joining while holding it would deadlock.
    for (const auto& connection : all)
        connection->thread.join();
}

}  // namespace quillo::devicesim
