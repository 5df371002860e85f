// The list of attached phones that opens from the device name in the title bar, to choose
// which phone the window shows. The name opens it only while two phones or more are attached.
#pragma once

#include <string>
#include <vector>

namespace kit {
class Control;
class Container;
class PaintManager;
}  // namespace kit

class DevicePicker {
public:
    // One attached phone as the list names it.
    struct Choice {
        std::string udid;
        std::u16string name;
    };

    explicit DevicePicker(kit::PaintManager& manager) : manager_(manager) {}

    // Looks the name's button and the list up in the loaded layout; throws kit::MissingControl
    // naming the one it lacks.
    void Bind();
    // The phones to choose from, in the order they were attached, and the one shown.
    void SetChoices(std::vector<Choice> choices, const std::string& shownUdid);
    // Opens the list, or closes it when it is open.
    void Toggle();
    void Close();
    bool IsOpen() const;
    // The phone of a clicked entry of the list; empty when the control is not one.
    std::string ChoiceOf(const kit::Control& clicked) const;

private:
    void Rebuild();

    kit::PaintManager& manager_;
    kit::Control* button_ = nullptr;
    kit::Container* list_ = nullptr;
    std::vector<Choice> choices_;
    std::string shownUdid_;
};
