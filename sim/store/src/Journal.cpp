/*
 * Records received requests and raw request heads under one mutex, so the relay, the server and
 * tests can use it from different threads. Raw heads are kept per relay port until taken once.
 * Requests get increasing sequence numbers starting at 1.
 */
#include "Journal.h"

#include "Json.h"

namespace quillo::storesim {

void Journal::NoteRawHead(int relayPort, std::string head) {
    std::lock_guard lock(mutex_);
    // A newer head from the same port replaces one not yet taken.
    rawHeads_[relayPort] = std::move(head);
}

std::string Journal::TakeRawHead(int relayPort) {
    std::lock_guard lock(mutex_);
    auto found = rawHeads_.find(relayPort);
    if (found == rawHeads_.end()) {
        return {};
    }
    std::string head = std::move(found->second);
    // Removed on take, so each noted head is handed out once.
    rawHeads_.erase(found);
    return head;
}

void Journal::Add(ReceivedRequest request) {
    std::lock_guard lock(mutex_);
    // Clear does not reset the counter, so sequence numbers keep rising across clears.
    request.sequence = nextSequence_++;
    requests_.push_back(std::move(request));
}

void Journal::Clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::string Journal::ToJson() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> requests;
    for (const ReceivedRequest& r : requests_) {
        // Every field is written as a JSON string except sequence.
        requests.push_back(JsonObjectText()
                               .Number("sequence", static_cast<int64_t>(r.sequence))
                               .Text("method", r.method)
                               .Text("target", r.target)
                               .Text("path", r.path)
                               .Text("head", r.head)
                               .Text("body", r.body)
                               .Text("range", r.range)
                               .Text("cookie", r.cookie)
                               .Close());
    }
    return JsonObjectText().Raw("requests", JsonArray(requests)).Close();
}

}  // namespace quillo::storesim
