/*
 * Desktop composes every registered top-level window into one frame and shows it through a
 * backend: SDL when requested or when a display exists, otherwise headless. windows_ holds the
 * z-order, last on top, and input from the backend is routed to the window under the pointer, to
 * the window that took the press, or to the active window for keys and text. Invalidate only sets
 * dirty_; Wait then composes and presents at most once per frame interval before blocking in the
 * backend. Ghosts are snapshots of windows that fade out over a duration. As a message target it
 * handles deferred window destruction, the watch timer and the tooltip timer.
 */
#include "kit/Desktop.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "HeadlessBackend.h"
#include "SdlBackend.h"
#include "common/CodePage.h"
#include "common/Trace.h"
#include "kit/Control.h"
#include "kit/PaintManager.h"
#include "kit/Painter.h"
#include "kit/Window.h"
#include "platform/Ticks.h"

namespace kit {

namespace {

// The constructor sets this single instance pointer, the destructor clears it, and Current returns
// it.
Desktop* g_current = nullptr;

// A private message posted by ScheduleDestroy and handled in HandleMessage.
constexpr uint32_t kDestroyWindow = WM_USER + 1;
constexpr uint32_t kWatchTimer = 1;
constexpr uint32_t kWatchIntervalMs = 10;
constexpr uint32_t kToolTipTimer = 2;
constexpr uint32_t kToolTipDelayMs = 500;
constexpr int kFrameIntervalMs = 16;

LPARAM ClientParam(const Window& window, Point point) {
    Point client = window.ScreenToClient(point);
    return MakePointParam(client.x, client.y);
}

bool HasDisplay() {
    // A display counts as present when either variable is set and non-empty.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

Desktop::Desktop(MessageLoop& loop, BackendKind kind) : MessageTarget(loop), loop_(loop) {
    // Sdl forces SDL and rethrows a runtime_error. Auto tries SDL only when a display exists, and
    // falls back to headless on failure. Any other kind goes straight to headless.
    if (kind == BackendKind::Sdl || (kind == BackendKind::Auto && HasDisplay())) {
        try {
            backend_ = std::make_unique<SdlBackend>(*this);
        } catch (const std::runtime_error& error) {
            if (kind == BackendKind::Sdl) {
                throw;
            }
            DebugTrace("%s[%d] no display (%s); running headless\n", __func__, __LINE__,
                       error.what());
        }
    }
    if (!backend_) {
        backend_ = std::make_unique<HeadlessBackend>();
    }
    g_current = this;
    // The desktop registers as the loop's waiter, and the destructor removes it again before the
    // surfaces are freed.
    loop_.SetWaiter(this);
}

Desktop::~Desktop() {
    loop_.SetWaiter(nullptr);
    // The desktop owns the ghost surfaces and the frame surface and destroys them here.
    for (Ghost& ghost : ghosts_) {
        cairo_surface_destroy(ghost.picture);
    }
    if (frame_ != nullptr) {
        cairo_surface_destroy(frame_);
    }
    g_current = nullptr;
}

Desktop& Desktop::Current() {
    return *g_current;
}

bool Desktop::Contains(const Window* window) const {
    return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}

void Desktop::Register(Window* window) {
    if (windows_.empty()) {
        // The first window registered is moved so its top-left is at (0,0).
        window->rect_ = window->rect_.Offset(-window->rect_.left, -window->rect_.top);
    }
    windows_.push_back(window);
    WindowChanged(window);
}

void Desktop::Unregister(Window* window) {
    if (window == Host()) {
        // A host that is leaving is reported to the backend as hidden.
        backend_->UpdateHost(window->GetTitle(), window->GetClientSize(), false);
    }
    std::erase(windows_, window);
    // Pointers to the leaving window are cleared so that later mouse events and drags cannot reach
    // it.
    for (Window** slot : {&mouseWindow_, &hoverWindow_, &dragging_}) {
        if (*slot == window) {
            *slot = nullptr;
        }
    }
    if (active_ == window) {
        active_ = nullptr;
        // The topmost remaining window that is visible and enabled becomes active; if none
        // qualifies, active_ stays null.
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
            if ((*it)->IsWindowVisible() && (*it)->IsWindowEnabled()) {
                Activate(*it);
                break;
            }
        }
    }
    Invalidate();
}

void Desktop::WindowChanged(Window* window) {
    if (window == Host()) {
        backend_->UpdateHost(window->GetTitle(), window->GetClientSize(),
                             window->IsWindowVisible());
    }
    Invalidate();
}

void Desktop::Activate(Window* window) {
    if (window == active_ || !Contains(window)) {
        return;
    }
    Window* previous = active_;
    active_ = window;
    // Moving a non-host window to the end puts it on top, since windows are composed in order and
    // WindowAt searches from the back. The host keeps its place.
    if (window != Host()) {
        std::erase(windows_, window);
        windows_.push_back(window);
    }
    Invalidate();
    if (previous != nullptr) {
        previous->HandleMessage(WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    }
    // The previous window's WM_KILLFOCUS handler may activate another window itself, which then
    // gets its own WM_SETFOCUS. The check skips the focus message that would otherwise be stale.
    if (active_ == window) {
        window->HandleMessage(WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    }
}

Window* Desktop::WindowAt(Point point) const {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        // The topmost visible window that accepts input at the point is returned.
        if ((*it)->IsWindowVisible() && (*it)->AcceptsInputAt(point)) {
            return *it;
        }
    }
    return nullptr;
}

void Desktop::MouseMove(Point point) {
    // Each move hides the tooltip and sets the tooltip timer again, so a tooltip appears only once
    // the pointer rests for the delay.
    HideToolTip();
    pointer_ = point;
    SetTimer(kToolTipTimer, kToolTipDelayMs);
    // During a drag the window follows the pointer, keeping the grab offset, and no window
    // receives the move.
    if (dragging_ != nullptr) {
        dragging_->SetWindowPos(point.x - dragOffset_.x, point.y - dragOffset_.y);
        return;
    }
    // While a press is held, the window that took it keeps getting moves even outside its area.
    Window* target = mouseWindow_ != nullptr ? mouseWindow_ : WindowAt(point);
    if (target != hoverWindow_ && hoverWindow_ != nullptr) {
        hoverWindow_->HandleMessage(WM_MOUSELEAVE, 0, 0);
    }
    hoverWindow_ = target;
    // A disabled window still becomes the hover window but gets no WM_MOUSEMOVE.
    if (target != nullptr && target->IsWindowEnabled()) {
        target->HandleMessage(WM_MOUSEMOVE, 0, ClientParam(*target, point));
    }
}

void Desktop::MouseDown(Point point) {
    HideToolTip();
    KillTimer(kToolTipTimer);
    Window* target = WindowAt(point);
    if (target == nullptr || !target->IsWindowEnabled()) {
        return;  // a disabled window (the owner of a modal dialog) refuses input
    }
    // Clicking an inactive window activates it unless it answers MA_NOACTIVATE. The Contains check
    // stops here if the focus messages removed the window.
    if (target != active_ && target->HandleMessage(WM_MOUSEACTIVATE, 0, 0) != MA_NOACTIVATE) {
        Activate(target);
        if (!Contains(target)) {
            return;
        }
    }
    LRESULT hit = target->HandleMessage(WM_NCHITTEST, 0, MakePointParam(point.x, point.y));
    // A press on the caption starts a drag for a non-host window. A press on the host's caption is
    // neither dragged here nor delivered as a button press.
    if (hit == HTCAPTION) {
        if (target != Host()) {
            dragging_ = target;
            dragOffset_ = {point.x - target->GetWindowRect().left,
                           point.y - target->GetWindowRect().top};
        }
        return;
    }
    // The window that took the press gets the release wherever the pointer is then.
    mouseWindow_ = target;
    target->HandleMessage(WM_LBUTTONDOWN, 0, ClientParam(*target, point));
}

void Desktop::MouseUp(Point point) {
    // Releasing after a drag only ends the drag; no button-up is sent.
    if (dragging_ != nullptr) {
        dragging_ = nullptr;
        return;
    }
    Window* target = mouseWindow_;
    mouseWindow_ = nullptr;
    if (target != nullptr) {
        target->HandleMessage(WM_LBUTTONUP, 0, ClientParam(*target, point));
    }
}

void Desktop::MouseWheel(Point point, int steps) {
    Window* target = WindowAt(point);
    if (target != nullptr && target->IsWindowEnabled()) {
        target->HandleMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(steps),
                              ClientParam(*target, point));
    }
}

void Desktop::KeyDown(int virtualKey, unsigned modifiers) {
    if (active_ != nullptr && active_->IsWindowEnabled()) {
        active_->HandleMessage(WM_KEYDOWN, static_cast<WPARAM>(virtualKey),
                               static_cast<LPARAM>(modifiers));
    }
}

void Desktop::TextEditing(std::u16string_view text, int cursor) {
    if (active_ != nullptr && active_->IsWindowEnabled()) {
        std::u16string composing(text);
        // The composition text is copied into a local string whose address rides in WPARAM, so it
        // is valid only during the call.
        active_->HandleMessage(WM_IME_COMPOSITION, reinterpret_cast<WPARAM>(&composing), cursor);
    }
}

void Desktop::TextInput(std::u16string_view text) {
    for (char16_t ch : text) {
        // The active window is checked before each character, since a handler may close or disable
        // it, and the remaining characters are then dropped.
        if (active_ == nullptr || !active_->IsWindowEnabled()) {
            return;
        }
        active_->HandleMessage(WM_CHAR, ch, 0);
    }
}

LRESULT Desktop::HostHitTest(Point point) {
    Window* host = Host();
    // HTCLIENT is returned when the pointer is not over an enabled host, for example when a dialog
    // covers it; otherwise the host's own hit test decides.
    if (host == nullptr || WindowAt(point) != host || !host->IsWindowEnabled()) {
        return HTCLIENT;
    }
    return host->HandleMessage(WM_NCHITTEST, 0, MakePointParam(point.x, point.y));
}

void Desktop::CloseHost() {
    if (Window* host = Host(); host != nullptr && host->IsWindowEnabled()) {
        // The close is posted rather than handled during the backend's call.
        host->PostMessage(WM_SYSCOMMAND, SC_CLOSE);
    }
}

void Desktop::HideToolTip() {
    if (!toolTip_.empty()) {
        toolTip_.clear();
        Invalidate();
    }
}

void Desktop::ShowToolTip() {
    // The tooltip timer is one-shot, so it is killed first. The text comes from the hot control of
    // the window under the pointer, and a disabled window shows none.
    KillTimer(kToolTipTimer);
    Window* window = WindowAt(pointer_);
    PaintManager* manager = window != nullptr ? window->GetPaintManager() : nullptr;
    Control* hot = manager != nullptr ? manager->GetHot() : nullptr;
    std::u16string text = hot != nullptr ? hot->GetShownToolTip() : std::u16string();
    if (!text.empty() && window->IsWindowEnabled()) {
        toolTip_ = std::move(text);
        Invalidate();
    }
}

// A small box under the pointer, kept inside the frame.
void Desktop::PaintToolTip(cairo_t* cr) {
    Window* window = WindowAt(pointer_);
    PaintManager* manager = window != nullptr ? window->GetPaintManager() : nullptr;
    if (toolTip_.empty() || manager == nullptr) {
        return;
    }
    Painter painter(cr, *manager);
    // The box is the text width plus 12 and 22 high. It sits 10 to the right of the pointer,
    // clamped into the frame, and 20 below it, or above when it would pass the bottom. Frame
    // 800x600, pointer (790,590) and text width 88 give a box 100 wide at x 700 and y 564.
    int width = painter.TextWidth(toolTip_, 0) + 12;
    int height = 22;
    int frameWidth = cairo_image_surface_get_width(frame_);
    int frameHeight = cairo_image_surface_get_height(frame_);
    int x = std::max(0, std::min(pointer_.x + 10, frameWidth - width));
    int y = pointer_.y + 20 + height <= frameHeight ? pointer_.y + 20 : pointer_.y - 4 - height;
    Rect box{x, y, x + width, y + height};
    painter.FillRect(box, 0xFFFFFFFF);
    painter.FrameRect(box, 0xFF8A8F96, 1);
    painter.DrawText(box, toolTip_, 0, 0xFF333333, kAlignCenter | kVAlignCenter | kSingleLine);
}

void Desktop::ScheduleDestroy(Window* window) {
    // Destruction is deferred to a posted message. The handler checks Contains, so a window
    // already gone by then is skipped.
    PostMessage(kDestroyWindow, reinterpret_cast<WPARAM>(window));
}

void Desktop::Invalidate() {
    dirty_ = true;
}

bool Desktop::IsAnimating() const {
    uint32_t now = GetTickCount();
    for (const Ghost& ghost : ghosts_) {
        // Unsigned subtraction keeps the elapsed time right across tick wraparound. A ghost
        // animates while the elapsed time is below its duration, and so does any visible fading
        // window.
        if (now - ghost.start < static_cast<uint32_t>(ghost.durationMs)) {
            return true;
        }
    }
    return std::any_of(windows_.begin(), windows_.end(), [](const Window* window) {
        return window->IsWindowVisible() && window->IsFading();
    });
}

void Desktop::PaintWindow(cairo_t* cr, Window& window, double opacity) {
    const Rect& rect = window.GetWindowRect();
    cairo_save(cr);
    cairo_translate(cr, rect.left, rect.top);
    // The window is clipped to its own rect, rounded when it has a corner radius. Below full
    // opacity it is painted into a group and blended with that alpha.
    if (window.GetRoundCorner() > 0) {
        RoundedRectPath(cr, 0, 0, rect.Width(), rect.Height(), window.GetRoundCorner());
    } else {
        cairo_rectangle(cr, 0, 0, rect.Width(), rect.Height());
    }
    cairo_clip(cr);
    if (opacity < 1.0) {
        cairo_push_group(cr);
        window.Paint(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, opacity);
    } else {
        window.Paint(cr);
    }
    cairo_restore(cr);
}

void Desktop::AddGhost(Window* window, int durationMs) {
    Size size = window->GetClientSize();
    // A window with zero or negative size leaves no ghost.
    if (size.cx <= 0 || size.cy <= 0) {
        return;
    }
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy);
    cairo_t* cr = cairo_create(picture);
    // The translation maps the window's top-left to the snapshot's (0,0), and the snapshot is
    // painted at full opacity.
    cairo_translate(cr, -window->GetWindowRect().left, -window->GetWindowRect().top);
    PaintWindow(cr, *window, 1.0);
    cairo_destroy(cr);
    ghosts_.push_back(
        Ghost{picture, window->GetWindowRect(), window->GetOpacity(), GetTickCount(), durationMs});
}

cairo_surface_t* Desktop::Compose() {
    // Asked before painting: an animation that ends while this frame is painted was painted
    // short of its end, so the next frame must still come.
    const bool animating = IsAnimating();
    // The frame follows the host's client size, at least 1x1, and the surface is recreated only
    // when that size changes.
    Size size = Host() != nullptr ? Host()->GetClientSize() : Size{1, 1};
    size = {std::max(1, size.cx), std::max(1, size.cy)};
    if (frame_ == nullptr || cairo_image_surface_get_width(frame_) != size.cx ||
        cairo_image_surface_get_height(frame_) != size.cy) {
        if (frame_ != nullptr) {
            cairo_surface_destroy(frame_);
        }
        frame_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy);
    }
    cairo_t* cr = cairo_create(frame_);
    // The frame is cleared to transparent, then windows are drawn with OVER in z-order, so later
    // windows cover earlier ones.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    for (Window* window : windows_) {
        if (window->IsWindowVisible()) {
            PaintWindow(cr, *window, window->GetOpacity());
        }
    }
    PruneGhosts();
    uint32_t now = GetTickCount();
    for (const Ghost& ghost : ghosts_) {
        // Pruning first keeps elapsed below duration, so alpha falls linearly. A 200 ms ghost 50
        // ms in is painted at its opacity times 0.75.
        double left = 1.0 - static_cast<double>(now - ghost.start) / ghost.durationMs;
        cairo_set_source_surface(cr, ghost.picture, ghost.rect.left, ghost.rect.top);
        cairo_paint_with_alpha(cr, ghost.opacity * std::max(0.0, left));
    }
    // The tooltip is painted last, over windows and ghosts.
    PaintToolTip(cr);
    cairo_destroy(cr);
    cairo_surface_flush(frame_);
    // A frame drawn during an animation is never the last one: the next shows its end.
    dirty_ = animating;
    return frame_;
}

void Desktop::PruneGhosts() {
    uint32_t now = GetTickCount();
    std::erase_if(ghosts_, [now](const Ghost& ghost) {
        if (now - ghost.start < static_cast<uint32_t>(ghost.durationMs)) {
            return false;
        }
        cairo_surface_destroy(ghost.picture);
        return true;
    });
}

bool Desktop::SavePng(const std::string& path) {
    // Saving composes a fresh frame, which also resets dirty_ as any compose does.
    return cairo_surface_write_to_png(Compose(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool Desktop::SetClipboardText(std::u16string_view text) {
    return backend_->SetClipboardText(WideToCodePage(text, CP_UTF8));
}

std::u16string Desktop::GetClipboardText() {
    return CodePageToWide(backend_->GetClipboardText(), CP_UTF8);
}

bool Desktop::OpenUrl(const std::string& url) {
    return backend_->OpenUrl(url);
}

void Desktop::When(std::function<bool()> condition, std::function<void()> action) {
    watches_.push_back(Watch{std::move(condition), std::move(action)});
    // The timer polls the conditions every 10 ms while watches are pending.
    SetTimer(kWatchTimer, kWatchIntervalMs);
}

// An action may run a modal loop that comes back here, so each is taken out before it runs.
void Desktop::RunWatches() {
    while (true) {
        // The search starts over after every action, since the action may have changed watches_ or
        // made another condition true. The timer stops once no watches remain.
        auto due = std::find_if(watches_.begin(), watches_.end(),
                                [](const Watch& watch) { return watch.condition(); });
        if (due == watches_.end()) {
            break;
        }
        std::function<void()> action = std::move(due->action);
        watches_.erase(due);
        action();
    }
    if (watches_.empty()) {
        KillTimer(kWatchTimer);
    }
}

LRESULT Desktop::HandleMessage(uint32_t message, WPARAM wParam, LPARAM) {
    if (message == kDestroyWindow) {
        auto* window = reinterpret_cast<Window*>(wParam);
        // The posted pointer is used only if the window is still registered.
        if (Contains(window)) {
            window->DestroyWindow();
        }
    } else if (message == WM_TIMER && wParam == kWatchTimer) {
        RunWatches();
    } else if (message == WM_TIMER && wParam == kToolTipTimer) {
        ShowToolTip();
    }
    return 0;
}

// Frames are paced: a change is shown at most once a frame interval, and while anything
// animates the loop wakes up for every frame by itself, so fades run to their end without
// input.
void Desktop::Wait(int timeoutMs) {
    // With a frame due, the desktop presents and, if still dirty, waits at most one interval. For
    // example, if it is dirty and the last frame was 10 ms ago, nothing is presented and the wait
    // is capped at 6 ms so the loop wakes when the next frame is due. A negative timeout is
    // replaced by the time left to the next frame.
    if (dirty_ || IsAnimating()) {
        uint32_t sinceFrame = GetTickCount() - lastFrameTick_;
        if (sinceFrame >= static_cast<uint32_t>(kFrameIntervalMs)) {
            lastFrameTick_ = GetTickCount();
            backend_->Present(Compose());
            sinceFrame = 0;
        }
        if (dirty_) {
            int untilFrame = kFrameIntervalMs - static_cast<int>(sinceFrame);
            timeoutMs = timeoutMs < 0 ? untilFrame : std::min(timeoutMs, untilFrame);
        }
    }
    backend_->WaitEvents(timeoutMs);
}

void Desktop::Wake() {
    backend_->Wake();
}

}  // namespace kit
