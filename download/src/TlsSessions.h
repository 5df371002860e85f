// TLS for the transfer's sockets. A socket opened for an https address carries a TLS session
// whose peer was verified against the system's certificate store (and the extra file named by
// QUILLO_CA_FILE, for deployments and tests with their own authority) and whose certificate
// names the host that was asked for. The sessions live in a table keyed by the socket, so the
// socket primitives, the engine's slots and its transfer thread go on passing plain
// descriptors; only the primitives in HttpSocket look a session up.
#pragma once

#include <cstddef>
#include <string>

#include "HttpSocket.h"

// Environment variable naming a PEM file of further certificate authorities to trust.
inline constexpr char kExtraCaFileVariable[] = "QUILLO_CA_FILE";

// How one TLS step ended; the Want states ask the caller to wait for the socket and repeat.
enum class TlsStep { Done, WantRead, WantWrite, Closed, Failed };

class TlsSessions {
public:
    // Starts a client session on `socket` (connected, non-blocking) for `host`, a name or an
    // IPv4 address that the peer's certificate must carry. False when no session can be made.
    static bool Attach(Socket socket, const std::string& host);
    // One handshake step; a refused certificate is traced with its reason.
    static TlsStep Handshake(Socket socket, const std::string& host);
    // Whether `socket` carries a session (cheap while no session exists).
    static bool IsSecured(Socket socket);
    // One read or write step of at most `size` bytes; `*moved` holds the count after Done.
    static TlsStep Read(Socket socket, char* buffer, size_t size, size_t* moved);
    static TlsStep Write(Socket socket, const char* data, size_t size, size_t* moved);
    // Decrypted bytes already held by the session, which polling the socket cannot show.
    static bool HasBufferedData(Socket socket);
    // Ends the session of `socket`, if any, before the socket is closed.
    static void Detach(Socket socket);
};
