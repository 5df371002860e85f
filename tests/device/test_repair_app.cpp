// The device side of a repair against the simulated iPhone: the full sequence, a failing
// install, and every way a repair can stop, each checked for the app's data.
#include "DeviceTestSupport.h"

#include "IpaBuilder.h"

#include "common/CacheFolder.h"
#include "device/UnfinishedRepairs.h"
#include "platform/Ticks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace device_test {
namespace {

namespace fs = std::filesystem;
using quillo::devicesim::ContainerTree;

const std::string kNotes = "com.example.notes";
const std::string kNewIdentifier = "NEWTEAM999.com.example.notes";
// Silence limit for the case of a status stream that stalls; other cases keep the default.
constexpr uint32_t kShortSilenceLimitMs = 3000;

// Reports with consecutive progress reports of one step folded into one.
std::vector<StepReport> Shape(const std::vector<StepReport>& reports) {
    std::vector<StepReport> shape;
    for (const StepReport& report : reports) {
        StepReport folded = report;
        if (report.state == StateRunning && report.step != StepBackup &&
            report.step != StepRestore) {
            folded.percent = 0;
        }
        if (shape.empty() || !(shape.back() == folded) || folded.state != StateRunning) {
            shape.push_back(folded);
        }
    }
    return shape;
}

bool HasReport(const std::vector<StepReport>& reports, int step, int state) {
    for (const StepReport& report : reports) {
        if (report.step == step && report.state == state) {
            return true;
        }
    }
    return false;
}

class RepairAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        simulator_ = StartSimulator({"phone.plist"});
        ASSERT_NE(simulator_, nullptr);
        StartWorker();
        package_ = cache_.path() + "com.example.notes-2.1.0.ipa";
        quillo::devicesim::test::IpaSpec spec;
        spec.bundleId = kNotes;
        spec.executable = "Notes";
        spec.version = "2.1.0";
        spec.applicationIdentifier = kNewIdentifier;
        ASSERT_TRUE(quillo::devicesim::test::writeIpa(package_, spec));
        backupFolder_ = cache_.path() + kPhone + "/" + kNotes + "/";
        CreateFolder(backupFolder_);
        original_ = Container();
        ASSERT_FALSE(original_.empty());
    }

    void StartWorker() {
        worker_.reset();
        worker_ = std::make_unique<WorkerUnderTest>(kPhone, cache_.path(), silenceLimitMs_);
        ASSERT_TRUE(worker_->WaitUntilServing());
    }

    // Unplugs the phone (ending its worker) and plugs it in again with a new worker.
    void Replug() {
        simulator_->detach(kPhone);
        worker_.reset();
        ASSERT_TRUE(simulator_->attach(kPhone));
        StartWorker();
    }

    // Runs one repair to its end and returns its outcome.
    CommandOutcome Repair(StepRecorder& steps, const std::string& bundleId = kNotes) {
        auto command =
            worker_->worker().QueueRepairCommand(bundleId, package_, backupFolder_, false, &steps);
        const uint32_t start = GetTickCount();
        while (command->outcome.load() == CommandOutcome::Pending &&
               GetTickCount() - start < 120000) {
            SleepMs(20);
        }
        return command->outcome.load();
    }

    ContainerTree Container() const {
        return simulator_->dumpContainer(kPhone, kNotes).value_or(ContainerTree{});
    }
    bool Installed() const { return simulator_->dumpContainer(kPhone, kNotes).has_value(); }
    bool Marked() const { return fs::exists(backupFolder_ + "uninstall-started.mark"); }

    InstalledApp RefreshedNotes() {
        const size_t before =
            EventRecorder::CountOf(worker_->events().Records(), EventAppListRefreshed);
        worker_->worker().QueueRefreshCommand();
        EXPECT_TRUE(worker_->events().WaitForCount(EventAppListRefreshed, before + 1));
        const InstalledAppList apps = worker_->events().Records().back().apps;
        const InstalledApp* app = FindApp(apps, kNotes);
        return app != nullptr ? *app : InstalledApp{};
    }

    // A repair without faults after an attempt that stopped: it must finish with all data.
    void ExpectRetryRestoresEverything() {
        StepRecorder steps;
        EXPECT_EQ(Repair(steps), CommandOutcome::Succeeded);
        EXPECT_EQ(Container(), original_);
        EXPECT_FALSE(Marked());
        EXPECT_EQ(RefreshedNotes().appIdentifier, kNewIdentifier);
    }

    uint32_t silenceLimitMs_ = CDeviceWorker::Options().statusSilenceLimitMs;
    TemporaryFolder cache_;
    std::unique_ptr<quillo::devicesim::SimulatorProcess> simulator_;
    std::unique_ptr<WorkerUnderTest> worker_;
    std::string package_;
    std::string backupFolder_;
    ContainerTree original_;
};

TEST_F(RepairAppTest, FullRepairReinstallsAndKeepsEveryFile) {
    StepRecorder steps;
    ASSERT_EQ(Repair(steps), CommandOutcome::Succeeded);

    const std::vector<StepReport> expected = {
        {StepBackup, StateStarted, 0},    {StepBackup, StateRunning, 0},
        {StepBackup, StateSucceeded, 0},  {StepUninstall, StateStarted, 0},
        {StepUninstall, StateRunning, 0}, {StepUninstall, StateSucceeded, 0},
        {StepInstall, StateStarted, 0},   {StepInstall, StateRunning, 0},
        {StepInstall, StateSucceeded, 0}, {StepRestore, StateStarted, 0},
        {StepRestore, StateRunning, 0},   {StepRestore, StateSucceeded, 100},
    };
    EXPECT_EQ(Shape(steps.Records()), expected);
    int lastInstallPercent = 0;
    for (const StepReport& report : steps.Records()) {
        if (report.step == StepInstall && report.state == StateRunning) {
            EXPECT_GE(report.percent, lastInstallPercent);
            lastInstallPercent = report.percent;
        }
    }
    EXPECT_EQ(lastInstallPercent, 90);

    EXPECT_EQ(Container(), original_);
    EXPECT_FALSE(Marked());
    const InstalledApp notes = RefreshedNotes();
    EXPECT_EQ(notes.version, "2.1.0");
    EXPECT_EQ(notes.appIdentifier, kNewIdentifier);
    EXPECT_TRUE(notes.hasMarkerFolder);
}

TEST_F(RepairAppTest, QueuedRepairsRunOneAfterTheOther) {
    StepRecorder steps;
    auto first =
        worker_->worker().QueueRepairCommand(kNotes, package_, backupFolder_, false, &steps);
    EXPECT_EQ(Repair(steps), CommandOutcome::Succeeded);
    EXPECT_EQ(first->outcome.load(), CommandOutcome::Succeeded);
    // Both report sequences are whole: the second repair began after the first had ended.
    const auto shape = Shape(steps.Records());
    ASSERT_EQ(shape.size(), 24u);
    EXPECT_EQ(std::vector<StepReport>(shape.begin(), shape.begin() + 12),
              std::vector<StepReport>(shape.begin() + 12, shape.end()));
    EXPECT_EQ(shape[11], (StepReport{StepRestore, StateSucceeded, 100}));
    EXPECT_EQ(Container(), original_);
}

TEST_F(RepairAppTest, FailedInstallStillRestoresAndEndsFailedKeepingTheBackup) {
    ASSERT_TRUE(simulator_->fault(kPhone, "install-error", "ApplicationVerificationFailed"));
    StepRecorder steps;
    EXPECT_EQ(Repair(steps), CommandOutcome::Failed);

    const auto reports = steps.Records();
    EXPECT_TRUE(HasReport(reports, StepInstall, StateFailed));
    EXPECT_FALSE(HasReport(reports, StepInstall, StateSucceeded));
    ASSERT_TRUE(HasReport(reports, StepRestore, StateStarted));
    EXPECT_EQ(reports.back().step, StepRestore);
    EXPECT_EQ(reports.back().state, StateFailed);
    EXPECT_FALSE(Installed());
    EXPECT_TRUE(Marked());
    EXPECT_EQ(ReadFile(backupFolder_ + "Documents/笔记/二〇二六/第一篇.txt"), "the first note\n");

    ExpectRetryRestoresEverything();
}

// Faults that make the backup incomplete: the command must end before the uninstall.
TEST_F(RepairAppTest, IncompleteBackupEndsBeforeTheUninstall) {
    const struct {
        const char* fault;
        const char* argument;
    } cases[] = {
        {"container-refused", "com.example.notes"},
        {"afc-error-after", "100000"},
        {"afc-drop-after", "100000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(simulator_->fault(kPhone, c.fault, c.argument));
        StepRecorder steps;
        EXPECT_EQ(Repair(steps), CommandOutcome::Failed);
        const auto reports = steps.Records();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), (StepReport{StepBackup, StateFailed, 0}));
        EXPECT_FALSE(HasReport(reports, StepUninstall, StateStarted));
        EXPECT_EQ(Container(), original_);
        EXPECT_FALSE(Marked());
    }
}

TEST_F(RepairAppTest, BackupPathBeyondThePathLimitEndsBeforeTheUninstall) {
    std::string deep = cache_.path();
    while (deep.size() < PATH_MAX - 40) {
        deep += std::string(std::min<size_t>(200, PATH_MAX - 40 - deep.size()), 'p') + "/";
        CreateFolder(deep);
    }
    backupFolder_ = deep;
    StepRecorder steps;
    EXPECT_EQ(Repair(steps), CommandOutcome::Failed);
    EXPECT_EQ(steps.Records().back(), (StepReport{StepBackup, StateFailed, 0}));
    EXPECT_EQ(Container(), original_);
}

TEST_F(RepairAppTest, MissingLibraryRootIsNoBackupFailure) {
    fs::remove_all(simulator_->containerPath(kPhone, kNotes) / "Library");
    StepRecorder steps;
    EXPECT_EQ(Repair(steps), CommandOutcome::Succeeded);
    EXPECT_TRUE(fs::is_directory(backupFolder_ + "Library"));
    ContainerTree documents = Container();
    std::erase_if(documents,
                  [](const auto& entry) { return entry.first.rfind("Library", 0) == 0; });
    std::erase_if(original_,
                  [](const auto& entry) { return entry.first.rfind("Library", 0) == 0; });
    EXPECT_EQ(documents, original_);
}

// A repair that stopped after its uninstall began leaves a marked backup. The retry keeps
// it (the device no longer has the data) and finishes with everything restored.
TEST_F(RepairAppTest, RetryAfterAStopPastTheUninstallUsesTheMarkedBackup) {
    const struct {
        const char* name;
        StepReport when;
        bool replug;  // unplug at that moment (else: make the restore's AFC fail)
        bool installedAfter;
    } cases[] = {
        {"unplugged before the install", {StepInstall, StateStarted, 0}, true, false},
        {"unplugged during the restore", {StepRestore, StateRunning, 0}, true, true},
        {"restore write error", {StepRestore, StateStarted, 0}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        StepRecorder steps;
        steps.SetHook([&](const StepReport& report) {
            if (report == c.when) {
                if (c.replug) {
                    simulator_->detach(kPhone);
                } else {
                    simulator_->fault(kPhone, "afc-error-after", "2000");
                }
            }
        });
        EXPECT_EQ(Repair(steps), CommandOutcome::Failed);
        EXPECT_EQ(steps.Records().back().state, StateFailed);
        EXPECT_TRUE(Marked());
        EXPECT_EQ(Installed(), c.installedAfter);
        const std::vector<UnfinishedRepair> unfinished =
            FindUnfinishedRepairsIn(cache_.path(), kPhone);
        ASSERT_EQ(unfinished.size(), 1u);
        EXPECT_EQ(unfinished[0].bundleId, kNotes);
        EXPECT_EQ(unfinished[0].displayName, "Notes 笔记");
        EXPECT_EQ(unfinished[0].version, "2.0.1");
        EXPECT_EQ(unfinished[0].packagePath, package_);
        EXPECT_EQ(unfinished[0].backupFolder, backupFolder_);
        EXPECT_EQ(unfinished[0].iconPath, cache_.path() + kPhone + "/" + kNotes + ".png");
        if (c.replug) {
            Replug();
        }

        StepRecorder retry;
        EXPECT_EQ(Repair(retry), CommandOutcome::Succeeded);
        const auto reports = retry.Records();
        ASSERT_GE(reports.size(), 4u);
        EXPECT_EQ(reports[0], (StepReport{StepBackup, StateStarted, 0}));
        EXPECT_EQ(reports[1], (StepReport{StepBackup, StateSucceeded, 0}));
        EXPECT_EQ(HasReport(reports, StepUninstall, StateRunning), c.installedAfter);
        EXPECT_EQ(Container(), original_);
        EXPECT_FALSE(Marked());
        EXPECT_TRUE(FindUnfinishedRepairsIn(cache_.path(), kPhone).empty());
        TearDown();
    }
}

TEST_F(RepairAppTest, UnmarkedBackupIsTakenAgain) {
    ASSERT_TRUE(simulator_->fault(kPhone, "afc-error-after", "100000"));
    StepRecorder failed;
    ASSERT_EQ(Repair(failed), CommandOutcome::Failed);
    ASSERT_FALSE(Marked());

    // The app keeps being used between the attempts; the retry must save the new data.
    const fs::path note =
        simulator_->containerPath(kPhone, kNotes) / "Documents/笔记/二〇二六/第一篇.txt";
    std::ofstream(note, std::ios::trunc) << "edited after the failed attempt\n";
    const ContainerTree edited = Container();
    ASSERT_NE(edited, original_);

    StepRecorder steps;
    EXPECT_EQ(Repair(steps), CommandOutcome::Succeeded);
    EXPECT_EQ(Container(), edited);
}

// Status streams that end without a final status end the wait with a failed step. When the
// uninstall never happened, the device refuses the new signing over the old app, whose data
// stays on the device.
TEST_F(RepairAppTest, StatusStreamWithoutFinalStatusFailsTheStep) {
    const struct {
        const char* fault;
        int step;
        CommandOutcome outcome;
        bool dataOnDevice;
    } cases[] = {
        {"drop-install", StepInstall, CommandOutcome::Failed, false},
        {"drop-uninstall", StepUninstall, CommandOutcome::Failed, true},
        {"status-stops", StepUninstall, CommandOutcome::Succeeded, true},
    };
    silenceLimitMs_ = kShortSilenceLimitMs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        SetUp();
        ASSERT_TRUE(simulator_->fault(kPhone, c.fault));
        StepRecorder steps;
        EXPECT_EQ(Repair(steps), c.outcome);
        EXPECT_TRUE(HasReport(steps.Records(), c.step, StateFailed));
        EXPECT_EQ(Container() == original_, c.dataOnDevice);
        if (c.outcome == CommandOutcome::Failed) {
            EXPECT_EQ(Marked(), !c.dataOnDevice);
            ExpectRetryRestoresEverything();
        }
        TearDown();
    }
}

TEST_F(RepairAppTest, AppThatIsNotInstalledIsSimplyInstalled) {
    const std::string fresh = "com.example.fresh";
    quillo::devicesim::test::IpaSpec spec;
    spec.bundleId = fresh;
    spec.executable = "Fresh";
    spec.applicationIdentifier = "NEWTEAM999." + fresh;
    package_ = cache_.path() + "fresh.ipa";
    ASSERT_TRUE(quillo::devicesim::test::writeIpa(package_, spec));
    backupFolder_ = cache_.path() + kPhone + "/" + fresh + "/";
    CreateFolder(backupFolder_);

    StepRecorder steps;
    EXPECT_EQ(Repair(steps, fresh), CommandOutcome::Succeeded);
    const std::vector<StepReport> expected = {
        {StepBackup, StateStarted, 0},      {StepBackup, StateSucceeded, 0},
        {StepUninstall, StateStarted, 0},   {StepUninstall, StateSucceeded, 0},
        {StepInstall, StateStarted, 0},     {StepInstall, StateRunning, 0},
        {StepInstall, StateSucceeded, 0},   {StepRestore, StateStarted, 0},
        {StepRestore, StateSucceeded, 100},
    };
    EXPECT_EQ(Shape(steps.Records()), expected);
    EXPECT_TRUE(simulator_->dumpContainer(kPhone, fresh).has_value());
    EXPECT_TRUE(fs::is_empty(backupFolder_));
    EXPECT_EQ(Container(), original_);
}

TEST_F(RepairAppTest, RestoreNeverFollowsLinksInTheBackupFolder) {
    TemporaryFolder outside;
    std::ofstream(outside.path() + "secret.txt") << "not app data";
    StepRecorder steps;
    steps.SetHook([&](const StepReport& report) {
        if (report == StepReport{StepInstall, StateStarted, 0}) {
            symlink((outside.path() + "secret.txt").c_str(),
                    (backupFolder_ + "Documents/linked-file").c_str());
            symlink(outside.path().c_str(), (backupFolder_ + "Library/linked-folder").c_str());
        }
    });
    EXPECT_EQ(Repair(steps), CommandOutcome::Succeeded);
    EXPECT_EQ(Container(), original_);
}

}  // namespace
}  // namespace device_test
