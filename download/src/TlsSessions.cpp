#include "TlsSessions.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "common/Trace.h"

namespace {

struct SessionTable {
    std::mutex mutex;
    std::unordered_map<Socket, SSL*> sessions;  // under mutex
    // Number of sessions, read without the lock so plain transfers never take it.
    std::atomic<size_t> count{0};
};

// Never destroyed: transfer threads may still use their sessions while the process exits.
SessionTable& Table() {
    static SessionTable* const table = new SessionTable;
    return *table;
}

SSL* Find(Socket socket) {
    SessionTable& table = Table();
    if (table.count.load(std::memory_order_acquire) == 0) {
        return nullptr;
    }
    std::lock_guard lock(table.mutex);
    auto found = table.sessions.find(socket);
    return found == table.sessions.end() ? nullptr : found->second;
}

// The client context shared by every session: peers verified against the system's store and
// the extra authority file, TLS 1.2 at least. A peer that closes without TLS's closing message
// reads as closed, as a plain connection would; the HTTP lengths tell a cut answer.
SSL_CTX* ClientContext() {
    static SSL_CTX* const context = [] {
        SSL_CTX* made = SSL_CTX_new(TLS_client_method());
        if (made == nullptr) {
            return made;
        }
        SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
        SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_options(made, SSL_OP_IGNORE_UNEXPECTED_EOF);
        if (SSL_CTX_set_default_verify_paths(made) != 1) {
            TraceLog("TLS: the system's certificate store cannot be read\n");
        }
        const char* extra = std::getenv(kExtraCaFileVariable);
        if (extra != nullptr && *extra != '\0' &&
            SSL_CTX_load_verify_locations(made, extra, nullptr) != 1) {
            TraceLog("TLS: cannot read the certificate authorities in %s=%s\n",
                     kExtraCaFileVariable, extra);
        }
        ERR_clear_error();
        return made;
    }();
    return context;
}

bool IsAddressLiteral(const std::string& host) {
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// Binds the peer's expected identity: an address literal must be among the certificate's IP
// addresses; a name is sent as SNI and must match one of its DNS names.
bool ExpectPeer(SSL* ssl, const std::string& host) {
    if (IsAddressLiteral(host)) {
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    }
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 &&
           SSL_set1_host(ssl, host.c_str()) == 1;
}

TlsStep StepResult(SSL* ssl, int result) {
    switch (SSL_get_error(ssl, result)) {
        case SSL_ERROR_NONE:
            return TlsStep::Done;
        case SSL_ERROR_WANT_READ:
            return TlsStep::WantRead;
        case SSL_ERROR_WANT_WRITE:
            return TlsStep::WantWrite;
        case SSL_ERROR_ZERO_RETURN:
            return TlsStep::Closed;
        default:
            ERR_clear_error();
            return TlsStep::Failed;
    }
}

}  // namespace

bool TlsSessions::Attach(Socket socket, const std::string& host) {
    SSL_CTX* context = ClientContext();
    SSL* ssl = context != nullptr ? SSL_new(context) : nullptr;
    if (ssl == nullptr || SSL_set_fd(ssl, socket) != 1 || !ExpectPeer(ssl, host)) {
        TraceLog("TLS: cannot start a session with %s\n", host.c_str());
        SSL_free(ssl);
        ERR_clear_error();
        return false;
    }
    SSL_set_connect_state(ssl);
    SessionTable& table = Table();
    std::lock_guard lock(table.mutex);
    SSL*& entry = table.sessions[socket];
    if (entry != nullptr) {
        SSL_free(entry);  // a descriptor closed without Detach; its session is stale
    } else {
        table.count.fetch_add(1, std::memory_order_release);
    }
    entry = ssl;
    return true;
}

TlsStep TlsSessions::Handshake(Socket socket, const std::string& host) {
    SSL* ssl = Find(socket);
    if (ssl == nullptr) {
        return TlsStep::Failed;
    }
    int result = SSL_do_handshake(ssl);
    if (result == 1) {
        return TlsStep::Done;
    }
    TlsStep step = StepResult(ssl, result);
    if (step == TlsStep::Failed || step == TlsStep::Closed) {
        long verdict = SSL_get_verify_result(ssl);
        if (verdict != X509_V_OK) {
            TraceLog("TLS: the certificate of %s is refused: %s\n", host.c_str(),
                     X509_verify_cert_error_string(verdict));
        } else {
            TraceLog("TLS: the handshake with %s failed\n", host.c_str());
        }
        return TlsStep::Failed;
    }
    return step;
}

bool TlsSessions::IsSecured(Socket socket) {
    return Find(socket) != nullptr;
}

TlsStep TlsSessions::Read(Socket socket, char* buffer, size_t size, size_t* moved) {
    SSL* ssl = Find(socket);
    *moved = 0;
    if (ssl == nullptr) {
        return TlsStep::Failed;
    }
    int result = SSL_read_ex(ssl, buffer, size, moved);
    return result == 1 ? TlsStep::Done : StepResult(ssl, result);
}

TlsStep TlsSessions::Write(Socket socket, const char* data, size_t size, size_t* moved) {
    SSL* ssl = Find(socket);
    *moved = 0;
    if (ssl == nullptr) {
        return TlsStep::Failed;
    }
    int result = SSL_write_ex(ssl, data, size, moved);
    return result == 1 ? TlsStep::Done : StepResult(ssl, result);
}

bool TlsSessions::HasBufferedData(Socket socket) {
    SSL* ssl = Find(socket);
    return ssl != nullptr && SSL_pending(ssl) > 0;
}

void TlsSessions::Detach(Socket socket) {
    SessionTable& table = Table();
    if (table.count.load(std::memory_order_acquire) == 0) {
        return;
    }
    SSL* ssl = nullptr;
    {
        std::lock_guard lock(table.mutex);
        auto found = table.sessions.find(socket);
        if (found == table.sessions.end()) {
            return;
        }
        ssl = found->second;
        table.sessions.erase(found);
        table.count.fetch_sub(1, std::memory_order_release);
    }
    SSL_free(ssl);
}
