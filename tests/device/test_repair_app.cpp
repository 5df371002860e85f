// The device side of a repair against the simulated iPhone: the full sequence, the package
// check, refused and silent installs, and every way a repair can stop, each checked for the
// app's data, the recorded reason and what a retry makes of it.
#include "DeviceTestSupport.h"

#include "IpaBuilder.h"

#include "common/CacheFolder.h"
#include "device/KeptCopies.h"
#include "device/UnfinishedRepairs.h"
#include "platform/Ticks.h"

#include <gtest/gtest.h>

#include <future>

#include <libimobiledevice/installation_proxy.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace device_test {
namespace {

namespace fs = std::filesystem;
using quillo::devicesim::ContainerTree;
using test_files::WriteFile;

const std::string kNotes = "com.example.notes";
const std::string kNewIdentifier = "NEWTEAM999.com.example.notes";
const std::string kNewVersion = "2.1.0";
// What the catalogue promises about the notes app's package.
const PromisedPackage kPromised{kNewIdentifier, kNewVersion};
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
        package_ = cache_.prefix() + "com.example.notes-2.1.0.ipa";
        WritePackage();
        backupFolder_ = cache_.prefix() + kPhone + "/" + kNotes + "/";
        CreateFolder(backupFolder_);
        original_ = Container();
        ASSERT_FALSE(original_.empty());
    }

    void StartWorker() {
        worker_.reset();
        worker_ = std::make_unique<WorkerUnderTest>(kPhone, cache_.prefix(), silenceLimitMs_);
        ASSERT_TRUE(worker_->WaitUntilServing());
    }

    // Unplugs the phone (ending its worker) and plugs it in again with a new worker.
    void Replug() {
        simulator_->detach(kPhone);
        worker_.reset();
        ASSERT_TRUE(simulator_->attach(kPhone));
        StartWorker();
    }

    // Runs one repair to its end and returns its outcome; the command stays in lastCommand_.
    CommandOutcome Repair(StepRecorder& steps, const std::string& bundleId = kNotes,
                          bool installIfMissing = false) {
        // The worker tells the command's end once, with its outcome set. (An earlier command
        // may have lived at the same address: only what is told from now on counts.)
        const EventRecorder& events = worker_->events();
        const size_t earlier = events.Records().size();
        lastCommand_ = worker_->worker().QueueRepairCommand(
            bundleId, package_, promised_, backupFolder_, installIfMissing, &steps, keep_);
        const DeviceCommand* queued = lastCommand_.get();
        auto ends = [&](const std::vector<RecordedEvent>& told) {
            return EventRecorder::EndsOf(
                {told.begin() + static_cast<std::ptrdiff_t>(earlier), told.end()}, queued);
        };
        events.WaitUntil([&](const std::vector<RecordedEvent>& told) { return ends(told) > 0; },
                         std::chrono::seconds(120));
        EXPECT_EQ(ends(events.Records()), 1u);
        return lastCommand_->outcome.load();
    }

    void WritePackage(const std::string& bundleId = kNotes) {
        quillo::devicesim::test::IpaSpec spec;
        spec.bundleId = bundleId;
        spec.executable = "Notes";
        spec.version = kNewVersion;
        spec.applicationIdentifier = kNewIdentifier;
        ASSERT_TRUE(quillo::devicesim::test::writeIpa(package_, spec));
    }

    void ExpectFailure(int step, RepairFailure failure) const {
        ASSERT_NE(lastCommand_, nullptr);
        EXPECT_EQ(lastCommand_->failedStep, step);
        EXPECT_EQ(lastCommand_->failure, failure) << lastCommand_->failureDetail;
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

    // A repair whose restore fails at its start: the new app is installed with none of the
    // data, the marked backup waits.
    void InterruptTheRestore() {
        StepRecorder steps;
        steps.SetHook([&](const StepReport& report) {
            if (report == StepReport{StepRestore, StateStarted, 0}) {
                simulator_->fault(kPhone, "afc-error-after", "0");
            }
        });
        ASSERT_EQ(Repair(steps), CommandOutcome::Failed);
        ASSERT_TRUE(Marked());
        ASSERT_TRUE(Installed());
    }

    // Removes the app as the person would, through the installation proxy. Without a status
    // callback the library returns once the request is sent, so the removal is waited for.
    bool UninstallFromTheDevice(const std::string& bundleId) const {
        if (!SendUninstall(bundleId)) {
            return false;
        }
        const uint32_t sentAt = GetTickCount();
        while (simulator_->dumpContainer(kPhone, bundleId).has_value()) {
            if (GetTickCount() - sentAt > 1000 * kPatience.count()) {
                return false;
            }
            SleepMs(50);
        }
        return true;
    }

    static bool SendUninstall(const std::string& bundleId) {
        idevice_t device = nullptr;
        lockdownd_client_t lockdown = nullptr;
        instproxy_client_t installer = nullptr;
        bool removed =
            idevice_new_with_options(&device, kPhone.c_str(), IDEVICE_LOOKUP_USBMUX) ==
                IDEVICE_E_SUCCESS &&
            lockdownd_client_new_with_handshake(device, &lockdown, "test") == LOCKDOWN_E_SUCCESS;
        lockdownd_service_descriptor_t service = nullptr;
        removed = removed &&
                  lockdownd_start_service(lockdown, "com.apple.mobile.installation_proxy",
                                          &service) == LOCKDOWN_E_SUCCESS &&
                  instproxy_client_new(device, service, &installer) == INSTPROXY_E_SUCCESS &&
                  instproxy_uninstall(installer, bundleId.c_str(), nullptr, nullptr, nullptr) ==
                      INSTPROXY_E_SUCCESS;
        if (service != nullptr) {
            lockdownd_service_descriptor_free(service);
        }
        if (installer != nullptr) {
            instproxy_client_free(installer);
        }
        if (lockdown != nullptr) {
            lockdownd_client_free(lockdown);
        }
        if (device != nullptr) {
            idevice_free(device);
        }
        return removed;
    }

    // A repair without faults after an attempt that stopped: it must finish with all data.
    void ExpectRetryRestoresEverything() {
        StepRecorder steps;
        EXPECT_EQ(Repair(steps), CommandOutcome::Succeeded);
        EXPECT_EQ(Container(), original_);
        EXPECT_FALSE(fs::exists(backupFolder_));
        EXPECT_EQ(RefreshedNotes().appIdentifier, kNewIdentifier);
    }

    uint32_t silenceLimitMs_ = CDeviceWorker::Options().statusSilenceLimitMs;
    KeepChoice keep_ = KeepChoice::Ask;
    TemporaryFolder cache_;
    std::unique_ptr<quillo::devicesim::SimulatorProcess> simulator_;
    std::unique_ptr<WorkerUnderTest> worker_;
    std::string package_;
    PromisedPackage promised_ = kPromised;  // what the catalogue promises about package_
    std::string backupFolder_;
    ContainerTree original_;
    std::shared_ptr<DeviceCommand> lastCommand_;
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
    EXPECT_FALSE(fs::exists(backupFolder_));
    EXPECT_EQ(lastCommand_->failure, RepairFailure::None);
    EXPECT_TRUE(lastCommand_->linksNotRestored.empty());
    const InstalledApp notes = RefreshedNotes();
    EXPECT_EQ(notes.version, "2.1.0");
    EXPECT_EQ(notes.appIdentifier, kNewIdentifier);
    EXPECT_TRUE(notes.hasMarkerFolder);
    // The served backup's files are gone by the time its worker has ended.
    worker_.reset();
    for (const auto& entry : fs::directory_iterator(cache_.path() / kPhone)) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    }
}

TEST_F(RepairAppTest, LinkThePhoneRefusesIsNamedAndTheRestIsRestored) {
    StepRecorder steps;
    steps.SetHook([&](const StepReport& report) {
        if (report == StepReport{StepRestore, StateStarted, 0}) {
            simulator_->fault(kPhone, "link-refused", "Library/drafts");
        }
    });
    ASSERT_EQ(Repair(steps), CommandOutcome::Succeeded);

    ASSERT_EQ(lastCommand_->linksNotRestored.size(), 1u);
    EXPECT_EQ(lastCommand_->linksNotRestored[0].path, "Library/drafts");
    EXPECT_EQ(lastCommand_->linksNotRestored[0].target, "../Documents/笔记/草稿");
    // Every other file, folder and link is back as it was.
    ContainerTree expected = original_;
    ASSERT_EQ(expected.erase("Library/drafts"), 1u);
    EXPECT_EQ(Container(), expected);
    EXPECT_EQ(RefreshedNotes().appIdentifier, kNewIdentifier);
}

TEST_F(RepairAppTest, QueuedRepairsRunOneAfterTheOther) {
    StepRecorder steps;
    auto first = worker_->worker().QueueRepairCommand(kNotes, package_, kPromised, backupFolder_,
                                                      false, &steps);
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

TEST_F(RepairAppTest, OnlyARepairThatHasNotBegunCanBeCancelled) {
    StepRecorder steps;
    std::promise<void> begun;
    std::promise<void> cancelsTried;
    std::shared_future<void> goOn = cancelsTried.get_future().share();
    // The first repair holds at the start of its backup until both cancels were tried.
    steps.SetHook([&, first = true](const StepReport& report) mutable {
        if (first && report == StepReport{StepBackup, StateStarted, 0}) {
            first = false;
            begun.set_value();
            goOn.wait();
        }
    });
    auto running = worker_->worker().QueueRepairCommand(kNotes, package_, kPromised, backupFolder_,
                                                        false, &steps);
    auto waiting = worker_->worker().QueueRepairCommand(kNotes, package_, kPromised, backupFolder_,
                                                        false, &steps);
    begun.get_future().wait();
    EXPECT_FALSE(worker_->worker().CancelQueued(*running));
    EXPECT_TRUE(worker_->worker().CancelQueued(*waiting));
    EXPECT_FALSE(worker_->worker().CancelQueued(*waiting));
    cancelsTried.set_value();

    EXPECT_EQ(waiting->outcome.load(), CommandOutcome::Failed);
    EXPECT_EQ(waiting->failure, RepairFailure::Cancelled);
    const uint32_t start = GetTickCount();
    while (running->outcome.load() == CommandOutcome::Pending && GetTickCount() - start < 120000) {
        SleepMs(20);
    }
    EXPECT_EQ(running->outcome.load(), CommandOutcome::Succeeded);
    // Only the first repair reported steps: the cancelled one never reached the device.
    EXPECT_EQ(Shape(steps.Records()).size(), 12u);
    EXPECT_EQ(Container(), original_);
}

TEST_F(RepairAppTest, RefusedInstallKeepsTheMarkedBackupAndDeletesThePackage) {
    ASSERT_TRUE(simulator_->fault(kPhone, "install-error", "ApplicationVerificationFailed"));
    StepRecorder steps;
    EXPECT_EQ(Repair(steps), CommandOutcome::Failed);
    ExpectFailure(StepInstall, RepairFailure::InstallRefused);
    EXPECT_NE(lastCommand_->failureDetail.find("ApplicationVerificationFailed"), std::string::npos);

    const auto reports = steps.Records();
    EXPECT_EQ(reports.back(), (StepReport{StepInstall, StateFailed, reports.back().percent}));
    EXPECT_FALSE(HasReport(reports, StepRestore, StateStarted));
    EXPECT_FALSE(Installed());
    EXPECT_TRUE(Marked());
    EXPECT_FALSE(fs::exists(package_));
    EXPECT_EQ(ReadFile(backupFolder_ + "Documents/笔记/二〇二六/第一篇.txt"), "the first note\n");

    WritePackage();  // downloaded again
    ExpectRetryRestoresEverything();
}

// A package that is not the app, no package at all, or the app signed or versioned otherwise
// than the catalogue promised, is found out before the device is touched, and deleted so that
// the retry downloads it again.
TEST_F(RepairAppTest, UnusablePackageNeverTouchesTheDevice) {
    using quillo::devicesim::test::IpaSpec;
    const auto notes = [](const std::string& identifier, const std::string& version) {
        IpaSpec spec;
        spec.bundleId = kNotes;
        spec.executable = "Notes";
        spec.version = version;
        spec.applicationIdentifier = identifier;
        return spec;
    };
    IpaSpec other;
    other.bundleId = "com.example.other";
    other.applicationIdentifier = "NEWTEAM999.com.example.other";
    const struct {
        const char* name;
        std::function<void(const std::string&)> write;
        RepairFailure failure;
    } cases[] = {
        {"another app's package",
         [&](const std::string& path) { quillo::devicesim::test::writeIpa(path, other); },
         RepairFailure::BadPackage},
        {"not a zip archive",
         [](const std::string& path) { std::ofstream(path) << "<html>not found</html>"; },
         RepairFailure::BadPackage},
        {"signed by someone else",
         [&](const std::string& path) {
             quillo::devicesim::test::writeIpa(path, notes("ATTACKER01." + kNotes, kNewVersion));
         },
         RepairFailure::WrongSigning},
        {"still the revoked signing",
         [&](const std::string& path) {
             quillo::devicesim::test::writeIpa(path, notes("OLDTEAM001." + kNotes, kNewVersion));
         },
         RepairFailure::WrongSigning},
        {"no entitlements",
         [&](const std::string& path) {
             quillo::devicesim::test::writeIpa(path, notes("", kNewVersion));
         },
         RepairFailure::WrongSigning},
        {"another version",
         [&](const std::string& path) {
             quillo::devicesim::test::writeIpa(path, notes(kNewIdentifier, "9.9"));
         },
         RepairFailure::WrongVersion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.write(package_);
        StepRecorder steps;
        EXPECT_EQ(Repair(steps), CommandOutcome::Failed);
        ExpectFailure(StepInstall, c.failure);
        EXPECT_EQ(steps.Records(), (std::vector<StepReport>{{StepInstall, StateFailed, 0}}));
        EXPECT_FALSE(fs::exists(package_));
        EXPECT_EQ(Container(), original_);
        EXPECT_EQ(RefreshedNotes().appIdentifier, "OLDTEAM001.com.example.notes");
        EXPECT_FALSE(Marked());
    }
}

// Faults that make the backup incomplete: the command must end before the uninstall.
TEST_F(RepairAppTest, IncompleteBackupEndsBeforeTheUninstall) {
    const struct {
        const char* fault;
        const char* argument;
        RepairFailure failure;
    } cases[] = {
        {"container-refused", "com.example.notes", RepairFailure::ContainerRefused},
        {"afc-error-after", "100000", RepairFailure::BackupIncomplete},
        {"afc-drop-after", "100000", RepairFailure::BackupIncomplete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(simulator_->fault(kPhone, c.fault, c.argument));
        StepRecorder steps;
        EXPECT_EQ(Repair(steps), CommandOutcome::Failed);
        ExpectFailure(StepBackup, c.failure);
        const auto reports = steps.Records();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), (StepReport{StepBackup, StateFailed, 0}));
        EXPECT_FALSE(HasReport(reports, StepUninstall, StateStarted));
        EXPECT_EQ(Container(), original_);
        EXPECT_FALSE(fs::exists(backupFolder_));  // the data is on the device: no copy kept
    }
}

// A device that is gone or locked ends the repair before anything changes, saying which.
TEST_F(RepairAppTest, DeviceGoneOrLockedEndsBeforeTheBackup) {
    const struct {
        const char* name;
        bool unplug;
        RepairFailure failure;
    } cases[] = {
        {"unplugged", true, RepairFailure::DeviceUnplugged},
        {"locked", false, RepairFailure::DeviceLocked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(c.unplug ? simulator_->detach(kPhone) : simulator_->lock(kPhone));
        StepRecorder steps;
        EXPECT_EQ(Repair(steps), CommandOutcome::Failed);
        ExpectFailure(StepBackup, c.failure);
        EXPECT_EQ(steps.Records().back().state, StateFailed);
        EXPECT_EQ(Container(), original_);
        EXPECT_FALSE(Marked());
        TearDown();
    }
}

TEST_F(RepairAppTest, BackupPathBeyondThePathLimitEndsBeforeTheUninstall) {
    std::string deep = cache_.prefix();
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
    EXPECT_EQ(Container().at("Library").kind, 'D');
    ContainerTree documents = Container();
    std::erase_if(documents,
                  [](const auto& entry) { return entry.first.rfind("Library", 0) == 0; });
    std::erase_if(original_,
                  [](const auto& entry) { return entry.first.rfind("Library", 0) == 0; });
    EXPECT_EQ(documents, original_);
}

// Every folder below the cache holds private data: 0700 folders, 0600 files. A copied link
// has no mode of its own (Linux ignores it) and nothing is ever read through it.
void ExpectPrivate(const std::string& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink()) {
            continue;
        }
        const auto perms = entry.symlink_status().permissions();
        const auto expected = entry.is_directory() ? fs::perms::owner_all
                                                   : fs::perms::owner_read | fs::perms::owner_write;
        EXPECT_EQ(perms, expected) << entry.path();
    }
}

// A repair that stopped after its uninstall began leaves a marked backup, listed as an
// unfinished repair. The retry finishes with every byte restored; when the app was already
// back on the device with part of the data, nothing of that part replaces the backup.
TEST_F(RepairAppTest, RetryAfterAStopPastTheUninstallUsesTheMarkedBackup) {
    const struct {
        const char* name;
        StepReport when;
        bool replug;  // unplug at that moment (else: make the restore's AFC fail)
        bool installedAfter;
        int failedStep;
        RepairFailure failure;
    } cases[] = {
        {"unplugged before the install",
         {StepInstall, StateStarted, 0},
         true,
         false,
         StepInstall,
         RepairFailure::DeviceUnplugged},
        {"unplugged during the restore",
         {StepRestore, StateRunning, 0},
         true,
         true,
         StepRestore,
         RepairFailure::DeviceUnplugged},
        {"restore write error",
         {StepRestore, StateStarted, 0},
         false,
         true,
         StepRestore,
         RepairFailure::RestoreIncomplete},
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
        ExpectFailure(c.failedStep, c.failure);
        EXPECT_EQ(steps.Records().back().state, StateFailed);
        EXPECT_TRUE(Marked());
        EXPECT_EQ(Installed(), c.installedAfter);
        ExpectPrivate(cache_.prefix() + kPhone);
        const std::vector<UnfinishedRepair> unfinished =
            FindUnfinishedRepairsIn(cache_.prefix(), kPhone);
        ASSERT_EQ(unfinished.size(), 1u);
        EXPECT_EQ(unfinished[0].bundleId, kNotes);
        EXPECT_EQ(unfinished[0].displayName, "Notes 笔记");
        EXPECT_EQ(unfinished[0].version, "2.0.1");
        EXPECT_EQ(unfinished[0].packagePath, package_);
        EXPECT_EQ(unfinished[0].backupFolder, backupFolder_);
        EXPECT_EQ(unfinished[0].iconPath, cache_.prefix() + kPhone + "/" + kNotes + ".png");
        if (c.replug) {
            Replug();
        }

        StepRecorder retry;
        EXPECT_EQ(Repair(retry), CommandOutcome::Succeeded);
        const auto reports = retry.Records();
        ASSERT_GE(reports.size(), 4u);
        EXPECT_EQ(reports[0], (StepReport{StepBackup, StateStarted, 0}));
        EXPECT_EQ(HasReport(reports, StepBackup, StateRunning), c.installedAfter);
        EXPECT_EQ(HasReport(reports, StepUninstall, StateRunning), c.installedAfter);
        EXPECT_EQ(Container(), original_);
        EXPECT_FALSE(fs::exists(backupFolder_));
        EXPECT_EQ(lastCommand_->restoreFinished, c.installedAfter);
        EXPECT_TRUE(FindKeptCopiesIn(cache_.prefix(), kPhone).empty());
        EXPECT_TRUE(FindUnfinishedRepairsIn(cache_.prefix(), kPhone).empty());
        TearDown();
    }
}

// The app was opened and used after a restore was cut short (the person tried it before the
// retry): the device and the backup both hold data of their own. The retry changes nothing
// and asks; the chosen copy ends on the device whole, never mixed with the other, and the
// other is kept on the PC.
TEST_F(RepairAppTest, AppUsedAfterAnInterruptedRestoreLeavesTheChoiceToThePerson) {
    const std::string note = "Documents/笔记/二〇二六/第一篇.txt";
    const std::string database = "Documents/data base/notes.sqlite";
    const std::string preferences = "Library/Preferences/com.example.notes.plist";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> use;
        KeepChoice keep;
    } cases[] = {
        {"new notes in a database with a write-ahead log",
         [&](const fs::path& c) {
             WriteFile(c / database, "newer database");
             WriteFile(c / (database + "-wal"), "20 new notes");
             WriteFile(c / (database + "-shm"), "index");
         },
         KeepChoice::Phone},
        {"first-launch defaults",
         [&](const fs::path& c) {
             WriteFile(c / database, "");
             WriteFile(c / preferences, "defaults");
         },
         KeepChoice::Backup},
        {"a file became a folder",
         [&](const fs::path& c) {
             fs::remove(c / note);
             WriteFile(c / note / "part-1.txt", "split");
         },
         KeepChoice::Backup},
        {"a note cut short by the person", [&](const fs::path& c) { WriteFile(c / note, "the"); },
         KeepChoice::Phone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        InterruptTheRestore();
        c.use(simulator_->containerPath(kPhone, kNotes));
        const ContainerTree used = Container();

        StepRecorder asked;
        EXPECT_EQ(Repair(asked), CommandOutcome::Failed);
        ExpectFailure(StepBackup, RepairFailure::ChoiceNeeded);
        EXPECT_FALSE(HasReport(asked.Records(), StepUninstall, StateStarted));
        EXPECT_EQ(Container(), used);
        EXPECT_TRUE(Marked());
        EXPECT_EQ(ReadFile(backupFolder_ + note), "the first note\n");
        EXPECT_EQ(lastCommand_->backupCopy.files, 8u);
        EXPECT_GT(lastCommand_->backupCopy.newestChange, 0);
        EXPECT_GT(lastCommand_->phoneCopy.files, 0u);
        EXPECT_EQ(FindUnfinishedRepairsIn(cache_.prefix(), kPhone).size(), 1u);

        keep_ = c.keep;
        StepRecorder chosen;
        EXPECT_EQ(Repair(chosen), CommandOutcome::Succeeded) << lastCommand_->failureDetail;
        EXPECT_EQ(Container(), c.keep == KeepChoice::Phone ? used : original_);
        const std::vector<KeptCopy> kept = FindKeptCopiesIn(cache_.prefix(), kPhone);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].bundleId, kNotes);
        EXPECT_EQ(kept[0].fromPhone, c.keep == KeepChoice::Backup);
        const ContainerTree other = c.keep == KeepChoice::Phone ? original_ : used;
        for (const auto& [path, entry] : other) {
            if (entry.kind == 'F') {
                EXPECT_EQ(fs::file_size(kept[0].folder + path), entry.size) << path;
            }
        }
        EXPECT_FALSE(fs::exists(backupFolder_));
        EXPECT_TRUE(FindUnfinishedRepairsIn(cache_.prefix(), kPhone).empty());
        EXPECT_TRUE(RemoveKeptCopy(cache_.prefix(), kPhone, kept[0].folder));
        EXPECT_FALSE(fs::exists(kept[0].folder));
        keep_ = KeepChoice::Ask;
        TearDown();
    }
}

// The container was fetched to the PC, then the person deleted the app: that copy is the
// only one of what was written since, and it stays until the person chooses.
TEST_F(RepairAppTest, AppDeletedAfterItsContainerWasFetchedKeepsThatCopy) {
    InterruptTheRestore();
    const fs::path container = simulator_->containerPath(kPhone, kNotes);
    WriteFile(container / "Documents/only-on-the-phone.txt", "written since");
    const ContainerTree used = Container();
    StepRecorder asked;
    ASSERT_EQ(Repair(asked), CommandOutcome::Failed);
    ExpectFailure(StepBackup, RepairFailure::ChoiceNeeded);
    ASSERT_TRUE(UninstallFromTheDevice(kNotes));
    ASSERT_FALSE(Installed());

    StepRecorder again;
    EXPECT_EQ(Repair(again), CommandOutcome::Failed);
    ExpectFailure(StepBackup, RepairFailure::ChoiceNeeded);
    EXPECT_TRUE(Marked());

    keep_ = KeepChoice::Phone;
    StepRecorder chosen;
    EXPECT_EQ(Repair(chosen), CommandOutcome::Succeeded) << lastCommand_->failureDetail;
    EXPECT_EQ(ReadFile(container / "Documents/only-on-the-phone.txt"), "written since");
    EXPECT_EQ(Container(), used);
    const std::vector<KeptCopy> kept = FindKeptCopiesIn(cache_.prefix(), kPhone);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_FALSE(kept[0].fromPhone);
    EXPECT_EQ(ReadFile(kept[0].folder + "Documents/笔记/二〇二六/第一篇.txt"), "the first note\n");
}

// A mark that cannot be written (a full disk) leaves neither a mark nor the backup: the data
// never left the device, and nothing lists the app as waiting on the PC.
TEST_F(RepairAppTest, MarkThatCannotBeWrittenLeavesNoMarkAndNoBackup) {
    StepRecorder steps;
    steps.SetHook([&](const StepReport& report) {
        if (report == StepReport{StepUninstall, StateStarted, 0}) {
            // The mark's temporary name taken by a folder: its write fails.
            fs::create_directories(backupFolder_ + "uninstall-started.mark.writing/x");
        }
    });
    EXPECT_EQ(Repair(steps), CommandOutcome::Failed);
    ExpectFailure(StepUninstall, RepairFailure::BackupIncomplete);
    EXPECT_EQ(Container(), original_);
    EXPECT_FALSE(fs::exists(backupFolder_));
    EXPECT_TRUE(FindUnfinishedRepairsIn(cache_.prefix(), kPhone).empty());
    fs::create_directories(backupFolder_);
    ExpectRetryRestoresEverything();
}

// Something wrote a file where the backup has a folder while the restore ran: the restore
// ends with its own reason and keeps the backup; the retry lets the person choose.
TEST_F(RepairAppTest, FileWhereTheBackupHasAFolderEndsTheRestoreWithATypeConflict) {
    StepRecorder steps;
    steps.SetHook([&](const StepReport& report) {
        if (report == StepReport{StepRestore, StateStarted, 0}) {
            WriteFile(simulator_->containerPath(kPhone, kNotes) / "Documents/笔记", "not a folder");
        }
    });
    EXPECT_EQ(Repair(steps), CommandOutcome::Failed);
    ExpectFailure(StepRestore, RepairFailure::TypeConflict);
    EXPECT_TRUE(Marked());

    StepRecorder asked;
    EXPECT_EQ(Repair(asked), CommandOutcome::Failed);
    ExpectFailure(StepBackup, RepairFailure::ChoiceNeeded);
    keep_ = KeepChoice::Backup;
    StepRecorder chosen;
    EXPECT_EQ(Repair(chosen), CommandOutcome::Succeeded) << lastCommand_->failureDetail;
    EXPECT_EQ(Container(), original_);
    const std::vector<KeptCopy> kept = FindKeptCopiesIn(cache_.prefix(), kPhone);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadFile(kept[0].folder + "Documents/笔记"), "not a folder");
}

TEST_F(RepairAppTest, FreshBackupStartsFromAnEmptyFolder) {
    // What an older attempt left in the folder, of a file since deleted on the device.
    CreateFolder(backupFolder_ + "Documents");
    std::ofstream(backupFolder_ + "Documents/deleted-on-the-phone.txt") << "old\n";
    const fs::path note =
        simulator_->containerPath(kPhone, kNotes) / "Documents/笔记/二〇二六/第一篇.txt";
    std::ofstream(note, std::ios::trunc) << "edited since\n";
    const ContainerTree edited = Container();

    StepRecorder steps;
    EXPECT_EQ(Repair(steps), CommandOutcome::Succeeded);
    EXPECT_EQ(Container(), edited);
}

// Status streams that end without a final status: the device is asked whether the app is
// there, and the outcome is what the device holds.
TEST_F(RepairAppTest, StatusStreamWithoutFinalStatusEndsAsTheDeviceSays) {
    const struct {
        const char* fault;
        bool atInstall;  // armed when the install starts (else at once: the uninstall meets it)
        CommandOutcome outcome;
        int failedStep;
        RepairFailure failure;
        bool dataOnDevice;
    } cases[] = {
        {"drop-install", false, CommandOutcome::Failed, StepInstall, RepairFailure::InstallRefused,
         false},
        {"drop-uninstall", false, CommandOutcome::Failed, StepUninstall,
         RepairFailure::UninstallRefused, true},
        {"status-stops", false, CommandOutcome::Succeeded, 0, RepairFailure::None, true},
        {"status-stops", true, CommandOutcome::Succeeded, 0, RepairFailure::None, true},
    };
    silenceLimitMs_ = kShortSilenceLimitMs;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.atInstall ? " at the install" : ""));
        SetUp();
        StepRecorder steps;
        if (c.atInstall) {
            steps.SetHook([&](const StepReport& report) {
                if (report == StepReport{StepInstall, StateStarted, 0}) {
                    simulator_->fault(kPhone, c.fault);
                }
            });
        } else {
            ASSERT_TRUE(simulator_->fault(kPhone, c.fault));
        }
        EXPECT_EQ(Repair(steps), c.outcome);
        ExpectFailure(c.failedStep, c.failure);
        EXPECT_EQ(Container() == original_, c.dataOnDevice);
        // A backup is kept exactly while it is the only copy.
        EXPECT_EQ(fs::exists(backupFolder_), !c.dataOnDevice);
        EXPECT_EQ(Marked(), !c.dataOnDevice);
        if (c.outcome == CommandOutcome::Failed) {
            ExpectRetryRestoresEverything();
        } else {
            EXPECT_EQ(RefreshedNotes().appIdentifier, kNewIdentifier);
        }
        TearDown();
    }
}

// Only an app the caller asks for (the store's own) is installed when the device does not
// have it and no marked backup waits; any other vanished app is a failure.
TEST_F(RepairAppTest, AppThatIsNotInstalledIsInstalledOnlyWhenAskedFor) {
    const std::string fresh = "com.example.fresh";
    quillo::devicesim::test::IpaSpec spec;
    spec.bundleId = fresh;
    spec.executable = "Fresh";
    spec.applicationIdentifier = "NEWTEAM999." + fresh;
    package_ = cache_.prefix() + "fresh.ipa";
    backupFolder_ = cache_.prefix() + kPhone + "/" + fresh + "/";
    CreateFolder(backupFolder_);
    ASSERT_TRUE(quillo::devicesim::test::writeIpa(package_, spec));
    promised_ = {spec.applicationIdentifier, spec.version};

    StepRecorder refused;
    EXPECT_EQ(Repair(refused, fresh, false), CommandOutcome::Failed);
    ExpectFailure(StepBackup, RepairFailure::AppNotOnDevice);
    EXPECT_FALSE(simulator_->dumpContainer(kPhone, fresh).has_value());

    StepRecorder steps;
    EXPECT_EQ(Repair(steps, fresh, true), CommandOutcome::Succeeded);
    const std::vector<StepReport> expected = {
        {StepBackup, StateStarted, 0},      {StepBackup, StateSucceeded, 0},
        {StepUninstall, StateStarted, 0},   {StepUninstall, StateSucceeded, 0},
        {StepInstall, StateStarted, 0},     {StepInstall, StateRunning, 0},
        {StepInstall, StateSucceeded, 0},   {StepRestore, StateStarted, 0},
        {StepRestore, StateSucceeded, 100},
    };
    EXPECT_EQ(Shape(steps.Records()), expected);
    EXPECT_TRUE(simulator_->dumpContainer(kPhone, fresh).has_value());
    EXPECT_FALSE(fs::exists(backupFolder_));
    EXPECT_EQ(Container(), original_);
}

TEST_F(RepairAppTest, CommandQueuedOnAnEndedWorkerFails) {
    worker_->worker().RequestStop();
    const uint32_t start = GetTickCount();
    while (!worker_->worker().Finished() && GetTickCount() - start < 60000) {
        SleepMs(20);
    }
    ASSERT_TRUE(worker_->worker().Finished());
    auto command = worker_->worker().QueueRepairCommand(kNotes, package_, kPromised, backupFolder_,
                                                        false, nullptr);
    EXPECT_EQ(command->outcome.load(), CommandOutcome::Failed);
    EXPECT_EQ(command->failure, RepairFailure::Stopped);
    EXPECT_EQ(worker_->events().EndsOf(command.get()), 1u);  // told on the queuing thread
    EXPECT_EQ(Container(), original_);
}

TEST_F(RepairAppTest, RestoreNeverFollowsLinksInTheBackupFolder) {
    TemporaryFolder outside;
    std::ofstream(outside.prefix() + "secret.txt") << "not app data";
    StepRecorder steps;
    steps.SetHook([&](const StepReport& report) {
        if (report == StepReport{StepInstall, StateStarted, 0}) {
            symlink((outside.prefix() + "secret.txt").c_str(),
                    (backupFolder_ + "Documents/linked-file").c_str());
            symlink(outside.prefix().c_str(), (backupFolder_ + "Library/linked-folder").c_str());
        }
    });
    EXPECT_EQ(Repair(steps), CommandOutcome::Succeeded);
    EXPECT_EQ(Container(), original_);
}

}  // namespace
}  // namespace device_test
