/*
 * Builds an XmlElement tree with expat's start and end callbacks. ParseState keeps the root and a
 * stack of open elements: each start tag creates an element, appends it to the top of the stack
 * (or makes it the root) and pushes it, and each end tag pops it.
 */
#include "XmlDocument.h"

#include <expat.h>

#include "common/Trace.h"

namespace kit {

namespace {

struct ParseState {
    std::unique_ptr<XmlElement> root;
    std::vector<XmlElement*> open;
};

void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* state = static_cast<ParseState*>(data);
    auto element = std::make_unique<XmlElement>();
    element->name = name;
    // expat passes attributes as a null-terminated array of alternating names and values.
    for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
        element->attributes.emplace_back(attributes[i], attributes[i + 1]);
    }
    XmlElement* raw = element.get();
    // An empty stack means this is the first element, which becomes the root.
    if (state->open.empty()) {
        state->root = std::move(element);
    } else {
        state->open.back()->children.push_back(std::move(element));
    }
    state->open.push_back(raw);
}

void OnEnd(void* data, const XML_Char*) {
    static_cast<ParseState*>(data)->open.pop_back();
}

}  // namespace

std::optional<std::string_view> XmlElement::Attribute(std::string_view key) const {
    for (const auto& [attribute, value] : attributes) {
        if (attribute == key) {
            return std::string_view(value);
        }
    }
    return std::nullopt;
}

std::unique_ptr<XmlElement> ParseXml(std::string_view text) {
    ParseState state;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    bool ok =
        XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    if (!ok) {
        DebugTrace("%s[%d] %s at line %lu\n", __func__, __LINE__,
                   XML_ErrorString(XML_GetErrorCode(parser)),
                   static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)));
    }
    XML_ParserFree(parser);
    // On failure any partial tree is discarded when state goes out of scope.
    return ok ? std::move(state.root) : nullptr;
}

}  // namespace kit
