/*
 * Lists the devices the library reports, once per UDID, each with the name read over a fresh
 * connection before pairing. A device that cannot be opened is still listed, with an empty name.
 */
#include "device/AttachedDevices.h"

#include "DeviceConnection.h"

#include <libimobiledevice/libimobiledevice.h>

#include <algorithm>

bool ListAttachedDevices(std::vector<AttachedDevice>& devices) {
    devices.clear();
    char** udids = nullptr;
    int count = 0;
    // On failure `devices` stays empty, since it was cleared above.
    if (idevice_get_device_list(&udids, &count) != IDEVICE_E_SUCCESS) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        std::string udid = udids[i];
        // A device reachable over USB and the network is listed twice.
        if (std::any_of(devices.begin(), devices.end(),
                        [&](const AttachedDevice& known) { return known.udid == udid; })) {
            continue;
        }
        DeviceConnection connection(udid);
        std::string name = connection.OpenDevice() ? connection.ReadNameBeforePairing() : "";
        devices.push_back({std::move(udid), std::move(name)});
    }
    idevice_device_list_free(udids);
    return true;
}
