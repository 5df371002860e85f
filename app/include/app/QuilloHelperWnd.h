// The one main window: the device page and the three app lists, every user command, and the
// hub that device services, the download engine and the catalogue query report to through
// window messages. Only the user-interface thread touches its members, rows and records.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AppLists.h"
#include "app/AppSettings.h"
#include "app/DevicePage.h"
#include "app/DevicePicker.h"
#include "app/DeviceSession.h"
#include "app/DeviceSessionHost.h"
#include "app/MainControls.h"
#include "app/RepairRun.h"
#include "kit/WindowImplBase.h"
#include "repair/RepairPipeline.h"

class QuilloHelperWnd : public kit::WindowImplBase, public DeviceSessionHost {
public:
    static constexpr int kWidth = 980;
    static constexpr int kHeight = 710;

    explicit QuilloHelperWnd(AppSettings settings);
    ~QuilloHelperWnd() override;

    std::u16string_view GetWindowClassName() const override { return u"QuilloHelperWnd"; }
    LRESULT HandleMessage(uint32_t message, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(kit::Window* window) override;
    // Binds the window's controls; throws kit::MissingControl naming the first one the skin
    // lacks, and the window does not start.
    void InitWindow() override;
    std::u16string GetSkinFolder() override { return u"skin"; }
    std::u16string GetSkinFile() override { return u"quillohelper.xml"; }
    int GetResourceID() const override { return 201; }
    LRESULT OnClose(uint32_t message, WPARAM wParam, LPARAM lParam, bool& handled) override;
    LRESULT OnCreate(uint32_t message, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void Notify(kit::TNotifyUI& msg) override;

    void SetCacheDir(std::string cacheDir) { cacheDir_ = std::move(cacheDir); }

    // Callbacks installed on the device watcher and given to the download engine; they run
    // on other threads and hand their data over with window messages.
    static void DeviceEventCallback(int code, const void* payload, void* context);
    static void StepStatusCallback(int step, int state, int percent, void* tag);
    static void CommandEndCallback(const DeviceCommand& command, void* context);
    static void DLAppNotify(uint32_t status, void* item, uint32_t a, uint32_t b);

    const AppLists& Lists() const { return lists_; }
    DeviceSession& Session() { return session_; }

    // RepairHost
    MessageTarget& Window() override { return *this; }
    const std::string& CacheFolder() const override { return cacheDir_; }
    KeepChoice CopyToKeep() const override { return settings_.keep; }
    void AskWhichCopyToKeep(RepairItemView& item, const CopySummary& backup,
                            const CopySummary& phone) override;
    std::string DeviceText(const std::string& udid) const override;
    void RepairEnded(const IpaItemInfo& record) override;
    void SetDeviceTip(const std::string& text) override;
    void SyncSelectAll() override;

    // DeviceSessionHost
    const MainControls& Controls() const override { return controls_; }
    void SelectTab(AppListKind list) override;
    int ShowDialog(std::u16string layoutFile, const DialogTexts& texts = {}) override;
    void SayInStatusBar(std::u16string word) override;

private:
    void UpdateSpeedText();
    // The status bar's line about the repairs started together, and 一键修复 enabled exactly
    // when the recommended list is shown and holds an app that can be repaired.
    void UpdateRunLine();
    void UpdateOneKeyButton();
    // Starts the repair of a row the person asked for.
    void StartRepairOf(CDeviceIpaItem& row);

    // User commands.
    bool OnClick(kit::Control& sender);
    void OnCloseRequest();
    void OnItemAction(kit::Control& button);
    // The row's ✕ beside a repair that waits for its turn: cancels it unless it has begun.
    void OnCancelQueued(kit::Control& button);
    void OnSelectAll();
    void OnOneKeyRepair();
    void OnRefresh();
    // Reads the device's apps again (刷新, and the retries of a failure page).
    void ReadAppsAgain();
    // The page says the server or the listing failed.
    bool ShowsFailurePage() const;
    // Schedules the next automatic read while a failure page shows, each wait longer.
    void RetryWhileFailed();
    void OnFeedback(kit::Control& button);
    void OnSearchText(const std::u16string& text);
    void ResetSearch();
    void ClearSearch();
    void OpenAddress(const std::string& url);

    AppSettings settings_;
    MainControls controls_;
    std::string cacheDir_;
    RepairPipeline pipeline_;
    AppLists lists_;
    DevicePage devicePage_;
    DevicePicker devicePicker_;
    DeviceSession session_;
    std::u16string statusWord_;
    RepairRun run_;
    uint32_t retryDelayMs_ = 0;  // the last wait before an automatic read; 0 when none ran
};
