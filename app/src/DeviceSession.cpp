/*
 * Tracks every attached device and decides which one the main window shows. devices_ holds each
 * device's name, properties, last page state, shelved rows and any listing that arrived while it
 * was hidden. attachOrder_ holds the UDIDs in order of arrival and also feeds the picker; Known
 * adds to both, and Forget removes from both and releases the rows. A shown device's apps go from
 * OnAppList to a catalogue query tagged with listingSerial_, then to OnCatalogResult and the lists
 * page. The serial is bumped whenever the shown device or its reading changes, so an answer for an
 * older listing is dropped. After BindTo, only the bound UDID, or the first one seen when bound to
 * an empty one, is shown.
 */
#include "app/DeviceSession.h"

#include <algorithm>
#include <utility>

#include "app/DevicePicker.h"
#include "app/DeviceSessionHost.h"
#include "app/MainControls.h"
#include "common/CacheFolder.h"
#include "common/CodePage.h"
#include "device/DeviceWatcher.h"
#include "device/DeviceWorker.h"
#include "device/SafePath.h"
#include "device/UnfinishedRepairs.h"
#include "download/DownloadEngine.h"
#include "kit/Button.h"
#include "repair/InstalledItems.h"
#include "repair/RepairPipeline.h"
#include "repair/StepState.h"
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
                             DevicePicker& picker, RepairPipeline& pipeline)
    : host_(host), lists_(lists), devicePage_(page), picker_(picker), pipeline_(pipeline) {}

// Each device's shelved rows are handed back to lists_.
DeviceSession::~DeviceSession() {
    for (auto& [udid, device] : devices_) {
        lists_.Release(device.rows);
    }
}

void DeviceSession::ShowDeviceState(DeviceState state, bool evenOverLists) {
    // While the lists page is up, a state change is not shown unless evenOverLists is set, so a
    // waiting state reported by the device does not hide lists in use.
    if (host_.Controls().listsPage->IsVisible() && !evenOverLists) {
        return;
    }
    devicePage_.Show(state);
    ShowDevicePage();
}

void DeviceSession::BindTo(const std::string& udid) {
    bound_ = true;
    boundUdid_ = udid;
    std::vector<std::string> others;
    for (const std::string& known : attachOrder_) {
        // Keeps the shown device and the bound one and forgets the rest. With an empty udid
        // nothing is forgotten, since MayShow later makes the first device it is asked about the
        // bound one.
        if (known != currentUdid_ && !(boundUdid_.empty() || known == boundUdid_)) {
            others.push_back(known);
        }
    }
    for (const std::string& other : others) {
        Forget(other);
    }
    // If nothing is shown, or the shown device may stay, only the picker changes. Otherwise the
    // shown device is dropped, the page goes back to no device, and the bound one is looked for.
    if (currentUdid_.empty() || MayShow(currentUdid_)) {
        UpdatePicker();
        return;
    }
    const std::string unbound = std::exchange(currentUdid_, {});
    ++listingSerial_;
    lists_.ClearAll();
    Forget(unbound);
    host_.SyncSelectAll();
    host_.Controls().deviceName->SetText(u"设备未连接");
    ShowDeviceState(DeviceState::NoDevice, true);
    ShowAttachedDevice();
}

bool DeviceSession::MayShow(const std::string& udid) {
    // With an empty bound UDID, the first device asked about becomes the bound one. This check
    // therefore has a side effect, and the order in which devices are asked decides which one is
    // kept.
    if (bound_ && boundUdid_.empty()) {
        boundUdid_ = udid;
    }
    return !bound_ || udid == boundUdid_;
}

DeviceSession::AttachedDevice& DeviceSession::Known(const std::string& udid) {
    // try_emplace adds an empty entry only for a new UDID, so each UDID enters attachOrder_ once,
    // when first seen.
    auto [entry, added] = devices_.try_emplace(udid);
    if (added) {
        attachOrder_.push_back(udid);
    }
    return entry->second;
}

void DeviceSession::Forget(const std::string& udid) {
    auto device = devices_.find(udid);
    if (device == devices_.end()) {
        return;
    }
    lists_.Release(device->second.rows);
    devices_.erase(device);
    std::erase(attachOrder_, udid);
}

void DeviceSession::OnDeviceConnected(const std::string& udid) {
    if (!MayShow(udid)) {
        return;
    }
    if (udid != currentUdid_) {
        // Forgetting first makes the Known call below start this device over with an empty entry.
        Forget(udid);  // plugged in again: read afresh
    }
    Known(udid);
    // The device plugged in last is shown, unless the person is waiting on the shown one:
    // then it only says that another one is there.
    if (udid != currentUdid_ && !currentUdid_.empty() &&
        lists_.IsAnyRecommendedRowInState(IsBusyStep)) {
        UpdatePicker();
        host_.SayInStatusBar(u"又有一台设备已连接，点击右上角的设备名称可以切换");
        return;
    }
    if (udid == currentUdid_) {
        // Listed again by usbmuxd without its detach having been seen: read it again.
        devices_[udid].info.reset();
        ++listingSerial_;
        ShowDeviceState(DeviceState::Reading, true);
        UpdatePicker();
        return;
    }
    Show(udid);
}

void DeviceSession::Show(const std::string& udid) {
    if (auto shown = devices_.find(currentUdid_); shown != devices_.end()) {
        // Its rows wait aside, downloads and repairs going on, until it is shown again.
        shown->second.listed = host_.Controls().listsPage->IsVisible();
        if (!shown->second.listed) {
            shown->second.state = devicePage_.State();
        }
        shown->second.rows = lists_.Shelve();
    } else {
        lists_.ClearAll();
    }
    currentUdid_ = udid;
    ++listingSerial_;
    host_.SetDeviceTip("");
    AttachedDevice& device = Known(udid);
    host_.Controls().deviceName->SetText(NameOf(udid));
    if (device.info) {
        ShowDeviceInfo();
    }
    // Three cases in order: lists shelved earlier come back as they were; a listing that arrived
    // while hidden is run now through OnAppList, which needs currentUdid_ already set; otherwise
    // the last page state is shown.
    if (device.listed) {
        lists_.Unshelve(std::move(device.rows), device.classification);
        device.rows = {};
        device.listed = false;
        ShowLists();
    } else if (device.listing) {
        ShowDeviceState(DeviceState::Reading, true);
        // Moved into a local and reset first, so the entry holds no old listing once OnAppList
        // runs.
        const DeviceAppList listing = std::move(*device.listing);
        device.listing.reset();
        OnAppList(listing);
    } else {
        ShowDeviceState(device.state, true);
        std::shared_ptr<CDeviceWorker> worker = GetDeviceWatcher().Worker(udid);
        if (device.info && device.state == DeviceState::Reading && worker != nullptr) {
            // Its listing was on its way to the catalogue when it was set aside: list it again.
            worker->QueueRefreshCommand();
        }
    }
    host_.SyncSelectAll();
    UpdatePicker();
}

void DeviceSession::OnDeviceChosen(const std::string& udid) {
    picker_.Close();
    // An empty udid from the picker, the shown device or one already forgotten changes nothing.
    if (!udid.empty() && udid != currentUdid_ && devices_.contains(udid)) {
        Show(udid);
    }
}

void DeviceSession::OnDeviceName(const DeviceName& told) {
    if (!MayShow(told.udid) || GetDeviceWatcher().Worker(told.udid) == nullptr) {
        return;  // another device's, or one that has left
    }
    AttachedDevice& device = Known(told.udid);
    // Once properties are read, their DeviceName wins over later name reports.
    if (device.info) {
        return;  // the name read with the properties stands
    }
    device.name = told.name;
    if (told.udid == currentUdid_) {
        host_.Controls().deviceName->SetText(Utf16(told.name));
    }
    UpdatePicker();
}

void DeviceSession::OnDeviceWaiting(const std::string& udid, DeviceState state) {
    // Waiting states are kept only for devices already known.
    if (!devices_.contains(udid)) {
        return;
    }
    devices_[udid].state = state;
    if (udid == currentUdid_) {
        ShowDeviceState(state);
    }
}

void DeviceSession::OnDeviceInfo(std::unique_ptr<DeviceProperties> properties) {
    auto udidEntry = properties->find("UniqueDeviceID");
    // Properties without a UniqueDeviceID, or from a device that may not be shown, are dropped.
    if (udidEntry == properties->end() || !MayShow(udidEntry->second)) {
        return;
    }
    const std::string udid = udidEntry->second;
    if (GetDeviceWatcher().Worker(udid) == nullptr) {
        return;  // it has left since
    }
    AttachedDevice& device = Known(udid);
    if (auto name = properties->find("DeviceName"); name != properties->end()) {
        device.name = name->second;
    }
    device.info = std::move(*properties);
    device.state = DeviceState::Reading;
    // With nothing shown, Show runs, and it calls ShowDeviceInfo itself because info was set just
    // above.
    if (currentUdid_.empty()) {
        Show(udid);  // its attach came before the window could hear of it
    } else if (udid == currentUdid_) {
        ShowDeviceInfo();
    }
    if (udid == currentUdid_) {
        std::string deviceText = DeviceText();
        Log(STAT_IPHONE_SUCCESS, deviceText.c_str());
    }
    UpdatePicker();
}

void DeviceSession::ShowDeviceInfo() {
    host_.SelectTab(AppListKind::Recommend);
    host_.Controls().deviceName->SetText(NameOf(currentUdid_));
    // Paired and answering: whatever the page asked the person to do is done.
    devicePage_.Show(DeviceState::Reading);
    std::string deviceFolder;
    // The per-device cache folder is made and used as the save path only when the UDID is a safe
    // entry name and the join succeeds; otherwise the save path is left as it was.
    if (IsSafeEntryName(currentUdid_) &&
        JoinPcPath(host_.CacheFolder(), currentUdid_ + "/", deviceFolder)) {
        CreateFolder(deviceFolder);
        SetSavePath(deviceFolder.c_str());
    }
    host_.Controls().refresh->SetEnabled(true);
}

void DeviceSession::OnDeviceDisconnected(const std::string& udid) {
    if (udid != currentUdid_) {
        Forget(udid);  // a device in the background: only the picker showed it
        UpdatePicker();
        return;
    }
    std::string deviceText = DeviceText();
    Log(STAT_NO_CONNECTION, deviceText.c_str());
    // The notice names the repairs the cable cut; their rows come back with 重试.
    std::u16string cut = lists_.NamesOfRepairsOnDevice();
    const std::u16string leftName = NameOf(udid);
    currentUdid_.clear();
    ++listingSerial_;
    lists_.ClearAll();
    Forget(udid);
    host_.SyncSelectAll();
    host_.SetDeviceTip("");  // nothing of the device is being installed any more
    if (!quitting_ && !attachOrder_.empty()) {
        // Another device is still attached: it is shown, with a word on the one that left.
        const std::string next = attachOrder_.back();
        Show(next);
        host_.SayInStatusBar(u"「" + leftName + u"」已断开连接，现在显示「" + NameOf(next) + u"」");
        return;
    }
    devicePage_.Show(DeviceState::NoDevice);
    host_.Controls().deviceName->SetText(u"设备未连接");
    UpdatePicker();
    if (!quitting_) {
        host_.ShowDialog(
            u"disconnnect_tip_dlg.xml",
            {{u"disconnect_repair_tip",
              cut.empty() ? cut
                          : cut + u"修复中断，数据不会丢失，重新连接后点「重试」即可完成。"}});
    }
    // The check after the dialog covers a device shown while the notice was up.
    if (!currentUdid_.empty()) {
        return;  // a device was plugged in while the notice was shown
    }
    ShowDevicePage();
    host_.Controls().refresh->SetEnabled(true);
    ShowAttachedDevice();
}

void DeviceSession::ShowAttachedDevice() {
    // When bound to a set UDID only that device is looked for; otherwise the watcher's current
    // worker is taken.
    std::shared_ptr<CDeviceWorker> worker = bound_ && !boundUdid_.empty()
                                                ? GetDeviceWatcher().Worker(boundUdid_)
                                                : GetDeviceWatcher().CurrentWorker();
    if (worker == nullptr || quitting_ || !MayShow(worker->Udid())) {
        return;
    }
    if (devices_.contains(worker->Udid())) {
        Show(worker->Udid());
    } else {
        OnDeviceConnected(worker->Udid());
    }
}

void DeviceSession::OnAppList(const DeviceAppList& listing) {
    // The listing is kept for a device that is known but not shown, and dropped for one that has
    // left.
    if (listing.udid != currentUdid_) {
        // Kept for when its device is shown; nothing is kept of a device that has left.
        if (auto device = devices_.find(listing.udid); device != devices_.end()) {
            device->second.listing = listing;
            device->second.state = DeviceState::Reading;
        }
        return;
    }
    // Repairs that stopped after the uninstall are listed with the apps, to be finished.
    installedItems_ = MakeInstalledItems(listing, FindUnfinishedRepairs(listing.udid));
    // The pre-increment tags this query with a new serial, so OnCatalogResult and OnCatalogFailed
    // act only on its answer.
    PostCatalogueQuery(installedItems_, host_.Window(), ++listingSerial_);
}

void DeviceSession::OnAppListFailed(const std::string& udid) {
    if (udid != currentUdid_) {
        if (auto device = devices_.find(udid); device != devices_.end()) {
            device->second.listing.reset();
            device->second.state = DeviceState::ListingFailed;
        }
        return;
    }
    // Not a device without apps: the page says so and 刷新 reads the apps again.
    lists_.ClearAll();
    host_.SyncSelectAll();
    ShowDeviceState(DeviceState::ListingFailed, true);
    host_.Controls().refresh->SetEnabled(true);
}

void DeviceSession::OnCatalogResult(LPARAM serial, std::unique_ptr<CatalogueAnswerList> answers) {
    // The check on devices_ also drops an answer that arrives after the shown device is gone.
    if (serial != listingSerial_ || !devices_.contains(currentUdid_)) {
        return;
    }
    AppClassification& classification = devices_[currentUdid_].classification;
    classification = ClassifyApps(currentUdid_, installedItems_, answers.get());
    CDeviceIpaItem* storeRow = lists_.Fill(classification);
    host_.SyncSelectAll();
    // The store's own app is repaired at once when it is missing or needs repair, provided it has
    // a row and the device is still attached.
    if (storeRow != nullptr &&
        (!classification.storeAppInstalled || classification.storeAppNeedsRepair) &&
        HasCurrentDevice()) {
        pipeline_.StartStoreAppRepair(*storeRow);
    }
    ShowLists();
}

void DeviceSession::ShowLists() {
    const MainControls& controls = host_.Controls();
    controls.refresh->SetEnabled(true);
    controls.devicePage->SetVisible(false);
    controls.listsPage->SetVisible(true);
}

void DeviceSession::ShowDevicePage() {
    const MainControls& controls = host_.Controls();
    controls.listsPage->SetVisible(false);
    controls.devicePage->SetVisible(true);
}

void DeviceSession::OnCatalogFailed(LPARAM serial) {
    // A failure for an older query is ignored, like its answers.
    if (serial == listingSerial_) {
        ShowDeviceState(DeviceState::ServerUnreachable, true);
        host_.Controls().refresh->SetEnabled(true);
    }
}

void DeviceSession::UpdatePicker() {
    std::vector<DevicePicker::Choice> choices;
    for (const std::string& udid : attachOrder_) {
        choices.push_back({udid, NameOf(udid)});
    }
    picker_.SetChoices(std::move(choices), currentUdid_);
}

std::u16string DeviceSession::NameOf(const std::string& udid) const {
    auto device = devices_.find(udid);
    // A device with no name read yet shows a placeholder name.
    if (device == devices_.end() || device->second.name.empty()) {
        return u"新设备";
    }
    return Utf16(device->second.name);
}

std::string DeviceSession::DeviceProperty(const std::string& udid, const char* name) const {
    auto device = devices_.find(udid);
    if (device == devices_.end() || !device->second.info) {
        return {};
    }
    auto found = device->second.info->find(name);
    return found == device->second.info->end() ? std::string() : found->second;
}

std::string DeviceSession::DeviceText(const std::string& udid) const {
    // An empty udid means the shown device; properties that are missing come back as empty
    // strings.
    const std::string& device = udid.empty() ? currentUdid_ : udid;
    return ::DeviceText(DeviceProperty(device, "UniqueDeviceID"),
                        DeviceProperty(device, "ProductType"),
                        DeviceProperty(device, "ProductVersion"));
}

bool DeviceSession::HasCurrentDevice() const {
    return !currentUdid_.empty() && GetDeviceWatcher().Worker(currentUdid_) != nullptr;
}

bool DeviceSession::IsAnyDeviceBusy() const {
    // Busy means a recommended row in a busy step, either among the shown rows or among any
    // device's shelved rows.
    return lists_.IsAnyRecommendedRowInState(IsBusyStep) ||
           std::any_of(devices_.begin(), devices_.end(), [](const auto& device) {
               return device.second.rows.AnyRecommended(IsBusyStep);
           });
}
