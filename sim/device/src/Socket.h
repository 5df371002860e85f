#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quillo::devicesim {

// Owning POSIX socket descriptor with the blocking helpers the simulator needs. Every send
// uses MSG_NOSIGNAL so a client that went away never raises SIGPIPE.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { close(); }

    // Listening sockets. A stale socket file at path is replaced. Empty on failure.
    static Socket listenUnix(const std::string& path);
    static Socket listenTcp(std::uint16_t port);
    static Socket connectUnix(const std::string& path);

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    Socket accept() const;

    bool sendAll(std::span<const std::uint8_t> bytes) const;
    bool recvExact(std::span<std::uint8_t> buffer) const;
    // Whatever is available (at least one byte unless the peer closed): 0 on end or error.
    std::size_t recvSome(std::span<std::uint8_t> buffer) const;
    // True when data (or end of stream) can be read within timeoutMs.
    bool waitReadable(int timeoutMs) const;
    // Wakes a thread blocked on this socket; the descriptor stays owned.
    void shutdown() const;
    void close();

private:
    int fd_ = -1;
};

}  // namespace quillo::devicesim
