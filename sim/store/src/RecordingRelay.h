// The store's public port. The HTTP server library parses requests into fields and loses
// their exact bytes, so every connection passes through this relay: it keeps the request head
// as it arrived (for the journal) and then copies bytes both ways between the client and the
// server until either side closes. Closing, stalling and slow answers of the server reach the
// client unchanged; only an answer marked with kLengthLastField has its header rearranged.
// A relay given a certificate speaks TLS to its clients and plain HTTP to the server.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Journal.h"

namespace quillo::storesim {

// A server answer carrying this field (any value) leaves the relay without it and with its
// Content-Length moved to the last line of the header.
inline constexpr char kLengthLastField[] = "X-Quillo-Length-Last";

class ClientStream;

class RecordingRelay {
public:
    RecordingRelay(Journal& journal, int serverPort) : journal_(journal), serverPort_(serverPort) {}
    ~RecordingRelay();
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    // Makes the relay answer with TLS, showing the certificate chain in `certificateFile`
    // (PEM, server first) for the key in `keyFile`. False with `error` when they do not load.
    bool UseTls(const std::string& certificateFile, const std::string& keyFile, std::string* error);
    // Binds `host`:`port` (port 0: any free port). False when that fails.
    bool Listen(const std::string& host, int port);
    int Port() const { return port_; }
    // Accepts connections on a thread of its own.
    void Start();
    // Stops accepting, cuts open connections and waits for their threads.
    void Stop();

private:
    void AcceptLoop();
    void Serve(int socket);
    void Relay(ClientStream& client);
    void ReapFinished();

    Journal& journal_;
    const int serverPort_;
    SSL_CTX* tls_ = nullptr;  // set before Start, read-only afterwards
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;

    std::mutex mutex_;  // guards the three below
    std::vector<std::thread> connections_;
    std::vector<std::thread::id> finished_;
    std::set<int> openSockets_;
};

}  // namespace quillo::storesim
