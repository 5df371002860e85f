// The kit's basic window: a message target on the UI thread's loop with a position, size,
// visibility, opacity, owner and modal loop. All windows live in one Desktop; the bottom one
// is the host shown in the program's single system window, the others (dialogs, shadows) are
// composited over it by the kit.
#pragma once

#include <cairo.h>

#include <string>

#include "kit/Geometry.h"
#include "kit/Messages.h"

namespace kit {

class PaintManager;

class Window : public MessageTarget {
public:
    Window();
    ~Window() override;

    virtual std::u16string_view GetWindowClassName() const = 0;
    virtual std::u16string_view GetSuperClassName() const { return {}; }
    virtual uint32_t GetClassStyle() const { return 0; }
    // Default handling of every message (see DefWindowProc).
    LRESULT HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) override;
    // Called last, once the window is destroyed; an object that owns itself deletes itself.
    virtual void OnFinalMessage(Window* window);

    // Registers the window and sends WM_CREATE; shown at once with WS_VISIBLE.
    bool Create(Window* owner, std::u16string_view title, uint32_t style, uint32_t exStyle, int x,
                int y, int cx, int cy);
    bool IsWindow() const { return created_; }
    // Sends WM_SHOWWINDOW before the change.
    void ShowWindow(bool show = true, bool takeFocus = true);
    // Disables the owner, shows the window and dispatches messages until the window is
    // destroyed; returns the first parameter of the WM_CLOSE that closed it (-1 when the loop
    // was ended otherwise). The object may be gone when this returns.
    int ShowModal();
    // Posts WM_CLOSE with the result.
    void Close(int result = 1);
    void DestroyWindow();

    void CenterWindow();
    // Desktop coordinates (the host window's client area starts at 0,0).
    void MoveWindow(int x, int y, int cx, int cy);
    void SetWindowPos(int x, int y);
    void SetWindowSize(int cx, int cy);
    const Rect& GetWindowRect() const { return rect_; }
    Size GetClientSize() const { return {rect_.Width(), rect_.Height()}; }

    void EnableWindow(bool enable) { enabled_ = enable; }
    bool IsWindowEnabled() const { return enabled_; }
    bool IsWindowVisible() const { return visible_; }
    Window* GetOwner() const { return owner_; }
    const std::u16string& GetTitle() const { return title_; }
    uint32_t GetStyle() const { return style_; }
    uint32_t GetExStyle() const { return exStyle_; }

    // 0 (transparent) to 1 (opaque).
    double GetOpacity() const;
    void SetOpacity(double opacity);
    // Fades in from transparent when showing; when hiding, hides at once and lets a picture
    // of the window fade out. Returns at once; the desktop animates.
    void AnimateFade(bool show, int durationMs);
    bool IsFading() const;
    void SetRoundCorner(int radius) { roundCorner_ = radius; }
    int GetRoundCorner() const { return roundCorner_; }
    // Inset of a hole in the middle of the window that input falls through (a frame-shaped
    // window when positive).
    void SetInputHole(int inset) { inputHole_ = inset; }
    bool AcceptsInputAt(Point desktopPoint) const;

    void SetPaintManager(PaintManager* manager) { paintManager_ = manager; }
    PaintManager* GetPaintManager() const { return paintManager_; }
    // Draws the client area with its top-left corner at 0,0.
    virtual void Paint(cairo_t* cr);

    // Makes this the window that takes keyboard input (and raises it).
    void SetFocus();
    Point ScreenToClient(Point point) const { return {point.x - rect_.left, point.y - rect_.top}; }

protected:
    // The desktop window system's default behaviour: WM_CLOSE destroys the window (after the
    // current message), WM_SYSCOMMAND minimises, restores or closes, the rest is ignored.
    LRESULT DefWindowProc(uint32_t message, WPARAM wParam, LPARAM lParam);

private:
    friend class Desktop;
    struct ModalState {
        bool done = false;
        int result = -1;
    };

    bool created_ = false;
    bool visible_ = false;
    bool enabled_ = true;
    Window* owner_ = nullptr;
    std::u16string title_;
    uint32_t style_ = 0;
    uint32_t exStyle_ = 0;
    Rect rect_;
    double opacity_ = 1.0;
    uint32_t fadeStart_ = 0;
    int fadeMs_ = 0;
    int roundCorner_ = 0;
    int inputHole_ = 0;
    int closeResult_ = -1;
    ModalState* modal_ = nullptr;
    PaintManager* paintManager_ = nullptr;
};

// Ends the UI thread's message loop with the code.
void PostQuitMessage(int code);

}  // namespace kit
