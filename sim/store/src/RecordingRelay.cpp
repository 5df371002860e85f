/*
 * Runs the relay. An accept thread hands each client socket to a thread of its own, which
 * completes a TLS handshake when configured and reads the request head. It then notes that head in
 * the journal under the local port of a new loopback connection to the server, forwards it and
 * pumps bytes both ways. Connection threads report themselves finished, and they are joined by the
 * accept loop on its next accept or by Stop. Every open socket is kept in a set under the mutex,
 * so Stop can shut them down and wake blocked reads.
 */
#include "RecordingRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

#include <algorithm>
#include <cerrno>

namespace quillo::storesim {

namespace {

// Reading of the client's head stops once this many bytes have arrived, even without a blank line;
// what was read is still forwarded.
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr size_t kCopyBytes = 64 * 1024;

// send may take fewer bytes than asked, so this loops until all are out and retries on EINTR.
// MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
bool WriteAll(int socket, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = send(socket, data, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The client's side of a relayed connection: the socket itself, or a TLS session over it.
// The socket stays blocking; a TLS read waits for the rest of a record, which a client
// always sends whole.
class ClientStream {
public:
    // Owns the TLS session but not the socket; Serve closes the socket after this object is gone.
    ClientStream(int socket, SSL* tls) : socket_(socket), tls_(tls) {}
    ~ClientStream() {
        if (tls_ != nullptr) {
            // Sends the TLS close notice while the socket is still open, before freeing the
            // session.
            SSL_shutdown(tls_);
            SSL_free(tls_);
        }
    }
    ClientStream(const ClientStream&) = delete;
    ClientStream& operator=(const ClientStream&) = delete;

    int Socket() const { return socket_; }
    // The count read, 0 when the client closed, below 0 on failure.
    long Read(char* buffer, size_t size) {
        if (tls_ == nullptr) {
            return static_cast<long>(recv(socket_, buffer, size, 0));
        }
        size_t got = 0;
        if (SSL_read_ex(tls_, buffer, size, &got) == 1) {
            return static_cast<long>(got);
        }
        // A clean TLS close by the client counts as end of stream; any other failure is -1. The
        // error queue is cleared so that a later OpenSSL call on this thread does not see stale
        // errors.
        bool closed = SSL_get_error(tls_, 0) == SSL_ERROR_ZERO_RETURN;
        ERR_clear_error();
        return closed ? 0 : -1;
    }
    bool Write(const char* data, size_t length) {
        if (tls_ == nullptr) {
            return WriteAll(socket_, data, length);
        }
        size_t sent = 0;
        // A zero-length write is skipped and counts as success. Without partial writes enabled, a
        // successful SSL_write_ex has written the whole buffer.
        bool written = length == 0 || SSL_write_ex(tls_, data, length, &sent) == 1;
        ERR_clear_error();
        return written;
    }
    // Decrypted bytes that a poll of the socket does not show.
    bool HasBufferedData() const { return tls_ != nullptr && SSL_pending(tls_) > 0; }

private:
    int socket_;
    SSL* tls_;
};

namespace {

// A TLS session with the client after its handshake; none when that fails.
SSL* AcceptTls(SSL_CTX* context, int client) {
    // SSL_free accepts null, so one cleanup path serves a failed SSL_new, SSL_set_fd or handshake.
    SSL* tls = SSL_new(context);
    if (tls != nullptr && SSL_set_fd(tls, client) == 1 && SSL_accept(tls) == 1) {
        return tls;
    }
    SSL_free(tls);
    ERR_clear_error();
    return nullptr;
}

// Connects to the server on the loopback; returns the socket and its local port.
int ConnectToServer(int serverPort, int* localPort) {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(serverPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname after connect yields the ephemeral port the kernel chose, which the server sees
    // as this connection's peer port.
    socklen_t length = sizeof address;
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(socket);
        return -1;
    }
    *localPort = ntohs(address.sin_port);
    return socket;
}

// The server library orders the header fields by name and always adds a content type. An
// answer marked with kLengthLastField gets its Content-Length moved to the last line.
std::string ArrangeAnswerHead(std::string head) {
    // The marker is searched with its leading CRLF so the status line cannot match. Each removed
    // line is taken with its leading CRLF, so the other lines keep their separators. Example:
    // "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: x\r\nX-Quillo-Length-Last: 1\r\n\r\n"
    // first loses the marker line. Then its Content-Length line moves in front of the blank line,
    // giving "HTTP/1.1 200 OK\r\nContent-Type: x\r\nContent-Length: 5\r\n\r\n".
    size_t marker = head.find("\r\n" + std::string(kLengthLastField) + ":");
    if (marker == std::string::npos) {
        return head;
    }
    head.erase(marker, head.find("\r\n", marker + 2) - marker);
    size_t field = head.find("\r\nContent-Length:");
    size_t blank = head.find("\r\n\r\n");
    // Without a Content-Length field, the head leaves with only the marker removed.
    if (field == std::string::npos || field == blank) {
        return head;
    }
    size_t lineEnd = head.find("\r\n", field + 2);
    std::string line = head.substr(field, lineEnd - field);
    head.erase(field, lineEnd - field);
    head.insert(head.find("\r\n\r\n"), line);
    return head;
}

// Copies both ways until the server has finished its answer or either side fails.
void Pump(ClientStream& client, int server) {
    // The server's head is collected up to its blank line so it can be rearranged as a whole;
    // after that, server bytes pass through unchanged.
    std::vector<char> buffer(kCopyBytes);
    bool clientOpen = true;
    std::string answerHead;  // the server's header, held until complete
    bool headSent = false;
    for (;;) {
        pollfd fds[2] = {{server, POLLIN, 0},
                         {client.Socket(), static_cast<short>(clientOpen ? POLLIN : 0), 0}};
        // poll cannot see bytes OpenSSL has already decrypted and buffered. So when some are
        // pending, the poll does not wait and the client is treated as readable.
        bool buffered = clientOpen && client.HasBufferedData();
        if (poll(fds, 2, buffered ? 0 : -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (buffered) {
            fds[1].revents |= POLLIN;
        }
        if (fds[0].revents != 0) {
            ssize_t n = recv(server, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                // When the server closes or fails, any head still held, one that never reached its
                // blank line, is passed on as it is.
                client.Write(answerHead.data(), answerHead.size());
                return;
            }
            if (headSent) {
                if (!client.Write(buffer.data(), static_cast<size_t>(n))) {
                    return;
                }
                continue;
            }
            answerHead.append(buffer.data(), static_cast<size_t>(n));
            size_t blank = answerHead.find("\r\n\r\n");
            if (blank != std::string::npos) {
                // Bytes after the blank line that came in the same read are body and go out right
                // behind the rearranged head.
                std::string arranged = ArrangeAnswerHead(answerHead.substr(0, blank + 4)) +
                                       answerHead.substr(blank + 4);
                answerHead.clear();
                headSent = true;
                if (!client.Write(arranged.data(), arranged.size())) {
                    return;
                }
            }
        }
        // After the client stops sending, only the server's write side is shut, so the server can
        // still finish its answer; the client then drops out of the poll.
        if (clientOpen && fds[1].revents != 0) {
            long n = client.Read(buffer.data(), buffer.size());
            if (n <= 0) {
                clientOpen = false;
                shutdown(server, SHUT_WR);
            } else if (!WriteAll(server, buffer.data(), static_cast<size_t>(n))) {
                return;
            }
        }
    }
}

}  // namespace

// Stop runs first, so no connection thread still uses the TLS context when it is freed.
RecordingRelay::~RecordingRelay() {
    Stop();
    SSL_CTX_free(tls_);
}

bool RecordingRelay::UseTls(const std::string& certificateFile, const std::string& keyFile,
                            std::string* error) {
    // Replaces any context from an earlier call. This has to happen before Start, since connection
    // threads read tls_ without the mutex.
    SSL_CTX_free(tls_);
    tls_ = SSL_CTX_new(TLS_server_method());
    if (tls_ == nullptr || SSL_CTX_use_certificate_chain_file(tls_, certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(tls_) != 1) {
        *error = "cannot load the TLS certificate " + certificateFile + " and key " + keyFile;
        ERR_clear_error();
        return false;
    }
    return true;
}

bool RecordingRelay::Listen(const std::string& host, int port) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) {
        return false;
    }
    int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 128) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener_);
        listener_ = -1;
        return false;
    }
    // With port 0 the kernel picks the port, and getsockname reports which one it picked.
    port_ = ntohs(address.sin_port);
    return true;
}

void RecordingRelay::Start() {
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void RecordingRelay::Stop() {
    // exchange makes a second call, including the one from the destructor, return at once.
    if (stopping_.exchange(true)) {
        return;
    }
    if (listener_ >= 0) {
        // Shutting the listening socket ends the blocked accept with an error, which ends
        // AcceptLoop. The descriptor is closed only after the join, so accept never runs on a
        // closed descriptor.
        shutdown(listener_, SHUT_RDWR);
    }
    if (acceptThread_.joinable()) {
        acceptThread_.join();
    }
    if (listener_ >= 0) {
        close(listener_);
    }
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        // The accept thread is already joined, so no connection can be added after the swap.
        // Shutting every client and server socket makes blocked reads and polls return. The
        // threads are joined outside the lock because each finishing thread takes the mutex in
        // Serve.
        for (int socket : openSockets_) {
            shutdown(socket, SHUT_RDWR);
        }
        connections.swap(connections_);
    }
    for (std::thread& connection : connections) {
        connection.join();
    }
}

void RecordingRelay::AcceptLoop() {
    while (!stopping_) {
        int client = accept(listener_, nullptr, nullptr);
        if (client < 0) {
            // ECONNABORTED means only that one pending client went away, so accepting continues;
            // any other error, such as the one after Stop shuts the listener, ends the loop.
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        // Finished threads are joined here, one accept late, so connections_ does not keep
        // growing.
        ReapFinished();
        std::lock_guard lock(mutex_);
        openSockets_.insert(client);
        // The lock is held while the thread is created, so Serve cannot record itself finished
        // before its thread is in connections_.
        connections_.emplace_back([this, client] { Serve(client); });
    }
}

void RecordingRelay::ReapFinished() {
    std::vector<std::thread> done;
    {
        std::lock_guard lock(mutex_);
        for (std::thread::id id : finished_) {
            auto it = std::find_if(connections_.begin(), connections_.end(),
                                   [id](const std::thread& t) { return t.get_id() == id; });
            if (it != connections_.end()) {
                done.push_back(std::move(*it));
                connections_.erase(it);
            }
        }
        finished_.clear();
    }
    // Joined outside the lock so that waiting on a thread does not block other users of the mutex.
    for (std::thread& thread : done) {
        thread.join();
    }
}

void RecordingRelay::Serve(int socket) {
    // With TLS configured, a failed handshake skips relaying but still reaches the cleanup below,
    // so the socket is closed and the thread is reported finished either way.
    SSL* tls = tls_ != nullptr ? AcceptTls(tls_, socket) : nullptr;
    if (tls_ == nullptr || tls != nullptr) {
        ClientStream client(socket, tls);
        Relay(client);
    }
    // The socket leaves openSockets_ under the mutex before it is closed, so Stop never shuts down
    // a descriptor number that was already closed and possibly reused.
    std::lock_guard lock(mutex_);
    openSockets_.erase(socket);
    close(socket);
    finished_.push_back(std::this_thread::get_id());
}

void RecordingRelay::Relay(ClientStream& client) {
    std::string received;
    std::vector<char> buffer(kCopyBytes);
    // The head is read in full before anything reaches the server, so it can be noted byte for
    // byte; body bytes that came in the same reads are forwarded with it.
    while (received.find("\r\n\r\n") == std::string::npos && received.size() < kMaxHeadBytes) {
        long n = client.Read(buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        received.append(buffer.data(), static_cast<size_t>(n));
    }
    int localPort = 0;
    // A client that sent nothing before closing gets no server connection.
    int server = received.empty() ? -1 : ConnectToServer(serverPort_, &localPort);
    if (server >= 0) {
        size_t headEnd = received.find("\r\n\r\n");
        // The head is noted before the server receives any byte; a head without a blank line is
        // noted whole.
        journal_.NoteRawHead(
            localPort,
            received.substr(0, headEnd == std::string::npos ? received.size() : headEnd + 4));
        {
            std::lock_guard lock(mutex_);
            // Registered so that Stop can cut a pump waiting on the server.
            openSockets_.insert(server);
        }
        if (WriteAll(server, received.data(), received.size())) {
            Pump(client, server);
        }
        journal_.TakeRawHead(localPort);  // drops a head the server never asked for
        std::lock_guard lock(mutex_);
        openSockets_.erase(server);
        close(server);
    }
}

}  // namespace quillo::storesim
