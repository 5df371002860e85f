// The program without a display among several phones and a usbmuxd that comes and goes: the
// job stays with one phone, waits for it while it is away and ends at its time-out; the
// daemon may start after the program and restart in the middle of a repair.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "HelperWorld.h"

namespace {

using namespace std::chrono_literals;
using quillo::devicesim::SimulatorProcess;

// The sample phone is the one each run repairs unless told otherwise; the second phone's udid is
// only attached by the tests themselves.
const std::string kFirst = SimulatorProcess::sampleUdid();
const std::string kSecond = "00008101-000B0B0B0B0B0B0B";  // plugged in by the tests
const std::string kThird = "00008101-000A1B2C3D4E5F01";   // nothing to repair
// The first phone's apps a run repairs; each test checks every one of them for the new signing, or
// for its absence.
const std::vector<std::string> kFirstApps = {"com.quillo.demo.notes", "com.quillo.demo.chess",
                                             "com.quillo.demo.reader", "com.quillo.demo.weather"};
// The one app whose signing shows whether the second phone was touched.
const std::string kSecondApp = "com.quillo.demo.weather";

// The sample phone and the second iPhone are always described, and the third phone only when
// `third` is set, all with bandwidthMBs set to 4.
SimulatorProcess::Options Phones(bool third = false) {
    SimulatorProcess::Options options{.descriptions = {SimulatorProcess::sample(), QUILLO_SOURCE_DIR
                                                       "/tests/app/fixtures/second-iphone.plist"},
                                      .bandwidthMBs = 4};
    if (third) {
        options.descriptions.emplace_back(QUILLO_SOURCE_DIR "/tests/device/fixtures/phone.plist");
    }
    return options;
}

// True once the run's output holds `text`.
bool WaitForOutput(const HelperWorld& world, const std::string& name, const std::string& text,
                   std::chrono::seconds limit = 120s) {
    // Re-reads the whole output file every 100 ms. It returns false only when the limit runs out,
    // even if the program ended earlier, so a run that exits without printing `text` costs the
    // full 120 s by default.
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(100ms)) {
        if (ReadFile(world.Output(name)).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A missing app reads as an empty signing through the map's operator[], and that counts as not
// repaired.
bool Repaired(const std::string& signing) {
    return signing.starts_with("NEWTEAM002.");
}

TEST(HeadlessDevices, APhonePluggedInDuringTheJobIsLeftAlone) {
    HelperWorld world(Phones());
    std::string error;
    ASSERT_TRUE(world.Start(&error)) << error;
    pid_t run = world.Launch("run.out", {"--timeout=400"});
    ASSERT_GT(run, 0);
    // The second phone is attached only after this text appears, so the job has already settled on
    // the first phone. The run must still end with 0, name only the first phone and leave the
    // second phone's app as it was.
    ASSERT_TRUE(WaitForOutput(world, "run.out", "clicking 一键修复"))
        << ReadFile(world.Output("run.out"));
    ASSERT_TRUE(world.Device().attach(kSecond));

    EXPECT_EQ(WaitForExit(run, 500s), 0) << ReadFile(world.Output("run.out"));
    std::string output = ReadFile(world.Output("run.out"));
    EXPECT_NE(output.find("summary for 小明的 iPhone (" + kFirst + ")"), std::string::npos)
        << output;
    std::map<std::string, std::string> first = world.Signings(kFirst);
    for (const std::string& app : kFirstApps) {
        EXPECT_TRUE(Repaired(first[app])) << app << " " << first[app];
    }
    EXPECT_FALSE(Repaired(world.Signings(kSecond)[kSecondApp]));
}

TEST(HeadlessDevices, TheNamedPhoneAmongThreeIsRepairedAndListed) {
    HelperWorld world(Phones(true));
    std::string error;
    ASSERT_TRUE(world.Start(&error)) << error;
    // The second phone is attached before listing, so all three udids are present, each with its
    // name at the end of its line.
    ASSERT_TRUE(world.Device().attach(kSecond));

    pid_t list = world.Launch("list.out", {"--list-devices"});
    ASSERT_GT(list, 0);
    EXPECT_EQ(WaitForExit(list, 120s), 0);
    std::string listed = ReadFile(world.Output("list.out"));
    for (const std::string& line :
         {kFirst + " 小明的 iPhone", kSecond + " 小红的 iPhone", kThird + " Test Phone"}) {
        EXPECT_NE(listed.find(line + "\n"), std::string::npos) << listed;
    }

    // The second phone is named while the sample one is also attached. Every app of the sample
    // phone must keep its old signing.
    pid_t run = world.Launch("run.out", {"--udid=" + kSecond, "--timeout=400"});
    ASSERT_GT(run, 0);
    EXPECT_EQ(WaitForExit(run, 500s), 0) << ReadFile(world.Output("run.out"));
    std::string output = ReadFile(world.Output("run.out"));
    EXPECT_NE(output.find("summary for 小红的 iPhone (" + kSecond + ")"), std::string::npos)
        << output;
    EXPECT_TRUE(Repaired(world.Signings(kSecond)[kSecondApp]));
    std::map<std::string, std::string> first = world.Signings(kFirst);
    for (const std::string& app : kFirstApps) {
        EXPECT_FALSE(Repaired(first[app])) << app;
    }
}

TEST(HeadlessDevices, TheTimeOutEndsTheJobWhileItsPhoneIsAway) {
    HelperWorld world(Phones());
    std::string error;
    ASSERT_TRUE(world.Start(&error)) << error;
    ASSERT_TRUE(world.Device().attach(kSecond));
    // The wait below allows 60 + 60 = 120 s, and the status must be 1, the run's own end at its
    // time-out rather than a kill.
    constexpr int kTimeout = 60;
    pid_t run = world.Launch("run.out", {"-u", kFirst, "--timeout=" + std::to_string(kTimeout)});
    ASSERT_GT(run, 0);
    ASSERT_TRUE(WaitForOutput(world, "run.out", "clicking 一键修复"))
        << ReadFile(world.Output("run.out"));
    // Detaching after the repair has begun leaves the job waiting for its phone. The second phone
    // stays attached, yet its app must stay unrepaired.
    ASSERT_TRUE(world.Device().detach(kFirst));

    // It ends by itself, not when it is killed: a generous bound, the machine may be busy.
    EXPECT_EQ(WaitForExit(run, std::chrono::seconds(kTimeout + 60)), 1)
        << ReadFile(world.Output("run.out"));
    std::string output = ReadFile(world.Output("run.out"));
    EXPECT_NE(output.find("the device is not attached: its repairs are unfinished"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("(unfinished)"), std::string::npos) << output;
    EXPECT_NE(output.find("summary for 小明的 iPhone (" + kFirst + ")"), std::string::npos)
        << output;
    EXPECT_FALSE(Repaired(world.Signings(kSecond)[kSecondApp]));
}

TEST(HeadlessDevices, ADaemonStartedLateAndRestartedMidRepairStillGetsEveryAppRepaired) {
    HelperWorld world(Phones());
    std::string error;
    ASSERT_TRUE(world.Start(&error)) << error;
    // Data captured before the daemon is stopped, so each app can be compared to it after the
    // repairs.
    std::map<std::string, quillo::devicesim::ContainerTree> before;
    for (const std::string& app : kFirstApps) {
        before[app] = world.AppData(kFirst, app);
    }
    // With the daemon stopped, the run starts without usbmuxd. It has to print "waiting for a
    // device" before the daemon is started.
    world.Device().stop();

    pid_t run = world.Launch("run.out", {"--timeout=400"});
    ASSERT_GT(run, 0);
    ASSERT_TRUE(WaitForOutput(world, "run.out", "waiting for a device"))
        << ReadFile(world.Output("run.out"));
    ASSERT_TRUE(world.Device().start()) << world.Device().error();
    // The restart waits for "修复中", so the daemon goes away in the middle of a repair. The output
    // must then report the disconnection, and the run must still end with 0.
    ASSERT_TRUE(WaitForOutput(world, "run.out", "修复中")) << ReadFile(world.Output("run.out"));
    ASSERT_TRUE(world.Device().restart()) << world.Device().error();

    EXPECT_EQ(WaitForExit(run, 500s), 0) << ReadFile(world.Output("run.out"));
    std::string output = ReadFile(world.Output("run.out"));
    EXPECT_NE(output.find("the device was disconnected, waiting for it to come back"),
              std::string::npos)
        << output;
    std::map<std::string, std::string> signings = world.Signings(kFirst);
    for (const std::string& app : kFirstApps) {
        EXPECT_TRUE(Repaired(signings[app])) << app;
        // Every app must end with exactly the data it had before the daemon first went away.
        EXPECT_EQ(world.AppData(kFirst, app), before[app]) << app;
    }
}

}  // namespace
