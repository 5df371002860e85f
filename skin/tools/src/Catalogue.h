// The skin's pictures: file name, pixel size, frame strip and how each frame is drawn.
#pragma once

#include "Paint.h"

#include <functional>
#include <string>
#include <vector>

namespace skinart {

// What a picture sits on in the program, so the contact sheet can show it there.
enum class Backdrop { White, Brand };

struct SkinImage {
    std::string name;
    int width;  // of the whole strip
    int height;
    int frames;  // equal frames side by side, left to right
    Backdrop backdrop;
    std::string frameNames;  // what each frame is, for the index; empty for one frame
    std::string usage;       // where the program shows it
    std::function<void(cairo_t*, Rect frame, int index)> draw;
};

const std::vector<SkinImage>& skinImages();

}  // namespace skinart
