/*
 * A layered shadow window drawn behind a dialog: it stretches one nine-slice image over its whole
 * client area, and on create and on every resize it sets an input hole of kShadowSize.
 */
#include "ui/CShadowWndEx.h"

#include "kit/Painter.h"

LRESULT CShadowWndEx::HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE || message == WM_SIZE) {
        SetInputHole(kShadowSize);
    }
    return kit::Window::HandleMessage(message, wParam, lParam);
}

void CShadowWndEx::OnFinalMessage(kit::Window*) {
    delete this;
}

void CShadowWndEx::Paint(cairo_t* cr) {
    // The picture's left border is wider: the shadow falls towards the bottom right.
    kit::Painter painter(cr, drawingManager_);
    kit::Size size = GetClientSize();
    painter.PushClip({0, 0, size.cx, size.cy});
    painter.DrawImage({0, 0, size.cx, size.cy}, u"file='" + imageFile_ + u"' corner='40,8,8,8'");
    painter.PopClip();
}
