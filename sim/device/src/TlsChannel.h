#pragma once

#include "Certificates.h"

#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace quillo::devicesim {

// The device end of TLS on a connection that started plain, as lockdown switches to it
// after StartSession. The device shows the certificate the host made for it at pairing and
// takes only a host whose certificate that host's root authority issued (the root itself
// included), so a client that knows a host id but not the host's keys gets no session.
class TlsChannel {
public:
    struct Identity {
        std::string certificatePem;  // the device's certificate from the host's pairing
        EVP_PKEY* key = nullptr;     // the device's private key
        std::string trustedRootPem;  // the host's root certificate
    };

    // Runs the handshake on the socket; empty when it fails or the host is not trusted.
    static std::unique_ptr<TlsChannel> accept(int fd, const Identity& identity);
    ~TlsChannel();
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    bool readExact(std::span<std::uint8_t> buffer);
    bool write(std::span<const std::uint8_t> bytes);
    // Decrypted bytes are waiting (the socket may be empty then).
    bool pending() const;
    // Reads until the host's close_notify (or the end of the connection), after which the
    // host speaks plain again. The device sends no close_notify of its own: the host has
    // gone back to plain bytes by then.
    void awaitClose();

private:
    TlsChannel(SSL_CTX* context, SSL* ssl) : context_(context), ssl_(ssl) {}

    SSL_CTX* context_;
    SSL* ssl_;
};

}  // namespace quillo::devicesim
