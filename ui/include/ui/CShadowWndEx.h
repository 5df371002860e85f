// The soft drop shadow behind a dialog: a window 12 pixels larger than the dialog, 6 pixels up
// and left of it, that draws a nine-part shadow picture in a 6-pixel frame. Input inside the
// frame's hole falls through to the dialog, and the shadow never takes activation.
#pragma once

#include <string>

#include "kit/PaintManager.h"
#include "kit/Window.h"

class CShadowWndEx : public kit::Window {
public:
    // Distance between the dialog's edges and the shadow's.
    static constexpr int kShadowSize = 6;

    std::u16string_view GetWindowClassName() const override { return u"UIShadow"; }
    uint32_t GetClassStyle() const override { return 3; }
    LRESULT HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(kit::Window* window) override;
    void Paint(cairo_t* cr) override;

    void SetImage(std::u16string imageFile) { imageFile_ = std::move(imageFile); }

private:
    kit::PaintManager drawingManager_;  // resolves the picture; owns no controls
    std::u16string imageFile_;
};
