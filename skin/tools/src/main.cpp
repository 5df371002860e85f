// Draws every picture of the skin into a folder, writes the folder's index, and renders
// an overview sheet of them.
//
//   quillo-skin-draw <images folder> <overview sheet.png>

#include "Canvas.h"
#include "Catalogue.h"
#include "ContactSheet.h"
#include "ImageShelf.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using skinart::SkinImage;

void drawImage(const SkinImage& image, const std::string& folder) {
    skinart::Canvas canvas(image.width, image.height);
    // Each frame takes an equal share of the strip, so a 104-wide strip of 4 frames gives 26. The
    // picture's draw function always gets a box at 0,0 that is one frame wide, plus the frame
    // index.
    const double frameWidth = static_cast<double>(image.width) / image.frames;
    canvas.drawFrames(image.frames, [&](cairo_t* cr, int frame) {
        image.draw(cr, {0, 0, frameWidth, static_cast<double>(image.height)}, frame);
    });
    canvas.savePng(folder + "/" + image.name);
}

// The folder's README: one table row per picture, so layout authors know the sizes and
// frame order without opening the files.
void writeIndex(const std::vector<SkinImage>& images, const std::string& folder) {
    std::ofstream out(folder + "/README.md");
    out << "# Skin images\n\n"
           "Drawn by `skin/tools/draw-images` (cairo and pango, font WenQuanYi Micro Hei); "
           "edit the\ndrawing code and run it again rather than editing these files. "
           "Strips hold equal\nframes side by side, left to right.\n\n"
           "| File | Size (px) | Frames | Where it is shown |\n|---|---|---|---|\n";
    for (const SkinImage& image : images) {
        out << "| " << image.name << " | " << image.width << " × " << image.height << " | ";
        if (image.frames == 1) {
            out << "1";
        } else {
            // Strips are listed as the frame count times the frame width, followed by the frame
            // names; single pictures just show 1.
            out << image.frames << " × " << image.width / image.frames
                << " px: " << image.frameNames;
        }
        out << " | " << image.usage << " |\n";
    }
    // Stream errors persist, so one check after all the writes catches a failed open or any failed
    // write.
    if (!out) {
        throw std::runtime_error("cannot write " + folder + "/README.md");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage, 1 means any exception from drawing or writing, and 0 means
    // success.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <images folder> <overview sheet.png>\n", argv[0]);
        return 2;
    }
    try {
        const std::string folder = argv[1];
        const auto& images = skinart::skinImages();
        for (const SkinImage& image : images) {
            drawImage(image, folder);
        }
        writeIndex(images, folder);
        // The shelf reads the pictures back from the folder, so the overview sheet can only be
        // made after every picture has been saved.
        skinart::ImageShelf shelf(folder);
        skinart::writeContactSheet(images, shelf, argv[2]);
        std::printf("drew %zu images into %s\n", images.size(), folder.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
