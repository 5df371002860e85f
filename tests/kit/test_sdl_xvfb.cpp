// The real SDL backend on a real X server: the test starts its own Xvfb on a free display,
// shows the main window there, checks that the server shows the composed frame, clicks a
// button, types and pastes with xdotool like a user would, and reads the clipboard with xclip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "KitTestWorld.h"
#include "SdlBackend.h"
#include "kit/PaintManager.h"

extern char** environ;

namespace {

pid_t Spawn(std::vector<std::string> arguments, bool quiet) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// An Xvfb server of its own, on the first display number nobody uses.
class XvfbServer {
public:
    XvfbServer() {
        for (int display = 90; display < 190 && pid_ < 0; ++display) {
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
            std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
            if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) {
                continue;
            }
            pid_t pid = Spawn({"Xvfb", ":" + std::to_string(display), "-screen", "0", "1280x800x24",
                               "-nolisten", "tcp"},
                              true);
            if (pid < 0) {
                return;
            }
            if (WaitForSocket(pid, socket)) {
                pid_ = pid;
                name_ = ":" + std::to_string(display);
            }
        }
    }
    ~XvfbServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Running() const { return pid_ > 0; }
    const std::string& Name() const { return name_; }

private:
    // False (and the server reaped) when it exits first, e.g. because another one took the
    // display number meanwhile.
    static bool WaitForSocket(pid_t pid, const std::string& socket) {
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                return false;
            }
            if (std::filesystem::exists(socket)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }

    pid_t pid_ = -1;
    std::string name_;
};

// Runs a user's command while the UI loop keeps dispatching (it serves the clipboard and takes
// the input), until the command has ended and `done` holds or a generous time passed; returns
// the command's exit status.
int RunUser(kit::Automation& ui, std::vector<std::string> command,
            const std::function<bool()>& done) {
    std::atomic<int> status{-1};
    std::thread user([&] {
        pid_t pid = Spawn(std::move(command), false);
        int result = -1;
        if (pid > 0) {
            waitpid(pid, &result, 0);
        }
        status = result;
    });
    ui.RunUntil([&] { return status.load() != -1 && (status.load() != 0 || done()); }, 30000);
    ui.RunUntil(done, 2000);
    user.join();
    return status.load();
}

// Pixels of the frame whose colour differs from the picture's (-1 when sizes differ).
long CountDifferentPixels(cairo_surface_t* frame, const std::string& picturePath) {
    cairo_surface_t* picture = cairo_image_surface_create_from_png(picturePath.c_str());
    long different = -1;
    int width = cairo_image_surface_get_width(frame);
    int height = cairo_image_surface_get_height(frame);
    if (cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS &&
        cairo_image_surface_get_width(picture) == width &&
        cairo_image_surface_get_height(picture) == height) {
        different = 0;
        for (int y = 0; y < height; ++y) {
            auto* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(frame) +
                                                        y * cairo_image_surface_get_stride(frame));
            auto* b =
                reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(picture) +
                                                  y * cairo_image_surface_get_stride(picture));
            for (int x = 0; x < width; ++x) {
                different += (a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF) ? 1 : 0;
            }
        }
    }
    cairo_surface_destroy(picture);
    return different;
}

TEST(KitSdl, RealInputReachesTheWindowOnAnXServer) {
    XvfbServer server;
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    setenv("DISPLAY", server.Name().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    RegisterSkinResource();
    {
        MessageLoop loop;
        kit::Desktop desktop(loop, kit::Desktop::BackendKind::Sdl);
        ASSERT_FALSE(desktop.IsHeadless());
        kit::Automation ui(desktop);
        RecordingWindow main(u"quillohelper.xml");
        ASSERT_TRUE(main.Open());
        main.CenterWindow();
        ui.RunUntil([] { return false; }, 500);  // mapped and first frame shown
        // A dialog fades in over it, with no input at all while it does.
        FadingDialog dialog;
        ASSERT_TRUE(dialog.Create(&main, u"dialog", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0));
        dialog.CenterWindow();
        dialog.ShowWindow(true, true);
        ASSERT_TRUE(ui.RunUntil([&] { return !desktop.IsAnimating(); }, 10000));

        int x = 0;
        int y = 0;
        SDL_GetWindowPosition(static_cast<kit::SdlBackend&>(desktop.GetBackend()).GetSdlWindow(),
                              &x, &y);
        // What the X server shows is the frame the kit composed, the dialog fully faded in.
        std::string shot = "/tmp/quillo-kit-xvfb-" + std::to_string(getpid()) + ".png";
        std::string geometry = "980x710+" + std::to_string(x) + "+" + std::to_string(y);
        ASSERT_EQ(RunUser(ui, {"import", "-window", "root", "-crop", geometry, "+repage", shot},
                          [] { return true; }),
                  0);
        EXPECT_EQ(CountDifferentPixels(desktop.Compose(), shot), 0);
        std::filesystem::remove(shot);
        dialog.DestroyWindow();

        kit::Rect button = ui.Find(u"click_here_btn")->GetPos();
        std::string targetX = std::to_string(x + (button.left + button.right) / 2);
        std::string targetY = std::to_string(y + (button.top + button.bottom) / 2);
        EXPECT_EQ(RunUser(ui, {"xdotool", "mousemove", "--sync", targetX, targetY, "click", "1"},
                          [&] { return !main.notifications.empty(); }),
                  0);
        EXPECT_EQ(main.notifications, (std::vector<Notification>{{u"click", u"click_here_btn"}}));
        EXPECT_EQ(desktop.HostHitTest({100, 50}), HTCAPTION);

        // Another program reads what the window put on the clipboard while the loop serves it.
        ASSERT_TRUE(desktop.SetClipboardText(u"731905246"));
        EXPECT_EQ(RunUser(ui, {"sh", "-c", "test \"$(xclip -o -selection clipboard)\" = 731905246"},
                          [] { return true; }),
                  0);

        // Typing and pasting with the real keyboard into the search edit.
        kit::Rect edit = ui.Find(u"SearchEdit")->GetPos();
        std::string editX = std::to_string(x + edit.left + 20);
        std::string editY = std::to_string(y + (edit.top + edit.bottom) / 2);
        EXPECT_EQ(RunUser(ui,
                          {"xdotool", "mousemove", "--sync", editX, editY, "click", "1", "key",
                           "ctrl+v", "type", "abc"},
                          [&] { return ui.Text(u"SearchEdit") == u"731905246abc"; }),
                  0);
        EXPECT_EQ(ui.Text(u"SearchEdit"), u"731905246abc");
    }
}

}  // namespace
