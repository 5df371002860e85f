// Attribute lists in the form layout defaults use: name="value" pairs separated by spaces.
#pragma once

#include <functional>
#include <string_view>

namespace kit {

void ForEachAttribute(std::string_view list,
                      const std::function<void(std::string_view, std::string_view)>& visit);

}  // namespace kit
