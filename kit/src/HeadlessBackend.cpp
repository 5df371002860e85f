#include "HeadlessBackend.h"

namespace kit {

bool HeadlessBackend::SetClipboardText(const std::string& utf8) {
    clipboard_ = utf8;
    return true;
}

bool HeadlessBackend::OpenUrl(const std::string& url) {
    openedUrls_.push_back(url);
    return true;
}

}  // namespace kit
