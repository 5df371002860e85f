#include "app/DeviceSession.h"

#include "app/AppLists.h"
#include "app/DeviceSessionHost.h"
#include "common/CacheFolder.h"
#include "common/CodePage.h"
#include "device/DeviceWatcher.h"
#include "device/DeviceWorker.h"
#include "device/SafePath.h"
#include "device/UnfinishedRepairs.h"
#include "download/DownloadEngine.h"
#include "kit/Option.h"
#include "repair/InstalledItems.h"
#include "repair/RepairPipeline.h"
#include "stats/StatEvent.h"
#include "stats/StatisticsLog.h"
#include "ui/CDeviceIpaItem.h"

namespace {

void Log(int code, const char* extra = nullptr) {
    LogEvent(code, extra, GetStatisticsLog(), nullptr);
}

std::u16string Utf16(const std::string& utf8) {
    return CodePageToWide(utf8, CP_UTF8);
}

}  // namespace

DeviceSession::DeviceSession(DeviceSessionHost& host, AppLists& lists, DevicePage& page,
                             RepairPipeline& pipeline)
    : host_(host), lists_(lists), devicePage_(page), pipeline_(pipeline) {}

void DeviceSession::ShowDeviceState(DeviceState state, bool evenOverLists) {
    kit::Control* lists = host_.Find(u"main_device_page");
    bool listsShown = lists != nullptr && lists->IsVisible();
    if (listsShown && !evenOverLists) {
        return;
    }
    devicePage_.Show(state);
    host_.ShowControl(u"main_device_page", false);
    host_.ShowControl(u"no_device_page", true);
}

void DeviceSession::BindTo(const std::string& udid) {
    bound_ = true;
    boundUdid_ = udid;
    if (currentUdid_.empty() || MayShow(currentUdid_)) {
        return;
    }
    currentUdid_.clear();
    ++listingSerial_;
    lists_.ClearAll();
    host_.SyncSelectAll();
    host_.SetControlText(u"DeviceName", u"设备未连接");
    ShowDeviceState(DeviceState::NoDevice, true);
    ShowAttachedDevice();
}

bool DeviceSession::MayShow(const std::string& udid) {
    if (bound_ && boundUdid_.empty()) {
        boundUdid_ = udid;
    }
    return !bound_ || udid == boundUdid_;
}

void DeviceSession::OnDeviceConnected(const std::string& udid) {
    if (!MayShow(udid)) {
        return;
    }
    // The device plugged in last is the one shown. The lists of another device go: its
    // downloads stop keeping their files, and a repair that reached its device runs to its
    // end there.
    if (udid != currentUdid_) {
        lists_.ClearAll();
        host_.SyncSelectAll();
        host_.SetDeviceTip("");
    }
    currentUdid_ = udid;
    ++listingSerial_;
    ShowDeviceState(DeviceState::Reading, true);
}

void DeviceSession::OnDeviceName(const std::string& name) {
    // A name comes without its device and may be another phone's: once the shown device's own
    // information is in, its name stands.
    if (HasCurrentDevice() && deviceInfo_.count(currentUdid_) == 0) {
        host_.SetControlText(u"DeviceName", Utf16(name));
    }
}

void DeviceSession::OnDeviceWaiting(DeviceState state) {
    if (HasCurrentDevice()) {
        ShowDeviceState(state);
    }
}

void DeviceSession::OnDeviceInfo(std::unique_ptr<DeviceProperties> properties) {
    auto udid = properties->find("UniqueDeviceID");
    if (udid == properties->end()) {
        return;
    }
    if (currentUdid_.empty() && MayShow(udid->second)) {
        currentUdid_ = udid->second;
    }
    bool shown = udid->second == currentUdid_;
    deviceInfo_[udid->second] = std::move(*properties);
    if (shown) {
        ShowDeviceInfo();
    }
}

void DeviceSession::ShowDeviceInfo() {
    std::string deviceText = DeviceText();
    Log(STAT_IPHONE_SUCCESS, deviceText.c_str());
    host_.SelectTab(0);
    if (auto* tabHeader = dynamic_cast<kit::Option*>(host_.Find(u"recommend_repair")); tabHeader) {
        tabHeader->Selected(true, false);
    }
    host_.SetControlText(u"DeviceName", Utf16(DeviceProperty("DeviceName")));
    // Paired and answering: whatever the page asked the person to do is done.
    devicePage_.Show(DeviceState::Reading);
    std::string deviceFolder;
    if (IsSafeEntryName(currentUdid_) &&
        JoinPcPath(host_.CacheFolder(), currentUdid_ + "/", deviceFolder)) {
        CreateFolder(deviceFolder);
        SetSavePath(deviceFolder.c_str());
    }
    host_.EnableControl(u"refresh_btn", true);
}

void DeviceSession::OnDeviceDisconnected(const std::string& udid) {
    if (udid != currentUdid_) {
        deviceInfo_.erase(udid);  // a device in the background: nothing of it is shown
        return;
    }
    std::string deviceText = DeviceText();
    Log(STAT_NO_CONNECTION, deviceText.c_str());
    // The notice names the repairs the cable cut; their rows come back with 重试.
    std::u16string cut = lists_.NamesOfRepairsOnDevice();
    deviceInfo_.erase(udid);
    currentUdid_.clear();
    ++listingSerial_;
    devicePage_.Show(DeviceState::NoDevice);
    host_.SetControlText(u"DeviceName", u"设备未连接");
    lists_.ClearAll();
    host_.SyncSelectAll();
    host_.SetDeviceTip("");  // nothing of the device is being installed any more
    if (!quitting_) {
        host_.ShowDialog(
            u"disconnnect_tip_dlg.xml",
            {{u"disconnect_repair_tip",
              cut.empty() ? cut
                          : cut + u"修复中断，数据不会丢失，重新连接后点「重试」即可完成。"}});
    }
    if (!currentUdid_.empty()) {
        return;  // a device was plugged in while the notice was shown
    }
    host_.ShowControl(u"main_device_page", false);
    host_.ShowControl(u"no_device_page", true);
    host_.EnableControl(u"refresh_btn", true);
    ShowAttachedDevice();
}

void DeviceSession::ShowAttachedDevice() {
    std::shared_ptr<CDeviceWorker> worker = bound_ && !boundUdid_.empty()
                                                ? GetDeviceWatcher().Worker(boundUdid_)
                                                : GetDeviceWatcher().CurrentWorker();
    if (worker == nullptr || quitting_) {
        return;
    }
    OnDeviceConnected(worker->Udid());
    // A device read earlier is listed again; one still being read reports on its own.
    if (deviceInfo_.contains(currentUdid_)) {
        ShowDeviceInfo();
        worker->QueueRefreshCommand();
    }
}

void DeviceSession::OnAppList(const DeviceAppList& listing) {
    if (listing.udid != currentUdid_) {
        return;  // its device has left or is not the one shown
    }
    // Repairs that stopped after the uninstall are listed with the apps, to be finished.
    installedItems_ = MakeInstalledItems(listing, FindUnfinishedRepairs(listing.udid));
    PostCatalogueQuery(installedItems_, host_.Window(), ++listingSerial_);
}

void DeviceSession::OnAppListFailed(const std::string& udid) {
    if (udid != currentUdid_) {
        return;
    }
    // Not a device without apps: the page says so and 刷新 reads the apps again.
    lists_.ClearAll();
    host_.SyncSelectAll();
    ShowDeviceState(DeviceState::ListingFailed, true);
    host_.EnableControl(u"refresh_btn", true);
}

void DeviceSession::OnCatalogResult(LPARAM serial,
                                    std::unique_ptr<std::vector<IpaItemInfo>> answers) {
    if (serial != listingSerial_) {
        return;
    }
    classification_ = ClassifyApps(currentUdid_, installedItems_, answers.get());
    CDeviceIpaItem* storeRow = lists_.Fill(classification_);
    host_.SyncSelectAll();
    if (storeRow != nullptr &&
        (!classification_.storeAppInstalled || classification_.storeAppNeedsRepair) &&
        HasCurrentDevice()) {
        pipeline_.StartStoreAppRepair(*storeRow);
    }
    host_.EnableControl(u"refresh_btn", true);
    host_.ShowControl(u"no_device_page", false);
    host_.ShowControl(u"main_device_page", true);
}

void DeviceSession::OnCatalogFailed(LPARAM serial) {
    if (serial == listingSerial_) {
        ShowDeviceState(DeviceState::ServerUnreachable, true);
        host_.EnableControl(u"refresh_btn", true);
    }
}

std::string DeviceSession::DeviceProperty(const char* name) const {
    auto device = deviceInfo_.find(currentUdid_);
    if (device == deviceInfo_.end()) {
        return {};
    }
    auto found = device->second.find(name);
    return found == device->second.end() ? std::string() : found->second;
}

std::string DeviceSession::DeviceText() const {
    return ::DeviceText(DeviceProperty("UniqueDeviceID"), DeviceProperty("ProductType"),
                        DeviceProperty("ProductVersion"));
}

bool DeviceSession::HasCurrentDevice() const {
    return !currentUdid_.empty() && GetDeviceWatcher().Worker(currentUdid_) != nullptr;
}
