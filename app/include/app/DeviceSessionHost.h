// What the device session needs of the window it shows the devices in, besides what the
// repair pipeline needs of it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "repair/RepairHost.h"

enum class AppListKind;
struct MainControls;

class DeviceSessionHost : public RepairHost {
public:
    // The window's controls, bound when it was created.
    virtual const MainControls& Controls() const = 0;
    // Shows one of the three app lists.
    virtual void SelectTab(AppListKind list) = 0;
    // Runs a dialog of that layout modally, with the texts set on its controls by name;
    // returns its result.
    using DialogTexts = std::vector<std::pair<std::u16string, std::u16string>>;
    virtual int ShowDialog(std::u16string layoutFile, const DialogTexts& texts = {}) = 0;
    // A short word in the status bar that goes away by itself.
    virtual void SayInStatusBar(std::u16string word) = 0;
};
