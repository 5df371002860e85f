#pragma once

#include "ConnectionThreads.h"
#include "ControlCommands.h"
#include "Socket.h"

#include <string>
#include <thread>

namespace quillo::devicesim {

// The control socket: a UNIX socket that takes ControlCommands lines and answers each.
class ControlServer {
public:
    explicit ControlServer(ControlCommands& commands) : commands_(commands) {}
    ~ControlServer() { stop(); }

    bool listen(const std::string& path);
    void stop();

    // Longest command line accepted; longer input ends the connection.
    static constexpr std::size_t kMaxLine = 4096;

private:
    void serve(const Socket& socket);

    ControlCommands& commands_;
    Socket listener_;
    std::thread acceptThread_;
    ConnectionThreads clients_;
};

}  // namespace quillo::devicesim
