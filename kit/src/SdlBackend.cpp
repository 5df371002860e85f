/*
 * Connects a Desktop to SDL. It owns one borderless window, turns SDL events into Desktop mouse,
 * key and text calls, and copies rendered cairo frames onto the window surface. UpdateHost creates
 * the window lazily, and an SDL hit-test callback asks the desktop which points are caption so the
 * window can be dragged. WaitEvents blocks until an event arrives or until Wake posts the custom
 * event registered at construction.
 */
#include "SdlBackend.h"

#include <stdexcept>

#include "common/CodePage.h"
#include "kit/Desktop.h"
#include "kit/Messages.h"

namespace kit {

namespace {

// Maps an SDL key to the VK code the desktop expects. A key with no mapping gives 0, and Handle
// drops it.
int VirtualKey(SDL_Keycode key, Uint16 modifiers) {
    switch (key) {
        case SDLK_BACKSPACE:
            return VK_BACK;
        case SDLK_TAB:
            return VK_TAB;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_END:
            return VK_END;
        case SDLK_HOME:
            return VK_HOME;
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_DELETE:
            return VK_DELETE;
        case SDLK_SPACE:
            return VK_SPACE;
        case SDLK_UP:
            return VK_UP;
        case SDLK_DOWN:
            return VK_DOWN;
        default:
            // Letters matter with Ctrl only (Ctrl+A, C, X, V); typed text arrives as text input.
            if (key >= SDLK_a && key <= SDLK_z && (modifiers & KMOD_CTRL) != 0) {
                // For example, Ctrl+c gives 'A' + 2, which is the code of 'C'.
                return 'A' + (key - SDLK_a);
            }
            return 0;
    }
}

// Either Shift key or either Ctrl key sets the matching kMod flag.
unsigned Modifiers(Uint16 modifiers) {
    return ((modifiers & KMOD_SHIFT) != 0 ? kModShift : 0u) |
           ((modifiers & KMOD_CTRL) != 0 ? kModCtrl : 0u);
}

}  // namespace

SdlBackend::SdlBackend(Desktop& desktop) : desktop_(desktop) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        throw std::runtime_error(SDL_GetError());
    }
    // One custom event type is reserved for Wake.
    wakeEvent_ = SDL_RegisterEvents(1);
}

// SDL's video stays up until the process ends: quitting it unloads the X11 libraries it opened
// while they still hold memory, and a later desktop would start it again anyway.
SdlBackend::~SdlBackend() {
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
}

SDL_HitTestResult SdlBackend::HitTest(SDL_Window*, const SDL_Point* point, void* self) {
    // self is the backend passed to SDL_SetWindowHitTest. Points the desktop reports as caption
    // become draggable areas of the borderless window.
    Desktop& desktop = static_cast<SdlBackend*>(self)->desktop_;
    return desktop.HostHitTest({point->x, point->y}) == HTCAPTION ? SDL_HITTEST_DRAGGABLE
                                                                  : SDL_HITTEST_NORMAL;
}

void SdlBackend::UpdateHost(const std::u16string& title, Size size, bool visible) {
    std::string utf8Title = WideToCodePage(title, CP_UTF8);
    if (window_ == nullptr && (!visible || size.cx <= 0 || size.cy <= 0)) {
        return;  // created when first shown, at its final size, so that it opens centred
    }
    if (window_ == nullptr) {
        window_ =
            SDL_CreateWindow(utf8Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             size.cx, size.cy, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
        if (window_ == nullptr) {
            return;
        }
        // Without this hit test a borderless window could not be dragged. Text input is started
        // once, when the window is created.
        SDL_SetWindowHitTest(window_, HitTest, this);
        SDL_StartTextInput();
    }
    SDL_SetWindowTitle(window_, utf8Title.c_str());
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    // The window is resized only when a positive size differs from the current one; a zero size
    // keeps the window as it is.
    if (size.cx > 0 && size.cy > 0 && (width != size.cx || height != size.cy)) {
        SDL_SetWindowSize(window_, size.cx, size.cy);
    }
    // The window is shown or hidden only when its state actually changes.
    bool shown = (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0;
    if (visible && !shown) {
        SDL_ShowWindow(window_);
    } else if (!visible && shown) {
        SDL_HideWindow(window_);
    }
}

void SdlBackend::CenterHost() {
    if (window_ != nullptr) {
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
}

void SdlBackend::MinimizeHost() {
    if (window_ != nullptr) {
        SDL_MinimizeWindow(window_);
    }
}

void SdlBackend::Present(cairo_surface_t* frame) {
    SDL_Surface* surface = window_ != nullptr ? SDL_GetWindowSurface(window_) : nullptr;
    if (surface == nullptr) {
        return;
    }
    // Copies only the area covered by both frame and surface, converting the frame's ARGB8888
    // pixels to the window's format while the surface is locked.
    int width = std::min(surface->w, cairo_image_surface_get_width(frame));
    int height = std::min(surface->h, cairo_image_surface_get_height(frame));
    SDL_LockSurface(surface);
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, cairo_image_surface_get_data(frame),
                      cairo_image_surface_get_stride(frame), surface->format->format,
                      surface->pixels, surface->pitch);
    SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
}

Size SdlBackend::ScreenSize() const {
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0) {
        // This size is used when the display mode cannot be read.
        return {1920, 1080};
    }
    return {mode.w, mode.h};
}

void SdlBackend::WaitEvents(int timeoutMs) {
    SDL_Event event;
    // A negative timeout waits without limit. When the wait times out or fails, nothing is
    // handled.
    int got = timeoutMs < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeoutMs);
    if (got == 0) {
        return;
    }
    Handle(event);
    // The rest of the queue is drained so that a burst of events is handled in one call.
    while (SDL_PollEvent(&event)) {
        Handle(event);
    }
}

void SdlBackend::Wake() {
    SDL_Event event{};
    event.type = wakeEvent_;
    // This event only ends a wait; Handle ignores its type.
    SDL_PushEvent(&event);
}

void SdlBackend::Handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEMOTION:
            desktop_.MouseMove({event.motion.x, event.motion.y});
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                desktop_.MouseDown({event.button.x, event.button.y});
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                desktop_.MouseUp({event.button.x, event.button.y});
            }
            break;
        case SDL_MOUSEWHEEL:
            // event.wheel.y is the vertical step count, positive away from the user.
            desktop_.MouseWheel({event.wheel.mouseX, event.wheel.mouseY}, event.wheel.y);
            break;
        case SDL_KEYDOWN:
            if (int key = VirtualKey(event.key.keysym.sym, event.key.keysym.mod); key != 0) {
                desktop_.KeyDown(key, Modifiers(event.key.keysym.mod));
            }
            break;
        case SDL_TEXTINPUT:
            desktop_.TextInput(CodePageToWide(event.text.text, CP_UTF8));
            break;
        case SDL_TEXTEDITING: {
            std::u16string composing = CodePageToWide(event.edit.text, CP_UTF8);
            // start is the position within the composition where editing begins.
            desktop_.TextEditing(composing, event.edit.start);
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
                desktop_.MouseMove({-1, -1});  // nothing is hot any more
            }
            // Every window event, such as an exposure or a resize, triggers a repaint.
            desktop_.Invalidate();
            break;
        case SDL_QUIT:
            // A quit request closes the host through the desktop.
            desktop_.CloseHost();
            break;
        default:
            break;
    }
}

bool SdlBackend::SetClipboardText(const std::string& utf8) {
    return SDL_SetClipboardText(utf8.c_str()) == 0;
}

std::string SdlBackend::GetClipboardText() {
    // SDL returns a string it allocated, which is copied and then released with SDL_free. A null
    // result becomes an empty string.
    char* text = SDL_GetClipboardText();
    std::string copy = text != nullptr ? text : "";
    SDL_free(text);
    return copy;
}

bool SdlBackend::OpenUrl(const std::string& url) {
    return SDL_OpenURL(url.c_str()) == 0;
}

}  // namespace kit
