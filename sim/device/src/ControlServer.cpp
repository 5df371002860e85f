/*
 * Serves the control socket. listen starts an accept thread that hands each client to
 * ConnectionThreads. There serve reads newline-ended commands and writes back each answer. stop
 * tears this down in an order that lets no new client in.
 */
#include "ControlServer.h"

#include <array>

namespace quillo::devicesim {

bool ControlServer::listen(const std::string& path) {
    listener_ = Socket::listenUnix(path);
    if (!listener_.valid())
        return false;
    acceptThread_ = std::thread([this] {
        for (;;) {
            Socket client = listener_.accept();
            if (!client.valid())
                return;
            clients_.spawn(std::move(client), [this](const Socket& s) { serve(s); });
        }
    });
    return true;
}

// Shutting the listener down makes the blocked accept return an invalid socket, so the accept
// thread exits. It is joined before stopAll so that no spawn can race it.
void ControlServer::stop() {
    listener_.shutdown();
    if (acceptThread_.joinable())
        acceptThread_.join();
    clients_.stopAll();
    listener_.close();
}

void ControlServer::serve(const Socket& socket) {
    std::string pending;
    std::array<std::uint8_t, 1024> buffer{};
    for (;;) {
        std::size_t end;
        while ((end = pending.find('\n')) == std::string::npos) {
            // Checked only while no newline is buffered: once more than kMaxLine bytes wait
            // without one, the connection ends.
            if (pending.size() > kMaxLine)
                return;
            const std::size_t n = socket.recvSome(buffer);
            if (n == 0)
                return;
            pending.append(reinterpret_cast<const char*>(buffer.data()), n);
        }
        const std::string answer = commands_.execute(pending.substr(0, end));
        pending.erase(0, end + 1);
        if (!socket.sendAll(
                std::span(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size())))
            return;
    }
}

}  // namespace quillo::devicesim
