/*
 * Builds the exception raised when a layout has no control with a given name, or has one of the
 * wrong kind. The message is built in UTF-8 and the name is kept.
 */
#include "kit/MissingControl.h"

#include "common/CodePage.h"

namespace kit {

namespace {

std::string Describe(std::u16string_view name, std::u16string_view foundKind) {
    const std::string quoted = "\"" + WideToCodePage(name, CP_UTF8) + "\"";
    // An empty kind means no control by that name was found at all.
    if (foundKind.empty()) {
        return "the layout has no control named " + quoted;
    }
    return "the layout's control " + quoted + " is a " + WideToCodePage(foundKind, CP_UTF8) +
           ", not the kind of control the program uses it as";
}

}  // namespace

MissingControl::MissingControl(std::u16string_view name, std::u16string_view foundKind)
    : std::runtime_error(Describe(name, foundKind)), name_(name) {}

}  // namespace kit
