/*
 * Exposes the skin package bytes linked into the program and registers them with the kit resource
 * table.
 */
#include "skin/SkinPackage.h"

#include "kit/ResourceTable.h"

extern "C" const uint8_t quillo_skin_package_begin[];
extern "C" const uint8_t quillo_skin_package_end[];

std::span<const uint8_t> FindSkinResource(std::string_view type, int id) {
    // Any other type or id yields an empty span.
    if (type != "ZIPRES" || id != kSkinResourceId) {
        return {};
    }
    return {quillo_skin_package_begin, quillo_skin_package_end};
}

void RegisterSkinResource() {
    kit::RegisterResource("ZIPRES", kSkinResourceId, FindSkinResource("ZIPRES", kSkinResourceId));
}
