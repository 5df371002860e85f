// What the device session needs of the window it shows the devices in, besides what the
// repair pipeline needs of it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "repair/RepairHost.h"

namespace kit {
class Control;
}

class DeviceSessionHost : public RepairHost {
public:
    // The layout's control of that name, or null when the skin has none.
    virtual kit::Control* Find(const char16_t* name) const = 0;
    virtual void EnableControl(const char16_t* name, bool enabled) = 0;
    virtual void ShowControl(const char16_t* name, bool visible) = 0;
    virtual void SetControlText(const char16_t* name, std::u16string text) = 0;
    // Shows one of the three app lists (0: the recommended one).
    virtual void SelectTab(int page) = 0;
    // Runs a dialog of that layout modally, with the texts set on its controls by name;
    // returns its result.
    using DialogTexts = std::vector<std::pair<std::u16string, std::u16string>>;
    virtual int ShowDialog(std::u16string layoutFile, const DialogTexts& texts = {}) = 0;
    // A short word in the status bar that goes away by itself.
    virtual void SayInStatusBar(std::u16string word) = 0;
};
