/*
 * Starts the program's shared services, then creates and shows the main window and returns it. The
 * skin, client identity, download engine, app-info server address and task pool are set up before
 * the window exists. The device watcher then receives the window as its device-event context and
 * the cache folder before it starts. Finally, the window is created centred on the screen, shown,
 * and the start is logged.
 */
#include "app/Startup.h"

#include "app/QuilloHelperWnd.h"
#include "common/CacheFolder.h"
#include "common/ServerSettings.h"
#include "device/DeviceWatcher.h"
#include "download/DownloadEngine.h"
#include "kit/Desktop.h"
#include "skin/SkinPackage.h"
#include "stats/ClientIdentity.h"
#include "stats/StatEvent.h"
#include "stats/StatisticsLog.h"
#include "stats/TaskPool.h"

namespace {

// The query ends at id= so that an app id can be appended.
constexpr char kAppInfoPath[] = "/ginfo?detail=true&id=";
constexpr char16_t kWindowTitle[] = u"奎洛修复助手";

}  // namespace

QuilloHelperWnd& StartApplication(const AppSettings& settings, kit::Desktop& desktop) {
    RegisterSkinResource();
    InitClientIdentity();
    std::string cacheDir = GetCacheFolder();
    InitDownloadEngine(0);
    // The app-info server address is the configured server base followed by the detail query path.
    SetAppInfoServer((ServerSettings::Get(ServerSetting::AppInfo) + kAppInfoPath).c_str());
    StartTaskPool();

    // The window is allocated here and never deleted in this function; the caller only receives a
    // reference.
    auto* window = new QuilloHelperWnd(settings);
    CDeviceWatcher& watcher = GetDeviceWatcher();
    watcher.SetDeviceEventCallback(&QuilloHelperWnd::DeviceEventCallback, window);
    watcher.SetBaseFolder(cacheDir);
    watcher.SetStepStatusCallback(&QuilloHelperWnd::StepStatusCallback);
    watcher.SetCommandEndCallback(&QuilloHelperWnd::CommandEndCallback);
    // The watcher starts only after every callback and the base folder are set.
    watcher.Start();
    window->SetCacheDir(cacheDir);

    kit::Size screen = desktop.ScreenSize();
    window->Create(nullptr, kWindowTitle,
                   WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE |
                       WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                   0, (screen.cx - QuilloHelperWnd::kWidth) / 2,
                   (screen.cy - QuilloHelperWnd::kHeight) / 2, QuilloHelperWnd::kWidth,
                   QuilloHelperWnd::kHeight);
    window->CenterWindow();
    window->ShowWindow(true, true);
    LogEvent(STAT_START, nullptr, GetStatisticsLog(), nullptr);
    return *window;
}
