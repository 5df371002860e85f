#include "kit/HeadlessBackend.h"

#include <chrono>

namespace kit {

void HeadlessBackend::WaitEvents(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto woken = [this] { return woken_; };
    if (timeoutMs < 0) {
        wakeup_.wait(lock, woken);
    } else {
        wakeup_.wait_for(lock, std::chrono::milliseconds(timeoutMs), woken);
    }
    woken_ = false;
}

void HeadlessBackend::Wake() {
    std::lock_guard<std::mutex> guard(mutex_);
    woken_ = true;
    wakeup_.notify_all();
}

bool HeadlessBackend::SetClipboardText(const std::string& utf8) {
    clipboard_ = utf8;
    return true;
}

bool HeadlessBackend::OpenUrl(const std::string& url) {
    openedUrls_.push_back(url);
    return true;
}

}  // namespace kit
