// A container whose content is another layout file ("xmlfile"), loaded by the layout builder.
#pragma once

#include <string>

#include "kit/Container.h"

namespace kit {

class ChildLayout : public Container {
public:
    std::u16string_view GetClass() const override { return u"ChildLayout"; }

    const std::string& GetChildLayoutFile() const { return file_; }
    void SetAttribute(std::string_view name, std::string_view value) override;

private:
    std::string file_;
};

}  // namespace kit
