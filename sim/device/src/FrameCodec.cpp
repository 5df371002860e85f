/*
 * Encodes and decodes two length-prefixed framings: usbmux messages with a 16-byte header of four
 * little-endian 32-bit words, and service frames with a 4-byte big-endian payload length. The
 * decoders only validate lengths. A caller reads the header or prefix first, then reads the
 * payload size they report.
 */
#include "FrameCodec.h"

namespace quillo::devicesim {

// Least significant byte first: 0x01020304 is written as 04 03 02 01.
void putLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putLe64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The caller must supply at least 4 bytes, because span indexing is unchecked. Bytes are read from
// the highest down, so 04 03 02 01 yields 0x01020304.
std::uint32_t getLe32(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | bytes[static_cast<std::size_t>(i)];
    return value;
}

std::uint64_t getLe64(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[static_cast<std::size_t>(i)];
    return value;
}

// Fields come in wire order: length, version, type, tag. The length counts the header, so anything
// under 16 is impossible, and anything over 1 MiB is refused before a caller allocates for it.
std::optional<UsbmuxHeader> decodeUsbmuxHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kUsbmuxHeaderSize)
        return std::nullopt;
    UsbmuxHeader h{getLe32(bytes), getLe32(bytes.subspan(4)), getLe32(bytes.subspan(8)),
                   getLe32(bytes.subspan(12))};
    if (h.length < kUsbmuxHeaderSize || h.length > kMaxUsbmuxMessage)
        return std::nullopt;
    return h;
}

// Version 1 and plist type 8 are fixed, and the length includes the header: a 200-byte XML body
// gives 216.
std::vector<std::uint8_t> encodeUsbmuxMessage(std::uint32_t tag, std::string_view xml) {
    std::vector<std::uint8_t> out;
    out.reserve(kUsbmuxHeaderSize + xml.size());
    putLe32(out, static_cast<std::uint32_t>(kUsbmuxHeaderSize + xml.size()));
    putLe32(out, 1);
    putLe32(out, kUsbmuxPlistType);
    putLe32(out, tag);
    out.insert(out.end(), xml.begin(), xml.end());
    return out;
}

// Big-endian: 00 00 01 00 gives 256. Zero is refused along with anything above 16 MiB.
std::optional<std::uint32_t> decodeFrameLength(std::span<const std::uint8_t> prefix) {
    if (prefix.size() < 4)
        return std::nullopt;
    const std::uint32_t length = (std::uint32_t{prefix[0]} << 24) |
                                 (std::uint32_t{prefix[1]} << 16) |
                                 (std::uint32_t{prefix[2]} << 8) | std::uint32_t{prefix[3]};
    if (length == 0 || length > kMaxServiceFrame)
        return std::nullopt;
    return length;
}

// Writes the size most significant byte first, mirroring decodeFrameLength. The size is not
// checked against kMaxServiceFrame here.
std::vector<std::uint8_t> encodeFrame(std::span<const std::uint8_t> payload) {
    const auto n = static_cast<std::uint32_t>(payload.size());
    std::vector<std::uint8_t> out;
    out.reserve(4 + payload.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(n >> shift));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

}  // namespace quillo::devicesim
