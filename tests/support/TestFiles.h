// File helpers the tests share: a scratch folder removed with everything in it, and whole-file
// reads and writes.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace test_files {

// A fresh folder "<prefix>-XXXXXX" in the system's temporary folder, removed with everything in
// it when the object goes.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::string_view prefix = "quillo-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / prefix).string();
        pattern += "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), pattern);
        }
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder's path as text, ending with '/', for code that joins names by hand.
    std::string prefix() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes `bytes` the whole content of the file, creating the folders above it.
inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace test_files
