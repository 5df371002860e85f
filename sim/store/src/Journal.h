// What the store received, for tests to read back: every request with its raw head as it
// arrived on the wire (from the recording relay), its body and the fields tests assert on.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace quillo::storesim {

struct ReceivedRequest {
    uint64_t sequence = 0;
    std::string method;
    std::string target;  // as written in the request line, not decoded
    std::string path;    // decoded path without an absolute-form prefix
    std::string head;    // request line and header fields, byte for byte
    std::string body;
    std::string range;   // value of the Range field, if any
    std::string cookie;  // value of the Cookie field, if any
};

class Journal {
public:
    // The relay notes each connection's raw head under the port it forwards it from.
    void NoteRawHead(int relayPort, std::string head);
    // The raw head of the request that arrived from `relayPort` (empty when none was noted).
    std::string TakeRawHead(int relayPort);

    void Add(ReceivedRequest request);
    void Clear();
    // {"requests":[{...}, ...]} in arrival order.
    std::string ToJson() const;

private:
    mutable std::mutex mutex_;
    std::map<int, std::string> rawHeads_;
    std::vector<ReceivedRequest> requests_;
    uint64_t nextSequence_ = 1;
};

}  // namespace quillo::storesim
