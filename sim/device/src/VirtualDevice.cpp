/*
 * Holds one simulated device: its description, a store folder with its key and pair record,
 * attach, lock and trust state, the ports StartService handed out and the sockets now being
 * served. Usbmux checks canServe and then calls serve, which registers the socket, runs lockdown
 * or the service the port was given to, and unregisters it; detaching shuts every registered
 * socket so those serve calls return.
 */
#include "VirtualDevice.h"

#include "AfcSession.h"
#include "DeviceKey.h"
#include "HeartbeatService.h"
#include "HostPairRecord.h"
#include "HouseArrestService.h"
#include "InstallationProxy.h"
#include "LockdownSession.h"
#include "NotificationProxy.h"
#include "SpringboardService.h"

#include <array>
#include <chrono>

namespace quillo::devicesim {

namespace {

// The service names offers() accepts.
constexpr std::array<const char*, 6> kServices{
    "com.apple.afc",
    "com.apple.mobile.heartbeat",
    "com.apple.mobile.house_arrest",
    "com.apple.mobile.installation_proxy",
    "com.apple.mobile.notification_proxy",
    "com.apple.springboardservices",
};

// Ports handed out by StartService; the oldest are forgotten beyond this many.
constexpr std::size_t kMaxServicePorts = 256;

}  // namespace

VirtualDevice::VirtualDevice(std::uint32_t deviceId, DeviceDescription description,
                             std::filesystem::path folder, LinkModel::Settings link, bool tls)
    : deviceId_(deviceId),
      description_(std::move(description)),
      tls_(tls),
      store_(std::move(folder)),
      link_(link),
      attached_(description_.attached),
      locked_(description_.locked),
      trust_(description_.trust) {}

bool VirtualDevice::initialize(const std::string& systemBuid, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(store_.folder(), ec);
    key_ = loadOrCreateDeviceKey(store_.folder() / "device-key.pem");
    if (!key_) {
        error = "cannot make the device key in " + store_.folder().string();
        return false;
    }
    std::optional<Plist> hostPairRecord;
    // A host pair record is made only for a device described as paired whose store is not yet
    // seeded, so an already seeded store gets no new record.
    if (description_.paired && !store_.seeded()) {
        hostPairRecord = makeHostPairRecord(key_.get(), systemBuid,
                                            description_.values.string("WiFiAddress").value_or(""));
        if (!hostPairRecord) {
            error = "cannot make the pair record of " + udid();
            return false;
        }
    }
    return store_.initialize(description_, hostPairRecord, error);
}

std::string VirtualDevice::name() const {
    return description_.values.string("DeviceName").value_or("");
}

Plist VirtualDevice::usbmuxProperties() const {
    Plist p = Plist::dict();
    p.set("ConnectionType", "USB")
        .set("DeviceID", std::uint64_t{deviceId_})
        .set("SerialNumber", udid())
        .set("ProductID", std::uint64_t{0x12a8})
        .set("LocationID", std::uint64_t{0x14100000} + deviceId_)
        .set("ConnectionSpeed", std::uint64_t{480000000});
    return p;
}

void VirtualDevice::setAttached(bool attached) {
    attached_ = attached;
    if (attached) {
        // Plugged in anew, a phone whose person refused asks again.
        TrustState denied = TrustState::Denied;
        // Only Denied turns into Pending; any other trust state is left as it is.
        trust_.compare_exchange_strong(denied, TrustState::Pending);
        return;
    }
    // attached_ is already false when this lock is taken, so a racing track either registered its
    // socket first, and it is shut down here, or sees the device detached and refuses it.
    std::lock_guard lock(connectionMutex_);
    for (const Socket* socket : connections_)
        socket->shutdown();
}

Plist VirtualDevice::domain(const std::string& name) const {
    if (name.empty()) {
        Plist values = description_.values;
        // The main domain adds the current lock state and the current time as seconds since 1970,
        // a double with fractions of a second.
        values.set("PasswordProtected", locked());
        const std::chrono::duration<double> now =
            std::chrono::system_clock::now().time_since_epoch();
        values.set("TimeIntervalSince1970", now.count());
        return values;
    }
    if (name == "com.apple.mobile.battery")
        return description_.battery;
    if (name == "com.apple.disk_usage")
        return description_.diskUsage;
    // Any other domain name gives an empty Plist.
    return {};
}

AfcDeviceInfo VirtualDevice::afcDeviceInfo() const {
    return {description_.values.string("ProductType").value_or("iPhone"),
            description_.diskUsage.uint("TotalDataCapacity").value_or(0),
            description_.diskUsage.uint("TotalDataAvailable").value_or(0)};
}

std::optional<std::string> VirtualDevice::publicKeyPem() const {
    return quillo::devicesim::publicKeyPem(key_.get());
}

TlsChannel::Identity VirtualDevice::tlsIdentity(const Plist& trustedHost) const {
    const auto text = [&](const char* key) {
        // A missing DeviceCertificate or RootCertificate becomes an empty string.
        const auto bytes = trustedHost.data(key).value_or(std::vector<std::uint8_t>{});
        return std::string(bytes.begin(), bytes.end());
    };
    return {text("DeviceCertificate"), key_.get(), text("RootCertificate")};
}

bool VirtualDevice::offers(const std::string& service) {
    for (const char* known : kServices)
        if (service == known)
            return true;
    return false;
}

std::uint16_t VirtualDevice::startService(const std::string& service) {
    std::lock_guard lock(portMutex_);
    const std::uint16_t port = nextPort_;
    // Ports count up to 65000 and then wrap, so the port after 65000 is 49152.
    nextPort_ = nextPort_ == 65000 ? 49152 : static_cast<std::uint16_t>(nextPort_ + 1);
    // A wrapped port that is still known gets the new service but is not queued again, so
    // portOrder_ holds each port once.
    if (servicePorts_.insert_or_assign(port, service).second)
        portOrder_.push_back(port);
    // Past 256 ports the oldest queued one is dropped, and a later Connect to it is refused by
    // canServe.
    if (portOrder_.size() > kMaxServicePorts) {
        servicePorts_.erase(portOrder_.front());
        portOrder_.pop_front();
    }
    return port;
}

std::optional<std::string> VirtualDevice::serviceOnPort(std::uint16_t port) const {
    std::lock_guard lock(portMutex_);
    const auto it = servicePorts_.find(port);
    if (it == servicePorts_.end())
        return std::nullopt;
    return it->second;
}

bool VirtualDevice::canServe(std::uint16_t port) const {
    // The lockdown port is always served; any other port only once StartService has named a
    // service for it.
    return port == kLockdownPort || serviceOnPort(port).has_value();
}

bool VirtualDevice::track(const Socket& socket) {
    std::lock_guard lock(connectionMutex_);
    // A detached device takes no new connections; serve then returns at once.
    if (!attached_)
        return false;
    connections_.insert(&socket);
    return true;
}

void VirtualDevice::untrack(const Socket& socket) {
    std::lock_guard lock(connectionMutex_);
    connections_.erase(&socket);
}

void VirtualDevice::serve(std::uint16_t port, const Socket& socket) {
    if (!track(socket))
        return;
    ServiceStream stream(socket, link_);
    // A port whose service has no handler below gets nothing served: the socket is untracked and
    // serve returns.
    const std::string service =
        port == kLockdownPort ? std::string() : serviceOnPort(port).value_or("");
    if (port == kLockdownPort) {
        LockdownSession(*this).serve(stream);
    } else if (service == "com.apple.afc") {
        // AFC works on the store's media folder and shares this device's faults_.
        AfcSession(store_.mediaPath(), &faults_, afcDeviceInfo()).serve(stream);
    } else if (service == "com.apple.mobile.heartbeat") {
        HeartbeatService().serve(stream);
    } else if (service == "com.apple.mobile.house_arrest") {
        HouseArrestService(*this).serve(stream);
    } else if (service == "com.apple.mobile.installation_proxy") {
        InstallationProxy(*this).serve(stream);
    } else if (service == "com.apple.mobile.notification_proxy") {
        NotificationProxy().serve(stream);
    } else if (service == "com.apple.springboardservices") {
        SpringboardService(*this).serve(stream);
    }
    // Reached when the session ends, including after setAttached shut the socket down.
    untrack(socket);
}

}  // namespace quillo::devicesim
