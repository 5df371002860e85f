#include "HttpSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "common/Trace.h"
#include "platform/Ticks.h"

namespace {

constexpr size_t kSendPieceBytes = 1024;

// Readable once the waits are cancelled; it is never drained, so it stays so.
int CancelFd() {
    static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}

bool SetBlocking(Socket socket, bool blocking) {
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) {
        return false;
    }
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(socket, F_SETFL, flags) == 0;
}

void SetTimeout(Socket socket, int option, int milliseconds) {
    timeval value{};
    value.tv_sec = milliseconds / 1000;
    value.tv_usec = (milliseconds % 1000) * 1000;
    setsockopt(socket, SOL_SOCKET, option, &value, sizeof value);
}

// Waits until the socket is ready for `events`, at most `stepMs` and what is left of the
// deadline. False on time-out, cancellation or a failed wait.
bool WaitReady(Socket socket, short events, int stepMs, const Deadline& deadline) {
    for (;;) {
        int waitMs = std::min(stepMs, deadline.RemainingMs());
        if (waitMs <= 0) {
            return false;
        }
        pollfd fds[2] = {{socket, events, 0}, {CancelFd(), POLLIN, 0}};
        int ready = poll(fds, 2, waitMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0 && fds[1].revents == 0;
    }
}

// Waits for a non-blocking connect to finish; true when it succeeded.
bool FinishConnect(Socket socket, const Deadline& deadline) {
    if (!WaitReady(socket, POLLOUT, kConnectWaitMs, deadline)) {
        return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return false;
    }
    if (error != 0) {
        TraceLog("%s[%d] err = %d\n", "Connect", __LINE__, error);
        return false;
    }
    return true;
}

Socket ConnectOne(const addrinfo& address, const Deadline& deadline) {
    Socket socket = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (socket < 0) {
        return kInvalidSocket;
    }
    bool connected = false;
    if (SetBlocking(socket, false)) {
        if (connect(socket, address.ai_addr, address.ai_addrlen) == 0) {
            connected = true;
        } else if (errno == EINPROGRESS) {
            connected = FinishConnect(socket, deadline);
        }
    }
    if (!connected || !SetBlocking(socket, true)) {
        close(socket);
        return kInvalidSocket;
    }
    SetTimeout(socket, SO_SNDTIMEO, kSocketTimeoutMs);
    SetTimeout(socket, SO_RCVTIMEO, kSocketTimeoutMs);
    int bufferBytes = kReceiveBufferBytes;
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    return socket;
}

}  // namespace

Socket Connect(const char* host, int port, const Deadline& deadline) {
    if (host == nullptr || *host == '\0') {
        return kInvalidSocket;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (getaddrinfo(host, std::to_string(port).c_str(), &hints, &addresses) != 0) {
        return kInvalidSocket;
    }
    Socket socket = kInvalidSocket;
    for (addrinfo* address = addresses; address != nullptr && socket == kInvalidSocket;
         address = address->ai_next) {
        socket = ConnectOne(*address, deadline);
    }
    freeaddrinfo(addresses);
    return socket;
}

Deadline::Deadline(uint32_t limitMs) : start_(GetTickCount()), limitMs_(limitMs) {}

int Deadline::RemainingMs() const {
    uint32_t elapsed = GetTickCount() - start_;
    return elapsed >= limitMs_ ? 0 : static_cast<int>(limitMs_ - elapsed);
}

int SendData(Socket socket, const char* data, size_t length, const Deadline& deadline) {
    size_t sent = 0;
    while (sent < length) {
        if (!WaitReady(socket, POLLOUT, kSocketTimeoutMs, deadline)) {
            return -1;
        }
        size_t piece = std::min(length - sent, kSendPieceBytes);
        ssize_t n = send(socket, data + sent, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return -1;
        }
    }
    return 0;
}

long ReceiveData(Socket socket, char* buffer, size_t size, const Deadline& deadline) {
    for (;;) {
        if (!WaitReady(socket, POLLIN, kSocketTimeoutMs, deadline)) {
            return -1;
        }
        ssize_t n = recv(socket, buffer, size, MSG_DONTWAIT);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return -1;
        }
    }
}

void CloseSocket(Socket socket) {
    if (socket != kInvalidSocket) {
        close(socket);
    }
}

void CancelNetworkWaits() {
    uint64_t one = 1;
    if (write(CancelFd(), &one, sizeof one) < 0) {
        // Already cancelled: the counter is non-zero either way.
    }
}
