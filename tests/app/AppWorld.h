// The world of the application's end-to-end tests: the stand-in store and the simulated
// iPhone as child processes, and the application itself started in this process with the
// headless desktop, pointed at both. Tests drive its window like a user through the kit's
// automation. One world per test program (the device watcher, the engine and the task pool
// exist once per process); the test program's main stops the simulators at the end.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/Automation.h"
#include "quillo/devicesim/SimulatorProcess.h"
#include "storesim/StoreSimHarness.h"

class CDeviceIpaItem;
class QuilloHelperWnd;

class AppWorld {
public:
    // Starts the simulators (the iPhone detached when `deviceAttached` is false; the store
    // with `storeData` as its data file's text, else the sample store; the iPhone described by
    // the file `deviceDescription`, else the sample one; more iPhones from the descriptions in
    // tests/app/fixtures named by `otherDevices`, attached as they say) and the application.
    // Fails the current test when something does not come up.
    static AppWorld& Start(bool deviceAttached = true, const std::string& storeData = {},
                           const std::string& deviceDescription = {},
                           const std::vector<std::string>& otherDevices = {});
    static AppWorld& Get();
    // The sample store's text with the signings of `bundleIds` revoked too (the phone has them
    // signed with a safe code the store no longer gives): more apps to repair, as a repaired
    // app is not repaired again.
    static std::string SampleStoreRevoking(const std::vector<std::string>& bundleIds);

    kit::Automation& Ui() { return *automation_; }
    QuilloHelperWnd& Window() { return *window_; }
    quillo::storesim::StoreSimHarness& Store() { return *store_; }
    quillo::devicesim::SimulatorProcess& Device() { return *device_; }
    const std::string& Udid() const { return udid_; }
    const std::string& CacheFolder() const { return cacheFolder_; }

    // Runs the window's message loop until the condition holds (checked after every
    // message); false after `timeoutMs`.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 60000);
    // Waits until the three lists are shown for the attached device.
    bool WaitForLists();

    // The row of an app in any list; null when there is none.
    CDeviceIpaItem* Row(const std::string& bundleId) const;
    // Clicks the row's action button (whatever its role).
    bool ClickAction(const std::string& bundleId);
    bool ClickCheckBox(const std::string& bundleId);

    // Answers the next dialog that shows "okbtn" by clicking `button` in it, after saving a
    // picture of it when `screenshot` is given.
    void AnswerNextDialog(const char16_t* button, const std::string& screenshot = {});

    // The statistics events the store has received, in order, from the event text on
    // ("&a=Start", "&a=RepairStart,bid:com.example,av:1.0").
    std::vector<std::string> Events() const;
    // Events are counted by their text, with or without the formatted part ("&a=RepairStart"
    // counts "&a=RepairStart,bid:..."). The sender sends one a second.
    bool WaitForEvent(const std::string& event, int count = 1, int timeoutMs = 60000);
    int CountEvent(const std::string& event) const;
    // Waits until every event logged so far has reached the store (they leave in order, so a
    // marker logged now arrives after them; it has no event text and is not among Events()).
    bool WaitForEventsSent(int timeoutMs = 120000);

    // The app's Documents and Library as the device (the sample iPhone unless `udid` names
    // another) holds them now.
    quillo::devicesim::ContainerTree AppData(const std::string& bundleId,
                                             const std::string& udid = {}) const;
    // The application-identifier of the app on the device; empty when it is not installed.
    std::string SigningOnDevice(const std::string& bundleId, const std::string& udid = {}) const;

    // Saves the whole frame under docs/screenshots when QUILLO_DOC_SCREENSHOTS is set.
    void Screenshot(const std::string& name);
    // Expects the part of the frame the shown control `control` covers, grown by `margin`
    // pixels on each side, to look like the reviewed picture tests/fixtures/app/<picture>.png.
    void ExpectLooksAsReviewed(const std::string& picture, const kit::Control* control,
                               int margin = 0);
    void ExpectLooksAsReviewed(const std::string& picture, std::u16string_view control,
                               int margin = 0) {
        ExpectLooksAsReviewed(picture, automation_->Find(control), margin);
    }

    // Stops the simulators; called by the test program's main.
    static void Shutdown();

private:
    AppWorld() = default;
    bool Launch(bool deviceAttached, const std::string& storeData,
                const std::string& deviceDescription, const std::vector<std::string>& otherDevices,
                std::string* error);

    std::unique_ptr<quillo::storesim::StoreSimHarness> store_;
    std::unique_ptr<quillo::devicesim::SimulatorProcess> device_;
    std::unique_ptr<kit::Automation> automation_;
    QuilloHelperWnd* window_ = nullptr;
    std::string udid_;
    std::string cacheFolder_;
};
