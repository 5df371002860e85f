#include "HttpSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/Trace.h"
#include "platform/Ticks.h"

namespace {

constexpr size_t kSendPieceBytes = 1024;
constexpr int kTransientRetries = 10;
constexpr uint32_t kTransientWaitMs = 100;

bool SetBlocking(Socket socket, bool blocking) {
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) {
        return false;
    }
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(socket, F_SETFL, flags) == 0;
}

// A would-block result only means "try again" on a non-blocking socket; on a blocking one it
// is how the send or receive time-out expires, which is a failure.
bool IsTransientFailure(Socket socket) {
    if (errno == EINTR) {
        return true;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return false;
    }
    int flags = fcntl(socket, F_GETFL, 0);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

void SetTimeout(Socket socket, int option, int milliseconds) {
    timeval value{};
    value.tv_sec = milliseconds / 1000;
    value.tv_usec = (milliseconds % 1000) * 1000;
    setsockopt(socket, SOL_SOCKET, option, &value, sizeof value);
}

// Waits for a non-blocking connect to finish; true when it succeeded.
bool FinishConnect(Socket socket) {
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(socket, &writable);
    timeval wait{};
    wait.tv_sec = kConnectWaitMs / 1000;
    if (select(socket + 1, nullptr, &writable, nullptr, &wait) <= 0) {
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

Socket ConnectOne(const addrinfo& address) {
    Socket socket = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (socket < 0) {
        return kInvalidSocket;
    }
    bool connected = false;
    if (SetBlocking(socket, false)) {
        if (connect(socket, address.ai_addr, address.ai_addrlen) == 0) {
            connected = true;
        } else if (errno == EINPROGRESS) {
            connected = FinishConnect(socket);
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

Socket Connect(const char* host, int port) {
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
        socket = ConnectOne(*address);
    }
    freeaddrinfo(addresses);
    return socket;
}

int SendData(Socket socket, const char* data, size_t length) {
    size_t sent = 0;
    int retries = 0;
    while (sent < length) {
        size_t piece = std::min(length - sent, kSendPieceBytes);
        ssize_t n = send(socket, data + sent, piece, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            retries = 0;
            continue;
        }
        if (n < 0 && IsTransientFailure(socket) && ++retries <= kTransientRetries) {
            SleepMs(kTransientWaitMs);
            continue;
        }
        return -1;
    }
    return 0;
}

long ReceiveData(Socket socket, char* buffer, size_t size) {
    for (int retries = 0;; ++retries) {
        ssize_t n = recv(socket, buffer, size, 0);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (!IsTransientFailure(socket) || retries >= kTransientRetries) {
            return -1;
        }
        SleepMs(kTransientWaitMs);
    }
}

void CloseSocket(Socket socket) {
    if (socket != kInvalidSocket) {
        close(socket);
    }
}
