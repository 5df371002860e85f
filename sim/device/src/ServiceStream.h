#pragma once

#include "LinkModel.h"
#include "Plist.h"
#include "Socket.h"
#include "TlsChannel.h"

#include <cstdint>
#include <memory>
#include <span>

namespace quillo::devicesim {

// The device end of one connection to a device port: raw bytes and plist frames, paced
// by the device's link model (one round-trip delay each time the device turns from reading
// to answering). A connection may switch to TLS and back, as lockdown does around a session.
class ServiceStream {
public:
    enum class Format { Xml, Binary };

    ServiceStream(const Socket& socket, LinkModel& link) : socket_(socket), link_(link) {}

    bool readExact(std::span<std::uint8_t> buffer);
    bool write(std::span<const std::uint8_t> bytes);
    bool waitReadable(int timeoutMs) const;

    // Switches to TLS (a failed handshake ends the stream) and back to plain bytes.
    bool startTls(const TlsChannel::Identity& identity);
    void endTls();
    bool secure() const { return tls_ != nullptr; }

    // A 4-byte big-endian length and a plist. Empty on end of stream or a bad frame; a
    // frame whose payload is not a plist gives an empty Plist with ok() still true.
    Plist readPlist();
    bool ok() const { return ok_; }
    bool writePlist(const Plist& message, Format format = Format::Xml);

private:
    const Socket& socket_;
    LinkModel& link_;
    std::unique_ptr<TlsChannel> tls_;
    bool lastWasRead_ = false;
    bool ok_ = true;
};

}  // namespace quillo::devicesim
