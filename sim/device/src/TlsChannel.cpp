#include "TlsChannel.h"

#include <array>

namespace quillo::devicesim {

namespace {

// The host's own certificate must be its root's or one the root signed; anything about the
// rest of what the host sends is irrelevant to a device, which trusts no public authority.
int verifyHost(int, X509_STORE_CTX* store) {
    if (X509_STORE_CTX_get_error_depth(store) != 0)
        return 1;
    const auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const auto* root = static_cast<X509*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    X509* presented = X509_STORE_CTX_get_current_cert(store);
    return presented && root && X509_verify(presented, X509_get0_pubkey(root)) == 1 ? 1 : 0;
}

SSL_CTX* makeContext(const TlsChannel::Identity& identity, X509* root) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context)
        return nullptr;
    // Hosts sign pairing certificates with SHA-1 and older phones speak TLS 1.0, so the
    // device accepts what its hosts use rather than today's defaults.
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
    // Up to TLS 1.2 the host's certificate is judged before the handshake ends, so a refused
    // host learns it from the handshake itself.
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_app_data(context, root);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, verifyHost);
    const Certificate certificate = readCertificate(identity.certificatePem);
    if (!certificate || SSL_CTX_use_certificate(context, certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, identity.key) != 1 ||
        SSL_CTX_check_private_key(context) != 1) {
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

}  // namespace

std::unique_ptr<TlsChannel> TlsChannel::accept(int fd, const Identity& identity) {
    const Certificate root = readCertificate(identity.trustedRootPem);
    SSL_CTX* context = root ? makeContext(identity, root.get()) : nullptr;
    if (!context)
        return nullptr;
    SSL* ssl = SSL_new(context);
    std::unique_ptr<TlsChannel> channel(new TlsChannel(context, ssl));
    if (!ssl || SSL_set_fd(ssl, fd) != 1 || SSL_accept(ssl) != 1)
        return nullptr;
    // The root is needed only during the handshake.
    SSL_CTX_set_app_data(context, nullptr);
    return channel;
}

TlsChannel::~TlsChannel() {
    if (ssl_) {
        SSL_set_quiet_shutdown(ssl_, 1);
        SSL_free(ssl_);
    }
    SSL_CTX_free(context_);
}

bool TlsChannel::readExact(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        std::size_t n = 0;
        if (SSL_read_ex(ssl_, buffer.data() + done, buffer.size() - done, &n) != 1)
            return false;
        done += n;
    }
    return true;
}

bool TlsChannel::write(std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    return bytes.empty() || (SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written) == 1 &&
                             written == bytes.size());
}

bool TlsChannel::pending() const {
    return SSL_pending(ssl_) > 0;
}

void TlsChannel::awaitClose() {
    std::array<std::uint8_t, 256> discard{};
    std::size_t n = 0;
    while (SSL_read_ex(ssl_, discard.data(), discard.size(), &n) == 1) {
    }
}

}  // namespace quillo::devicesim
