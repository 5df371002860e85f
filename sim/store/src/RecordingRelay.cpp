#include "RecordingRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quillo::storesim {

namespace {

constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr size_t kCopyBytes = 64 * 1024;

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
    size_t marker = head.find("\r\n" + std::string(kLengthLastField) + ":");
    if (marker == std::string::npos) {
        return head;
    }
    head.erase(marker, head.find("\r\n", marker + 2) - marker);
    size_t field = head.find("\r\nContent-Length:");
    size_t blank = head.find("\r\n\r\n");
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
void Pump(int client, int server) {
    std::vector<char> buffer(kCopyBytes);
    bool clientOpen = true;
    std::string answerHead;  // the server's header, held until complete
    bool headSent = false;
    for (;;) {
        pollfd fds[2] = {{server, POLLIN, 0},
                         {client, static_cast<short>(clientOpen ? POLLIN : 0), 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0) {
            ssize_t n = recv(server, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                WriteAll(client, answerHead.data(), answerHead.size());
                return;
            }
            if (headSent) {
                if (!WriteAll(client, buffer.data(), static_cast<size_t>(n))) {
                    return;
                }
                continue;
            }
            answerHead.append(buffer.data(), static_cast<size_t>(n));
            size_t blank = answerHead.find("\r\n\r\n");
            if (blank != std::string::npos) {
                std::string arranged = ArrangeAnswerHead(answerHead.substr(0, blank + 4)) +
                                       answerHead.substr(blank + 4);
                answerHead.clear();
                headSent = true;
                if (!WriteAll(client, arranged.data(), arranged.size())) {
                    return;
                }
            }
        }
        if (clientOpen && fds[1].revents != 0) {
            ssize_t n = recv(client, buffer.data(), buffer.size(), 0);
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

RecordingRelay::~RecordingRelay() {
    Stop();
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
    port_ = ntohs(address.sin_port);
    return true;
}

void RecordingRelay::Start() {
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void RecordingRelay::Stop() {
    if (stopping_.exchange(true)) {
        return;
    }
    if (listener_ >= 0) {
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
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        ReapFinished();
        std::lock_guard lock(mutex_);
        openSockets_.insert(client);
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
    for (std::thread& thread : done) {
        thread.join();
    }
}

void RecordingRelay::Serve(int client) {
    std::string received;
    std::vector<char> buffer(kCopyBytes);
    while (received.find("\r\n\r\n") == std::string::npos && received.size() < kMaxHeadBytes) {
        ssize_t n = recv(client, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        received.append(buffer.data(), static_cast<size_t>(n));
    }
    int localPort = 0;
    int server = received.empty() ? -1 : ConnectToServer(serverPort_, &localPort);
    if (server >= 0) {
        size_t headEnd = received.find("\r\n\r\n");
        journal_.NoteRawHead(
            localPort,
            received.substr(0, headEnd == std::string::npos ? received.size() : headEnd + 4));
        {
            std::lock_guard lock(mutex_);
            openSockets_.insert(server);
        }
        if (WriteAll(server, received.data(), received.size())) {
            Pump(client, server);
        }
        journal_.TakeRawHead(localPort);  // drops a head the server never asked for
    }
    std::lock_guard lock(mutex_);
    for (int socket : {client, server}) {
        if (socket >= 0) {
            openSockets_.erase(socket);
            close(socket);
        }
    }
    finished_.push_back(std::this_thread::get_id());
}

}  // namespace quillo::storesim
