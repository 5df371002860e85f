/*
 * A Window whose contents come from a skin description. WM_CREATE selects the skin source (a zip
 * resource or a folder), builds the control tree from the skin file into the paint manager and
 * registers the window as a notifier. WM_NCHITTEST turns the caption band into a drag area; every
 * other message goes to the paint manager and then to the Window defaults.
 */
#include "kit/WindowImplBase.h"

#include "common/CodePage.h"
#include "kit/Button.h"
#include "kit/DialogBuilder.h"
#include "kit/Edit.h"
#include "kit/ResourceTable.h"
#include "kit/SkinResources.h"
#include "kit/Text.h"

namespace kit {

LRESULT WindowImplBase::HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    bool handled = true;
    switch (message) {
        case WM_CREATE:
            result = OnCreate(message, wParam, lParam, handled);
            break;
        case WM_CLOSE:
            result = OnClose(message, wParam, lParam, handled);
            break;
        case WM_NCHITTEST:
            result = OnNcHitTest(message, wParam, lParam, handled);
            break;
        default:
            handled = false;
    }
    // A handler that clears `handled` (OnClose does) lets the message fall through to the paint
    // manager and DefWindowProc, where WM_CLOSE schedules destruction.
    if (handled) {
        return result;
    }
    if (paintManager_.MessageHandler(message, wParam, lParam, result)) {
        return result;
    }
    return DefWindowProc(message, wParam, lParam);
}

void WindowImplBase::OnFinalMessage(Window*) {
    // Unregistered last so that the paint manager stops sending notifications to a window that may
    // be deleted next.
    paintManager_.RemoveNotifier(this);
}

LRESULT WindowImplBase::OnClose(uint32_t, WPARAM, LPARAM, bool& handled) {
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnCreate(uint32_t, WPARAM, LPARAM, bool& handled) {
    handled = true;
    paintManager_.Init(this);
    SkinResources& resources = SkinResources::Instance();
    // A non-zero resource id wins over a folder; with neither, the shared SkinResources keeps
    // whatever source it had before.
    if (int id = GetResourceID(); id != 0) {
        resources.UseZip(FindResource("ZIPRES", id));
    } else if (std::u16string folder = GetSkinFolder(); !folder.empty()) {
        resources.UseFolder(WideToCodePage(folder, CP_UTF8));
    }
    DialogBuilder builder;
    auto root = builder.Create(WideToCodePage(GetSkinFile(), CP_UTF8), paintManager_);
    if (!root) {
        // Returning -1 makes Create destroy the window and fail.
        return -1;
    }
    paintManager_.AttachDialog(std::move(root));
    paintManager_.AddNotifier(this);
    InitWindow();
    return 0;
}

// Inside the caption band everything drags the window except controls the user acts on.
LRESULT WindowImplBase::OnNcHitTest(uint32_t, WPARAM, LPARAM lParam, bool& handled) {
    handled = true;
    // lParam carries screen coordinates, while the caption test and control lookup work in client
    // coordinates.
    Point point = ScreenToClient({PointParamX(lParam), PointParamY(lParam)});
    if (!paintManager_.IsInCaption(point)) {
        return HTCLIENT;
    }
    // Layout is brought up to date so that FindControl sees current control positions.
    paintManager_.LayoutIfNeeded();
    Control* control = paintManager_.FindControl(point);
    bool actsOnInput = dynamic_cast<Button*>(control) != nullptr ||
                       dynamic_cast<Text*>(control) != nullptr ||
                       dynamic_cast<Edit*>(control) != nullptr;
    // A point with no control under it also stays HTCLIENT, so only non-input controls in the band
    // drag the window.
    return control != nullptr && !actsOnInput ? HTCAPTION : HTCLIENT;
}

void WindowImplBase::Notify(TNotifyUI&) {}

}  // namespace kit
