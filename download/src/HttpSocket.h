// Socket primitives of the HTTP transfer: one TCP connection per request, plain or TLS. Every wait
// is bounded twice: by the 3 s connect wait or the 3000 ms send and receive time-out of one step,
// and by the deadline of the whole exchange, so a peer that trickles its bytes cannot hold a
// caller for longer than that. CancelNetworkWaits ends every wait at once.
#pragma once

#include <cstddef>
#include <cstdint>

using Socket = int;
inline constexpr Socket kInvalidSocket = -1;

inline constexpr int kConnectWaitMs = 3000;
inline constexpr int kSocketTimeoutMs = 3000;
inline constexpr int kReceiveBufferBytes = 2 * 1024 * 1024;
// Longest time one exchange may take, from its connect to the end of what it waits for (the
// header of a length probe or range answer, the whole answer of a text request).
inline constexpr uint32_t kExchangeLimitMs = 15000;

// The end of an exchange's time, counted from when it is made.
class Deadline {
public:
    explicit Deadline(uint32_t limitMs = kExchangeLimitMs);
    // Milliseconds left; 0 once the deadline has passed.
    int RemainingMs() const;

private:
    uint32_t start_;
    uint32_t limitMs_;
};

// Resolves `host` (IPv4) and connects to the first address that answers within 3 s and the
// deadline. The socket comes back with the time-outs and the 2 MiB receive buffer set; when
// `secure`, it is non-blocking and carries a TLS session whose peer proved to be `host` (see
// TlsSessions). Returns the socket or kInvalidSocket.
Socket Connect(const char* host, int port, const Deadline& deadline, bool secure = false);

// Sends all `length` bytes in pieces of at most 1024. Returns 0 (also for nothing to send)
// or -1.
int SendData(Socket socket, const char* data, size_t length, const Deadline& deadline);

// One receive of at most `size` bytes: the count, 0 when the peer closed, -1 on failure
// (including a peer silent for the receive time-out, and the deadline passing).
long ReceiveData(Socket socket, char* buffer, size_t size, const Deadline& deadline);

// One read of at most `size` bytes that never waits, for sockets found ready by poll: the
// count, 0 when the peer closed, -1 with errno EAGAIN when nothing can be read yet, -1 on
// failure.
long ReceiveReady(Socket socket, char* buffer, size_t size);

// Whether a read of `socket` would give bytes that a poll of it does not show (TLS keeps
// decrypted bytes of its last record).
bool HasBufferedData(Socket socket);

// Closes a socket and its TLS session; kInvalidSocket is ignored.
void CloseSocket(Socket socket);

// Makes every network wait of the process fail at once, now and from then on: the engine's
// shutdown uses it so that no thread stays in a connect or a read.
void CancelNetworkWaits();
