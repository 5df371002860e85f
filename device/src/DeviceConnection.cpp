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
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// True when house_arrest vended the container: "Status" "Complete" and no "Error".
bool ContainerVended(plist_t answer, const std::string& bundleId) {
    if (answer == nullptr || plist_get_node_type(answer) != PLIST_DICT) {
        DebugTrace("house_arrest gave no answer for '%s'\n", bundleId.c_str());
        return false;
    }
    if (const auto error = DictString(answer, "Error")) {
        DebugTrace("house_arrest refused '%s': %s\n", bundleId.c_str(), error->c_str());
        return false;
    }
    if (DictString(answer, "Status") != "Complete") {
        DebugTrace("house_arrest did not complete for '%s'\n", bundleId.c_str());
        return false;
    }
    return true;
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
    return idevice_new(&device_, udid_.c_str()) == IDEVICE_E_SUCCESS && device_ != nullptr;
}

lockdownd_error_t DeviceConnection::OpenLockdown() {
    CloseLockdown();
    return lockdownd_client_new_with_handshake(device_, &lockdown_, kLockdownLabel);
}

std::string DeviceConnection::ReadNameBeforePairing() {
    lockdownd_client_t client = nullptr;
    if (lockdownd_client_new(device_, &client, kLockdownLabel) != LOCKDOWN_E_SUCCESS) {
        return {};
    }
    plist_t value = nullptr;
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
    CloseLockdown();
}

bool DeviceConnection::OpenAppContainer(const std::string& bundleId) {
    CloseAppContainer();
    if (!StartService("com.apple.mobile.house_arrest")) {
        DebugTrace("Could not start com.apple.mobile.house_arrest!\n");
        return false;
    }
    if (house_arrest_client_new(device_, service_, &containerService_) != HOUSE_ARREST_E_SUCCESS) {
        containerService_ = nullptr;
        DebugTrace("house_arrest_client_new failed!\n");
        return false;
    }
    if (house_arrest_send_command(containerService_, "VendContainer", bundleId.c_str()) !=
        HOUSE_ARREST_E_SUCCESS) {
        DebugTrace("Could not send house_arrest command!\n");
        CloseAppContainer();
        return false;
    }
    plist_t answer = nullptr;
    if (house_arrest_get_result(containerService_, &answer) != HOUSE_ARREST_E_SUCCESS) {
        DebugTrace("Could not get result from document sharing service!\n");
        plist_free(answer);
        CloseAppContainer();
        return false;
    }
    const bool vended = ContainerVended(answer, bundleId);
    plist_free(answer);
    if (!vended || afc_client_new_from_house_arrest_client(containerService_, &containerFs_) !=
                       AFC_E_SUCCESS) {
        if (vended) {
            DebugTrace("Could not get result from document sharing service!\n");
        }
        containerFs_ = nullptr;
        CloseAppContainer();
        return false;
    }
    return true;
}

void DeviceConnection::CloseAppContainer() {
    if (containerFs_ != nullptr) {
        afc_client_free(containerFs_);
        containerFs_ = nullptr;
    }
    if (containerService_ != nullptr) {
        house_arrest_client_free(containerService_);
        containerService_ = nullptr;
    }
}
