/*
 * Renders a folder tree as sorted text lines. dumpTree walks the tree and classifies each entry by
 * its own status, without following links. For regular files it adds the size and a SHA-256 digest
 * from sha256Hex, which streams the file through an OpenSSL digest context.
 */
#include "ContainerDump.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <map>
#include <memory>

namespace quillo::devicesim {

namespace fs = std::filesystem;

namespace {

std::string sha256Hex(const fs::path& file) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    std::ifstream in(file, std::ios::binary);
    std::array<char, 65536> buffer{};
    // Loops while full blocks are read, and once more for a final short block, where read fails
    // but gcount is nonzero; a 100000-byte file gives a 65536-byte update and a 34464-byte one.
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0)
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    std::string hex;
    // Each byte becomes two lowercase hex digits, high nibble first: 0xa7 gives "a7", so a 32-byte
    // SHA-256 digest gives 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        hex += "0123456789abcdef"[digest[i] >> 4];
        hex += "0123456789abcdef"[digest[i] & 15];
    }
    return hex;
}

}  // namespace

std::string dumpTree(const fs::path& folder) {
    // Keyed by relative path, so the output comes out in byte order of paths whatever order the
    // iterator visits them.
    std::map<std::string, std::string> lines;  // sorted by path
    std::error_code ec;
    // An error opening or advancing the iterator ends the walk, keeping the lines gathered so far.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Lexical: fs::relative would resolve a link to where it points.
        const std::string path = it->path().lexically_relative(folder).generic_string();
        const auto status = it->symlink_status(ec);
        if (fs::is_symlink(status))
            lines[path] = "L - " + fs::read_symlink(it->path(), ec).string() + " " + path;
        else if (fs::is_directory(status))
            lines[path] = "D - - " + path;
        else
            lines[path] =
                "F " + std::to_string(it->file_size(ec)) + " " + sha256Hex(it->path()) + " " + path;
    }
    std::string text;
    for (const auto& [path, line] : lines)
        text += line + "\n";
    return text;
}

}  // namespace quillo::devicesim
