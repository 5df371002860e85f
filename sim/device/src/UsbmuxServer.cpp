/*
 * Serves the usbmux plist protocol: one accept thread per listener hands each client to
 * ConnectionThreads, whose thread reads tagged request frames and answers them until the client
 * sends Listen or Connect, which keep the socket for the rest of its connection. Listening clients
 * sit in eventClients_ under eventMutex_ and get Attached and Detached messages with tag 0 from
 * setAttached. The device list is borrowed from the caller and is not resized here.
 */
#include "UsbmuxServer.h"

#include "FrameCodec.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace quillo::devicesim {

namespace {
// Values of the Number field in Result messages.
enum ResultCode : std::uint64_t { Ok = 0, BadCommand = 1, BadDevice = 2, ConnectionRefused = 3 };
}

UsbmuxServer::UsbmuxServer(std::vector<std::unique_ptr<VirtualDevice>>& devices,
                           std::string systemBuid)
    : devices_(devices), systemBuid_(std::move(systemBuid)) {}

bool UsbmuxServer::listen(const std::string& unixPath, std::optional<std::uint16_t> tcpPort,
                          std::string& error) {
    // All listeners are added before any thread starts, because each thread keeps a reference into
    // listeners_ that a later push_back could invalidate.
    listeners_.push_back(Socket::listenUnix(unixPath));
    if (!listeners_.back().valid()) {
        error = "cannot listen on " + unixPath;
        return false;
    }
    if (tcpPort) {
        listeners_.push_back(Socket::listenTcp(*tcpPort));
        if (!listeners_.back().valid()) {
            error = "cannot listen on 127.0.0.1:" + std::to_string(*tcpPort);
            return false;
        }
    }
    for (const Socket& listener : listeners_)
        acceptThreads_.emplace_back([this, &listener] { acceptLoop(listener); });
    return true;
}

void UsbmuxServer::stop() {
    for (const Socket& listener : listeners_)
        listener.shutdown();
    for (auto& thread : acceptThreads_)
        thread.join();
    acceptThreads_.clear();
    clients_.stopAll();
    // Cleared only after the joins, since the accept threads referred to these sockets.
    listeners_.clear();
}

void UsbmuxServer::acceptLoop(const Socket& listener) {
    for (;;) {
        Socket client = listener.accept();
        // An invalid socket means the listener was shut down or accept failed; either way this
        // accept thread ends.
        if (!client.valid())
            return;
        clients_.spawn(std::move(client), [this](const Socket& s) { serveClient(s); });
    }
}

Plist UsbmuxServer::result(std::uint64_t number) {
    Plist message = Plist::dict();
    message.set("MessageType", "Result").set("Number", number);
    return message;
}

Plist UsbmuxServer::attachedMessage(const VirtualDevice& device) const {
    Plist message = Plist::dict();
    message.set("MessageType", "Attached")
        .set("DeviceID", std::uint64_t{device.deviceId()})
        .set("Properties", device.usbmuxProperties());
    return message;
}

VirtualDevice* UsbmuxServer::deviceById(std::uint64_t id) const {
    for (const auto& device : devices_)
        if (device->deviceId() == id)
            return device.get();
    return nullptr;
}

VirtualDevice* UsbmuxServer::deviceByUdid(const std::string& udid) const {
    for (const auto& device : devices_)
        if (device->udid() == udid)
            return device.get();
    return nullptr;
}

bool UsbmuxServer::send(const Socket& socket, std::uint32_t tag, const Plist& message) {
    return socket.sendAll(encodeUsbmuxMessage(tag, message.toXml()));
}

void UsbmuxServer::serveClient(const Socket& socket) {
    std::array<std::uint8_t, kUsbmuxHeaderSize> headerBytes{};
    std::vector<std::uint8_t> payload;
    while (socket.recvExact(headerBytes)) {
        const auto header = decodeUsbmuxHeader(headerBytes);
        if (!header)
            return;  // a length that cannot be trusted: the stream is lost
        payload.resize(header->length - kUsbmuxHeaderSize);
        if (!socket.recvExact(payload))
            return;
        // A frame of another type gives an empty Plist, whose missing MessageType ends in a
        // BadCommand result.
        const Plist request = header->type == kUsbmuxPlistType ? Plist::parse(payload) : Plist();
        const std::string type = request.string("MessageType").value_or("");
        if (type == "Listen") {
            // Listen and Connect take the socket over for good, so the request loop ends after
            // either.
            listenForEvents(socket, header->tag);
            return;
        }
        if (type == "Connect") {
            connect(socket, header->tag, request);
            return;
        }
        if (!send(socket, header->tag, answer(request)))
            return;
    }
}

Plist UsbmuxServer::answer(const Plist& request) {
    const std::string type = request.string("MessageType").value_or("");
    if (type == "ListDevices") {
        Plist list = Plist::array();
        {
            // Read under eventMutex_ so the list agrees with the events sent to listeners.
            std::lock_guard lock(eventMutex_);
            for (const auto& device : devices_)
                if (device->attached())
                    list.append(attachedMessage(*device));
        }
        Plist message = Plist::dict();
        message.set("DeviceList", std::move(list));
        return message;
    }
    if (type == "ReadBUID") {
        Plist message = Plist::dict();
        message.set("BUID", systemBuid_);
        return message;
    }
    // Looked up once for all pair-record requests; an absent or unknown PairRecordID gives null
    // and a BadDevice result below.
    VirtualDevice* device = deviceByUdid(request.string("PairRecordID").value_or(""));
    if (type == "ReadPairRecord") {
        const auto record = device ? device->store().hostPairRecord() : std::nullopt;
        if (!record)
            return result(BadDevice);
        Plist message = Plist::dict();
        message.set("PairRecordData", std::span<const std::uint8_t>(record->toBinary()));
        return message;
    }
    if (type == "SavePairRecord") {
        const auto data = request.data("PairRecordData");
        const Plist record = data ? Plist::parse(*data) : Plist();
        if (!device)
            return result(BadDevice);
        // A record is accepted only as a dictionary with a string HostID.
        if (!record.isDict() || !record.string("HostID"))
            return result(BadCommand);
        return result(device->store().saveHostPairRecord(record) ? Ok : BadCommand);
    }
    if (type == "DeletePairRecord") {
        if (!device)
            return result(BadDevice);
        std::error_code ec;
        // The outcome of remove is ignored, so deleting a record that does not exist still answers
        // Ok.
        std::filesystem::remove(device->store().folder() / "host-pair-record.plist", ec);
        return result(Ok);
    }
    return result(BadCommand);
}

void UsbmuxServer::listenForEvents(const Socket& socket, std::uint32_t tag) {
    {
        // The Ok result, the current Attached messages and the registration all happen under one
        // lock, so a concurrent setAttached lands either before, showing in the list, or after, as
        // an event.
        std::lock_guard lock(eventMutex_);
        if (!send(socket, tag, result(Ok)))
            return;
        for (const auto& device : devices_)
            if (device->attached() && !send(socket, 0, attachedMessage(*device)))
                return;
        eventClients_.push_back(&socket);
    }
    // Nothing more is expected from a listener; its end is the client closing.
    std::array<std::uint8_t, 256> discard{};
    while (socket.recvSome(discard) > 0) {
    }
    // Unregistered before returning so setAttached never sends through a pointer to a socket whose
    // connection is over.
    std::lock_guard lock(eventMutex_);
    eventClients_.erase(std::remove(eventClients_.begin(), eventClients_.end(), &socket),
                        eventClients_.end());
}

void UsbmuxServer::setAttached(VirtualDevice& device, bool attached) {
    std::lock_guard lock(eventMutex_);
    // Setting the state it already has sends no event.
    if (device.attached() == attached)
        return;
    device.setAttached(attached);
    Plist message = attachedMessage(device);
    if (!attached) {
        // A Detached message carries only the DeviceID, not the properties.
        message = Plist::dict();
        message.set("MessageType", "Detached").set("DeviceID", std::uint64_t{device.deviceId()});
    }
    for (const Socket* client : eventClients_)
        send(*client, 0, message);
}

void UsbmuxServer::connect(const Socket& socket, std::uint32_t tag, const Plist& request) {
    VirtualDevice* device = deviceById(request.uint("DeviceID").value_or(0));
    // The port travels in network byte order inside the integer.
    const auto port = ntohs(static_cast<std::uint16_t>(request.uint("PortNumber").value_or(0)));
    // A missing DeviceID becomes 0, which matches no device since the simulator numbers them from
    // 1; a detached device is refused the same way.
    if (!device || !device->attached()) {
        send(socket, tag, result(BadDevice));
        return;
    }
    if (!device->canServe(port)) {
        send(socket, tag, result(ConnectionRefused));
        return;
    }
    // After the Ok result the socket carries the device's service bytes instead of usbmux frames
    // until serve returns.
    if (send(socket, tag, result(Ok)))
        device->serve(port, socket);
}

}  // namespace quillo::devicesim
