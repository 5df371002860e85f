// The attached devices as the window knows them: the one shown, what was read of each, the
// listing whose catalogue answer is awaited, and the page the window shows for the shown
// device's state. The window shows one device at a time, the current one; what arrives about
// another device or about an earlier listing is dropped. User-interface thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/DevicePage.h"
#include "device/DeviceTypes.h"
#include "platform/MessageLoop.h"
#include "repair/AppClassifier.h"
#include "repair/IpaItemInfo.h"

class AppLists;
class DeviceSessionHost;
class RepairPipeline;

class DeviceSession {
public:
    DeviceSession(DeviceSessionHost& host, AppLists& lists, DevicePage& page,
                  RepairPipeline& pipeline);

    void OnDeviceConnected(const std::string& udid);
    void OnDeviceName(const std::string& name);
    // The device waits for the person (locked, or not yet trusting this computer).
    void OnDeviceWaiting(DeviceState state);
    void OnDeviceInfo(std::unique_ptr<DeviceProperties> properties);
    void OnDeviceDisconnected(const std::string& udid);
    void OnAppList(const DeviceAppList& listing);
    void OnAppListFailed(const std::string& udid);
    // The catalogue's answer (or its failure) for the listing numbered `serial`.
    void OnCatalogResult(LPARAM serial, std::unique_ptr<std::vector<IpaItemInfo>> answers);
    void OnCatalogFailed(LPARAM serial);

    // Makes the most recently attached device still attached the shown one, if there is one.
    void ShowAttachedDevice();
    // Shows the device page in a state that comes before the lists (not over shown lists
    // unless `evenOverLists`).
    void ShowDeviceState(DeviceState state, bool evenOverLists = false);
    // From now on a leaving device is let go without the disconnect notice.
    void SetQuitting() { quitting_ = true; }
    // From now on only the device `udid` is shown, however many others are attached; with an
    // empty UDID, the first device shown from now on. While it is away the page says so.
    void BindTo(const std::string& udid);

    const std::string& CurrentUdid() const { return currentUdid_; }
    bool HasCurrentDevice() const;
    // The statistics device text of the shown device.
    std::string DeviceText() const;

private:
    // Whether the device may be shown; a binding to the first device shown takes this one.
    bool MayShow(const std::string& udid);
    void ShowDeviceInfo();
    std::string DeviceProperty(const char* name) const;

    DeviceSessionHost& host_;
    AppLists& lists_;
    DevicePage& devicePage_;
    RepairPipeline& pipeline_;
    std::string currentUdid_;  // the device whose page is shown; empty when none is
    std::map<std::string, DeviceProperties> deviceInfo_;  // attached devices read so far
    LPARAM listingSerial_ = 0;  // the catalogue answer awaited for the shown device's apps
    std::vector<IpaItemInfo> installedItems_;
    AppClassification classification_;
    bool quitting_ = false;
    bool bound_ = false;
    std::string boundUdid_;  // with bound_: the only device shown; empty until one is
};
