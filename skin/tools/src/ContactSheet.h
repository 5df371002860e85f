// The overview sheet a reviewer looks at: every picture with its name, size and frames,
// followed by the pictures put together as the program shows them.
#pragma once

#include "Catalogue.h"
#include "ImageShelf.h"

#include <string>
#include <vector>

namespace skinart {

void writeContactSheet(const std::vector<SkinImage>& images, ImageShelf& shelf,
                       const std::string& path);

}  // namespace skinart
