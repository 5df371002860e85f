/*
 * Sends one command line over the UNIX control socket and returns the whole reply. Returns nullopt
 * if it cannot connect or send, or if nothing comes back.
 */
#include "quillo/devicesim/ControlClient.h"

#include "Socket.h"

#include <sys/socket.h>

#include <array>

namespace quillo::devicesim {

std::optional<std::string> sendControlCommand(const std::string& controlPath,
                                              const std::string& command) {
    const Socket socket = Socket::connectUnix(controlPath);
    const std::string line = command + "\n";
    if (!socket.valid() ||
        !socket.sendAll(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size())))
        return std::nullopt;
    // The server answers every line it has and closes once it reads the end.
    ::shutdown(socket.fd(), SHUT_WR);
    std::string answer;
    std::array<std::uint8_t, 4096> buffer{};
    while (const std::size_t n = socket.recvSome(buffer))
        answer.append(reinterpret_cast<const char*>(buffer.data()), n);
    if (answer.empty())
        return std::nullopt;
    return answer;
}

}  // namespace quillo::devicesim
