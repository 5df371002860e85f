// A small modal dialog built from a layout of the skin: a drop shadow behind it, fades in and
// out, dragged by its caption band, closed by its buttons with a result (1 for "okbtn", 2 for
// "closebtn" and "cancelbtn"). The object deletes itself once its window is destroyed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kit/Notify.h"
#include "kit/PaintManager.h"
#include "kit/Window.h"

class CShadowWndEx;

class CDialogWnd : public kit::Window, public kit::INotifyUI {
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;

    explicit CDialogWnd(std::u16string layoutFile);

    // Shows a dialog of `layoutFile` modally over `owner` the way every caller does (630 ×
    // 420, centred; the layout sets the real size) and returns its result. The dialog object
    // is gone afterwards.
    static int RunModal(CDialogWnd* dialog, kit::Window& owner);

    std::u16string_view GetWindowClassName() const override { return u"CDialogWnd"; }
    LRESULT HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(kit::Window* window) override;

    // Gives the control `name` of the layout the text `text` once the dialog is built.
    void SetControlText(std::u16string name, std::u16string text);

    // Creates the shadow window first, then the dialog's own.
    bool Create(kit::Window* owner, std::u16string_view title, uint32_t style, uint32_t exStyle,
                int x, int y, int cx, int cy);
    void ShowWindow(bool show = true, bool takeFocus = true);
    void Notify(kit::TNotifyUI& msg) override;

protected:
    virtual LRESULT OnCreate();
    LRESULT OnNcHitTest(LPARAM point);
    bool OnKey(int key);
    void OnMove();
    void OnSize();
    void CloseWithResult(int result) { Close(result); }

    kit::PaintManager paintManager_;

private:
    CShadowWndEx* shadow_ = nullptr;
    std::u16string layoutFile_;
    std::vector<std::pair<std::u16string, std::u16string>> texts_;  // control name, text
};
