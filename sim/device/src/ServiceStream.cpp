/*
 * Moves raw bytes and length-framed plists over a socket or, after startTls, over a TlsChannel on
 * that same socket, charging every transfer to the shared LinkModel. A failed read or write clears
 * ok_, and a round-trip is charged once each time a write follows a read.
 */
#include "ServiceStream.h"

#include "FrameCodec.h"

#include <array>
#include <vector>

namespace quillo::devicesim {

bool ServiceStream::readExact(std::span<std::uint8_t> buffer) {
    if (!(tls_ ? tls_->readExact(buffer) : socket_.recvExact(buffer))) {
        ok_ = false;
        return false;
    }
    link_.carry(buffer.size());
    lastWasRead_ = true;
    return true;
}

bool ServiceStream::write(std::span<const std::uint8_t> bytes) {
    // Only the first write after a read pays the round-trip; later writes in the same answer pay
    // only for their bytes.
    if (lastWasRead_) {
        link_.roundTrip();
        lastWasRead_ = false;
    }
    link_.carry(bytes.size());
    if (!(tls_ ? tls_->write(bytes) : socket_.sendAll(bytes)))
        ok_ = false;
    return ok_;
}

bool ServiceStream::waitReadable(int timeoutMs) const {
    // The TLS layer may already hold decrypted bytes it pulled off the socket, so polling the
    // socket alone could wait for data that has already arrived.
    return (tls_ && tls_->pending()) || socket_.waitReadable(timeoutMs);
}

bool ServiceStream::startTls(const TlsChannel::Identity& identity) {
    if (!tls_)
        tls_ = TlsChannel::accept(socket_.fd(), identity);
    ok_ = tls_ != nullptr;
    return ok_;
}

void ServiceStream::endTls() {
    // Reads up to the host's close_notify first, so plain bytes sent after it are not taken for
    // TLS records.
    if (tls_)
        tls_->awaitClose();
    tls_.reset();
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
