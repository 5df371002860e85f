/*
 * A container that keeps the "xmlfile" attribute's value in file_ and passes every other attribute
 * on to Container.
 */
#include "kit/ChildLayout.h"

namespace kit {

void ChildLayout::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "xmlfile") {
        file_ = value;
    } else {
        Container::SetAttribute(name, value);
    }
}

}  // namespace kit
