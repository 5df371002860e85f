/*
 * Holds one device's libimobiledevice handles and opens them in order: OpenDevice first, then a
 * lockdown client, then services and app containers built on it. OpenInstaller opens lockdown
 * itself. OpenAppContainer and OpenMoreContainerChannels borrow lockdown_, so it must be open
 * before they are called. The destructor frees the containers, then the installer with lockdown,
 * then the service descriptor, then the device.
 */
#include "DeviceConnection.h"

#include "device/PropertyText.h"

#include "common/Trace.h"

#include <csignal>
#include <mutex>
#include <utility>

namespace {

// libimobiledevice ends a TLS session with a close alert, also on a connection the phone
// has already closed (a cable pulled mid-session); that write must fail, not end the
// process with SIGPIPE.
void IgnoreBrokenPipes() {
    static std::once_flag once;
    // The once_flag sets the handler a single time per process, however many connections are made.
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace

DeviceConnection::DeviceConnection(std::string udid) : udid_(std::move(udid)) {
    IgnoreBrokenPipes();
}

DeviceConnection::~DeviceConnection() {
    CloseAppContainer();
    CloseInstaller();
    FreeService();
    if (device_ != nullptr) {
        idevice_free(device_);
    }
}

bool DeviceConnection::OpenDevice() {
    // Success needs both the success code and a non-null handle.
    return idevice_new(&device_, udid_.c_str()) == IDEVICE_E_SUCCESS && device_ != nullptr;
}

lockdownd_error_t DeviceConnection::OpenLockdown() {
    // Any earlier lockdown client is freed first, so repeated calls do not leak.
    CloseLockdown();
    return lockdownd_client_new_with_handshake(device_, &lockdown_, kLockdownLabel);
}

std::string DeviceConnection::ReadNameBeforePairing() {
    lockdownd_client_t client = nullptr;
    // Uses a plain client without the pairing handshake, so the name can be read from a device not
    // yet paired.
    if (lockdownd_client_new(device_, &client, kLockdownLabel) != LOCKDOWN_E_SUCCESS) {
        return {};
    }
    plist_t value = nullptr;
    // The return code is ignored; a missing value or one StringValue cannot read gives an empty
    // name.
    lockdownd_get_value(client, nullptr, "DeviceName", &value);
    std::string name = value != nullptr ? StringValue(value).value_or("") : "";
    plist_free(value);
    lockdownd_client_free(client);
    return name;
}

void DeviceConnection::CloseLockdown() {
    if (lockdown_ != nullptr) {
        lockdownd_client_free(lockdown_);
        lockdown_ = nullptr;
    }
}

void DeviceConnection::FreeService() {
    if (service_ != nullptr) {
        lockdownd_service_descriptor_free(service_);
        service_ = nullptr;
    }
}

bool DeviceConnection::StartService(const char* name) {
    FreeService();
    // A zero port counts as failure. The descriptor is then freed, so service_ is null after any
    // failure.
    if (lockdown_ == nullptr ||
        lockdownd_start_service(lockdown_, name, &service_) != LOCKDOWN_E_SUCCESS ||
        service_ == nullptr || service_->port == 0) {
        FreeService();
        return false;
    }
    return true;
}

bool DeviceConnection::OpenInstaller() {
    FreeService();
    installer_ = nullptr;
    if (OpenLockdown() != LOCKDOWN_E_SUCCESS) {
        DebugTrace("Could not connect to lockdownd. Exiting.\n");
        return false;
    }
    if (!StartService("com.apple.mobile.installation_proxy")) {
        DebugTrace("Could not start com.apple.mobile.installation_proxy!\n");
        return false;
    }
    // The installation proxy connects through the descriptor that StartService left in service_.
    if (instproxy_client_new(device_, service_, &installer_) != INSTPROXY_E_SUCCESS) {
        installer_ = nullptr;
        DebugTrace("Could not connect to installation_proxy!\n");
        return false;
    }
    return true;
}

void DeviceConnection::CloseInstaller() {
    if (installer_ != nullptr) {
        instproxy_client_free(installer_);  // waits for a running status thread
        installer_ = nullptr;
    }
    // Closing the installer also drops the lockdown client.
    CloseLockdown();
}

bool DeviceConnection::OpenAppContainer(const std::string& bundleId) {
    CloseAppContainer();
    return container_.Open(device_, lockdown_, bundleId);
}

void DeviceConnection::OpenMoreContainerChannels(const std::string& bundleId, size_t count) {
    // Extra channels open only while the main container is open. The first refusal ends the loop
    // and keeps the channels opened so far.
    for (size_t i = 0; i < count && container_.Afc() != nullptr; ++i) {
        ContainerChannel channel;
        if (!channel.Open(device_, lockdown_, bundleId)) {
            DebugTrace("no further connection to the container of '%s'\n", bundleId.c_str());
            return;
        }
        moreContainers_.push_back(std::move(channel));
    }
}

std::vector<afc_client_t> DeviceConnection::ContainerChannels() const {
    std::vector<afc_client_t> channels;
    // Empty while the main container is closed; otherwise the main channel comes first, and
    // restore uses that first entry to make folders and links.
    if (container_.Afc() != nullptr) {
        channels.push_back(container_.Afc());
        for (const ContainerChannel& channel : moreContainers_) {
            channels.push_back(channel.Afc());
        }
    }
    return channels;
}

void DeviceConnection::CloseAppContainer() {
    // The extra channels are freed before the main one.
    moreContainers_.clear();
    container_.Close();
}
