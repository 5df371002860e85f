// Where layouts and images come from: a zip package in memory or a folder. Process-wide, set
// once at start-up by the UI thread; images are decoded once and cached. Names that are
// absolute paths are read from the file system (app icons in the cache folder).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kit {

class ZipArchive;

class SkinResources {
public:
    static SkinResources& Instance();

    // The bytes must outlive the program's use of the skin (embedded resources do). Using the
    // same bytes again keeps the open package.
    bool UseZip(std::span<const uint8_t> zipBytes);
    void UseFolder(std::string folder);

    std::optional<std::string> ReadFile(const std::string& name) const;
    // nullptr when the image is missing or not a PNG; owned by the cache.
    cairo_surface_t* Image(const std::string& name);
    // Forgets a cached image (after its file changed on disk).
    void ForgetImage(const std::string& name);

private:
    SkinResources();
    ~SkinResources();

    std::unique_ptr<ZipArchive> zip_;
    const uint8_t* zipData_ = nullptr;
    std::string folder_;
    std::map<std::string, cairo_surface_t*> images_;
};

}  // namespace kit
