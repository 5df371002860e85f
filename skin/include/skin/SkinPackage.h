// The skin package linked into the program: a plain zip of the 8 layouts and the images,
// stored as resource type "ZIPRES" with id 201.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

inline constexpr int kSkinResourceId = 201;

// The package's bytes for ("ZIPRES", 201); empty for any other type or id.
std::span<const uint8_t> FindSkinResource(std::string_view type, int id);

// Puts the package into the kit's resource table, so windows whose GetResourceID is 201 load
// their layouts from it.
void RegisterSkinResource();
