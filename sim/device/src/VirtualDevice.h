#pragma once

#include "AfcSession.h"
#include "DeviceDescription.h"
#include "DeviceStore.h"
#include "FaultPlan.h"
#include "LinkModel.h"
#include "Plist.h"
#include "Socket.h"
#include "TlsChannel.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace quillo::devicesim {

// One simulated iPhone behind the usbmux stand-in: its identity and lockdown values, its
// attach and passcode-lock state, its services and the connections open to it.
class VirtualDevice {
public:
    static constexpr std::uint16_t kLockdownPort = 62078;

    // With tls, lockdown sessions switch to TLS as on a phone; without, they stay plain.
    VirtualDevice(std::uint32_t deviceId, DeviceDescription description,
                  std::filesystem::path folder, LinkModel::Settings link, bool tls = true);

    // Creates or reopens the device's folder and its key.
    bool initialize(const std::string& systemBuid, std::string& error);

    std::uint32_t deviceId() const { return deviceId_; }
    const std::string& udid() const { return description_.udid; }
    std::string name() const;
    // The Properties dictionary of usbmux's Attached message and device list.
    Plist usbmuxProperties() const;

    bool attached() const { return attached_; }
    void setAttached(bool attached);
    bool locked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }
    TrustState trust() const { return trust_; }
    void setTrust(TrustState trust) { trust_ = trust; }

    // A lockdown domain as a dictionary ("" is the root domain); empty for unknown ones.
    Plist domain(const std::string& name) const;
    std::optional<std::string> publicKeyPem() const;
    bool tls() const { return tls_; }
    // What lockdown's TLS shows and trusts for a host (see DeviceStore::trustedHost).
    TlsChannel::Identity tlsIdentity(const Plist& trustedHost) const;
    // AFC's device information: model and data partition as the description gives them.
    AfcDeviceInfo afcDeviceInfo() const;

    // Services lockdown may start, and the ports they were started on.
    static bool offers(const std::string& service);
    std::uint16_t startService(const std::string& service);
    std::optional<std::string> serviceOnPort(std::uint16_t port) const;

    // Serves one usbmux Connect to a device port on the calling thread, until either side
    // closes or the device is detached. False when nothing listens on that port.
    bool canServe(std::uint16_t port) const;
    void serve(std::uint16_t port, const Socket& socket);

    DeviceStore& store() { return store_; }
    FaultPlan& faults() { return faults_; }

private:
    bool track(const Socket& socket);
    void untrack(const Socket& socket);

    const std::uint32_t deviceId_;
    const DeviceDescription description_;
    const bool tls_;
    Key key_;
    DeviceStore store_;
    FaultPlan faults_;
    LinkModel link_;
    std::atomic<bool> attached_;
    std::atomic<bool> locked_;
    std::atomic<TrustState> trust_;

    mutable std::mutex portMutex_;
    std::map<std::uint16_t, std::string> servicePorts_;
    std::deque<std::uint16_t> portOrder_;  // oldest first
    std::uint16_t nextPort_ = 49152;
    std::mutex connectionMutex_;
    std::set<const Socket*> connections_;
};

}  // namespace quillo::devicesim
