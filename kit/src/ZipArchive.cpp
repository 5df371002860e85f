/*
 * Wraps libzip to read an archive held in memory. Open builds a buffer source over the caller's
 * bytes and opens it read-only; Read looks up an entry's size and reads the whole entry into a
 * string.
 */
#include "ZipArchive.h"

#include <zip.h>

#include <memory>

namespace kit {

std::unique_ptr<ZipArchive> ZipArchive::Open(std::span<const uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, so the caller's bytes must stay alive as long as
    // the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        // On a failed open the source is still ours to free; after a successful open the archive
        // owns it.
        zip_source_free(source);
        return nullptr;
    }
    return std::unique_ptr<ZipArchive>(new ZipArchive(archive));
}

ZipArchive::~ZipArchive() {
    // Closes without writing anything back to the read-only archive.
    zip_discard(archive_);
}

std::vector<std::string> ZipArchive::Names() const {
    std::vector<std::string> names;
    zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        if (const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0)) {
            names.emplace_back(name);
        }
    }
    return names;
}

std::optional<std::string> ZipArchive::Read(const std::string& name) const {
    zip_stat_t stat;
    // The entry's size must be known to allocate the result in one piece.
    if (zip_stat(archive_, name.c_str(), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen(archive_, name.c_str(), 0);
    if (file == nullptr) {
        return std::nullopt;
    }
    std::string content(static_cast<size_t>(stat.size), '\0');
    zip_int64_t read = zip_fread(file, content.data(), stat.size);
    zip_fclose(file);
    // A short read returns nullopt rather than a truncated string.
    if (read != static_cast<zip_int64_t>(stat.size)) {
        return std::nullopt;
    }
    return content;
}

}  // namespace kit
