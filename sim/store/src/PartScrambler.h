// The served form of a package's second part: a 26-byte head block, the middle bytes and a
// 26-byte tail block. Each block is 13 data bytes XOR-ed with the 13 mask bytes that follow
// them; the plain archive is the 13 data bytes of the head, the middle and the 13 data bytes
// of the tail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillo::storesim {

inline constexpr size_t kScrambleDataBytes = 13;
inline constexpr size_t kScrambleBlockBytes = 2 * kScrambleDataBytes;

// `plain` must hold at least 26 bytes; `seed` picks the masks.
std::string ScramblePart(const std::string& plain, uint32_t seed);

// The plain archive, or none for a served file shorter than two blocks.
std::optional<std::string> UnscramblePart(const std::string& served);

}  // namespace quillo::storesim
