#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillo::devicesim {

// Framing of the two length-prefixed wire formats: usbmux messages (16-byte little-endian
// header, then an XML plist) and the device services' plist frames (4-byte big-endian
// length, then a plist). Decoders refuse lengths beyond sane limits so a hostile length
// never makes the simulator allocate gigabytes.
struct UsbmuxHeader {
    std::uint32_t length = 0;  // whole message, header included
    std::uint32_t version = 0;
    std::uint32_t type = 0;
    std::uint32_t tag = 0;
};

inline constexpr std::size_t kUsbmuxHeaderSize = 16;
inline constexpr std::uint32_t kUsbmuxPlistType = 8;
inline constexpr std::uint32_t kMaxUsbmuxMessage = 1u << 20;
inline constexpr std::uint32_t kMaxServiceFrame = 16u << 20;

std::optional<UsbmuxHeader> decodeUsbmuxHeader(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> encodeUsbmuxMessage(std::uint32_t tag, std::string_view xml);

// Payload length of a service frame from its 4-byte prefix; empty when out of limits.
std::optional<std::uint32_t> decodeFrameLength(std::span<const std::uint8_t> prefix);
std::vector<std::uint8_t> encodeFrame(std::span<const std::uint8_t> payload);

void putLe32(std::vector<std::uint8_t>& out, std::uint32_t value);
void putLe64(std::vector<std::uint8_t>& out, std::uint64_t value);
std::uint32_t getLe32(std::span<const std::uint8_t> bytes);
std::uint64_t getLe64(std::span<const std::uint8_t> bytes);

}  // namespace quillo::devicesim
