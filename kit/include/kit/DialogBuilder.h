// Builds a control tree from a layout file of the skin. The root "Window" element's
// properties (size, caption, sizebox, fonts, defaults) go to the paint manager when it has no
// root yet, i.e. when the layout is the window's own; child layouts ("xmlfile") are loaded
// the same way, by file name.
#pragma once

#include <memory>
#include <string_view>

#include "kit/Container.h"

namespace kit {

class PaintManager;
struct XmlElement;

class DialogBuilder {
public:
    // nullptr when the file is missing or malformed. Controls get the manager but are not
    // attached; the caller adds the root to a container or calls AttachDialog.
    std::unique_ptr<Control> Create(std::string_view layoutFile, PaintManager& manager);

private:
    std::unique_ptr<Control> Load(std::string_view layoutFile, PaintManager& manager, int depth);
    std::unique_ptr<Control> CreateTree(const XmlElement& element, PaintManager& manager,
                                        int depth);
    void ApplyWindowElement(const XmlElement& element, PaintManager& manager);
    void AddChildren(const XmlElement& element, Container& parent, PaintManager& manager,
                     int depth);
};

// A control of the kind the layouts name ("Button", "List", ...); nullptr when unknown.
std::unique_ptr<Control> CreateControl(std::string_view kind);

}  // namespace kit
