/*
 * Opens and releases one house_arrest-vended AFC connection to an app container. Open frees any
 * earlier pair and starts the service through the given lockdown client. It then asks the service
 * to vend the bundle's container and checks the reply with ContainerVended. Only then does it
 * build the AFC client on that service; every failure path leaves both handles null. A move hands
 * both handles over and nulls them in the source, so the source's destructor frees nothing.
 */
#include "ContainerChannel.h"

#include "device/PropertyText.h"

#include "common/Trace.h"

#include <utility>

namespace {

// True when house_arrest vended the container: "Status" "Complete" and no "Error".
bool ContainerVended(plist_t answer, const std::string& bundleId) {
    // A missing reply, or one that is not a dictionary, counts as a refusal, so the later key
    // lookups always see a dictionary.
    if (answer == nullptr || plist_get_node_type(answer) != PLIST_DICT) {
        DebugTrace("house_arrest gave no answer for '%s'\n", bundleId.c_str());
        return false;
    }
    // An Error key decides the refusal even when Status also says Complete.
    if (const auto error = DictString(answer, "Error")) {
        DebugTrace("house_arrest refused '%s': %s\n", bundleId.c_str(), error->c_str());
        return false;
    }
    // An absent Status compares unequal to "Complete", so such a reply fails too.
    if (DictString(answer, "Status") != "Complete") {
        DebugTrace("house_arrest did not complete for '%s'\n", bundleId.c_str());
        return false;
    }
    return true;
}

}  // namespace

ContainerChannel::ContainerChannel(ContainerChannel&& other) noexcept
    : service_(std::exchange(other.service_, nullptr)), afc_(std::exchange(other.afc_, nullptr)) {}

ContainerChannel& ContainerChannel::operator=(ContainerChannel&& other) noexcept {
    // Without this guard, a self-move would Close and free the very handles it is about to take
    // back.
    if (this != &other) {
        Close();
        service_ = std::exchange(other.service_, nullptr);
        afc_ = std::exchange(other.afc_, nullptr);
    }
    return *this;
}

bool ContainerChannel::Open(idevice_t device, lockdownd_client_t lockdown,
                            const std::string& bundleId) {
    // Reopening a live channel frees its old AFC client and service first.
    Close();
    lockdownd_service_descriptor_t descriptor = nullptr;
    if (lockdown == nullptr ||
        lockdownd_start_service(lockdown, "com.apple.mobile.house_arrest", &descriptor) !=
            LOCKDOWN_E_SUCCESS ||
        descriptor == nullptr || descriptor->port == 0) {
        lockdownd_service_descriptor_free(descriptor);
        DebugTrace("Could not start com.apple.mobile.house_arrest!\n");
        return false;
    }
    const house_arrest_error_t created = house_arrest_client_new(device, descriptor, &service_);
    lockdownd_service_descriptor_free(descriptor);
    if (created != HOUSE_ARREST_E_SUCCESS) {
        // Cleared so that a later Close never frees whatever the failed call left in the handle.
        service_ = nullptr;
        DebugTrace("house_arrest_client_new failed!\n");
        return false;
    }
    if (house_arrest_send_command(service_, "VendContainer", bundleId.c_str()) !=
        HOUSE_ARREST_E_SUCCESS) {
        DebugTrace("Could not send house_arrest command!\n");
        Close();
        return false;
    }
    plist_t answer = nullptr;
    if (house_arrest_get_result(service_, &answer) != HOUSE_ARREST_E_SUCCESS) {
        DebugTrace("Could not get result from document sharing service!\n");
        plist_free(answer);
        Close();
        return false;
    }
    const bool vended = ContainerVended(answer, bundleId);
    plist_free(answer);
    // The AFC client is built on the house_arrest service's own connection, so the service has to
    // stay open as long as afc_.
    if (!vended || afc_client_new_from_house_arrest_client(service_, &afc_) != AFC_E_SUCCESS) {
        if (vended) {
            DebugTrace("Could not get result from document sharing service!\n");
        }
        // Cleared for the same reason as service_ above, before Close frees the service.
        afc_ = nullptr;
        Close();
        return false;
    }
    return true;
}

void ContainerChannel::Close() {
    // The AFC client is freed before the house_arrest service it was built on.
    if (afc_ != nullptr) {
        afc_client_free(afc_);
        afc_ = nullptr;
    }
    if (service_ != nullptr) {
        house_arrest_client_free(service_);
        service_ = nullptr;
    }
}
