// A small element tree read from an XML text: names, attributes in document order, children.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<XmlElement>> children;

    std::optional<std::string_view> Attribute(std::string_view key) const;
};

// nullptr (and a trace) when the text is not well-formed XML.
std::unique_ptr<XmlElement> ParseXml(std::string_view text);

}  // namespace kit
