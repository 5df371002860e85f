// The connections a device worker holds to its device: the device handle, a lockdown
// client, the installation proxy and an app container (house_arrest + AFC, possibly over
// several connections). Used by the worker thread only.
#pragma once

#include "ContainerChannel.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/installation_proxy.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include <string>
#include <vector>

// Label of every lockdown handshake of the device services.
inline constexpr char kLockdownLabel[] = "AppleDevice";

class DeviceConnection {
public:
    explicit DeviceConnection(std::string udid);
    ~DeviceConnection();
    DeviceConnection(const DeviceConnection&) = delete;
    DeviceConnection& operator=(const DeviceConnection&) = delete;

    // idevice_new for the UDID; false when the device is not there.
    bool OpenDevice();
    // Lockdown handshake into the lockdown client; the handshake's result.
    lockdownd_error_t OpenLockdown();
    void CloseLockdown();
    // The device's name, which lockdown tells without pairing; empty when it does not.
    std::string ReadNameBeforePairing();
    // Starts a lockdown service into `service`; false (service null) on an error or port 0.
    bool StartService(const char* name);

    bool OpenInstaller();
    void CloseInstaller();
    // Opens the app's container. Fails when house_arrest refuses the app.
    bool OpenAppContainer(const std::string& bundleId);
    // Opens up to `count` more connections to the open container, for transfers that run in
    // parallel; a connection that cannot be opened is simply left out.
    void OpenMoreContainerChannels(const std::string& bundleId, size_t count);
    // Closes the container's connections.
    void CloseAppContainer();

    const std::string& Udid() const { return udid_; }
    idevice_t Device() const { return device_; }
    lockdownd_client_t Lockdown() const { return lockdown_; }
    lockdownd_service_descriptor_t Service() const { return service_; }
    instproxy_client_t Installer() const { return installer_; }
    afc_client_t ContainerFs() const { return container_.Afc(); }
    // Every open connection to the container, the first one first; empty when it is closed.
    std::vector<afc_client_t> ContainerChannels() const;

private:
    void FreeService();

    const std::string udid_;
    idevice_t device_ = nullptr;
    lockdownd_client_t lockdown_ = nullptr;
    lockdownd_service_descriptor_t service_ = nullptr;
    instproxy_client_t installer_ = nullptr;
    ContainerChannel container_;
    std::vector<ContainerChannel> moreContainers_;
};
