/*
 * Wraps one POSIX descriptor with factories for UNIX and loopback TCP listeners and a UNIX client,
 * plus blocking send, receive and poll loops that retry after EINTR. A moved-from or failed Socket
 * holds -1, which valid() reports and close() skips.
 */
#include "Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillo::devicesim {

namespace {

bool fillUnixAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path must leave at least one byte of sun_path free, so the zeroed struct keeps a
    // terminating NUL; a path as long as sun_path is refused.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

Socket Socket::listenUnix(const std::string& path) {
    sockaddr_un address;
    if (!fillUnixAddress(path, address))
        return {};
    Socket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid())
        return {};
    ::unlink(path.c_str());
    if (::bind(s.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s.fd_, 64) != 0)
        return {};
    return s;
}

Socket Socket::listenTcp(std::uint16_t port) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid())
        return {};
    int on = 1;
    ::setsockopt(s.fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Only the loopback address is bound, so the port cannot be reached from other machines.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s.fd_, 64) != 0)
        return {};
    return s;
}

Socket Socket::connectUnix(const std::string& path) {
    sockaddr_un address;
    if (!fillUnixAddress(path, address))
        return {};
    Socket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid() || ::connect(s.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return {};
    return s;
}

Socket Socket::accept() const {
    for (;;) {
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // fails on UNIX
            return Socket(fd);
        }
        if (errno != EINTR)
            return {};
    }
}

bool Socket::sendAll(std::span<const std::uint8_t> bytes) const {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A send that returns 0 or an error other than EINTR ends the loop as a failure.
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool Socket::recvExact(std::span<std::uint8_t> buffer) const {
    std::size_t got = 0;
    while (got < buffer.size()) {
        std::size_t n = recvSome(buffer.subspan(got));
        if (n == 0)
            return false;
        got += n;
    }
    return true;
}

std::size_t Socket::recvSome(std::span<std::uint8_t> buffer) const {
    for (;;) {
        ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // End of stream and errors both come back as 0, which recvExact treats as failure.
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

bool Socket::waitReadable(int timeoutMs) const {
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        // Zero means the timeout passed; a negative timeoutMs makes poll wait without limit.
        return r > 0;
    }
}

void Socket::shutdown() const {
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

void Socket::close() {
    if (fd_ >= 0)
        ::close(fd_);
    // Reset to -1 so a second close, the destructor or a move never closes the number again.
    fd_ = -1;
}

}  // namespace quillo::devicesim
