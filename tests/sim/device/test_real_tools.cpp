// The Debian libimobiledevice tools, unmodified, against the simulator.

#include "IpaBuilder.h"
#include "ToolRunner.h"
#include "quillo/devicesim/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace quillo::devicesim::test {
namespace {

// Runs the libimobiledevice command-line tools idevice_id, ideviceinfo and ideviceinstaller
// against a device simulator process, and checks both what they print and the state the simulator
// keeps. Each RealToolsTest starts a simulator with the sample device on a Unix socket and on TCP,
// exports its address for the tools, and makes a packages folder in the state folder where
// writeIpa puts test packages. The simulator's own command channel (command, ok, dumpContainer,
// containerPath) inspects installed apps and containers behind the tools' backs and injects faults
// before a tool runs. kUdid is the sample device's UDID, passed to every tool that takes -u. A
// last test starts the simulator in plain mode and feeds it bad command lines.
const std::string kUdid = SimulatorProcess::sampleUdid();

class RealToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT here ends the test before any tool runs, so later failures never stem from a
        // simulator that did not start; the address is exported only after a successful start.
        ASSERT_TRUE(sim_.start()) << sim_.error();
        sim_.exportSocketAddress();
        ipaFolder_ = sim_.stateFolder() / "packages";
        std::filesystem::create_directories(ipaFolder_);
    }

    // Pins every ideviceinstaller call to the sample device with -u; the arguments are appended to
    // the shell command line as given.
    ToolResult installer(const std::string& arguments) {
        return runTool("ideviceinstaller -u " + kUdid + " " + arguments);
    }

    // One sample device, and a TCP listener in addition to the Unix socket, so the first test can
    // reach the same device both ways.
    SimulatorProcess sim_{{.descriptions = {SimulatorProcess::sample()}, .tcp = true}};
    std::filesystem::path ipaFolder_;
};

TEST_F(RealToolsTest, ListsTheDeviceOverUnixSocketAndTcp) {
    // Both transports must give identical answers; setenv with overwrite 1 replaces the exported
    // address on each pass.
    for (const auto& address : {sim_.socketAddress(), sim_.tcpAddress()}) {
        ::setenv("USBMUXD_SOCKET_ADDRESS", address.c_str(), 1);
        const auto result = runTool("idevice_id -l");
        EXPECT_EQ(result.exitCode, 0) << address;
        // Exactly one line, the sample UDID, means the simulator exposes no other device.
        EXPECT_EQ(result.output, kUdid + "\n") << address;
        const auto info = runTool("ideviceinfo -k DeviceName");
        EXPECT_EQ(info.output, "小明的 iPhone\n") << address;
    }
}

TEST_F(RealToolsTest, ReadsTheRootBatteryAndDiskDomains) {
    struct Case {
        const char* arguments;
        const char* expectedLine;
    } cases[] = {
        {"", "UniqueDeviceID: 00008110-001A2B3C4D5E6F70"},
        {"", "ProductVersion: 16.7.2"},
        {"-q com.apple.mobile.battery", "BatteryCurrentCapacity: 76"},
        {"-q com.apple.mobile.battery", "BatteryIsCharging: true"},
        {"-q com.apple.mobile.battery", "HasBattery: true"},
        {"-q com.apple.mobile.battery", "ExternalChargeCapable: true"},
        {"-q com.apple.mobile.battery", "GasGaugeCapability: true"},
        {"", "TimeZoneOffsetFromUTC: 28800.000000"},
        {"-q com.apple.disk_usage", "TotalDataCapacity: 113254576128"},
        {"-q com.apple.disk_usage", "TotalDataAvailable: 48731234304"},
    };
    // An empty argument string reads the root domain; -q selects a named domain.
    for (const auto& c : cases) {
        const auto result = runTool(std::string("ideviceinfo ") + c.arguments);
        EXPECT_EQ(result.exitCode, 0) << c.arguments;
        // Searching for the whole line plus its newline rejects a longer value, so
        // "BatteryCurrentCapacity: 76" would not match a printed 760.
        EXPECT_NE(result.output.find(std::string(c.expectedLine) + "\n"), std::string::npos)
            << c.arguments << "\n"
            << result.output;
    }
    // The phone's clock, as a real number of seconds.
    const auto clock = runTool("ideviceinfo -k TimeIntervalSince1970");
    const double deviceTime = std::strtod(clock.output.c_str(), nullptr);
    // The decimal point shows the value came through as a real number, not an integer.
    EXPECT_NE(clock.output.find('.'), std::string::npos) << clock.output;
    // The device clock must lie within 3600 seconds of the host clock.
    EXPECT_LT(std::abs(deviceTime - static_cast<double>(std::time(nullptr))), 3600.0)
        << clock.output;
}

TEST_F(RealToolsTest, UpgradesKeepTheDataAndRefusalsChangeNothing) {
    const std::string notes = "com.quillo.demo.notes";
    const std::string oldIdentifier = "OLDTEAM001." + notes;
    // The listing must show the notes app at 2.1.0 with its display name, and also a bundle the
    // simulator holds with no store data behind it.
    const auto listing = installer("-l");
    EXPECT_EQ(listing.exitCode, 0);
    EXPECT_NE(listing.output.find(notes + ", \"2.1.0\", \"随手记\""), std::string::npos)
        << listing.output;
    EXPECT_NE(listing.output.find("com.example.unknown.tool"), std::string::npos);
    // Snapshot of the notes container; every refusal and upgrade below is compared against it.
    const auto before = sim_.dumpContainer(kUdid, notes);
    ASSERT_TRUE(before);
    // Builds a package for the installed notes bundle with its executable; EXPECT rather than
    // ASSERT, so a write failure still lets the remaining checks report.
    auto package = [&](const std::string& name, IpaSpec spec) {
        spec.bundleId = notes;
        spec.executable = "SuiShouJi";
        const auto ipa = ipaFolder_ / (name + ".ipa");
        EXPECT_TRUE(writeIpa(ipa, spec));
        return ipa.string();
    };

    // Another signing, or none at all, is refused and leaves the app as it was.
    struct Refusal {
        std::string ipa;
        const char* error;
        std::string description;
    } refusals[] = {
        {package("new-signing",
                 {.version = "2.2.0", .applicationIdentifier = "NEWTEAM002." + notes}),
         "MismatchedApplicationIdentifierEntitlement",
         "Upgrade's application-identifier entitlement string (NEWTEAM002." + notes +
             ") does not match installed application's application-identifier string (" +
             oldIdentifier + "); rejecting upgrade."},
        {package("unsigned", {.version = "2.2.0"}), "ApplicationVerificationFailed",
         "A valid provisioning profile for this executable was not found."},
    };
    // Each refusal must print its error code and full description, keep the apps line at 2.1.0
    // with the old identifier, and leave the container byte-for-byte as before.
    for (const auto& refusal : refusals) {
        const auto install = installer("-i " + refusal.ipa);
        EXPECT_NE(install.output.find(refusal.error), std::string::npos) << install.output;
        EXPECT_NE(install.output.find(refusal.description), std::string::npos) << install.output;
        EXPECT_NE(sim_.command("apps " + kUdid)->find(notes + " 2.1.0 " + oldIdentifier + "\n"),
                  std::string::npos);
        EXPECT_EQ(sim_.dumpContainer(kUdid, notes), before);
    }

    // The same signing upgrades in place, with Info.plist in either form a package may carry;
    // the data stays and a standard folder the app lost is made again.
    std::filesystem::remove_all(sim_.containerPath(kUdid, notes) / "tmp");
    // The text form installs 2.2.0 first, then the binary form 2.3.0, so each pass is a newer
    // version over the last.
    for (const bool binary : {false, true}) {
        const std::string version = binary ? "2.3.0" : "2.2.0";
        const auto install =
            installer("-i " + package("upgrade-" + version, {.version = version,
                                                             .applicationIdentifier = oldIdentifier,
                                                             .binaryInfoPlist = binary}));
        EXPECT_EQ(install.exitCode, 0) << install.output;
        EXPECT_NE(install.output.find("Install: Complete"), std::string::npos) << install.output;
        EXPECT_NE(installer("-l").output.find(notes + ", \"" + version + "\""), std::string::npos);
        EXPECT_EQ(sim_.dumpContainer(kUdid, notes), before);
    }

    // After an uninstall, any signing installs, into a new empty container.
    const auto uninstall = installer("-U " + notes);
    EXPECT_EQ(uninstall.exitCode, 0);
    EXPECT_NE(uninstall.output.find("Uninstall: Complete"), std::string::npos);
    // After uninstall the listing must not name the bundle at all, and both the container dump and
    // its folder must be gone.
    EXPECT_EQ(installer("-l").output.find(notes), std::string::npos);
    EXPECT_FALSE(sim_.dumpContainer(kUdid, notes));
    EXPECT_FALSE(std::filesystem::exists(sim_.containerPath(kUdid, notes)));
    // The package refused earlier for its other signing now installs, because no app remains whose
    // identifier it must match.
    ASSERT_NE(installer("-i " + refusals[0].ipa).output.find("Install: Complete"),
              std::string::npos);
    EXPECT_NE(sim_.command("apps " + kUdid)->find(notes + " 2.2.0 NEWTEAM002." + notes + "\n"),
              std::string::npos);
    const auto fresh = sim_.dumpContainer(kUdid, notes);
    ASSERT_TRUE(fresh);
    std::vector<std::string> paths;
    for (const auto& [path, entry] : *fresh)
        paths.push_back(path);
    // A fresh container holds only the standard folders, listed in the order the dump iterates
    // them.
    EXPECT_EQ(paths, (std::vector<std::string>{"Documents", "Library", "Library/Caches",
                                               "Library/Preferences", "tmp"}));
}

TEST_F(RealToolsTest, ReportsInjectedAndRealFailuresAsTheDeviceWould) {
    const auto ipa = ipaFolder_ / "chess.ipa";
    // Version 9.9 would replace the installed chess app, which is why a refused install must leave
    // 3.0.2 in place.
    ASSERT_TRUE(writeIpa(ipa, {.bundleId = "com.quillo.demo.chess", .version = "9.9"}));
    struct Case {
        const char* fault;
        std::string arguments;
        const char* expectedError;
    } cases[] = {
        {"install-error SignatureVerificationFailed", "-i " + ipa.string(),
         "SignatureVerificationFailed"},
        {"uninstall-error", "-U com.quillo.demo.chess", "UninstallProhibited"},
        {"", "-U com.example.not.installed", "APIInternalError"},
    };
    for (const auto& c : cases) {
        // An empty fault string injects nothing, so the last case is a genuine failure:
        // uninstalling a bundle that is not installed.
        if (*c.fault) {
            ASSERT_TRUE(sim_.ok("fault " + kUdid + " " + c.fault));
        }
        const auto result = installer(c.arguments);
        EXPECT_NE(result.output.find(c.expectedError), std::string::npos) << c.arguments << "\n"
                                                                          << result.output;
    }
    // Nothing changed: the old chess app and its data are still there.
    const auto apps = sim_.command("apps " + kUdid).value_or("");
    // After the injected install and uninstall failures, chess must still be at 3.0.2 with its old
    // signing, and a file deep in its Documents folder must survive.
    EXPECT_NE(apps.find("com.quillo.demo.chess 3.0.2 OLDTEAM001."), std::string::npos) << apps;
    EXPECT_TRUE(sim_.dumpContainer(kUdid, "com.quillo.demo.chess")
                    ->contains("Documents/笔记/二〇二六/第一篇.txt"));
}

TEST_F(RealToolsTest, InstallsAndDataSurviveARestart) {
    const auto ipa = ipaFolder_ / "reader.ipa";
    // Same team prefix as the installed apps, so the install is expected to succeed.
    ASSERT_TRUE(writeIpa(ipa, {.bundleId = "com.quillo.demo.reader",
                               .version = "1.5",
                               .applicationIdentifier = "OLDTEAM001.com.quillo.demo.reader"}));
    ASSERT_EQ(installer("-i " + ipa.string()).exitCode, 0);
    const auto weatherBefore = sim_.dumpContainer(kUdid, "com.quillo.demo.weather");
    ASSERT_TRUE(weatherBefore);

    // The restart must bring back both the newly installed app and an untouched container of
    // another app.
    ASSERT_TRUE(sim_.restart()) << sim_.error();
    EXPECT_NE(installer("-l").output.find("com.quillo.demo.reader, \"1.5\""), std::string::npos);
    EXPECT_EQ(sim_.dumpContainer(kUdid, "com.quillo.demo.weather"), weatherBefore);
}

// The old plain mode for debugging, and command lines the simulator refuses.
TEST(SimulatorCommandLineTest, RunsWithoutTlsAndRefusesUnknownOptions) {
    // No TLS and no TCP listener; ideviceinfo must still read the device name this way.
    SimulatorProcess plain({.descriptions = {SimulatorProcess::sample()}, .tls = false});
    ASSERT_TRUE(plain.start()) << plain.error();
    plain.exportSocketAddress();
    EXPECT_EQ(runTool("ideviceinfo -k DeviceName").output, "小明的 iPhone\n");

    // Each bad option is appended to otherwise valid --state and --socket options, so only that
    // option can cause the refusal.
    const std::string simulator = SimulatorProcess::executable().string() + " --state " +
                                  plain.stateFolder().string() + " --socket /nonexistent/s ";
    // Cases: an unknown option, a TCP port above 65535, a non-numeric latency, and --no-tls with
    // no device description; std::string makes the braced list one of strings.
    for (const std::string& arguments :
         {"--colour red " + SimulatorProcess::sample().string(),
          "--tcp 70000 " + SimulatorProcess::sample().string(),
          "--latency-ms soon " + SimulatorProcess::sample().string(), std::string("--no-tls")}) {
        const auto result = runTool(simulator + arguments);
        // Every refusal exits with status 1 and prints the usage text.
        EXPECT_EQ(result.exitCode, 1) << arguments;
        EXPECT_NE(result.output.find("usage: quillo-device-sim"), std::string::npos)
            << arguments << "\n"
            << result.output;
    }
}

}  // namespace
}  // namespace quillo::devicesim::test
