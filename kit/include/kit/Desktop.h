// The kit's window system on the UI thread: the z-ordered stack of kit windows, the backend
// that shows them, input routing (the active window gets the keyboard; a disabled window, such
// as the owner of a running modal dialog, refuses input), dragging of composited windows by
// their caption band, compositing of all windows into one frame with fades, the clipboard
// and opening web addresses. One per process, created by the UI thread before any window.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/Backend.h"
#include "kit/Geometry.h"
#include "platform/MessageLoop.h"

namespace kit {

class Window;

class Desktop : public MessageTarget, private LoopWaiter {
public:
    enum class BackendKind {
        Auto,      // SDL when a display is set (DISPLAY or WAYLAND_DISPLAY), else headless
        Headless,  // no display at all
        Sdl,
    };

    Desktop(MessageLoop& loop, BackendKind kind = BackendKind::Auto);
    ~Desktop() override;

    // The desktop of this process; it must exist.
    static Desktop& Current();

    Backend& GetBackend() { return *backend_; }
    bool IsHeadless() const { return backend_->IsHeadless(); }
    Size ScreenSize() const { return backend_->ScreenSize(); }

    // Bottom to top.
    const std::vector<Window*>& Windows() const { return windows_; }
    bool Contains(const Window* window) const;
    Window* Host() const { return windows_.empty() ? nullptr : windows_.front(); }
    Window* GetActive() const { return active_; }
    void Activate(Window* window);

    // Input in desktop coordinates (the host's client area).
    void MouseMove(Point point);
    void MouseDown(Point point);
    void MouseUp(Point point);
    void MouseWheel(Point point, int steps);
    void KeyDown(int virtualKey, unsigned modifiers = 0);
    void TextInput(std::u16string_view text);
    // An input method's text being composed, with its cursor (empty: composition over).
    void TextEditing(std::u16string_view text, int cursor);
    // The hit-test answer for a point of the host window (HTCAPTION over its caption band).
    LRESULT HostHitTest(Point point);
    void CloseHost();

    void Invalidate();
    bool IsAnimating() const;
    // The tooltip shown next to the pointer (after it rested on a control that has one).
    const std::u16string& GetShownToolTip() const { return toolTip_; }
    // All visible windows composited, host size; owned by the desktop.
    cairo_surface_t* Compose();
    bool SavePng(const std::string& path);

    bool SetClipboardText(std::u16string_view text);
    std::u16string GetClipboardText();
    bool OpenUrl(const std::string& url);

    // Runs `action` once, the first time `condition` holds while the loop (or any nested
    // modal loop) dispatches. For tests that must answer a modal dialog.
    void When(std::function<bool()> condition, std::function<void()> action);

    LRESULT HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class Window;
    struct Watch {
        std::function<bool()> condition;
        std::function<void()> action;
    };
    struct Ghost {
        cairo_surface_t* picture;
        Rect rect;
        double opacity;
        uint32_t start;
        int durationMs;
    };

    void Register(Window* window);
    void Unregister(Window* window);
    // Repaints, and tells the backend when the host's title, size or visibility changed.
    void WindowChanged(Window* window);
    void ScheduleDestroy(Window* window);
    void AddGhost(Window* window, int durationMs);
    void PruneGhosts();
    void HideToolTip();
    void ShowToolTip();
    void PaintToolTip(cairo_t* cr);
    Window* WindowAt(Point point) const;
    void PaintWindow(cairo_t* cr, Window& window, double opacity);
    void RunWatches();
    void Wait(int timeoutMs) override;
    void Wake() override;

    MessageLoop& loop_;
    std::unique_ptr<Backend> backend_;
    std::vector<Window*> windows_;
    Window* active_ = nullptr;
    Window* mouseWindow_ = nullptr;  // gets moves and the release after a press
    Window* hoverWindow_ = nullptr;  // the window the mouse was last over
    Window* dragging_ = nullptr;     // a composited window moved by its caption band
    Point dragOffset_;
    Point pointer_;
    std::u16string toolTip_;
    std::vector<Ghost> ghosts_;
    std::vector<Watch> watches_;
    cairo_surface_t* frame_ = nullptr;
    bool dirty_ = true;
    uint32_t lastFrameTick_ = 0;
};

}  // namespace kit
