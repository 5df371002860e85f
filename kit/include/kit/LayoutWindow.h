// A window that shows one layout of the skin and hands its notifications to a callback: the
// preview tool and tests use it; it also serves any window without behaviour of its own.
#pragma once

#include <functional>
#include <string>

#include "kit/WindowImplBase.h"

namespace kit {

class LayoutWindow : public WindowImplBase {
public:
    // resourceId 0 reads the layout from the skin folder (or the package already in use).
    LayoutWindow(std::u16string layoutFile, int resourceId)
        : layoutFile_(std::move(layoutFile)), resourceId_(resourceId) {}

    void OnNotify(std::function<void(TNotifyUI&)> callback) { callback_ = std::move(callback); }

    std::u16string_view GetWindowClassName() const override { return u"LayoutWindow"; }
    std::u16string GetSkinFolder() override { return {}; }
    std::u16string GetSkinFile() override { return layoutFile_; }
    int GetResourceID() const override { return resourceId_; }
    void Notify(TNotifyUI& msg) override {
        if (callback_) {
            callback_(msg);
        }
    }

private:
    std::u16string layoutFile_;
    int resourceId_;
    std::function<void(TNotifyUI&)> callback_;
};

}  // namespace kit
