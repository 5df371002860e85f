// The main window's own controls (the lists, the device page and the device picker bind
// theirs), looked up once when the window is created, each as the kind it is used as.
#pragma once

namespace kit {
class Button;
class CheckBox;
class Control;
class Edit;
class PaintManager;
}  // namespace kit

struct MainControls {
    // Throws kit::MissingControl naming the first control the loaded layout lacks; every
    // member is set (never null) once it returns.
    void Bind(const kit::PaintManager& manager);

    kit::Control* deviceName = nullptr;     // the shown device's name in the title bar
    kit::Control* statusTip = nullptr;      // the status bar's line for short words
    kit::Control* downloadSpeed = nullptr;  // the status bar's download speed
    kit::Control* runLine = nullptr;        // the status bar's line about a one-key run
    kit::Button* refresh = nullptr;
    kit::Button* repairAll = nullptr;
    kit::CheckBox* selectAll = nullptr;
    kit::Edit* search = nullptr;
    kit::Button* searchCancel = nullptr;
    kit::Control* listsPage = nullptr;   // the app lists of a read device
    kit::Control* devicePage = nullptr;  // the page shown until they are ready
};
