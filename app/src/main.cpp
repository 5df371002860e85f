// Entry point: reads the settings, starts the application and runs the message loop; without
// a display it runs the headless repair job instead of waiting for a user.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "app/AppSettings.h"
#include "app/HeadlessRun.h"
#include "app/QuilloHelperWnd.h"
#include "app/Startup.h"
#include "common/CacheFolder.h"
#include "device/AttachedDevices.h"
#include "download/DownloadEngine.h"
#include "kit/Automation.h"
#include "kit/Desktop.h"
#include "kit/MissingControl.h"
#include "platform/Event.h"
#include "stats/StatEvent.h"
#include "stats/StatisticsLog.h"

namespace {

constexpr uint32_t kEngineShutdownWaitMs = 5000;
// How long the closed program may still take to send the statistics it has queued.
constexpr uint32_t kStatisticsDrainMs = 2000;
// The exit status when the cache folder may not be used (2 is a command-line error).
constexpr int kExitCacheFolderRefused = 3;
// The exit status when the skin lacks a control the window works with.
constexpr int kExitSkinUnfit = 4;

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// --list-devices: one line per attached device, its UDID and its name.
int PrintAttachedDevices() {
    std::vector<AttachedDevice> devices;
    if (!ListAttachedDevices(devices)) {
        std::fputs("quillo-helper: usbmuxd cannot be reached\n", stderr);
        return 1;
    }
    for (const AttachedDevice& device : devices) {
        std::printf("%s %s\n", device.udid.c_str(), device.name.c_str());
    }
    return 0;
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
        case CommandLineResult::ListDevices:
            return PrintAttachedDevices();
        case CommandLineResult::Error:
            std::fputs(message.c_str(), stderr);
            return 2;
        case CommandLineResult::Run:
            break;
    }
    if (const std::string problem = CacheFolderProblem(GetCacheFolder()); !problem.empty()) {
        std::fprintf(stderr,
                     "quillo-helper: %s; nothing is repaired until it is a private folder of "
                     "this user (mode 0700), or until XDG_DATA_HOME names another place\n",
                     problem.c_str());
        return kExitCacheFolderRefused;
    }
    bool headless = settings.headless || !HasDisplay();
    settings.headless = headless;

    MessageLoop loop;
    kit::Desktop desktop(
        loop, headless ? kit::Desktop::BackendKind::Headless : kit::Desktop::BackendKind::Auto);
    QuilloHelperWnd* started = nullptr;
    try {
        started = &StartApplication(settings, desktop);
    } catch (const kit::MissingControl& missing) {
        // Nothing has been shown; the services started meanwhile end with the process.
        std::fprintf(stderr, "quillo-helper: the skin does not fit this program: %s\n",
                     missing.what());
        std::_Exit(kExitSkinUnfit);
    }
    QuilloHelperWnd& window = *started;

    int exitCode = 0;
    if (headless) {
        kit::Automation automation(desktop);
        exitCode = HeadlessRun(window, automation, settings.screenshotFolder,
                               settings.timeoutSeconds, settings.udid)
                       .Run();
        window.SendMessage(WM_CLOSE);
        loop.RunUntil([&] { return !window.IsWindow(); }, 10000);
    } else {
        loop.Run();
    }
    LogEvent(STAT_CLOSE, nullptr, GetStatisticsLog(), nullptr);
    // The last events of a run (the repairs that just ended, the close) are the ones still
    // queued; the window is gone, so sending them costs the user no visible time. This comes
    // before the engine's shutdown, which cuts every network wait of the process.
    GetStatisticsLog()->DrainBeforeExit(kStatisticsDrainMs);
    // The downloads' resume logs are brought up to date so a restart continues from the bytes
    // on disk; an engine thread still caught in a message to the closed window must not hold
    // the exit, so the wait is bounded. The watcher and the pool have no way to stop: their
    // threads end with the process, without running the destructors of what they use.
    auto engineStopped = std::make_shared<Event>(Event::Reset::Manual);
    std::thread([engineStopped] {
        ShutdownDownloadEngine();
        engineStopped->Set();
    }).detach();
    engineStopped->Wait(kEngineShutdownWaitMs);
    std::fflush(stdout);
    std::_Exit(exitCode);
}
