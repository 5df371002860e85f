// What the desktop needs from the system it shows its frames on: waiting for input, showing
// the host window's frames, the clipboard and opening web addresses.
#pragma once

#include <cairo.h>

#include <string>

#include "kit/Geometry.h"

namespace kit {

class Desktop;

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool IsHeadless() const = 0;
    // Waits until Wake, input (handed to the desktop) or the time-out (-1: none).
    virtual void WaitEvents(int timeoutMs) = 0;
    virtual void Wake() = 0;
    // The host window's title, size, visibility or position changed.
    virtual void UpdateHost(const std::u16string& title, Size size, bool visible) = 0;
    virtual void CenterHost() = 0;
    virtual void MinimizeHost() = 0;
    virtual void Present(cairo_surface_t* frame) = 0;
    virtual Size ScreenSize() const = 0;
    virtual bool SetClipboardText(const std::string& utf8) = 0;
    virtual std::string GetClipboardText() = 0;
    virtual bool OpenUrl(const std::string& url) = 0;
};

}  // namespace kit
