// Read-only access to a zip archive held in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct zip;

namespace kit {

class ZipArchive {
public:
    // nullptr when the bytes are not a readable zip archive.
    static std::unique_ptr<ZipArchive> Open(std::span<const uint8_t> bytes);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    std::vector<std::string> Names() const;
    std::optional<std::string> Read(const std::string& name) const;

private:
    explicit ZipArchive(zip* archive) : archive_(archive) {}
    zip* archive_;
};

}  // namespace kit
