// Resources linked into the program, looked up by type and numeric id like a module's
// resources (the skin package is type "ZIPRES", id 201).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kit {

void RegisterResource(std::string_view type, int id, std::span<const uint8_t> bytes);
// Empty when nothing is registered under the type and id.
std::span<const uint8_t> FindResource(std::string_view type, int id);

}  // namespace kit
