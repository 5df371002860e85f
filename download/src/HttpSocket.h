// Socket primitives of the HTTP transfer: one TCP connection per request, bounded in time by
// a 3 s connect wait and 3000 ms send and receive time-outs.
#pragma once

#include <cstddef>

using Socket = int;
inline constexpr Socket kInvalidSocket = -1;

inline constexpr int kConnectWaitMs = 3000;
inline constexpr int kSocketTimeoutMs = 3000;
inline constexpr int kReceiveBufferBytes = 2 * 1024 * 1024;

// Resolves `host` (IPv4) and connects to the first address that answers within 3 s. The
// socket comes back blocking, with the time-outs and the 2 MiB receive buffer set.
// Returns the socket or kInvalidSocket.
Socket Connect(const char* host, int port);

// Sends all `length` bytes in pieces of at most 1024. Returns 0 (also for nothing to send)
// or -1.
int SendData(Socket socket, const char* data, size_t length);

// One receive of at most `size` bytes: the count, 0 when the peer closed, -1 on failure
// (including the receive time-out of a silent peer).
long ReceiveData(Socket socket, char* buffer, size_t size);

// Closes a socket; kInvalidSocket is ignored.
void CloseSocket(Socket socket);
