// The embedded skin package: a flat zip with the 8 layouts and every picture they name.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "ZipArchive.h"
#include "kit/ResourceTable.h"
#include "skin/SkinPackage.h"

namespace {

// Every one of these must be an entry in the package, and they are also the texts that are scanned
// for picture names further down.
const char* const kLayouts[] = {
    "quillohelper.xml",        "no_device_page.xml",        "appitem.xml",
    "quit_confirm_dlg.xml",    "onekey_repair_tip_dlg.xml", "disconnnect_tip_dlg.xml",
    "no_device_guide_dlg.xml", "device_disconnect_dlg.xml",
};

// Pictures the layouts name that the package does not carry; the kit draws nothing for them.
const std::set<std::string> kNotPackaged = {
    "default_icon.png", "BottomL_usb.png", "BottomL_dldriver.png", "close_normal.png",
    "resume_n.png",     "resume_h.png",    "resume_p.png",
};

// Only the type "ZIPRES" with id 201 finds data; changing either the id or the type finds nothing.
// After registering, the kit's lookup returns the same data pointer, so the kit sees these very
// bytes.
TEST(SkinPackage, IsResourceZipres201AndRegistersWithTheKit) {
    EXPECT_FALSE(FindSkinResource("ZIPRES", 201).empty());
    EXPECT_TRUE(FindSkinResource("ZIPRES", 202).empty());
    EXPECT_TRUE(FindSkinResource("PNG", 201).empty());
    RegisterSkinResource();
    EXPECT_EQ(kit::FindResource("ZIPRES", 201).data(), FindSkinResource("ZIPRES", 201).data());
}

TEST(SkinPackage, HoldsTheLayoutsAndTheirPicturesFlat) {
    auto zip = kit::ZipArchive::Open(FindSkinResource("ZIPRES", kSkinResourceId));
    ASSERT_NE(zip, nullptr);
    std::vector<std::string> names = zip->Names();
    std::set<std::string> entries(names.begin(), names.end());
    // An entry name with a '/' would sit in a folder, and the package must stay flat.
    for (const std::string& name : names) {
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
    }
    for (const char* layout : kLayouts) {
        EXPECT_TRUE(entries.count(layout)) << layout;
    }
    // The match is case-sensitive, and the count is exact, so adding or removing a picture in the
    // package means changing 53.
    long images = std::count_if(names.begin(), names.end(), [](const std::string& name) {
        return name.size() > 4 && name.substr(name.size() - 4) == ".png";
    });
    EXPECT_EQ(images, 53);
    // The pattern takes the run of letters, digits and underscores just before ".png", so a path
    // such as "x/a.png" in a layout yields "a.png".
    std::regex pictureName(R"(([A-Za-z0-9_]+\.png))");
    for (const char* layout : kLayouts) {
        // A layout that cannot be read gives an empty text and no names to check; the loop above
        // has already reported it as missing.
        std::string text = zip->Read(layout).value_or("");
        for (std::sregex_iterator it(text.begin(), text.end(), pictureName), end; it != end; ++it) {
            std::string picture = (*it)[1];
            EXPECT_TRUE(entries.count(picture) || kNotPackaged.count(picture))
                << layout << " names " << picture;
        }
    }
}

}  // namespace
