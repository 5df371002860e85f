#pragma once

#include "LinkModel.h"
#include "Plist.h"
#include "Socket.h"

#include <cstdint>
#include <span>

namespace quillo::devicesim {

// The device end of one connection to a device port: raw bytes and plist frames, paced
// by the device's link model (one round-trip delay each time the device turns from reading
// to answering).
class ServiceStream {
public:
    enum class Format { Xml, Binary };

    ServiceStream(const Socket& socket, LinkModel& link) : socket_(socket), link_(link) {}

    bool readExact(std::span<std::uint8_t> buffer);
    bool write(std::span<const std::uint8_t> bytes);
    bool waitReadable(int timeoutMs) const { return socket_.waitReadable(timeoutMs); }

    // A 4-byte big-endian length and a plist. Empty on end of stream or a bad frame; a
    // frame whose payload is not a plist gives an empty Plist with ok() still true.
    Plist readPlist();
    bool ok() const { return ok_; }
    bool writePlist(const Plist& message, Format format = Format::Xml);

private:
    const Socket& socket_;
    LinkModel& link_;
    bool lastWasRead_ = false;
    bool ok_ = true;
};

}  // namespace quillo::devicesim
