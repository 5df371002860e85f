// Control notifications: what happened ("click", "selectchanged", "textchanged", "return",
// "killfocus", "setfocus") and which control it happened to.
#pragma once

#include <string>

#include "platform/MessageLoop.h"

namespace kit {

class Control;

struct TNotifyUI {
    std::u16string sType;
    Control* pSender = nullptr;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

}  // namespace kit
