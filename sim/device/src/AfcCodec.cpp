/*
 * Frames and parses AFC packets. decodeAfcHeader checks the 8-byte magic and reads four
 * little-endian u64 fields, and encodeAfcPacket writes the same layout back. AfcRequest reads
 * fixed-width numbers and NUL-terminated text out of a request part without reading past its end.
 */
#include "AfcCodec.h"

#include "FrameCodec.h"

#include <algorithm>
#include <cstring>

namespace quillo::devicesim {

namespace {
constexpr char kMagic[] = "CFA6LPAA";
}

std::optional<AfcHeader> decodeAfcHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kAfcHeaderSize || std::memcmp(bytes.data(), kMagic, 8) != 0)
        return std::nullopt;
    AfcHeader h{getLe64(bytes.subspan(8)), getLe64(bytes.subspan(16)), getLe64(bytes.subspan(24)),
                getLe64(bytes.subspan(32))};
    // Lengths must nest as header size ≤ this_length ≤ entire_length ≤ limit, so callers can
    // subtract kAfcHeaderSize and split the body at this_length without underflow.
    if (h.thisLength < kAfcHeaderSize || h.entireLength < h.thisLength ||
        h.entireLength > kMaxAfcPacket)
        return std::nullopt;
    return h;
}

std::vector<std::uint8_t> encodeAfcPacket(std::uint64_t packetNum, std::uint64_t operation,
                                          std::span<const std::uint8_t> requestPart,
                                          std::span<const std::uint8_t> bulk) {
    std::vector<std::uint8_t> out(kMagic, kMagic + 8);
    // this_length covers the header and the request part only, and entire_length adds the bulk: 40
    // + 16 request bytes + 100 bulk bytes gives 56 and 156.
    const std::uint64_t thisLength = kAfcHeaderSize + requestPart.size();
    putLe64(out, thisLength + bulk.size());
    putLe64(out, thisLength);
    putLe64(out, packetNum);
    putLe64(out, operation);
    out.insert(out.end(), requestPart.begin(), requestPart.end());
    out.insert(out.end(), bulk.begin(), bulk.end());
    return out;
}

std::optional<std::uint64_t> AfcRequest::u64(std::size_t offset) const {
    // Testing offset first and then comparing the remaining size keeps offset + 8 from ever being
    // computed, so it cannot overflow.
    if (offset > part_.size() || part_.size() - offset < 8)
        return std::nullopt;
    return getLe64(part_.subspan(offset));
}

std::optional<std::string> AfcRequest::text(std::size_t offset, std::size_t* nextOffset) const {
    if (offset >= part_.size())
        return std::nullopt;
    const auto begin = part_.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto end = std::find(begin, part_.end(), std::uint8_t{0});
    // With no NUL, end is part_.end() and nextOffset lands one past the part, so a following
    // text() call at that offset returns empty.
    if (nextOffset)
        *nextOffset = static_cast<std::size_t>(end - part_.begin()) + 1;
    return std::string(begin, end);
}

}  // namespace quillo::devicesim
