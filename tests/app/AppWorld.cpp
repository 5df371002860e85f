/*
 * Builds the one test world a test program shares. Start creates it lazily, and Launch brings up
 * the store simulator and the device simulator, detaching the chosen device if asked. Launch then
 * points XDG_DATA_HOME at a fresh temporary folder and the three server settings at the store
 * before it starts the application on a headless desktop. Helpers find rows by bundle id, read
 * statistics events from the store's log of /rk.js requests and inspect the device through
 * simulator commands. The file-scope world and dataHome are shared by Start, Get and Shutdown, and
 * main calls Shutdown after all tests.
 */
#include "AppWorld.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GoldenPicture.h"
#include "app/AppSettings.h"
#include "app/QuilloHelperWnd.h"
#include "app/Startup.h"
#include "common/CacheFolder.h"
#include "common/CodePage.h"
#include "common/ServerSettings.h"
#include "kit/Button.h"
#include "kit/CheckBox.h"
#include "kit/Desktop.h"
#include "stats/StatisticsLog.h"
#include "ui/CDeviceIpaItem.h"

namespace {

// Created by the first Start and never deleted; Get dereferences it unchecked, so it needs an
// earlier Start.
AppWorld* world = nullptr;
std::string dataHome;  // XDG_DATA_HOME of this test program, removed at the end

std::string NewDataHome() {
    char folder[] = "/tmp/quillo-app-test-XXXXXX";
    // mkdtemp fills in the XXXXXX of the array in place; on failure the result is empty, and
    // Shutdown then removes nothing.
    return ::mkdtemp(folder) != nullptr ? folder : "";
}

}  // namespace

std::string AppWorld::SampleStoreRevoking(const std::vector<std::string>& bundleIds) {
    std::ifstream file(QUILLO_SOURCE_DIR "/sim/samples/store.json");
    std::stringstream text;
    text << file.rdbuf();
    std::string data = text.str();
    for (const std::string& bundleId : bundleIds) {
        // The closing quote in the needle keeps "com.a" from matching inside "com.ab".
        const std::string safe = R"("safeCode": "NEWTEAM002.)" + bundleId + "\"";
        // Only the first occurrence is rewritten; ids that are not found leave the text unchanged.
        size_t at = data.find(safe);
        if (at != std::string::npos) {
            // The store signs the new package with the new code, as the catalogue promises.
            const std::string revoked = "NEWTEAM003." + bundleId + "\"";
            // The old field is replaced by two fields with the same value, e.g. for com.x:
            // "safeCode": "NEWTEAM003.com.x", "signingId": "NEWTEAM003.com.x".
            data.replace(at, safe.size(),
                         R"("safeCode": ")" + revoked + R"(, "signingId": ")" + revoked);
        }
    }
    return data;
}

AppWorld& AppWorld::Start(bool deviceAttached, const std::string& storeData,
                          const std::string& deviceDescription,
                          const std::vector<std::string>& otherDevices) {
    // Later calls return the existing world and ignore all their arguments.
    if (world == nullptr) {
        world = new AppWorld;
        std::string error;
        if (!world->Launch(deviceAttached, storeData, deviceDescription, otherDevices, &error)) {
            // ADD_FAILURE does not stop the test, so a half-started world is still returned.
            ADD_FAILURE() << "the test world did not start: " << error;
        }
    }
    return *world;
}

AppWorld& AppWorld::Get() {
    return *world;
}

bool AppWorld::Launch(bool deviceAttached, const std::string& storeData,
                      const std::string& deviceDescription,
                      const std::vector<std::string>& otherDevices, std::string* error) {
    using quillo::storesim::StoreSimHarness;
    // An empty storeData selects the sample store file.
    store_ = storeData.empty()
                 ? StoreSimHarness::Start(QUILLO_SOURCE_DIR "/sim/samples/store.json", error)
                 : StoreSimHarness::StartWithData(storeData, error);
    if (store_ == nullptr) {
        return false;
    }
    std::vector<std::filesystem::path> descriptions{
        deviceDescription.empty() ? quillo::devicesim::SimulatorProcess::sample()
                                  : std::filesystem::path(deviceDescription)};
    for (const std::string& name : otherDevices) {
        // Extra device names are file names under tests/app/fixtures, added after the main
        // description.
        descriptions.emplace_back(QUILLO_SOURCE_DIR "/tests/app/fixtures/" + name);
    }
    device_ = std::make_unique<quillo::devicesim::SimulatorProcess>(
        quillo::devicesim::SimulatorProcess::Options{.descriptions = descriptions});
    if (!device_->start()) {
        *error = device_->error();
        return false;
    }
    udid_ = quillo::devicesim::SimulatorProcess::sampleUdid();
    // With the sample description the known sample udid is used. Otherwise it is the text before
    // the first space of the "list" answer; if the command fails, the answer is empty and so is
    // udid_.
    if (!deviceDescription.empty()) {
        // "<udid> attached|detached ..." of the one device
        std::string list = device_->command("list").value_or("");
        udid_ = list.substr(0, list.find(' '));
    }
    // Only udid_ is detached; the extra devices keep the state their descriptions give.
    if (!deviceAttached && !device_->detach(udid_)) {
        *error = "cannot detach the simulated iPhone";
        return false;
    }
    device_->exportSocketAddress();
    // setenv runs before StartApplication, so any code of the application that reads XDG_DATA_HOME
    // sees the temporary folder. A failed mkdtemp leaves the variable set to an empty string.
    dataHome = NewDataHome();
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    cacheFolder_ = dataHome + "/QuilloCache/";
    for (ServerSetting setting :
         {ServerSetting::Statistics, ServerSetting::Catalogue, ServerSetting::AppInfo}) {
        // All three services are served by the single store simulator.
        ServerSettings::Set(setting, store_->BaseUrl());
    }

    // The loop and the desktop serve the rest of the program, like the window.
    auto* loop = new MessageLoop;
    auto* desktop = new kit::Desktop(*loop, kit::Desktop::BackendKind::Headless);
    AppSettings settings;
    settings.webPortalUrl = "http://web.quillo.example/";
    settings.homePageUrl = "http://www.quillo.example/";
    // window_ refers to the window StartApplication returns and is not owned by the world.
    window_ = &StartApplication(settings, *desktop);
    automation_ = std::make_unique<kit::Automation>(*desktop);
    return true;
}

void AppWorld::Shutdown() {
    if (world != nullptr) {
        // The store and the device are stopped before the data folder is removed.
        world->store_.reset();
        if (world->device_ != nullptr) {
            world->device_->stop();
        }
    }
    if (!dataHome.empty()) {
        RemoveFolderTree(dataHome);
    }
}

bool AppWorld::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    return automation_->RunUntil(condition, timeoutMs);
}

bool AppWorld::WaitForLists() {
    return WaitFor([&] { return automation_->IsShown(u"main_device_page"); });
}

CDeviceIpaItem* AppWorld::Row(const std::string& bundleId) const {
    // The lists are searched in this order and the first match wins; rows without a record are
    // skipped.
    for (AppListKind kind :
         {AppListKind::Recommend, AppListKind::Unsupported, AppListKind::Unneeded}) {
        for (CDeviceIpaItem* row : window_->Lists().Rows(kind)) {
            if (row->Record() != nullptr && row->Record()->bundleId == bundleId) {
                return row;
            }
        }
    }
    return nullptr;
}

bool AppWorld::ClickAction(const std::string& bundleId) {
    CDeviceIpaItem* row = Row(bundleId);
    // Short-circuit: with no row nothing is clicked and the result is false.
    return row != nullptr && automation_->Click(row->ActionButton());
}

bool AppWorld::ClickCheckBox(const std::string& bundleId) {
    CDeviceIpaItem* row = Row(bundleId);
    return row != nullptr && automation_->Click(row->CheckBox());
}

void AppWorld::AnswerNextDialog(const char16_t* button, const std::string& screenshot) {
    // This only registers a handler and returns at once; the click happens later, while a wait
    // runs the loop. `button` is captured as a pointer, so it must stay valid until then; string
    // literals do.
    kit::Desktop::Current().When([this] { return automation_->IsShown(u"okbtn"); },
                                 [this, button, screenshot] {
                                     if (!screenshot.empty()) {
                                         Screenshot(screenshot);
                                     }
                                     automation_->Click(button);
                                 });
}

std::vector<std::string> AppWorld::Events() const {
    std::vector<std::string> events;
    for (const auto& request : store_->Requests("/rk.js")) {
        // The event runs from "&a=" to the next '&' or to the end: "/rk.js?x=1&a=Start&t=5" gives
        // "&a=Start". Requests without "&a=" are skipped.
        size_t at = request.target.find("&a=");
        if (at == std::string::npos) {
            continue;
        }
        size_t end = request.target.find('&', at + 3);
        events.push_back(request.target.substr(at, end == std::string::npos ? end : end - at));
    }
    return events;
}

int AppWorld::CountEvent(const std::string& event) const {
    int count = 0;
    for (const std::string& received : Events()) {
        // An exact match or a match followed by a comma, so "&a=Repair" does not count
        // "&a=RepairStart".
        bool same = received == event || received.starts_with(event + ",");
        count += same ? 1 : 0;
    }
    return count;
}

bool AppWorld::WaitForEvent(const std::string& event, int count, int timeoutMs) {
    return WaitFor([&] { return CountEvent(event) >= count; }, timeoutMs);
}

bool AppWorld::WaitForEventsSent(int timeoutMs) {
    // The counter makes each marker unique, so a marker sent for an earlier call cannot end a
    // later wait.
    static int markers = 0;
    const std::string marker = "sent-marker-" + std::to_string(++markers);
    LogEvent(5, marker.c_str(), GetStatisticsLog(), nullptr);
    return WaitFor(
        [&] {
            for (const auto& request : store_->Requests("/rk.js")) {
                if (request.target.ends_with("," + marker)) {
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

quillo::devicesim::ContainerTree AppWorld::AppData(const std::string& bundleId,
                                                   const std::string& udid) const {
    quillo::devicesim::ContainerTree data;
    // An empty udid selects the world's own device, and a failed dump yields an empty tree.
    for (const auto& [path, entry] : device_->dumpContainer(udid.empty() ? udid_ : udid, bundleId)
                                         .value_or(quillo::devicesim::ContainerTree{})) {
        if (path.starts_with("Documents") || path.starts_with("Library")) {
            data.emplace(path, entry);
        }
    }
    return data;
}

std::string AppWorld::SigningOnDevice(const std::string& bundleId, const std::string& udid) const {
    // "apps" answers "<bundle id> <version> <application-identifier>" per app.
    std::string apps = device_->command("apps " + (udid.empty() ? udid_ : udid)).value_or("");
    size_t at = apps.find(bundleId + " ");
    // Only a match at the start of a line counts: in "org.com.a 1.0 X", "com.a " is found after a
    // '.' and skipped.
    while (at != std::string::npos && at != 0 && apps[at - 1] != '\n') {
        at = apps.find(bundleId + " ", at + 1);
    }
    if (at == std::string::npos) {
        return "";
    }
    size_t end = apps.find('\n', at);
    std::string line = apps.substr(at, end == std::string::npos ? end : end - at);
    // The signing is the last space-separated word of that line.
    return line.substr(line.rfind(' ') + 1);
}

void AppWorld::Screenshot(const std::string& name) {
    // Without the variable, this returns before anything is saved, so ordinary runs write no
    // pictures.
    if (std::getenv("QUILLO_DOC_SCREENSHOTS") == nullptr) {
        return;
    }
    automation_->Settle();
    automation_->SavePng(QUILLO_SOURCE_DIR "/docs/screenshots/" + name + ".png");
}

void AppWorld::ExpectLooksAsReviewed(const std::string& picture, const kit::Control* control,
                                     int margin) {
    automation_->Settle();
    // ASSERT_TRUE returns from this function only, which skips the picture comparison.
    ASSERT_TRUE(control != nullptr && control->IsShownOnScreen()) << picture;
    kit::Rect area = control->GetPos();
    // The margin grows each side: (10,20,110,60) with margin 4 becomes (6,16,114,64).
    area = {area.left - margin, area.top - margin, area.right + margin, area.bottom + margin};
    golden_picture::ExpectLooksLike(
        kit::Desktop::Current(), QUILLO_SOURCE_DIR "/tests/fixtures/app/" + picture + ".png", area);
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    // Shutdown runs after every test, before the process leaves.
    AppWorld::Shutdown();
    // The application's threads never end; leave without running static destructors.
    std::_Exit(result);
}
