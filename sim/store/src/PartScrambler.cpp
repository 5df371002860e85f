/*
 * Turns a plain second-part archive into its served form and back. ScramblePart masks the first
 * and last 13 bytes with a seeded generator, and UnscramblePart recovers them from the masks
 * stored beside them.
 */
#include "PartScrambler.h"

#include <random>

namespace quillo::storesim {

namespace {

// Draws 13 masks in order from `random`, so the head block uses the first 13 draws and the tail
// block the next 13; the same seed gives the same bytes.
std::string MakeBlock(const std::string& data, std::mt19937& random) {
    std::string block(kScrambleBlockBytes, '\0');
    for (size_t i = 0; i < kScrambleDataBytes; ++i) {
        auto mask = static_cast<char>(random() & 0xFF);
        block[kScrambleDataBytes + i] = mask;
        block[i] = static_cast<char>(data[i] ^ mask);
    }
    return block;
}

std::string ReadBlock(const std::string& block) {
    std::string data(kScrambleDataBytes, '\0');
    for (size_t i = 0; i < kScrambleDataBytes; ++i) {
        data[i] = static_cast<char>(block[i] ^ block[kScrambleDataBytes + i]);
    }
    return data;
}

}  // namespace

std::string ScramblePart(const std::string& plain, uint32_t seed) {
    std::mt19937 random(seed);
    // The length between the two 13-byte ends. For 100 plain bytes it is 74, and the served form
    // is 26 + 74 + 26 = 126 bytes.
    size_t middle = plain.size() - 2 * kScrambleDataBytes;
    return MakeBlock(plain.substr(0, kScrambleDataBytes), random) +
           plain.substr(kScrambleDataBytes, middle) +
           MakeBlock(plain.substr(kScrambleDataBytes + middle), random);
}

std::optional<std::string> UnscramblePart(const std::string& served) {
    if (served.size() < 2 * kScrambleBlockBytes) {
        return std::nullopt;
    }
    size_t middle = served.size() - 2 * kScrambleBlockBytes;
    return ReadBlock(served.substr(0, kScrambleBlockBytes)) +
           served.substr(kScrambleBlockBytes, middle) +
           ReadBlock(served.substr(kScrambleBlockBytes + middle));
}

}  // namespace quillo::storesim
