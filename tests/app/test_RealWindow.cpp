// The program itself with a real display: quillo-helper runs under Xvfb against both
// simulators; a click of xdotool on the first row's repair button repairs that app, and so do
// the arrow keys and Enter on the row they reach. With two phones, the list under the device
// name switches between them while a repair runs. One search filters every tab. What the window
// shows is read from its pixels, some of them compared with reviewed pictures
// (tests/fixtures/app/real-*.png; QUILLO_UPDATE_GOLDENS=1 rewrites them after an intended change
// of the look: review them before committing).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quillo/devicesim/SimulatorProcess.h"
#include "storesim/StoreSimHarness.h"

namespace {

using namespace std::chrono_literals;
using quillo::devicesim::SimulatorProcess;

// A child process that is ended (SIGTERM) when it goes out of scope.
class Child {
public:
    explicit Child(const std::vector<std::string>& command,
                   const std::vector<std::string>& env = {}, int keepFd = -1) {
        pid_ = ::fork();
        if (pid_ == 0) {
            for (const std::string& assignment : env) {
                ::putenv(const_cast<char*>(assignment.c_str()));
            }
            if (keepFd < 0) {
                int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, STDOUT_FILENO);
            }
            std::vector<char*> argv;
            for (const std::string& word : command) {
                argv.push_back(const_cast<char*>(word.c_str()));
            }
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Output of a shell command; empty when it fails.
std::string Shell(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r"); pipe != nullptr) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
        output.pop_back();
    }
    return output;
}

template <typename Condition>
bool Eventually(Condition condition, std::chrono::seconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(250ms)) {
        if (condition()) {
            return true;
        }
    }
    return false;
}

// A colour as the screen shows it.
struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    // Within `tolerance` of the other colour in every channel.
    bool Near(const Rgb& other, int tolerance = 12) const {
        return std::abs(red - other.red) <= tolerance &&
               std::abs(green - other.green) <= tolerance &&
               std::abs(blue - other.blue) <= tolerance;
    }
};

// A rectangle of the window, right and bottom excluded.
struct Area {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A picture of the window as ImageMagick's import takes it (binary PPM, 8 bits a channel).
class Picture {
public:
    static Picture Of(const std::string& display, const std::string& windowId) {
        Picture picture;
        const std::string command =
            "DISPLAY=" + display + " import -window " + windowId + " -depth 8 ppm:- 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return picture;
        }
        int maximum = 0;
        if (std::fscanf(pipe, "P6 %d %d %d", &picture.width_, &picture.height_, &maximum) == 3 &&
            maximum == 255 && picture.width_ > 0 && picture.height_ > 0 &&
            std::fgetc(pipe) != EOF) {
            picture.rgb_.resize(static_cast<size_t>(picture.width_) * picture.height_ * 3);
            if (std::fread(picture.rgb_.data(), 1, picture.rgb_.size(), pipe) !=
                picture.rgb_.size()) {
                picture.rgb_.clear();
            }
        }
        ::pclose(pipe);
        return picture;
    }

    bool Valid() const { return !rgb_.empty(); }
    // Black outside the picture.
    Rgb At(int x, int y) const {
        if (!Valid() || x < 0 || y < 0 || x >= width_ || y >= height_) {
            return {};
        }
        const size_t at = (static_cast<size_t>(y) * width_ + x) * 3;
        return {rgb_[at], rgb_[at + 1], rgb_[at + 2]};
    }
    // The share (0..1) of the area's pixels near the colour.
    double Share(const Area& area, const Rgb& colour, int tolerance = 12) const {
        int near = 0;
        int all = 0;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                near += At(x, y).Near(colour, tolerance) ? 1 : 0;
                ++all;
            }
        }
        return all == 0 ? 0 : static_cast<double>(near) / all;
    }
    bool SameIn(const Picture& other, const Area& area) const {
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                if (!At(x, y).Near(other.At(x, y), 0)) {
                    return false;
                }
            }
        }
        return true;
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<unsigned char> rgb_;
};

// Where things are in the window (980 x 710): rows start under the title bar (130) and the
// tab bar (40), 66 high, with the app's icon at 114,5 (50 x 50), the status and its progress
// bar at 585,15 and the action button at 828,15 (90 x 28) inside them; the device name sits
// in the title bar at 836,46, its list of phones opens under it, one entry of 30 a phone.
constexpr int kRowTop = 170;
constexpr int kRowHeight = 66;
constexpr Area kDeviceNameArea{862, 50, 969, 75};
constexpr Area kPickerListArea{760, 84, 972, 136};
constexpr Rgb kButtonBlue{20, 180, 240};
constexpr Rgb kWhite{255, 255, 255};

int RowTop(int row) {
    return kRowTop + kRowHeight * row;
}
Rgb IconColour(const Picture& picture, int row) {
    return picture.At(139, RowTop(row) + 30);
}
Area ActionButton(int row) {
    return {830, RowTop(row) + 17, 916, RowTop(row) + 41};
}
// The status line and its progress bar.
Area StatusText(int row) {
    return {585, RowTop(row) + 20, 725, RowTop(row) + 37};
}
Area ProgressBar(int row) {
    return {585, RowTop(row) + 39, 725, RowTop(row) + 44};
}
// The row's own background (it is tinted while the row is hovered or focused).
Rgb Background(const Picture& picture, int row) {
    return picture.At(40, RowTop(row) + 5);
}
bool OffersRepair(const Picture& picture, int row) {
    return picture.Share(ActionButton(row), kButtonBlue, 30) > 0.6;
}

// Both simulators, Xvfb on a free display and quillo-helper shown on it with the device's
// lists read.
class RealWindow : public testing::Test {
protected:
    // The simulated phones: the sample iPhone, and others attached as they say.
    virtual std::vector<std::filesystem::path> Phones() const {
        return {SimulatorProcess::sample()};
    }

    void SetUp() override {
        std::string error;
        store_ = quillo::storesim::StoreSimHarness::Start(
            QUILLO_SOURCE_DIR "/sim/samples/store.json", &error);
        ASSERT_TRUE(store_) << error;
        device_ =
            std::make_unique<SimulatorProcess>(SimulatorProcess::Options{.descriptions = Phones()});
        ASSERT_TRUE(device_->start()) << device_->error();

        // Xvfb picks a free display and writes its number to the pipe.
        int numberPipe[2];
        ASSERT_EQ(::pipe(numberPipe), 0);
        xvfb_ = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(numberPipe[1]), "-screen",
                                     "0", "1280x800x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, numberPipe[1]);
        ::close(numberPipe[1]);
        // The number ends with a line feed; it may arrive in pieces.
        std::string number;
        char ch = 0;
        while (::read(numberPipe[0], &ch, 1) == 1 && ch != '\n') {
            number += ch;
        }
        ::close(numberPipe[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;

        ASSERT_NE(::mkdtemp(dataHome_), nullptr);
        helper_ = std::make_unique<Child>(
            std::vector<std::string>{
                QUILLO_BIN_DIR "/quillo-helper", "--catalogue-url=" + store_->BaseUrl(),
                "--appinfo-url=" + store_->BaseUrl(), "--stats-url=" + store_->BaseUrl()},
            std::vector<std::string>{
                "DISPLAY=" + display_, "USBMUXD_SOCKET_ADDRESS=" + device_->socketAddress(),
                "XDG_DATA_HOME=" + std::string(dataHome_), "QUILLO_HEADLESS=",
                // Xvfb has no GPU: the window shows X images, not textures of Mesa's threads.
                "SDL_FRAMEBUFFER_ACCELERATION=0"});
        xdotool_ = "DISPLAY=" + display_ + " xdotool ";
        ASSERT_TRUE(Eventually(
            [&] {
                windowId_ = Shell(xdotool_ + "search --onlyvisible --pid " +
                                  std::to_string(helper_->Pid()) + " 2>/dev/null | head -1");
                return !windowId_.empty();
            },
            120s))
            << "the window did not appear";
        ASSERT_TRUE(
            Eventually([&] { return !store_->Requests("/web/app/listByBids").empty(); }, 120s))
            << "the device was not read";
    }

    void TearDown() override {
        helper_.reset();
        Shell("rm -rf " + std::string(dataHome_));
    }

    bool Received(const std::string& event) const {
        for (const auto& request : store_->Requests("/rk.js")) {
            if (request.target.find(event) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Repeats the input until the event arrives (the window may not take input yet).
    ::testing::AssertionResult InputUntil(const std::string& input, const std::string& event) {
        if (Eventually(
                [&] {
                    Shell(xdotool_ + input);
                    return Eventually([&] { return Received(event); }, 3s);
                },
                90s)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "no " << event << " after " << input << "; " << Explain();
    }

    Picture Capture() const { return Picture::Of(display_, windowId_); }

    // Captures the window until the condition holds for a picture of it.
    template <typename Condition>
    bool SeeEventually(Condition condition, std::chrono::seconds limit) const {
        return Eventually([&] { return condition(Capture()); }, limit);
    }

    // Clicks at a point of the window, then moves the pointer to an empty part of the lists
    // so that nothing it hovers over changes how the window looks.
    void ClickAt(int x, int y) const {
        Shell(xdotool_ + "mousemove --window " + windowId_ + " " + std::to_string(x) + " " +
              std::to_string(y) + " click 1 mousemove --window " + windowId_ + " 490 600");
    }

    // Saves a picture of the screen and names the events received, to tell what went wrong.
    std::string Explain() const {
        std::string events;
        for (const auto& request : store_->Requests("/rk.js")) {
            events += request.target.substr(request.target.find("&a=")) + " ";
        }
        Shell("DISPLAY=" + display_ + " import -window root /tmp/quillo-real-window.png");
        return "events: " + events + "; the screen is in /tmp/quillo-real-window.png";
    }

    // Whether the window's pixels inside `area` come to look like the reviewed picture `name`
    // (or, when updating the pictures, stop changing: that picture is then written).
    ::testing::AssertionResult LooksLike(const std::string& name, const Area& area) const {
        const std::string golden = QUILLO_SOURCE_DIR "/tests/fixtures/app/" + name + ".png";
        const std::string shown = std::string(dataHome_) + "/" + name + ".png";
        const std::string before = std::string(dataHome_) + "/" + name + "-before.png";
        const std::string crop = std::to_string(area.right - area.left) + "x" +
                                 std::to_string(area.bottom - area.top) + "+" +
                                 std::to_string(area.left) + "+" + std::to_string(area.top);
        const char* update = std::getenv("QUILLO_UPDATE_GOLDENS");
        const bool updating = update != nullptr && std::strcmp(update, "1") == 0;
        long different = -1;
        bool alike = Eventually(
            [&] {
                if (updating && std::filesystem::exists(shown)) {
                    std::filesystem::copy_file(shown, before,
                                               std::filesystem::copy_options::overwrite_existing);
                }
                Shell("DISPLAY=" + display_ + " import -window " + windowId_ + " -crop " + crop +
                      " +repage " + shown + " 2>/dev/null");
                different = DifferentPixels(shown, updating ? before : golden);
                // A pixel or two may round differently between library builds.
                return different >= 0 && different <= (updating ? 0 : 4);
            },
            updating ? 20s : 60s);
        if (alike && updating) {
            std::filesystem::copy_file(shown, golden,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        if (alike) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << name << ": " << different << " pixels of " << crop
                                             << " differ from " << golden << "; " << Explain();
    }

    // Pixels of two pictures of one size that differ by more than a tenth; -1 when they cannot
    // be compared (missing, or of other sizes).
    static long DifferentPixels(const std::string& a, const std::string& b) {
        if (!std::filesystem::exists(a) || !std::filesystem::exists(b)) {
            return -1;
        }
        std::string count =
            Shell("compare -metric AE -fuzz 10% " + a + " " + b + " null: 2>&1 || true");
        char* end = nullptr;
        long different = std::strtol(count.c_str(), &end, 10);
        return end == count.c_str() || *end != '\0' ? -1 : different;
    }

    // The version of the app on the device ("" when it is not installed).
    std::string VersionOnDevice(const std::string& bundleId,
                                const std::string& udid = SimulatorProcess::sampleUdid()) const {
        std::string apps = device_->command("apps " + udid).value_or("");
        size_t at = apps.find(bundleId + " ");
        return at == std::string::npos ? std::string() : apps.substr(at + bundleId.size() + 1, 5);
    }

    // Waits for the repair to succeed and checks the catalogue's version is on the device.
    void ExpectRepaired(const std::string& bundleId, const std::string& version) {
        EXPECT_TRUE(Eventually([&] { return Received("&a=RepairSuccess,bid:" + bundleId); }, 120s));
        EXPECT_EQ(VersionOnDevice(bundleId), version);
        EXPECT_TRUE(helper_->Running());
    }

    std::unique_ptr<quillo::storesim::StoreSimHarness> store_;
    std::unique_ptr<SimulatorProcess> device_;
    std::unique_ptr<Child> xvfb_;
    std::unique_ptr<Child> helper_;
    std::string display_;
    std::string xdotool_;
    std::string windowId_;
    char dataHome_[32] = "/tmp/quillo-real-window-XXXXXX";
};

TEST_F(RealWindow, XdotoolClickOnARepairButtonRepairsTheApp) {
    // The first row's action button: row 1 starts under the title bar (130) and the tab bar
    // (40); its button sits at 828,15 inside the row, 90 x 28.
    ASSERT_TRUE(InputUntil("mousemove --window " + windowId_ + " 873 199 click 1",
                           "&a=RepairStart,bid:com.quillo.demo.notes"));
    ExpectRepaired("com.quillo.demo.notes", "2.2.0");
}

TEST_F(RealWindow, KeysMoveBetweenRowsAndEnterRepairsTheFocusedOne) {
    // A click on the first row's name puts the focus in that row; Down moves it to the second
    // row, Space ticks that row's box twice, Enter presses its 修复.
    ASSERT_TRUE(InputUntil(
        "mousemove --window " + windowId_ + " 200 199 click 1 key Down space space Return",
        "&a=RepairStart,bid:com.quillo.demo.chess"));
    EXPECT_FALSE(Received("&a=RepairStart,bid:com.quillo.demo.notes"));
    ExpectRepaired("com.quillo.demo.chess", "3.0.2");
}

// The tab titles lie in the tab bar under the title bar; the line saying that nothing matches
// lies across the lists; the search box is at the top right.
constexpr Area kTabTitles{240, 130, 912, 169};
constexpr Area kNoMatchLine{0, 330, 980, 370};
constexpr int kTabTitlesY = 150;
constexpr int kRecommendTabX = 352;
constexpr int kUnsupportedTabX = 576;
constexpr int kUnneededTabX = 800;

Area Rows(int count) {
    return {0, RowTop(0), 980, RowTop(count)};
}

TEST_F(RealWindow, OneSearchFiltersEveryTabUntilEscape) {
    // The window takes input once a tab's click is heard.
    ASSERT_TRUE(InputUntil("mousemove --window " + windowId_ + " " +
                               std::to_string(kUnsupportedTabX) + " " +
                               std::to_string(kTabTitlesY) + " click 1",
                           "&a=MMRepair_Noservice"));
    ClickAt(kRecommendTabX, kTabTitlesY);
    // 美颜相机 is the only match, on 暂不支持修复: every title counts its tab's matches and the
    // empty tabs name the one with matches.
    ClickAt(750, 108);
    Shell(xdotool_ + "type --delay 40 meiyan");
    EXPECT_TRUE(LooksLike("real-search-tab-titles", kTabTitles));
    EXPECT_TRUE(LooksLike("real-search-no-match", kNoMatchLine));
    // The filter holds on the other tabs.
    ClickAt(kUnsupportedTabX, kTabTitlesY);
    EXPECT_TRUE(LooksLike("real-search-unsupported-rows", Rows(2)));
    ClickAt(kUnneededTabX, kTabTitlesY);
    EXPECT_TRUE(LooksLike("real-search-no-match", kNoMatchLine));
    // Escape ends the search on every tab: full counts, every row back.
    Shell(xdotool_ + "key Escape");
    EXPECT_TRUE(LooksLike("real-all-tab-titles", kTabTitles));
    EXPECT_TRUE(LooksLike("real-all-unneeded-rows", Rows(2)));
    ClickAt(kRecommendTabX, kTabTitlesY);
    EXPECT_TRUE(LooksLike("real-all-recommend-rows", Rows(4)));
}

// The sample iPhone, and a second one (one app, the weather app) plugged in later.
class RealWindowTwoPhones : public RealWindow {
protected:
    std::vector<std::filesystem::path> Phones() const override {
        return {SimulatorProcess::sample(),
                QUILLO_SOURCE_DIR "/tests/app/fixtures/second-iphone.plist"};
    }

    // Opens the list under the device name and chooses its `entry`th phone.
    ::testing::AssertionResult Choose(int entry) {
        ClickAt(900, 62);
        if (!SeeEventually(
                [](const Picture& picture) { return picture.Share(kPickerListArea, kWhite) > 0.7; },
                60s)) {
            return ::testing::AssertionFailure()
                   << "the list of phones did not open; " << Explain();
        }
        ClickAt(860, 81 + 30 * entry + 15);
        return ::testing::AssertionSuccess();
    }
};

// A repair on the first phone goes on while the person looks at the second one through the
// list under the device name; back on the first phone, its row shows the outcome.
TEST_F(RealWindowTwoPhones, PickerSwitchesPhonesMidRepair) {
    const std::string secondUdid = "00008101-000B0B0B0B0B0B0B";
    // The first phone's lists, once the store app it lacked is installed (its word in the
    // status bar is gone): the notes app first, the weather app fourth.
    Picture first;
    ASSERT_TRUE(SeeEventually(
        [&](const Picture& picture) {
            first = picture;
            return OffersRepair(picture, 0) && picture.Share({36, 689, 436, 705}, kWhite) > 0.99;
        },
        120s))
        << Explain();
    const Rgb notesIcon = IconColour(first, 0);
    const Rgb weatherIcon = IconColour(first, 3);
    ASSERT_FALSE(notesIcon.Near(weatherIcon));
    auto firstPhoneShown = [&](const Picture& picture) {
        return IconColour(picture, 0).Near(notesIcon) && IconColour(picture, 3).Near(weatherIcon);
    };
    // The second phone lists only its weather app.
    auto secondPhoneShown = [&](const Picture& picture) {
        return IconColour(picture, 0).Near(weatherIcon) &&
               IconColour(picture, 1).Near(Background(picture, 1), 0) &&
               !picture.SameIn(first, kDeviceNameArea);
    };

    // Plugged in while the first phone is idle, the second phone is shown; the list brings
    // the first one back.
    ASSERT_TRUE(device_->attach(secondUdid));
    ASSERT_TRUE(SeeEventually(secondPhoneShown, 120s)) << Explain();
    ASSERT_TRUE(Choose(0));
    ASSERT_TRUE(SeeEventually(firstPhoneShown, 60s)) << Explain();

    // The notes app downloads slowly; its repair starts (the button becomes 暂停) and the
    // person switches to the second phone at once: its rows show while the repair runs.
    ASSERT_TRUE(store_->AddFault(R"({"kind":"bandwidth","app":1001,"bytesPerSecond":32768})"));
    ClickAt(873, RowTop(0) + 29);
    ASSERT_TRUE(
        SeeEventually([](const Picture& picture) { return !OffersRepair(picture, 0); }, 60s))
        << Explain();
    ASSERT_TRUE(Choose(1));
    ASSERT_TRUE(SeeEventually(secondPhoneShown, 60s)) << Explain();
    EXPECT_FALSE(Received("&a=RepairSuccess,bid:com.quillo.demo.notes"))
        << "the repair ended before the second phone was shown";
    EXPECT_TRUE(OffersRepair(Capture(), 0));  // the second phone's weather app is untouched
    store_->ClearFaults();

    // The repair runs to its end unseen.
    ASSERT_TRUE(
        Eventually([&] { return Received("&a=RepairSuccess,bid:com.quillo.demo.notes"); }, 180s))
        << Explain();
    EXPECT_EQ(VersionOnDevice("com.quillo.demo.notes"), "2.2.0");
    EXPECT_EQ(VersionOnDevice("com.quillo.demo.weather", secondUdid), "5.2.0");

    // Back on the first phone, the notes row shows 修复成功: a status without a progress bar,
    // and no button (已修复 is plain text).
    ASSERT_TRUE(Choose(0));
    Picture back;
    ASSERT_TRUE(SeeEventually(
        [&](const Picture& picture) {
            back = picture;
            return firstPhoneShown(picture);
        },
        60s))
        << Explain();
    const Rgb background = Background(back, 0);
    EXPECT_LT(back.Share(StatusText(0), background, 8), 0.97) << Explain();
    EXPECT_GT(back.Share(ProgressBar(0), background, 8), 0.99) << Explain();
    EXPECT_GT(back.Share(ActionButton(0), background, 8), 0.8) << Explain();
    EXPECT_TRUE(helper_->Running());
}

}  // namespace
