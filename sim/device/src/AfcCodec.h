#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillo::devicesim {

// AFC packets: the magic "CFA6LPAA", then entire_length, this_length, packet_num and
// operation as little-endian u64. The request's own data (paths, handles) lies between the
// header and this_length; bulk data (FileWrite) follows up to entire_length.
namespace afc {
enum Op : std::uint64_t {
    Status = 0x01,
    Data = 0x02,
    ReadDir = 0x03,
    RemovePath = 0x08,
    MakeDir = 0x09,
    GetFileInfo = 0x0A,
    GetDeviceInfo = 0x0B,
    FileOpen = 0x0D,
    FileOpenResult = 0x0E,
    FileRead = 0x0F,
    FileWrite = 0x10,
    FileSeek = 0x11,
    FileTell = 0x12,
    FileTellResult = 0x13,
    FileClose = 0x14,
    FileSetSize = 0x15,
    RenamePath = 0x18,
    MakeLink = 0x1C,
    RemovePathAndContents = 0x22,
};
enum Error : std::uint64_t {
    Success = 0,
    UnknownError = 1,
    OpHeaderInvalid = 2,
    NoResources = 3,
    ReadError = 4,
    WriteError = 5,
    InvalidArg = 7,
    ObjectNotFound = 8,
    ObjectIsDir = 9,
    PermDenied = 10,
    OpNotSupported = 15,
    ObjectExists = 16,
    NoSpaceLeft = 18,
    IoError = 20,
    DirNotEmpty = 33,
};
}  // namespace afc

struct AfcHeader {
    std::uint64_t entireLength = 0;
    std::uint64_t thisLength = 0;
    std::uint64_t packetNum = 0;
    std::uint64_t operation = 0;
};

inline constexpr std::size_t kAfcHeaderSize = 40;
// Largest packet the simulator accepts; clients write files in chunks far below this.
inline constexpr std::uint64_t kMaxAfcPacket = 64u << 20;

// Header of a packet; empty for a wrong magic or inconsistent lengths.
std::optional<AfcHeader> decodeAfcHeader(std::span<const std::uint8_t> bytes);
// A whole packet: header, then the request part, then bulk data.
std::vector<std::uint8_t> encodeAfcPacket(std::uint64_t packetNum, std::uint64_t operation,
                                          std::span<const std::uint8_t> requestPart,
                                          std::span<const std::uint8_t> bulk);

// Bounds-checked readers of a request part.
class AfcRequest {
public:
    explicit AfcRequest(std::span<const std::uint8_t> part) : part_(part) {}
    std::optional<std::uint64_t> u64(std::size_t offset) const;
    // NUL-terminated text from offset (or to the end of the part when no NUL follows);
    // nextOffset receives the position after the terminator.
    std::optional<std::string> text(std::size_t offset, std::size_t* nextOffset = nullptr) const;

private:
    std::span<const std::uint8_t> part_;
};

}  // namespace quillo::devicesim
