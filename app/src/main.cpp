// Entry point: prepares the process (client identity, cache folder, download engine, task
// pool, device watcher), creates the main window and runs the message loop. Without a
// display it runs the headless repair job instead of waiting for a user.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/AppSettings.h"
#include "app/HeadlessRun.h"
#include "app/QuilloHelperWnd.h"
#include "common/CacheFolder.h"
#include "common/ServerSettings.h"
#include "device/DeviceWatcher.h"
#include "download/AppInfo.h"
#include "download/DownloadEngine.h"
#include "kit/Automation.h"
#include "kit/Desktop.h"
#include "skin/SkinPackage.h"
#include "stats/ClientIdentity.h"
#include "stats/StatEvent.h"
#include "stats/StatisticsLog.h"
#include "stats/TaskPool.h"

namespace {

constexpr char kAppInfoPath[] = "/ginfo?detail=true&id=";

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    AppSettings settings;
    std::string message;
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    switch (ParseCommandLine(arguments, settings, message)) {
        case CommandLineResult::Help:
            std::fputs(message.c_str(), stdout);
            return 0;
        case CommandLineResult::Error:
            std::fputs(message.c_str(), stderr);
            return 2;
        case CommandLineResult::Run:
            break;
    }
    bool headless = settings.headless || !HasDisplay();

    RegisterSkinResource();
    InitClientIdentity();
    std::string cacheDir = GetCacheFolder();
    InitDownloadEngine(0);
    SetAppInfoServer((ServerSettings::Get(ServerSetting::AppInfo) + kAppInfoPath).c_str());
    StartTaskPool();

    MessageLoop loop;
    kit::Desktop desktop(
        loop, headless ? kit::Desktop::BackendKind::Headless : kit::Desktop::BackendKind::Auto);
    // Lives as long as the process, like the watcher that calls back into it.
    auto* window = new QuilloHelperWnd(settings);
    CDeviceWatcher& watcher = GetDeviceWatcher();
    watcher.SetDeviceEventCallback(&QuilloHelperWnd::DeviceEventCallback, window);
    watcher.SetBaseFolder(cacheDir);
    watcher.SetStepStatusCallback(&QuilloHelperWnd::StepStatusCallback);
    window->SetCacheDir(cacheDir);

    kit::Size screen = desktop.ScreenSize();
    window->Create(nullptr, u"奎洛修复助手",
                   WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE |
                       WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                   0, (screen.cx - QuilloHelperWnd::kWidth) / 2,
                   (screen.cy - QuilloHelperWnd::kHeight) / 2, QuilloHelperWnd::kWidth,
                   QuilloHelperWnd::kHeight);
    window->CenterWindow();
    window->ShowWindow(true, true);
    LogEvent(STAT_START, nullptr, GetStatisticsLog(), nullptr);

    int exitCode = 0;
    if (headless) {
        kit::Automation automation(desktop);
        exitCode =
            HeadlessRun(*window, automation, settings.screenshotFolder, settings.timeoutSeconds)
                .Run();
        window->SendMessage(WM_CLOSE);
        loop.RunUntil([&] { return !window->IsWindow(); }, 10000);
    } else {
        loop.Run();
    }
    LogEvent(STAT_CLOSE, nullptr, GetStatisticsLog(), nullptr);
    // The watcher, the engine and the pool end with the process; so does the window object.
    std::fflush(stdout);
    std::_Exit(exitCode);
}
