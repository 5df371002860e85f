// A loopback HTTP peer for tests that need answers the stand-in store would never give: it
// answers each connection with a fixed text, written in randomly sized pieces with short
// pauses so that every reader has to cope with an answer arriving split anywhere.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

class ScriptedPeer {
public:
    // Answers every connection with `answer`, split with randomness from `seed`; with a
    // `pause`, it trickles the answer one byte per pause, like a peer never quite silent.
    ScriptedPeer(std::string answer, uint32_t seed, std::chrono::milliseconds pause = {})
        : answer_(std::move(answer)), random_(seed), pause_(pause) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 8);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedPeer() {
        stopping_ = true;
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int Port() const { return port_; }
    // Connections accepted so far.
    int Connections() const { return connections_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    void Serve() {
        while (!stopping_) {
            int client = accept(listener_, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            ++connections_;
            int yes = 1;
            setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<size_t>(n));
            }
            size_t sent = 0;
            while (sent < answer_.size() && !stopping_) {
                size_t piece =
                    pause_.count() > 0 ? 1 : std::uniform_int_distribution<size_t>(1, 7)(random_);
                piece = std::min(piece, answer_.size() - sent);
                if (send(client, answer_.data() + sent, piece, MSG_NOSIGNAL) <= 0) {
                    break;
                }
                sent += piece;
                std::this_thread::sleep_for(
                    pause_.count() > 0 ? std::chrono::microseconds(pause_)
                                       : std::chrono::microseconds(
                                             std::uniform_int_distribution<int>(0, 1500)(random_)));
            }
            close(client);
        }
    }

    std::string answer_;
    std::mt19937 random_;
    std::chrono::milliseconds pause_;
    std::atomic<int> connections_{0};
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
