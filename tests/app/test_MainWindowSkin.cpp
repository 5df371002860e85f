// The main window binds the controls it works with once, when it is created: the shipped
// skin has every one of them, and a skin that lacks one (or has it as another kind) stops the
// window with that control's name instead of leaving parts of it doing nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestFiles.h"
#include "app/AppSettings.h"
#include "app/QuilloHelperWnd.h"
#include "kit/Automation.h"
#include "kit/Desktop.h"
#include "kit/MissingControl.h"
#include "skin/SkinPackage.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSkinSource = fs::path(QUILLO_SOURCE_DIR) / "skin";

// The main window on a skin folder instead of the package built into the program.
class WindowOnSkinFolder : public QuilloHelperWnd {
public:
    explicit WindowOnSkinFolder(std::string folder)
        : QuilloHelperWnd(AppSettings{}), folder_(std::move(folder)) {}
    int GetResourceID() const override { return 0; }
    std::u16string GetSkinFolder() override { return {folder_.begin(), folder_.end()}; }

private:
    std::string folder_;
};

bool Open(QuilloHelperWnd& window) {
    return window.Create(nullptr, u"QuilloHelperWnd", WS_POPUP | WS_VISIBLE, 0, 0, 0,
                         QuilloHelperWnd::kWidth, QuilloHelperWnd::kHeight);
}

class MainWindowSkin : public testing::Test {
protected:
    MainWindowSkin() { RegisterSkinResource(); }

    MessageLoop loop_;
    kit::Desktop desktop_{loop_, kit::Desktop::BackendKind::Headless};
    kit::Automation ui_{desktop_};
};

TEST_F(MainWindowSkin, TheShippedSkinHasEveryControlTheWindowWorksWith) {
    QuilloHelperWnd window{AppSettings{}};
    ASSERT_NO_THROW(ASSERT_TRUE(Open(window)));
    // Bound and set up: 刷新 waits for a device, the status bar starts empty.
    EXPECT_FALSE(ui_.Find(u"refresh_btn")->IsEnabled());
    EXPECT_EQ(ui_.Find(u"DeviceTipInfo")->GetText(), u"");
    EXPECT_TRUE(ui_.IsShown(u"no_device_page"));
    window.DestroyWindow();
}

TEST_F(MainWindowSkin, AControlTheSkinLacksStopsTheWindowWithItsName) {
    struct Case {
        const char* layout;
        std::string from;  // a piece of the shipped layout
        std::string to;    // what the broken skin has instead
        std::u16string name;
        const char* says;
    };
    // One control of each part of the window that binds its own: the window, the lists, the
    // device page (a child layout) and the device picker.
    const Case cases[] = {
        {"quillohelper.xml", "name=\"refresh_btn\"", "name=\"refresh\"", u"refresh_btn",
         "no control named \"refresh_btn\""},
        {"quillohelper.xml", "<CheckBox name=\"AllItemCheckbox\"",
         "<Button name=\"AllItemCheckbox\"", u"AllItemCheckbox", "\"AllItemCheckbox\" is a Button"},
        {"quillohelper.xml", "name=\"RecommendRepairList\"", "name=\"RecommendList\"",
         u"RecommendRepairList", "no control named \"RecommendRepairList\""},
        {"quillohelper.xml", "name=\"no_match_tip\"", "name=\"no_match\"", u"no_match_tip",
         "no control named \"no_match_tip\""},
        {"no_device_page.xml", "name=\"device_connect_hint\"", "name=\"device_hint\"",
         u"device_connect_hint", "no control named \"device_connect_hint\""},
        {"quillohelper.xml", "name=\"DevicePickerList\"", "name=\"DeviceList\"",
         u"DevicePickerList", "no control named \"DevicePickerList\""},
    };
    for (const Case& broken : cases) {
        SCOPED_TRACE(broken.says);
        test_files::TemporaryFolder skin("quillo-skin");
        for (const char* part : {"layouts", "images"}) {
            for (const fs::directory_entry& file : fs::directory_iterator(kSkinSource / part)) {
                fs::copy_file(file.path(), skin.path() / file.path().filename());
            }
        }
        const fs::path layout = skin.path() / broken.layout;
        std::string text = test_files::ReadFile(layout);
        const size_t at = text.find(broken.from);
        ASSERT_NE(at, std::string::npos);
        test_files::WriteFile(layout, text.replace(at, broken.from.size(), broken.to));

        WindowOnSkinFolder window(skin.prefix());
        try {
            Open(window);
            ADD_FAILURE() << "the window started without the control";
        } catch (const kit::MissingControl& missing) {
            EXPECT_EQ(missing.Name(), broken.name);
            EXPECT_NE(std::string(missing.what()).find(broken.says), std::string::npos)
                << missing.what();
        }
        EXPECT_FALSE(window.IsWindowVisible());
    }
}

}  // namespace
