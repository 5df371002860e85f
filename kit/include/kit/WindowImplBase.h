// The base of skinned windows: on creation it loads the window's layout (GetSkinFile) from the
// skin package registered as resource "ZIPRES" GetResourceID(), or from GetSkinFolder when the
// id is 0, attaches it, registers itself for notifications and calls InitWindow. The caption
// band of the layout drags the window, except over buttons, options, texts and edits.
#pragma once

#include <string>

#include "kit/Notify.h"
#include "kit/PaintManager.h"
#include "kit/Window.h"

namespace kit {

class WindowImplBase : public Window, public INotifyUI {
public:
    LRESULT HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(Window* window) override;
    virtual void InitWindow() {}
    virtual std::u16string GetSkinFolder() = 0;
    virtual std::u16string GetSkinFile() = 0;
    virtual int GetResourceID() const { return 0; }
    virtual LRESULT OnClose(uint32_t message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnCreate(uint32_t message, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnNcHitTest(uint32_t message, WPARAM wParam, LPARAM lParam, bool& handled);
    void Notify(TNotifyUI& msg) override;

    PaintManager& GetPaintManager() { return paintManager_; }

protected:
    PaintManager paintManager_;
};

}  // namespace kit
