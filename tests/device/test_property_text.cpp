// Rendering of property-list values into the texts the application reads.
#include "device/AppRecord.h"
#include "device/PropertyText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The owner frees the node when the test's scope ends, and this also happens when an ASSERT
// returns from the test early.
struct PlistOwner {
    explicit PlistOwner(plist_t value) : node(value) {}
    ~PlistOwner() { plist_free(node); }
    plist_t node;
};

// The body is wrapped in an XML plist header. If libplist cannot parse it, `node` stays null,
// which the callers check.
plist_t FromXml(const std::string& body) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body + "</plist>";
    plist_t node = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &node);
    return node;
}

// These are the RFC 4648 vectors. One leftover byte gives two '=' of padding, two leftover bytes
// give one, and a multiple of three bytes gives none.
TEST(Base64Encode, MatchesRfc4648Vectors) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>(c.input), strlen(c.input)),
                  c.expected)
            << c.input;
    }
    // The input has bytes of 0x80 and above as well as a zero byte. The encoder must treat each
    // byte as unsigned and must not stop at the zero.
    const unsigned char high[] = {0xFF, 0xFE, 0x00, 0x3E, 0x3F};
    EXPECT_EQ(Base64Encode(high, sizeof high), "//4APj8=");
}

// The expected texts fix the format exactly. Integers and reals end in "\n", and reals are shown
// with six decimals; booleans, strings and data do not end in "\n". Array items are written as
// "index: value" with no separator. Dict entries end in "\r\n", and an array value adds "[count]"
// after its key. A nested dict adds its own "\r\n" inside the outer entry's "\r\n".
TEST(PropertyToText, RendersEachNodeType) {
    const struct {
        const char* xml;
        const char* expected;
    } cases[] = {
        {"<true/>", "true"},
        {"<false/>", "false"},
        {"<integer>85</integer>", "85\n"},
        {"<integer>0</integer>", "0\n"},
        {"<real>1.5</real>", "1.500000\n"},
        {"<string>iPhone</string>", "iPhone"},
        {"<string></string>", ""},
        {"<data>AAEC</data>", "AAEC"},
        {"<data></data>", ""},
        {"<array><string>a</string><integer>2</integer></array>", "0: a1: 2\n"},
        {"<array></array>", ""},
        {"<dict><key>Name</key><string>x</string><key>List</key><array><true/></array></dict>",
         "Name: x\r\nList[1]: 0: true\r\n"},
        {"<dict><key>Inner</key><dict><key>k</key><integer>7</integer></dict></dict>",
         "Inner: k: 7\n\r\n\r\n"},
    };
    for (const auto& c : cases) {
        PlistOwner node(FromXml(c.xml));
        ASSERT_NE(node.node, nullptr) << c.xml;
        EXPECT_EQ(PropertyToText(node.node), c.expected) << c.xml;
    }
}

TEST(PropertyToText, DatesAreLocalTimeOfTheirMoment) {
    // With TZ set to UTC, local time equals the Z moment. The setting remains for the rest of the
    // process.
    setenv("TZ", "UTC", 1);
    tzset();
    PlistOwner date(FromXml("<date>2021-03-04T05:06:07Z</date>"));
    EXPECT_EQ(PropertyToText(date.node), "2021-03-04T05:06:07Z");
}

// Keys already present are overwritten and unrelated keys are kept. A null dict leaves the map as
// it was.
TEST(DictToProperties, AddsEveryEntryAndReplacesEarlierTexts) {
    PlistOwner dict(
        FromXml("<dict><key>DeviceName</key><string>Phone</string>"
                "<key>BatteryCurrentCapacity</key><integer>85</integer>"
                "<key>BatteryIsCharging</key><true/></dict>"));
    DeviceProperties properties{{"DeviceName", "old"}, {"Other", "kept"}};
    DictToProperties(dict.node, properties);
    EXPECT_EQ(properties, (DeviceProperties{{"BatteryCurrentCapacity", "85\n"},
                                            {"BatteryIsCharging", "true"},
                                            {"DeviceName", "Phone"},
                                            {"Other", "kept"}}));
    DictToProperties(nullptr, properties);
    EXPECT_EQ(properties.size(), 4u);
}

// DictString reports a string containing a NUL as missing. PropertyToText renders such values as
// empty, and ReadInstalledApp fails because the identifier counts as absent.
TEST(StringValue, TreatsTextsWithAnEmbeddedNulAsMissing) {
    // Binary plist {CFBundleIdentifier: "com.\u00e9\0b", Name: "\u00e9\0y"} with UTF-16 texts, as a
    // device could send it.
    static const unsigned char kBinary[] = {
        0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd2, 0x01, 0x02, 0x03, 0x04, 0x5f,
        0x10, 0x12, 0x43, 0x46, 0x42, 0x75, 0x6e, 0x64, 0x6c, 0x65, 0x49, 0x64, 0x65, 0x6e,
        0x74, 0x69, 0x66, 0x69, 0x65, 0x72, 0x54, 0x4e, 0x61, 0x6d, 0x65, 0x67, 0x00, 0x63,
        0x00, 0x6f, 0x00, 0x6d, 0x00, 0x2e, 0x00, 0xe9, 0x00, 0x00, 0x00, 0x62, 0x63, 0x00,
        0xe9, 0x00, 0x00, 0x00, 0x79, 0x08, 0x0d, 0x22, 0x27, 0x36, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3d};
    plist_t parsed = nullptr;
    // If parsing fails, `parsed` stays null, which the ASSERT below reports.
    plist_from_bin(reinterpret_cast<const char*>(kBinary), sizeof kBinary, &parsed);
    PlistOwner dict(parsed);
    ASSERT_NE(dict.node, nullptr);
    EXPECT_EQ(DictString(dict.node, "CFBundleIdentifier"), std::nullopt);
    EXPECT_EQ(PropertyToText(dict.node), "CFBundleIdentifier: \r\nName: \r\n");
    InstalledApp app;
    std::optional<std::string> bundleVersion;
    EXPECT_FALSE(ReadInstalledApp(dict.node, app, bundleVersion));
}

// The key with the NUL is left out entirely, both from the properties map and from the rendered
// text.
TEST(DictToProperties, SkipsAKeyWithAnEmbeddedNul) {
    // Binary plist {DeviceName: "Phone", "\u00e9\0b": "w"} with the second key in UTF-16, which
    // libplist's own key reader would abort on.
    static const unsigned char kBinary[] = {
        0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd2, 0x01, 0x02, 0x03, 0x04,
        0x5a, 0x44, 0x65, 0x76, 0x69, 0x63, 0x65, 0x4e, 0x61, 0x6d, 0x65, 0x63, 0x00,
        0xe9, 0x00, 0x00, 0x00, 0x62, 0x55, 0x50, 0x68, 0x6f, 0x6e, 0x65, 0x51, 0x77,
        0x08, 0x0d, 0x18, 0x1f, 0x25, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x27};
    plist_t parsed = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(kBinary), sizeof kBinary, &parsed);
    PlistOwner dict(parsed);
    ASSERT_NE(dict.node, nullptr);
    DeviceProperties properties;
    DictToProperties(dict.node, properties);
    EXPECT_EQ(properties, (DeviceProperties{{"DeviceName", "Phone"}}));
    EXPECT_EQ(PropertyToText(dict.node), "DeviceName: Phone\r\n");
}

// A short version is taken when it contains a dot ("1.0" over "100", "2.1" over "9.9.9"). A
// dot-free "3" loses to the bundle version "3.0.2" but is kept when there is no bundle version. An
// empty short version falls back to "5", and with neither version the result is "".
TEST(ChooseAppVersion, PrefersDottedShortVersionThenBundleVersion) {
    using V = std::optional<std::string>;
    const struct {
        V shortVersion;
        V bundleVersion;
        const char* expected;
    } cases[] = {
        {"1.0", "100", "1.0"},
        {"3", "3.0.2", "3.0.2"},
        {"3", std::nullopt, "3"},
        {std::nullopt, std::nullopt, ""},
        {std::nullopt, "42", "42"},
        {"2.1", "9.9.9", "2.1"},
        {"", "5", "5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseAppVersion(c.shortVersion, c.bundleVersion), c.expected)
            << c.shortVersion.value_or("<none>") << " / " << c.bundleVersion.value_or("<none>");
    }
}

// The version is 2.0.1 because the short version "2" has no dot. appIdentifier comes from the
// application-identifier entry inside Entitlements.
TEST(ReadInstalledApp, FillsTheRecordFromAListingEntry) {
    PlistOwner full(
        FromXml("<dict><key>CFBundleIdentifier</key><string>com.example.notes</string>"
                "<key>CFBundleName</key><string>Notes</string>"
                "<key>CFBundleDisplayName</key><string>My Notes</string>"
                "<key>CFBundleShortVersionString</key><string>2</string>"
                "<key>CFBundleVersion</key><string>2.0.1</string>"
                "<key>StaticDiskUsage</key><integer>1234</integer>"
                "<key>DynamicDiskUsage</key><integer>99</integer>"
                "<key>Entitlements</key><dict><key>application-identifier</key>"
                "<string>TEAM.com.example.notes</string></dict></dict>"));
    InstalledApp app;
    std::optional<std::string> bundleVersion;
    ASSERT_TRUE(ReadInstalledApp(full.node, app, bundleVersion));
    EXPECT_EQ(app.bundleId, "com.example.notes");
    EXPECT_EQ(app.displayName, "My Notes");
    EXPECT_EQ(app.bundleName, "Notes");
    EXPECT_EQ(app.version, "2.0.1");
    EXPECT_EQ(app.appIdentifier, "TEAM.com.example.notes");
    EXPECT_EQ(app.staticDiskUsage, 1234u);
    EXPECT_EQ(app.dynamicDiskUsage, 99u);
    EXPECT_EQ(bundleVersion, "2.0.1");

    // The same `app` is reused, so these checks show that fields left from the earlier read are
    // reset. The display name falls back to the bundle id, a non-string CFBundleName reads as "",
    // and bundleVersion becomes empty.
    PlistOwner bare(
        FromXml("<dict><key>CFBundleIdentifier</key><string>a.b</string>"
                "<key>CFBundleName</key><integer>5</integer></dict>"));
    ASSERT_TRUE(ReadInstalledApp(bare.node, app, bundleVersion));
    EXPECT_EQ(app.displayName, "a.b");
    EXPECT_EQ(app.bundleName, "");
    EXPECT_EQ(app.version, "");
    EXPECT_EQ(app.appIdentifier, "");
    EXPECT_EQ(app.staticDiskUsage, 0u);
    EXPECT_FALSE(bundleVersion);

    // Without a CFBundleIdentifier, the entry is rejected.
    PlistOwner noId(FromXml("<dict><key>CFBundleName</key><string>x</string></dict>"));
    EXPECT_FALSE(ReadInstalledApp(noId.node, app, bundleVersion));
}

}  // namespace
