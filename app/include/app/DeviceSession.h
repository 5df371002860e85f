// The attached devices as the window knows them: the one shown, what was read of each, the
// rows of the others while they are not shown, the listing whose catalogue answer is awaited,
// and the page the window shows for the shown device's state. The window shows one device at
// a time; the person chooses which with the device picker. A device plugged in takes the
// window unless the shown one is busy downloading or repairing; when the shown device leaves,
// the most recently attached other one is shown. User-interface thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppLists.h"
#include "app/DevicePage.h"
#include "device/DeviceTypes.h"
#include "platform/MessageLoop.h"
#include "repair/AppClassifier.h"
#include "repair/IpaItemInfo.h"

class DevicePicker;
class DeviceSessionHost;
class RepairPipeline;

class DeviceSession {
public:
    DeviceSession(DeviceSessionHost& host, AppLists& lists, DevicePage& page, DevicePicker& picker,
                  RepairPipeline& pipeline);
    // Ends the rows of the devices not shown (no callback reaches them afterwards).
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    void OnDeviceConnected(const std::string& udid);
    void OnDeviceName(const DeviceName& told);
    // The device waits for the person (locked, or not yet trusting this computer).
    void OnDeviceWaiting(const std::string& udid, DeviceState state);
    void OnDeviceInfo(std::unique_ptr<DeviceProperties> properties);
    void OnDeviceDisconnected(const std::string& udid);
    void OnAppList(const DeviceAppList& listing);
    void OnAppListFailed(const std::string& udid);
    // The catalogue's answer (or its failure) for the listing numbered `serial`.
    void OnCatalogResult(LPARAM serial, std::unique_ptr<CatalogueAnswerList> answers);
    void OnCatalogFailed(LPARAM serial);

    // The person chose a device in the picker.
    void OnDeviceChosen(const std::string& udid);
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
    // A row of any attached device is downloading or being repaired.
    bool IsAnyDeviceBusy() const;
    // The statistics device text of a device (the shown one for an empty UDID).
    std::string DeviceText(const std::string& udid = {}) const;
    // The name a device goes by in the window.
    std::u16string NameOf(const std::string& udid) const;

private:
    // An attached device as the window knows it.
    struct AttachedDevice {
        std::string name;  // told before pairing, then read with the properties
        std::optional<DeviceProperties> info;
        DeviceState state = DeviceState::Reading;  // its page while its lists are not shown
        std::optional<DeviceAppList> listing;      // listed while another device was shown
        bool listed = false;  // its lists were shown when it was last shown; `rows` holds them
        ShelvedRows rows;
        AppClassification classification;
    };

    // Whether the device may be shown; a binding to the first device shown takes this one.
    bool MayShow(const std::string& udid);
    // The device's entry, made when it is new (attached as the most recent).
    AttachedDevice& Known(const std::string& udid);
    // Sets the shown device's rows aside and shows `udid` as it was left, or its page.
    void Show(const std::string& udid);
    // Forgets a device that is not shown, ending its rows.
    void Forget(const std::string& udid);
    void ShowDeviceInfo();
    void ShowLists();
    // The page of a device whose lists are not ready, in place of the lists.
    void ShowDevicePage();
    void UpdatePicker();
    std::string DeviceProperty(const std::string& udid, const char* name) const;

    DeviceSessionHost& host_;
    AppLists& lists_;
    DevicePage& devicePage_;
    DevicePicker& picker_;
    RepairPipeline& pipeline_;
    std::string currentUdid_;  // the device whose page is shown; empty when none is
    std::map<std::string, AttachedDevice> devices_;
    std::vector<std::string> attachOrder_;  // UDIDs of devices_, most recently attached last
    LPARAM listingSerial_ = 0;  // the catalogue answer awaited for the shown device's apps
    std::vector<IpaItemInfo> installedItems_;
    bool quitting_ = false;
    bool bound_ = false;
    std::string boundUdid_;  // with bound_: the only device shown; empty until one is
};
