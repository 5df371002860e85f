/*
 * Serves skin files and decoded PNG images from one shared instance, reading either from an
 * in-memory zip or from a folder on disk. UseZip and UseFolder switch the source and each clears
 * the other; ReadFile sends absolute paths to disk and relative ones to the current source. Image
 * decodes PNG bytes through cairo's stream reader and caches the surface by name in images_, which
 * owns it until ForgetImage or the destructor destroys it.
 */
#include "kit/SkinResources.h"

#include <fstream>
#include <sstream>

#include "ZipArchive.h"
#include "common/Trace.h"

namespace kit {

namespace {

struct PngReader {
    const std::string& bytes;
    size_t at = 0;
};

// cairo callback that copies the next `length` bytes from the string. A request past the end
// returns a read error, which cairo reports through the surface status that Image checks. The
// subtraction cannot wrap because `at` only advances by lengths that passed this check.
cairo_status_t ReadPngChunk(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    if (reader->bytes.size() - reader->at < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    reader->bytes.copy(reinterpret_cast<char*>(data), length, reader->at);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

std::optional<std::string> ReadDiskFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool IsAbsolute(const std::string& name) {
    return !name.empty() && name.front() == '/';
}

}  // namespace

SkinResources& SkinResources::Instance() {
    static SkinResources resources;
    return resources;
}

SkinResources::SkinResources() = default;

SkinResources::~SkinResources() {
    for (auto& [name, surface] : images_) {
        if (surface != nullptr) {
            cairo_surface_destroy(surface);
        }
    }
}

bool SkinResources::UseZip(std::span<const uint8_t> zipBytes) {
    // A repeated call with the same buffer pointer keeps the open archive instead of parsing it
    // again; only the data pointer is compared, not the size.
    if (zip_ && zipData_ == zipBytes.data()) {
        return true;
    }
    auto zip = ZipArchive::Open(zipBytes);
    if (!zip) {
        DebugTrace("%s[%d] the skin package is not a readable zip\n", __func__, __LINE__);
        return false;
    }
    zip_ = std::move(zip);
    zipData_ = zipBytes.data();
    folder_.clear();
    return true;
}

void SkinResources::UseFolder(std::string folder) {
    // Adds a trailing slash so that folder_ + name forms a path, e.g. "skins" becomes "skins/"; an
    // empty folder stays empty, so names resolve relative to the working directory.
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    folder_ = std::move(folder);
    zip_.reset();
    zipData_ = nullptr;
}

std::optional<std::string> SkinResources::ReadFile(const std::string& name) const {
    if (IsAbsolute(name)) {
        return ReadDiskFile(name);
    }
    // Relative names containing ".." are refused for both sources; a name like "a..b.png" is
    // refused as well.
    if (name.find("..") != std::string::npos) {
        return std::nullopt;
    }
    if (zip_) {
        return zip_->Read(name);
    }
    return ReadDiskFile(folder_ + name);
}

cairo_surface_t* SkinResources::Image(const std::string& name) {
    if (auto it = images_.find(name); it != images_.end()) {
        return it->second;
    }
    cairo_surface_t* surface = nullptr;
    if (auto bytes = ReadFile(name)) {
        PngReader reader{*bytes};
        surface = cairo_image_surface_create_from_png_stream(ReadPngChunk, &reader);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
    }
    if (surface == nullptr) {
        DebugTrace("%s[%d] image \"%s\" is missing\n", __func__, __LINE__, name.c_str());
        if (IsAbsolute(name)) {
            return nullptr;  // a file on disk may appear later (app icons)
        }
    }
    // A relative name that failed is cached as nullptr, so later calls return nullptr at once
    // without reading again, until ForgetImage drops the entry.
    images_[name] = surface;
    return surface;
}

// Drops the cached surface, or a cached failure, so that the next Image call reads and decodes the
// file again.
void SkinResources::ForgetImage(const std::string& name) {
    auto it = images_.find(name);
    if (it == images_.end()) {
        return;
    }
    if (it->second != nullptr) {
        cairo_surface_destroy(it->second);
    }
    images_.erase(it);
}

}  // namespace kit
