// A backend without any display: the last frame shown is kept in memory (a copy, as a display
// would hold it), the clipboard is a string and opened addresses are recorded.
#pragma once

#include <vector>

#include "kit/Backend.h"
#include "platform/WakeSignal.h"

namespace kit {

class HeadlessBackend : public Backend {
public:
    HeadlessBackend() = default;
    ~HeadlessBackend() override;
    HeadlessBackend(const HeadlessBackend&) = delete;
    HeadlessBackend& operator=(const HeadlessBackend&) = delete;

    bool IsHeadless() const override { return true; }
    void WaitEvents(int timeoutMs) override { wake_.Wait(timeoutMs); }
    void Wake() override { wake_.Wake(); }
    void UpdateHost(const std::u16string&, Size, bool) override {}
    void CenterHost() override {}
    void MinimizeHost() override { minimized_ = true; }
    void Present(cairo_surface_t* frame) override;
    Size ScreenSize() const override { return {1920, 1080}; }
    bool SetClipboardText(const std::string& utf8) override;
    std::string GetClipboardText() override { return clipboard_; }
    bool OpenUrl(const std::string& url) override;

    bool IsMinimized() const { return minimized_; }
    // What a display would show now; null before the first frame.
    cairo_surface_t* ShownFrame() const { return shown_; }
    const std::vector<std::string>& OpenedUrls() const { return openedUrls_; }

private:
    WakeSignal wake_;
    bool minimized_ = false;
    cairo_surface_t* shown_ = nullptr;
    std::string clipboard_;
    std::vector<std::string> openedUrls_;
};

}  // namespace kit
