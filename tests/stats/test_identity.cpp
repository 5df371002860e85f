// Client identity: serial normalisation, the order of identity sources, the Linux hardware
// source on a sysfs tree, the statistics base URL, and the URL encodings.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "common/ClientConfig.h"
#include "common/ServerSettings.h"
#include "stats/ClientIdentity.h"
#include "stats/LinuxManagementSource.h"
#include "stats/UrlEncode.h"

namespace fs = std::filesystem;

namespace {

// Answers each query from a table: a negative status, or rows.
class FakeSource : public ManagementSource {
public:
    // What Select gives back for one query: its status as the return value, and its rows copied to
    // the caller. The tests use the negative failure constants as status.
    struct Answer {
        int status = 0;
        ManagementRows rows;
    };
    // Answers are keyed by the exact query text, so any other query makes at() throw
    // std::out_of_range.
    FakeSource(Answer disks, Answer adapters) {
        answers_[std::string(kPhysicalMediaQuery)] = std::move(disks);
        answers_[std::string(kNetworkAdapterQuery)] = std::move(adapters);
    }
    // The property argument is ignored, and the rows are written out even when the status signals
    // failure.
    int Select(std::string_view query, std::string_view, ManagementRows* rows) override {
        const Answer& answer = answers_.at(std::string(query));
        *rows = answer.rows;
        return answer.status;
    }

private:
    std::map<std::string, Answer> answers_;
};

// Decoding happens only when the raw text is exactly forty hex digits: a 'G', thirty-nine digits,
// or a blank among the digits leaves the digits as they are. Blanks are removed after decoding,
// which is why the leading blanks of the second case disappear.
TEST(NormalizeDiskSerial, DecodesFortyHexDigitsAndRemovesBlanks) {
    struct Case {
        const char16_t* raw;
        const char16_t* normalized;
    } cases[] = {
        {u"3030313233343536373839414243444546474849", u"00123456789ABCDEFGHI"},
        {u"2020202057442d574d4334543035343837313230", u"WD-WMC4T05487120"},  // "    WD-WMC..."
        {u"  S3Z9NB0K 123456  ", u"S3Z9NB0K123456"},
        {u"303031323334353637383941424344454647484G", u"303031323334353637383941424344454647484G"},
        {u"303031323334353637383941424344454647484", u"303031323334353637383941424344454647484"},
        {u"30303132333435363738394142434445464748 9", u"303031323334353637383941424344454647489"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        std::u16string serial = c.raw;
        NormalizeDiskSerial(&serial);
        EXPECT_EQ(serial, c.normalized);
    }
}

TEST(ClientIdentity, TakesFirstDiskElseFirstAdapterElseUnknown) {
    // Only the first disk row counts. When its serial is absent, the first adapter wins even
    // though a second disk has a serial. With neither source giving a value, the ID is the literal
    // "unkown".
    const FakeSource::Answer unreachable{ManagementSource::kUnreachable, {}};
    const FakeSource::Answer failed{ManagementSource::kQueryFailed, {}};
    const FakeSource::Answer none{0, {}};
    const FakeSource::Answer twoAdapters{0, {u"00:1C:42:AA:BB:CC", u"00:1C:42:AA:BB:CD"}};
    struct Case {
        const char* what;
        FakeSource::Answer disks;
        FakeSource::Answer adapters;
        const char* clientId;
    } cases[] = {
        {"hex serial",
         {0, {u"3030313233343536373839414243444546474849", u"SECOND"}},
         twoAdapters,
         "00123456789ABCDEFGHI"},
        {"serial with blanks", {0, {u"  WD-WCC4N 1234567 "}}, twoAdapters, "WD-WCC4N1234567"},
        {"first disk without serial",
         {0, {std::nullopt, u"SECOND"}},
         twoAdapters,
         "00:1C:42:AA:BB:CC"},
        {"no disk", none, twoAdapters, "00:1C:42:AA:BB:CC"},
        {"disk source unreachable", unreachable, twoAdapters, "00:1C:42:AA:BB:CC"},
        {"no disk and no adapter", none, none, "unkown"},
        {"both queries fail", failed, unreachable, "unkown"},
        {"non-ASCII serial", {0, {u"Диск 7"}}, none, "Диск7"},
    };
    // InitClientIdentity stores its result in the shared ClientConfig under "ClientID", and each
    // case reads it back from there.
    for (const Case& c : cases) {
        FakeSource source(c.disks, c.adapters);
        InitClientIdentity(source);
        EXPECT_EQ(ClientConfig::Value("ClientID"), c.clientId) << c.what;
    }
}

// 130 rows of 200 characters are cut to kMaxQueryValues values of kMaxQueryValueChars characters
// each. They are appended after "kept", and the return value counts only the appended ones.
TEST(QueryWmiStrings, StopsAtTheFirstRowWithoutTextAndKeepsLimits) {
    ManagementRows rows(130, std::u16string(200, u'x'));
    FakeSource many({0, rows}, {0, {}});
    std::vector<std::u16string> values{u"kept"};
    EXPECT_EQ(GetDiskSerials(many, &values), kMaxQueryValues);
    ASSERT_EQ(values.size(), 1u + kMaxQueryValues);
    EXPECT_EQ(values.front(), u"kept");
    EXPECT_EQ(values.back(), std::u16string(kMaxQueryValueChars, u'x'));

    // Reading stops at the absent second row, so "B" is never read. Disk serials are normalised
    // ("A 1" becomes "A1") while MAC addresses are kept as given ("c c"). Both calls append to the
    // same vector.
    FakeSource gap({0, {u"A 1", std::nullopt, u"B"}}, {0, {u"aa:bb", u"c c"}});
    values.clear();
    EXPECT_EQ(GetDiskSerials(gap, &values), 1);
    EXPECT_EQ(GetMacAddresses(gap, &values), 2);
    EXPECT_EQ(values, (std::vector<std::u16string>{u"A1", u"aa:bb", u"c c"}));

    // A failing query returns its negative status and leaves the vector untouched, so the earlier
    // 3 values remain.
    FakeSource broken({ManagementSource::kQueryFailed, {}}, {ManagementSource::kUnreachable, {}});
    EXPECT_EQ(GetDiskSerials(broken, &values), ManagementSource::kQueryFailed);
    EXPECT_EQ(GetMacAddresses(broken, &values), ManagementSource::kUnreachable);
    EXPECT_EQ(values.size(), 3u);
}

TEST(ClientIdentity, BaseUrlCarriesTimeIdentityClientAndEncodedSystem) {
    // The override is set only for this call and cleared with "" afterwards, because the
    // ServerSettings test expects the default value when nothing is set.
    ServerSettings::Set(ServerSetting::Statistics, "http://127.0.0.1:8080");
    FakeSource source({0, {u"SER&a=Fake#1"}}, {0, {}});
    InitClientIdentity(source);
    ServerSettings::Set(ServerSetting::Statistics, "");

    const std::string& os = ClientConfig::Value("SERVERCFG_OS");
    // The OS value is the URL-encoded system name followed by the encoded bitness in brackets,
    // "%2864%29" or "%2832%29", or "%28%29" when the bitness is empty.
    EXPECT_TRUE(std::regex_match(os, std::regex("[A-Za-z0-9+%]+%28(64|32)?%29"))) << os;
    // In the d: field the serial keeps '=' but has '&' and '#' escaped. The o: group must equal
    // SERVERCFG_OS exactly, which shows the OS value is not escaped a second time.
    const std::regex shape(
        "http://127\\.0\\.0\\.1:8080/rk\\.js\\?p=t:\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,"
        "d:SER%26a=Fake%231,k:QuilloHelperPC,g:1\\.0\\.0,c:duridevir,o:(.*)");
    std::smatch match;
    const std::string& url = ClientConfig::Value("VardoBILogURL");
    ASSERT_TRUE(std::regex_match(url, match, shape)) << url;
    EXPECT_EQ(match[1], os);
}

// A 3000-character host makes the URL longer than the limit, and the stored URL is cut to exactly
// kMaxBaseUrlChars.
TEST(ClientIdentity, BaseUrlIsCutAt2047Characters) {
    ServerSettings::Set(ServerSetting::Statistics, "http://" + std::string(3000, 'h'));
    FakeSource source({0, {}}, {0, {}});
    InitClientIdentity(source);
    ServerSettings::Set(ServerSetting::Statistics, "");
    EXPECT_EQ(ClientConfig::Value("VardoBILogURL").size(), kMaxBaseUrlChars);
}

// A sysfs-like tree: block devices and network adapters as entries linking into "devices",
// virtual ones below "devices/virtual", and udev's device data beside it.
class LinuxSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID and the test name keep concurrent runs apart, and the removal clears
        // anything a crashed run left behind.
        root_ = fs::path(::testing::TempDir()) /
                ("sysfs-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Creates devices/<parent>/<kind>/<name> with `files` and links class entry `link` to it.
    void AddDevice(const std::string& parent, const std::string& kind, const std::string& name,
                   const std::string& link, const std::map<std::string, std::string>& files) {
        // Files may lie in subfolders such as "device/serial", so each file's parent folder is
        // created before the file is written.
        fs::path device = root_ / "sys/devices" / parent / kind / name;
        fs::create_directories(device);
        for (const auto& [file, text] : files) {
            fs::create_directories((device / file).parent_path());
            std::ofstream(device / file) << text;
        }
        fs::create_directories((root_ / "sys" / link).parent_path());
        // The link target is an absolute path into sys/devices, which is how the source can tell
        // devices under "virtual" from real ones.
        fs::create_directory_symlink(device, root_ / "sys" / link);
    }
    void AddUdevData(const std::string& number, const std::string& text) {
        fs::create_directories(root_ / "udev");
        // The file is named "b" plus the major:minor pair, the same pair written to a block
        // device's "dev" file, as with sdb and "8:16".
        std::ofstream(root_ / "udev" / ("b" + number)) << text;
    }
    LinuxManagementSource Source() {
        return LinuxManagementSource((root_ / "sys").string(), (root_ / "udev").string());
    }

    fs::path root_;
};

// Expected order is sda, sdb, sdc, vda, sdaa, so "sdaa" comes after "vda" despite sorting before
// it as text. sda's serial arrives unnormalised. sdb has no serial file and takes ID_SERIAL_SHORT
// from udev. sdc has neither and gives an absent row. vda's serial file sits in the device folder
// itself, and loop0, being virtual, is left out.
TEST_F(LinuxSourceTest, ListsPhysicalDisksInKernelOrder) {
    const std::string pci = "pci0000:00/0000:00:17.0";
    AddDevice(pci, "block", "sdaa", "block/sdaa", {{"device/serial", "AA\n"}});
    AddDevice(pci, "block", "sdb", "block/sdb", {{"dev", "8:16\n"}});
    AddDevice(pci, "block", "sda", "block/sda", {{"device/serial", "  WD-WCC4N 1234567  \n"}});
    AddDevice(pci, "block", "vda", "block/vda", {{"serial", "virtio-1\n"}});
    AddDevice(pci, "block", "sdc", "block/sdc", {{"dev", "8:32\n"}});
    AddDevice("virtual", "block", "loop0", "block/loop0", {{"serial", "LOOP\n"}});
    AddUdevData("8:16", "S:disk/by-id/x\nE:ID_MODEL=Disk\nE:ID_SERIAL_SHORT=UDEV-SERIAL\n");

    ManagementRows rows;
    ASSERT_EQ(Source().Select(kPhysicalMediaQuery, kSerialNumberProperty, &rows), 0);
    EXPECT_EQ(rows, (ManagementRows{u"  WD-WCC4N 1234567  ", u"UDEV-SERIAL", std::nullopt,
                                    u"virtio-1", u"AA"}));

    LinuxManagementSource source = Source();
    // The first row is normalised into the ID, so its blanks are removed.
    InitClientIdentity(source);
    EXPECT_EQ(ClientConfig::Value("ClientID"), "WD-WCC4N1234567");
}

// Expected are enp3s0 then wlp2s0, although wlp2s0 was added first. Addresses come back
// upper-cased. enp4s0 with its zero address is dropped, and docker0 and lo are dropped because
// they are virtual.
TEST_F(LinuxSourceTest, ListsAdaptersBackedByDevicesWithTheirAddressUpperCase) {
    const std::string pci = "pci0000:00/0000:00:1f.6";
    AddDevice(pci, "net", "wlp2s0", "class/net/wlp2s0",
              {{"address", "aa:bb:cc:00:11:22\n"}, {"device/vendor", "0x8086\n"}});
    AddDevice(pci, "net", "enp3s0", "class/net/enp3s0",
              {{"address", "00:1c:42:0a:0b:0c\n"}, {"device/vendor", "0x8086\n"}});
    AddDevice(pci, "net", "enp4s0", "class/net/enp4s0",
              {{"address", "00:00:00:00:00:00\n"}, {"device/vendor", "0x8086\n"}});
    AddDevice("virtual", "net", "docker0", "class/net/docker0",
              {{"address", "02:42:ac:11:00:01\n"}});
    AddDevice("virtual", "net", "lo", "class/net/lo", {{"address", "00:00:00:00:00:00\n"}});

    ManagementRows rows;
    ASSERT_EQ(Source().Select(kNetworkAdapterQuery, kMacAddressProperty, &rows), 0);
    EXPECT_EQ(rows, (ManagementRows{u"00:1C:42:0A:0B:0C", u"AA:BB:CC:00:11:22"}));

    // There is no block folder at all, so the ID falls back to the first adapter.
    LinuxManagementSource source = Source();  // no disks at all
    InitClientIdentity(source);
    EXPECT_EQ(ClientConfig::Value("ClientID"), "00:1C:42:0A:0B:0C");
}

TEST_F(LinuxSourceTest, EmptyMachineAndUnknownQueries) {
    // Starts with a leftover row to show that a successful Select on an empty tree clears the
    // output.
    ManagementRows rows{u"stale"};
    EXPECT_EQ(Source().Select(kPhysicalMediaQuery, kSerialNumberProperty, &rows), 0);
    EXPECT_TRUE(rows.empty());
    // A query or property other than the two supported ones returns kQueryFailed.
    EXPECT_EQ(Source().Select("SELECT * FROM Win32_BIOS", "SerialNumber", &rows),
              ManagementSource::kQueryFailed);
    EXPECT_EQ(Source().Select(kPhysicalMediaQuery, "Model", &rows), ManagementSource::kQueryFailed);
    LinuxManagementSource source = Source();
    InitClientIdentity(source);
    EXPECT_EQ(ClientConfig::Value("ClientID"), "unkown");
}

// An empty environment value counts as unset. ApplyOption rejects a name without '=', a longer
// name, a missing "--", and any unknown option. "--stats-url=" removes the override so the
// environment applies again, and the test clears every setting it changed at the end.
TEST(ServerSettings, OptionBeatsEnvironmentBeatsDefault) {
    ::unsetenv("QUILLO_STATS_URL");
    EXPECT_EQ(ServerSettings::Get(ServerSetting::Statistics), "http://stat.quillo.example:8080");
    ::setenv("QUILLO_STATS_URL", "", 1);
    EXPECT_EQ(ServerSettings::Get(ServerSetting::Statistics), "http://stat.quillo.example:8080");
    ::setenv("QUILLO_STATS_URL", "http://env:1", 1);
    EXPECT_EQ(ServerSettings::Get(ServerSetting::Statistics), "http://env:1");
    for (const char* ignored : {"--stats-url", "--stats-urlx=1", "stats-url=1", "--other=1"}) {
        EXPECT_FALSE(ServerSettings::ApplyOption(ignored)) << ignored;
    }
    EXPECT_TRUE(ServerSettings::ApplyOption("--stats-url=http://option:2"));
    EXPECT_TRUE(ServerSettings::ApplyOption("--catalogue-url=http://catalogue:3"));
    EXPECT_EQ(ServerSettings::Get(ServerSetting::Statistics), "http://option:2");
    EXPECT_EQ(ServerSettings::Get(ServerSetting::Catalogue), "http://catalogue:3");
    EXPECT_TRUE(ServerSettings::ApplyOption("--stats-url="));  // forgets the option
    EXPECT_EQ(ServerSettings::Get(ServerSetting::Statistics), "http://env:1");
    ServerSettings::Set(ServerSetting::Catalogue, "");
    ::unsetenv("QUILLO_STATS_URL");
}

// Letters and digits are kept and each whitespace character becomes '+'. Every other byte becomes
// %XX in upper case, including '-', '_', '.' and '~', and bytes from 0x80 up are escaped as
// unsigned values.
TEST(UrlEncode, KeepsAlphanumericsTurnsBlanksToPlusAndEscapesTheRest) {
    struct Case {
        std::string text;
        const char* encoded;
    } cases[] = {
        {"a b(c)", "a+b%28c%29"},
        {"Windows 7 Ultimate Edition Service Pack 1 (build 7601)(64)",
         "Windows+7+Ultimate+Edition+Service+Pack+1+%28build+7601%29%2864%29"},
        {" \t\n\v\f\r", "++++++"},
        {std::string("\x00\x7F\x80\xFF-_.~", 8), "%00%7F%80%FF%2D%5F%2E%7E"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlEncode(c.text), c.encoded);
    }
}

// Only '&', '#', '%' and '+' are escaped; '=', ',', ':', the blank, and CR and LF pass through
// unchanged.
TEST(EscapeQueryDelimiters, EscapesOnlyWhatWouldChangeTheQuery) {
    EXPECT_EQ(EscapeQueryDelimiters("i:a&b=c#d%e+f,y: x\r\n"), "i:a%26b=c%23d%25e%2Bf,y: x\r\n");
    EXPECT_EQ(EscapeQueryDelimiters(""), "");
}

}  // namespace
