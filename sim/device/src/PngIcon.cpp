/*
 * Encodes a generated icon as a minimal PNG. Pixels are computed as RGBA rows, compressed with
 * zlib and wrapped in IHDR, IDAT and IEND chunks after the PNG signature.
 */
#include "PngIcon.h"

#include <zlib.h>

#include <array>
#include <cstring>

namespace quillo::devicesim {

namespace {

void putBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk is its big-endian payload length, its four-letter type, the payload, then a CRC32 over
// type and payload together; typeAt marks where that CRC input starts.
void appendChunk(std::vector<std::uint8_t>& png, const char* type,
                 const std::vector<std::uint8_t>& payload) {
    putBe32(png, static_cast<std::uint32_t>(payload.size()));
    const std::size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), payload.begin(), payload.end());
    const uLong crc = crc32(0, png.data() + typeAt, static_cast<uInt>(payload.size() + 4));
    putBe32(png, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> drawPlainIcon(const std::string& bundleId, unsigned size) {
    // A multiplicative hash over the bundle id's bytes, so the same id always gets the same
    // colour.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : bundleId)
        hash = (hash ^ c) * 16777619u;
    // Each channel is 7 bits of the hash plus 64, which keeps it within 64..191.
    const std::array<std::uint8_t, 3> colour{static_cast<std::uint8_t>(64 + (hash & 0x7f)),
                                             static_cast<std::uint8_t>(64 + ((hash >> 8) & 0x7f)),
                                             static_cast<std::uint8_t>(64 + ((hash >> 16) & 0x7f))};
    // At the default size of 120 the corner radius is 24.
    const unsigned radius = size / 5;
    // RGBA rows, each led by filter byte 0; corners outside the rounding stay transparent.
    std::vector<std::uint8_t> raw;
    raw.reserve(size * (size * 4 + 1));
    for (unsigned y = 0; y < size; ++y) {
        raw.push_back(0);
        for (unsigned x = 0; x < size; ++x) {
            // cx and cy are the distances from the nearest corner circle's centre, and 0 along the
            // straight edges. At size 120, pixel (0,0) gives 24²+24² = 1152 > 576 and stays
            // transparent, while (0,24) gives 576 and is opaque.
            const unsigned cx =
                x < radius ? radius - x : (x >= size - radius ? x - (size - radius - 1) : 0);
            const unsigned cy =
                y < radius ? radius - y : (y >= size - radius ? y - (size - radius - 1) : 0);
            const bool inside = cx * cx + cy * cy <= radius * radius;
            // Transparent pixels still carry the colour; only their alpha differs.
            raw.insert(raw.end(), colour.begin(), colour.end());
            raw.push_back(inside ? 255 : 0);
        }
    }
    // compressBound leaves room for the worst case, and the resize then trims to the bytes
    // compress2 produced at level 9.
    uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> compressed(compressedSize);
    compress2(compressed.data(), &compressedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
    compressed.resize(compressedSize);

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    putBe32(header, size);
    putBe32(header, size);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

}  // namespace quillo::devicesim
