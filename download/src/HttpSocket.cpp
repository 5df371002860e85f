/*
 * Connects TCP sockets with bounded waits and moves bytes over them either directly or through the
 * TLS session TlsSessions keeps for the socket. Every wait goes through WaitReady, which polls the
 * socket together with one process-wide eventfd, so each wait ends at the smaller of its step
 * time-out and the Deadline's remaining time, or as soon as CancelNetworkWaits makes that eventfd
 * readable. Connect resolves the host, tries its addresses with ConnectOne and optionally runs the
 * handshake; SendData, ReceiveData and ReceiveReady then choose the TLS or plain path by whether
 * the socket has a session, and CloseSocket removes that session before closing.
 */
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

#include "TlsSessions.h"
#include "common/Trace.h"
#include "platform/Ticks.h"

namespace {

constexpr size_t kSendPieceBytes = 1024;

// Readable once the waits are cancelled; it is never drained, so it stays so.
int CancelFd() {
    // Created once on first use; the static initialisation is thread-safe, so all threads poll the
    // same descriptor.
    static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}

bool SetBlocking(Socket socket, bool blocking) {
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) {
        return false;
    }
    // Read-modify-write keeps the socket's other status flags.
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(socket, F_SETFL, flags) == 0;
}

void SetTimeout(Socket socket, int option, int milliseconds) {
    timeval value{};
    value.tv_sec = milliseconds / 1000;
    // Example: 1500 ms gives 1 s and 500000 µs.
    value.tv_usec = (milliseconds % 1000) * 1000;
    setsockopt(socket, SOL_SOCKET, option, &value, sizeof value);
}

// Waits until the socket is ready for `events`, at most `stepMs` and what is left of the
// deadline. False on time-out, cancellation or a failed wait.
bool WaitReady(Socket socket, short events, int stepMs, const Deadline& deadline) {
    for (;;) {
        // Recomputed on each pass, so retries after EINTR never extend past the deadline.
        int waitMs = std::min(stepMs, deadline.RemainingMs());
        if (waitMs <= 0) {
            return false;
        }
        pollfd fds[2] = {{socket, events, 0}, {CancelFd(), POLLIN, 0}};
        int ready = poll(fds, 2, waitMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Error or hang-up on the socket also counts as ready, leaving the caller's next call to
        // report it; any event on the eventfd means cancelled, even when the socket is ready too.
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
    // SO_ERROR holds the outcome of the non-blocking connect once the socket has become writable.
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
    // The connect runs non-blocking so that WaitReady can bound it; the socket goes back to
    // blocking mode before it is returned.
    if (SetBlocking(socket, false)) {
        if (connect(socket, address.ai_addr, address.ai_addrlen) == 0) {
            connected = true;
        } else if (errno == EINPROGRESS) {
            connected = FinishConnect(socket, deadline);
        }
    }
    // Every failure path closes the descriptor, so the caller gets either a connected socket or
    // kInvalidSocket.
    if (!connected || !SetBlocking(socket, true)) {
        close(socket);
        return kInvalidSocket;
    }
    SetTimeout(socket, SO_SNDTIMEO, kSocketTimeoutMs);
    SetTimeout(socket, SO_RCVTIMEO, kSocketTimeoutMs);
    int bufferBytes = kReceiveBufferBytes;
    // The result is not checked; the kernel may cap or adjust the requested size.
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    return socket;
}

// The socket to wait for before repeating a TLS step; true when it became ready in time.
bool WaitForStep(Socket socket, TlsStep step, const Deadline& deadline) {
    return WaitReady(socket, step == TlsStep::WantWrite ? POLLOUT : POLLIN, kSocketTimeoutMs,
                     deadline);
}

bool IsWaiting(TlsStep step) {
    return step == TlsStep::WantRead || step == TlsStep::WantWrite;
}

// Runs the TLS handshake on a connected socket, which stays non-blocking afterwards.
bool SecureConnection(Socket socket, const std::string& host, const Deadline& deadline) {
    // The socket must be non-blocking so that Handshake returns WantRead or WantWrite instead of
    // stalling outside the deadline.
    if (!SetBlocking(socket, false) || !TlsSessions::Attach(socket, host)) {
        return false;
    }
    for (;;) {
        TlsStep step = TlsSessions::Handshake(socket, host);
        if (step == TlsStep::Done) {
            return true;
        }
        if (!IsWaiting(step) || !WaitForStep(socket, step, deadline)) {
            return false;
        }
    }
}

int SendSecure(Socket socket, const char* data, size_t length, const Deadline& deadline) {
    size_t sent = 0;
    while (sent < length) {
        size_t moved = 0;
        TlsStep step = TlsSessions::Write(socket, data + sent, length - sent, &moved);
        if (step == TlsStep::Done) {
            // Only a Done step moves data; a Want step waits and then retries the same remaining
            // bytes.
            sent += moved;
        } else if (!IsWaiting(step) || !WaitForStep(socket, step, deadline)) {
            return -1;
        }
    }
    return 0;
}

long ReceiveSecure(Socket socket, char* buffer, size_t size, const Deadline& deadline) {
    for (;;) {
        size_t moved = 0;
        TlsStep step = TlsSessions::Read(socket, buffer, size, &moved);
        if (step == TlsStep::Done) {
            return static_cast<long>(moved);
        }
        // A closed TLS session reads like a closed TCP peer.
        if (step == TlsStep::Closed) {
            return 0;
        }
        if (!IsWaiting(step) || !WaitForStep(socket, step, deadline)) {
            return -1;
        }
    }
}

}  // namespace

Socket Connect(const char* host, int port, const Deadline& deadline, bool secure) {
    if (host == nullptr || *host == '\0') {
        return kInvalidSocket;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    // The port goes in as a decimal service string; the hints restrict results to IPv4 stream
    // sockets.
    if (getaddrinfo(host, std::to_string(port).c_str(), &hints, &addresses) != 0) {
        return kInvalidSocket;
    }
    Socket socket = kInvalidSocket;
    // Stops at the first address ConnectOne connects; all attempts share the same deadline.
    for (addrinfo* address = addresses; address != nullptr && socket == kInvalidSocket;
         address = address->ai_next) {
        socket = ConnectOne(*address, deadline);
    }
    // Freed before the handshake, which needs only the socket and the host name.
    freeaddrinfo(addresses);
    if (secure && socket != kInvalidSocket && !SecureConnection(socket, host, deadline)) {
        // CloseSocket rather than close, so the session attached by SecureConnection is removed
        // too.
        CloseSocket(socket);
        return kInvalidSocket;
    }
    return socket;
}

Deadline::Deadline(uint32_t limitMs) : start_(GetTickCount()), limitMs_(limitMs) {}

int Deadline::RemainingMs() const {
    // Unsigned subtraction survives tick wrap-around: start 0xFFFFFF00 and now 0x100 give 512 ms
    // elapsed.
    uint32_t elapsed = GetTickCount() - start_;
    return elapsed >= limitMs_ ? 0 : static_cast<int>(limitMs_ - elapsed);
}

int SendData(Socket socket, const char* data, size_t length, const Deadline& deadline) {
    if (TlsSessions::IsSecured(socket)) {
        return SendSecure(socket, data, length, deadline);
    }
    size_t sent = 0;
    while (sent < length) {
        if (!WaitReady(socket, POLLOUT, kSocketTimeoutMs, deadline)) {
            return -1;
        }
        size_t piece = std::min(length - sent, kSendPieceBytes);
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a signal;
        // MSG_DONTWAIT keeps the send from blocking regardless of the socket's mode.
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
    if (TlsSessions::IsSecured(socket)) {
        return ReceiveSecure(socket, buffer, size, deadline);
    }
    for (;;) {
        if (!WaitReady(socket, POLLIN, kSocketTimeoutMs, deadline)) {
            return -1;
        }
        ssize_t n = recv(socket, buffer, size, MSG_DONTWAIT);
        // 0 is passed through as the peer closing.
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return -1;
        }
    }
}

long ReceiveReady(Socket socket, char* buffer, size_t size) {
    if (!TlsSessions::IsSecured(socket)) {
        // errno comes straight from recv, including EAGAIN when nothing is queued.
        return static_cast<long>(recv(socket, buffer, size, MSG_DONTWAIT));
    }
    size_t moved = 0;
    switch (TlsSessions::Read(socket, buffer, size, &moved)) {
        case TlsStep::Done:
            return static_cast<long>(moved);
        case TlsStep::Closed:
            return 0;
        case TlsStep::WantRead:
        case TlsStep::WantWrite:
            // Matches the plain path, so callers treat a TLS step that needs the socket as nothing
            // ready yet.
            errno = EAGAIN;
            return -1;
        case TlsStep::Failed:
            break;
    }
    // Reached only for Failed.
    errno = EPROTO;
    return -1;
}

bool HasBufferedData(Socket socket) {
    return TlsSessions::HasBufferedData(socket);
}

void CloseSocket(Socket socket) {
    if (socket != kInvalidSocket) {
        // The session is removed before close so it never outlives the descriptor whose number it
        // was attached to.
        TlsSessions::Detach(socket);
        close(socket);
    }
}

void CancelNetworkWaits() {
    // Adding 1 to the eventfd counter makes it readable, and nothing ever reads it back.
    uint64_t one = 1;
    if (write(CancelFd(), &one, sizeof one) < 0) {
        // Already cancelled: the counter is non-zero either way.
    }
}
