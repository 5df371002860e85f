#include "Journal.h"

#include "Json.h"

namespace quillo::storesim {

void Journal::NoteRawHead(int relayPort, std::string head) {
    std::lock_guard lock(mutex_);
    rawHeads_[relayPort] = std::move(head);
}

std::string Journal::TakeRawHead(int relayPort) {
    std::lock_guard lock(mutex_);
    auto found = rawHeads_.find(relayPort);
    if (found == rawHeads_.end()) {
        return {};
    }
    std::string head = std::move(found->second);
    rawHeads_.erase(found);
    return head;
}

void Journal::Add(ReceivedRequest request) {
    std::lock_guard lock(mutex_);
    request.sequence = nextSequence_++;
    requests_.push_back(std::move(request));
}

void Journal::Clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::string Journal::ToJson() const {
    std::lock_guard lock(mutex_);
    std::string json = "{\"requests\":[";
    for (size_t i = 0; i < requests_.size(); ++i) {
        const ReceivedRequest& r = requests_[i];
        json += i == 0 ? "{" : ",{";
        json += "\"sequence\":" + std::to_string(r.sequence);
        json += ",\"method\":" + JsonQuote(r.method);
        json += ",\"target\":" + JsonQuote(r.target);
        json += ",\"path\":" + JsonQuote(r.path);
        json += ",\"head\":" + JsonQuote(r.head);
        json += ",\"body\":" + JsonQuote(r.body);
        json += ",\"range\":" + JsonQuote(r.range);
        json += ",\"cookie\":" + JsonQuote(r.cookie) + "}";
    }
    return json + "]}";
}

}  // namespace quillo::storesim
