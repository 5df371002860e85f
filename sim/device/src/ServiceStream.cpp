#include "ServiceStream.h"

#include "FrameCodec.h"

#include <array>
#include <vector>

namespace quillo::devicesim {

bool ServiceStream::readExact(std::span<std::uint8_t> buffer) {
    if (!socket_.recvExact(buffer)) {
        ok_ = false;
        return false;
    }
    link_.carry(buffer.size());
    lastWasRead_ = true;
    return true;
}

bool ServiceStream::write(std::span<const std::uint8_t> bytes) {
    if (lastWasRead_) {
        link_.roundTrip();
        lastWasRead_ = false;
    }
    link_.carry(bytes.size());
    if (!socket_.sendAll(bytes))
        ok_ = false;
    return ok_;
}

Plist ServiceStream::readPlist() {
    std::array<std::uint8_t, 4> prefix{};
    if (!readExact(prefix))
        return {};
    const auto length = decodeFrameLength(prefix);
    if (!length) {
        ok_ = false;
        return {};
    }
    std::vector<std::uint8_t> payload(*length);
    if (!readExact(payload))
        return {};
    return Plist::parse(payload);
}

bool ServiceStream::writePlist(const Plist& message, Format format) {
    std::vector<std::uint8_t> payload;
    if (format == Format::Binary) {
        payload = message.toBinary();
    } else {
        const std::string xml = message.toXml();
        payload.assign(xml.begin(), xml.end());
    }
    return write(encodeFrame(payload));
}

}  // namespace quillo::devicesim
