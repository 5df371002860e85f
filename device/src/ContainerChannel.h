// One AFC connection rooted at an app's container: the house_arrest service that vended it
// and the AFC client on the same socket. Freed together.
#pragma once

#include <libimobiledevice/afc.h>
#include <libimobiledevice/house_arrest.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include <string>

class ContainerChannel {
public:
    ContainerChannel() = default;
    ~ContainerChannel() { Close(); }
    ContainerChannel(const ContainerChannel&) = delete;
    ContainerChannel& operator=(const ContainerChannel&) = delete;
    ContainerChannel(ContainerChannel&& other) noexcept;
    ContainerChannel& operator=(ContainerChannel&& other) noexcept;

    // Starts house_arrest through `lockdown` and has it vend the app's container. Fails
    // when the service cannot be started or the device refuses the app.
    bool Open(idevice_t device, lockdownd_client_t lockdown, const std::string& bundleId);
    void Close();

    afc_client_t Afc() const { return afc_; }

private:
    house_arrest_client_t service_ = nullptr;
    afc_client_t afc_ = nullptr;
};
