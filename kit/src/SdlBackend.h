// The backend on a real display: one borderless SDL window showing the host's frames. Its
// caption band is handed to the window manager for dragging through SDL's hit test; input
// events go to the desktop; other threads wake the wait by pushing an SDL event.
#pragma once

#include <SDL.h>

#include "kit/Backend.h"

namespace kit {

class SdlBackend : public Backend {
public:
    // Throws std::runtime_error when SDL's video cannot start.
    explicit SdlBackend(Desktop& desktop);
    ~SdlBackend() override;

    bool IsHeadless() const override { return false; }
    void WaitEvents(int timeoutMs) override;
    void Wake() override;
    void UpdateHost(const std::u16string& title, Size size, bool visible) override;
    void CenterHost() override;
    void MinimizeHost() override;
    void Present(cairo_surface_t* frame) override;
    Size ScreenSize() const override;
    bool SetClipboardText(const std::string& utf8) override;
    std::string GetClipboardText() override;
    bool OpenUrl(const std::string& url) override;

    SDL_Window* GetSdlWindow() const { return window_; }

private:
    static SDL_HitTestResult HitTest(SDL_Window* window, const SDL_Point* point, void* self);
    void Handle(const SDL_Event& event);

    Desktop& desktop_;
    SDL_Window* window_ = nullptr;
    Uint32 wakeEvent_ = 0;
};

}  // namespace kit
