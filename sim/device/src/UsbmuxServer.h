#pragma once

#include "ConnectionThreads.h"
#include "Plist.h"
#include "Socket.h"
#include "VirtualDevice.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillo::devicesim {

// The usbmuxd stand-in: plist-protocol usbmux on a UNIX socket (and a loopback TCP port
// when asked) with ListDevices, Listen (live Attached/Detached), Connect, ReadBUID and
// the pair-record requests, for the devices it is given.
class UsbmuxServer {
public:
    UsbmuxServer(std::vector<std::unique_ptr<VirtualDevice>>& devices, std::string systemBuid);
    ~UsbmuxServer() { stop(); }

    bool listen(const std::string& unixPath, std::optional<std::uint16_t> tcpPort,
                std::string& error);
    void stop();

    // Changes a device's attach state and tells every listening client.
    void setAttached(VirtualDevice& device, bool attached);

    // One request (already parsed) to its answer; for Connect and Listen the caller does
    // the rest. Exposed for tests of the protocol rules.
    Plist answer(const Plist& request);

private:
    void acceptLoop(const Socket& listener);
    void serveClient(const Socket& socket);
    bool send(const Socket& socket, std::uint32_t tag, const Plist& message);
    void listenForEvents(const Socket& socket, std::uint32_t tag);
    void connect(const Socket& socket, std::uint32_t tag, const Plist& request);
    VirtualDevice* deviceById(std::uint64_t id) const;
    VirtualDevice* deviceByUdid(const std::string& udid) const;
    Plist attachedMessage(const VirtualDevice& device) const;
    static Plist result(std::uint64_t number);

    std::vector<std::unique_ptr<VirtualDevice>>& devices_;
    const std::string systemBuid_;
    std::vector<Socket> listeners_;
    std::vector<std::thread> acceptThreads_;
    ConnectionThreads clients_;

    // Guards the attach state changes and the set of listening clients, so a client that
    // starts listening sees every device exactly once, either in its first list or as an
    // event.
    std::mutex eventMutex_;
    std::vector<const Socket*> eventClients_;
};

}  // namespace quillo::devicesim
