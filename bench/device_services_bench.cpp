// Times the device services against quillo-device-sim, over an ideal link and over the
// simulator's model of a USB 2 link: the inventory of 10 and 200 apps; one whole repair of an
// app holding 100 MiB in 1,000 files with a 64 MiB package, with its backup and restore; the
// backup and restore of one 100 MiB file; and the upload and install of a 256 MiB IPA next
// to `ideviceinstaller -i` of the same package. Over the link model every transfer is shown
// beside its floor, the time the link needs to carry its bytes. Not part of the tests.
//   device_services_bench [size of the IPA in MiB]
#include "IpaBuilder.h"

#include "device/DeviceWorker.h"

#include "common/CacheFolder.h"
#include "quillo/devicesim/SimulatorProcess.h"

#include <plist/plist.h>
#include <zip.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quillo::devicesim::SimulatorProcess;

// The data app's container holds 1,000 files: 800 under Documents and 200 under
// Library/Application Support, as DataDevice writes them.
constexpr int kContainerFiles = 1000;
// The size 104,858 rounds 104,857.6 up, so the container totals 104,858,000 bytes, slightly over
// 100 MiB (104,857,600 bytes).
constexpr uint64_t kContainerFileBytes = 104858;  // 1,000 files make 100 MiB
constexpr uint64_t kBigFileBytes = 100 * 1048576;
// This is the size of the incompressible executable in the package the whole repair installs.
constexpr uint64_t kRepairPackageBytes = 64 * 1048576;
// These are the bundle ids of the three apps on the third simulated device, one per repair
// measurement.
const char kDataApp[] = "com.bench.data";
const char kBigFileApp[] = "com.bench.bigfile";
const char kInstallApp[] = "com.bench.install";

std::string Udid(int index) {
    char text[32];
    // The index fills the last three digits, so Udid(3) ends in BE003. WriteDescription names the
    // device after those digits.
    snprintf(text, sizeof text, "00008101-00000000000BE%03d", index);
    return text;
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Device events and step reports with the time they arrived.
class Timeline {
public:
    // step is the repair step and state its reported state; both are packed into code by Step.
    struct Entry {
        int code;  // device event code, or step * 10 + state for a step report
        Clock::time_point when;
    };

    // The context is the Timeline that StartWorker passes as callbackContext, so each worker's
    // device events land in its own timeline.
    static void OnDeviceEvent(int code, const void*, void* context) {
        static_cast<Timeline*>(context)->Add(code);
    }
    // The tag is cast to a Timeline; Repair passes its steps timeline with the repair command.
    static void OnStepStatus(int step, int state, int, void* tag) {
        static_cast<Timeline*>(tag)->Add(step * 10 + state);
    }
    // For example, step 3 in state 2 becomes 32. Codes stay distinct only while states are below
    // 10.
    static int Step(int step, int state) { return step * 10 + state; }

    void Add(int code) {
        // Appending happens under the lock, and every waiter is woken because several WaitFor
        // calls may wait on different codes.
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({code, Clock::now()});
        changed_.notify_all();
    }
    // The time of the n-th entry with the code (1-based), waiting for it.
    Clock::time_point WaitFor(int code, int n = 1) {
        std::unique_lock<std::mutex> lock(mutex_);
        Clock::time_point found{};
        // Each wake rescans the whole list and counts matches of the code, so the n-th entry is
        // found even if it arrived before the call. There is no timeout.
        changed_.wait(lock, [&] {
            int seen = 0;
            for (const Entry& entry : entries_) {
                if (entry.code == code && ++seen == n) {
                    found = entry.when;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
};

void SetString(plist_t dict, const char* key, const std::string& value) {
    // The dictionary takes the newly created string node.
    plist_dict_set_item(dict, key, plist_new_string(value.c_str()));
}

plist_t AppEntry(const std::string& bundleId, const std::string& version) {
    plist_t app = plist_new_dict();
    SetString(app, "CFBundleIdentifier", bundleId);
    // The display name is the text after the last dot, so com.bench.app7 shows as app7. With no
    // dot, npos plus one wraps to 0 and the whole id is kept.
    SetString(app, "CFBundleDisplayName", bundleId.substr(bundleId.rfind('.') + 1));
    SetString(app, "CFBundleExecutable", "Bench");
    SetString(app, "CFBundleShortVersionString", version);
    SetString(app, "CFBundleVersion", version);
    // This entry carries the OLDTEAM001 prefix, while the package from WriteLargeIpa carries
    // NEWTEAM999 for the same bundle.
    SetString(app, "ApplicationIdentifier", "OLDTEAM001." + bundleId);
    return app;
}

// Writes a device description with the given apps (the description takes them).
fs::path WriteDescription(const fs::path& folder, const std::string& udid,
                          const std::vector<plist_t>& apps) {
    // Builds a root with a Values dictionary (UDID and name) and an Apps array, writes it as XML
    // named after the UDID, and frees it. Freeing the root also frees the app entries appended
    // into it.
    plist_t root = plist_new_dict();
    plist_t values = plist_new_dict();
    SetString(values, "UniqueDeviceID", udid);
    // The last three UDID digits give names such as Bench 003.
    SetString(values, "DeviceName", "Bench " + udid.substr(udid.size() - 3));
    plist_dict_set_item(root, "Values", values);
    plist_t list = plist_new_array();
    for (plist_t app : apps) {
        plist_array_append_item(list, app);
    }
    plist_dict_set_item(root, "Apps", list);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    const fs::path file = folder / (udid + ".plist");
    // plist_to_xml reports the length, and exactly that many bytes are written.
    std::ofstream(file, std::ios::binary).write(xml, length);
    free(xml);
    plist_free(root);
    return file;
}

// These devices hold appCount plain apps, com.bench.app0 at version 1.0 and so on, and are used
// only for the inventory timings.
fs::path InventoryDevice(const fs::path& folder, int index, int appCount) {
    std::vector<plist_t> apps;
    for (int i = 0; i < appCount; ++i) {
        apps.push_back(AppEntry("com.bench.app" + std::to_string(i), "1." + std::to_string(i)));
    }
    return WriteDescription(folder, Udid(index), apps);
}

fs::path DataDevice(const fs::path& folder) {
    plist_t data = AppEntry(kDataApp, "1.0");
    plist_t files = plist_new_array();
    for (int i = 0; i < kContainerFiles; ++i) {
        // Files 0 to 799 go under Documents and files 800 to 999 under Library/Application
        // Support.
        const std::string root = i < 800 ? "Documents/" : "Library/Application Support/";
        plist_t entry = plist_new_dict();
        // Each hundred files share a folder. For example, file 250 is
        // Documents/folder2/file250.bin and file 950 is Library/Application
        // Support/folder9/file950.bin.
        SetString(entry, "Path",
                  root + "folder" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".bin");
        plist_dict_set_item(entry, "Size", plist_new_uint(kContainerFileBytes));
        plist_array_append_item(files, entry);
    }
    plist_dict_set_item(data, "Files", files);
    plist_t big = AppEntry(kBigFileApp, "1.0");
    plist_t bigFiles = plist_new_array();
    plist_t bigEntry = plist_new_dict();
    SetString(bigEntry, "Path", "Documents/big.bin");
    plist_dict_set_item(bigEntry, "Size", plist_new_uint(kBigFileBytes));
    plist_array_append_item(bigFiles, bigEntry);
    plist_dict_set_item(big, "Files", bigFiles);
    // The third device carries all three bench apps at version 1.0, and Repair always works with
    // Udid(3).
    return WriteDescription(folder, Udid(3), {data, big, AppEntry(kInstallApp, "1.0")});
}

// A store-like IPA of bundleId whose executable is incompressible, stored without compression.
bool WriteLargeIpa(const fs::path& file, uint64_t bytes, const std::string& bundleId) {
    // The executable is staged beside the IPA and removed once the archive has been written.
    const fs::path executable = file.string() + ".bin";
    {
        std::ofstream out(executable, std::ios::binary);
        // A fixed seed makes every run write the same bytes, and random 64-bit words do not
        // compress.
        std::mt19937_64 random(42);
        // A block is 1<<17 words of 8 bytes, that is 1 MiB. The last write is cut to the bytes
        // still missing, so 64 MiB takes exactly 64 full blocks.
        std::vector<uint64_t> block(1 << 17);
        for (uint64_t written = 0; written < bytes; written += block.size() * 8) {
            for (uint64_t& word : block) {
                word = random();
            }
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(
                          std::min<uint64_t>(block.size() * 8, bytes - written)));
        }
    }
    // Info.plist declares version 2.0 against the 1.0 in the device description.
    const std::string info =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>") +
        "<key>CFBundleIdentifier</key><string>" + bundleId + "</string>" +
        "<key>CFBundleExecutable</key><string>Bench</string>" +
        "<key>CFBundleShortVersionString</key><string>2.0</string></dict></plist>";
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        return false;
    }
    // The device refuses a package without an application identifier.
    const std::string entitlements =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>") +
        "<key>application-identifier</key><string>NEWTEAM999." + bundleId +
        "</string></dict></plist>";
    // With freep 0, libzip neither copies nor frees these buffers. The strings must therefore
    // outlive zip_close, which is why they are locals of this function.
    zip_source_t* entitlementsSource =
        zip_source_buffer(archive, entitlements.data(), entitlements.size(), 0);
    zip_source_t* infoSource = zip_source_buffer(archive, info.data(), info.size(), 0);
    // A length of -1 takes the staged file to its end; libzip reads it when the archive is closed.
    zip_source_t* binSource = zip_source_file(archive, executable.c_str(), 0, -1);
    const zip_int64_t infoIndex =
        zip_file_add(archive, "Payload/Bench.app/Info.plist", infoSource, 0);
    const zip_int64_t binIndex = zip_file_add(archive, "Payload/Bench.app/Bench", binSource, 0);
    const zip_int64_t entitlementsIndex = zip_file_add(
        archive, "Payload/Bench.app/archived-expanded-entitlements.xcent", entitlementsSource, 0);
    // Storing the executable uncompressed keeps the IPA close to `bytes` in size, so the transfer
    // carries about that many bytes. Because the checks short-circuit, zip_close runs only after
    // every add and the compression setting succeeded.
    const bool ok = infoIndex >= 0 && binIndex >= 0 && entitlementsIndex >= 0 &&
                    zip_set_file_compression(archive, binIndex, ZIP_CM_STORE, 0) == 0 &&
                    zip_close(archive) == 0;
    // The staged executable is removed whether or not the archive was written.
    fs::remove(executable);
    return ok;
}

// This is the link the simulator imitates. A latency and bandwidth of 0 mean an ideal link.
struct LinkModel {
    const char* name;
    double latencyMs;
    double bandwidthMBs;

    // "; floor X s": the time the link needs to carry the bytes; empty for an ideal link.
    std::string Floor(double bytes) const {
        if (bandwidthMBs <= 0) {
            return {};
        }
        char text[64];
        // MB here means 10^6 bytes. For example, 100 MiB at 35 MB/s gives a floor of 3.00 s.
        snprintf(text, sizeof text, "; floor %.2f s", bytes / (bandwidthMBs * 1e6));
        return text;
    }
};

// Runs every measurement against one simulator started with the link model, printing one line per
// result prefixed by the link's name.
class Bench {
public:
    Bench(const fs::path& work, const LinkModel& link, const fs::path& largeIpa)
        : work_(work), link_(link), largeIpa_(largeIpa) {}

    bool Run(const std::vector<fs::path>& descriptions) {
        SimulatorProcess::Options options;
        options.descriptions = descriptions;
        options.latencyMs = link_.latencyMs;
        options.bandwidthMBs = link_.bandwidthMBs;
        // The simulator lives only for the scope of Run, so every measurement happens inside it.
        SimulatorProcess simulator(options);
        if (!simulator.start()) {
            fprintf(stderr, "simulator: %s\n", simulator.error().c_str());
            return false;
        }
        // The socket address is exported before any worker starts, so the workers find the
        // simulator.
        simulator.exportSocketAddress();
        // Devices 1 and 2 are the ones InventoryDevice wrote with 10 and 200 apps.
        Inventory(Udid(1), 10);
        Inventory(Udid(2), 200);
        WholeRepair();
        BigFile();
        Install();
        return true;
    }

private:
    std::unique_ptr<CDeviceWorker> StartWorker(const std::string& udid, Timeline& events,
                                               const std::string& cache) {
        CDeviceWorker::Options options;
        options.onDeviceEvent = &Timeline::OnDeviceEvent;
        options.onStepStatus = &Timeline::OnStepStatus;
        options.callbackContext = &events;
        options.baseFolder = cache;
        // Each worker reports into `events` and works in `cache`.
        auto worker = std::make_unique<CDeviceWorker>(udid, std::move(options));
        worker->Start();
        return worker;
    }

    void Print(const std::string& measure, const std::string& value) const {
        // Output uses fixed-width columns: the link, the measure, then the value.
        printf("%-34s %-42s %s\n", link_.name, measure.c_str(), value.c_str());
        fflush(stdout);
    }

    void Inventory(const std::string& udid, int apps) {
        // Each UDID gets its own cache folder with a trailing slash.
        const std::string cache = (work_ / ("cache-" + udid)).string() + "/";
        CreateFolder(cache);
        Timeline events;
        const auto start = Clock::now();
        auto worker = StartWorker(udid, events, cache);
        // The first app list is timed from before the worker's creation, so it covers the worker's
        // start. The refresh is timed from its queueing to the refreshed event.
        const auto first = events.WaitFor(EventAppList);
        const auto refreshStart = Clock::now();
        worker->QueueRefreshCommand();
        const auto refreshed = events.WaitFor(EventAppListRefreshed);
        char value[96];
        snprintf(value, sizeof value, "%.2f s at attach, %.2f s refresh", Seconds(first - start),
                 Seconds(refreshed - refreshStart));
        Print("inventory of " + std::to_string(apps) + " apps", value);
    }

    // Runs one repair into the timeline; returns when it ended.
    Clock::time_point Repair(const std::string& bundleId, const fs::path& package,
                             Timeline& steps) {
        const std::string cache = (work_ / "cache-repair").string() + "/";
        CreateFolder(cache);
        // The backup folder is per bundle inside a cache folder shared by every repair.
        const std::string backup = cache + bundleId + "/";
        // The folder is emptied first so that a backup from an earlier repair or an earlier link's
        // run does not remain.
        RemoveFolderTree(backup);
        CreateFolder(backup);
        Timeline events;
        auto worker = StartWorker(Udid(3), events, cache);
        // The repair is queued only once the worker has reported the app list.
        events.WaitFor(EventAppList);
        // The install measurement repairs an app the device does not have yet.
        auto command = worker->QueueRepairCommand(bundleId, package.string(), PromisedPackage{},
                                                  backup, true, &steps);
        // The outcome is polled every 5 ms once the restore has started. The end time is taken at
        // the first poll that sees a settled outcome, so it may be up to about 5 ms late.
        steps.WaitFor(Timeline::Step(StepRestore, StateStarted));
        while (command->outcome.load() == CommandOutcome::Pending) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const Clock::time_point end = Clock::now();
        // A failure is printed, but the end time is still returned.
        if (command->outcome.load() != CommandOutcome::Succeeded) {
            Print("repair of " + bundleId, "FAILED");
        }
        return end;
    }

    // Prints the backup and restore of a repair's timeline, `bytes` each way.
    void PrintBackupAndRestore(const std::string& what, Timeline& steps, double bytes) {
        // Each duration runs from the step's Running report to its Succeeded report. For example,
        // 104,858,000 bytes in 3.50 s prints 30.0 MB/s.
        const double backup = Seconds(steps.WaitFor(Timeline::Step(StepBackup, StateSucceeded)) -
                                      steps.WaitFor(Timeline::Step(StepBackup, StateRunning)));
        const double restore = Seconds(steps.WaitFor(Timeline::Step(StepRestore, StateSucceeded)) -
                                       steps.WaitFor(Timeline::Step(StepRestore, StateRunning)));
        char value[128];
        snprintf(value, sizeof value, "%.2f s, %.1f MB/s%s", backup, bytes / backup / 1e6,
                 link_.Floor(bytes).c_str());
        Print("backup of " + what, value);
        snprintf(value, sizeof value, "%.2f s, %.1f MB/s%s", restore, bytes / restore / 1e6,
                 link_.Floor(bytes).c_str());
        Print("restore of " + what, value);
    }

    // One repair of an app holding 100 MiB in 1,000 files with a 64 MiB package: from the
    // backup's start to the command's end.
    void WholeRepair() {
        const fs::path package = work_ / "data-2.0.ipa";
        if (!WriteLargeIpa(package, kRepairPackageBytes, kDataApp)) {
            Print("whole repair", "FAILED: no package");
            return;
        }
        Timeline steps;
        const Clock::time_point end = Repair(kDataApp, package, steps);
        // The product is computed in uint64_t before the conversion to double.
        const double data = static_cast<double>(kContainerFiles * kContainerFileBytes);
        PrintBackupAndRestore("100 MiB in 1,000 files", steps, data);
        // The whole repair runs from the backup step's start to the end Repair returned.
        const double whole = Seconds(end - steps.WaitFor(Timeline::Step(StepBackup, StateStarted)));
        // The bytes carried are the data out for the backup, the same data back for the restore,
        // and the package upload.
        const double carried = 2 * data + static_cast<double>(fs::file_size(package));
        char value[160];
        snprintf(value, sizeof value, "%.2f s%s", whole, link_.Floor(carried).c_str());
        Print("whole repair (100 MiB data, 64 MiB IPA)", value);
        const auto started = [&](int step) {
            return steps.WaitFor(Timeline::Step(step, StateStarted));
        };
        // Each step runs from its own start to the next step's start, so the gaps between steps
        // count towards the earlier step.
        snprintf(value, sizeof value,
                 "backup %.2f s, uninstall %.2f s, install %.2f s, restore %.2f s",
                 Seconds(started(StepUninstall) - started(StepBackup)),
                 Seconds(started(StepInstall) - started(StepUninstall)),
                 Seconds(started(StepRestore) - started(StepInstall)),
                 Seconds(end - started(StepRestore)));
        Print("  its steps", value);
    }

    void BigFile() {
        const fs::path package = work_ / "bigfile-2.0.ipa";
        // The small package from the test IPA writer keeps the OLDTEAM001 prefix; only the backup
        // and restore of the one big file are printed.
        quillo::devicesim::test::IpaSpec spec;
        spec.bundleId = kBigFileApp;
        spec.executable = "Bench";
        spec.version = "2.0";
        spec.applicationIdentifier = std::string("OLDTEAM001.") + kBigFileApp;
        quillo::devicesim::test::writeIpa(package, spec);
        Timeline steps;
        Repair(kBigFileApp, package, steps);
        PrintBackupAndRestore("one 100 MiB file", steps, static_cast<double>(kBigFileBytes));
    }

    void Install() {
        const double ipaBytes = static_cast<double>(fs::file_size(largeIpa_));
        // Install rates are given in MiB/s, while the floor uses MB.
        const double mib = ipaBytes / 1048576.0;
        Timeline steps;
        Repair(kInstallApp, largeIpa_, steps);
        // The upload and install are timed from the Started report to the Succeeded report.
        const double install = Seconds(steps.WaitFor(Timeline::Step(StepInstall, StateSucceeded)) -
                                       steps.WaitFor(Timeline::Step(StepInstall, StateStarted)));
        char value[128];
        snprintf(value, sizeof value, "%.2f s, %.1f MiB/s%s", install, mib / install,
                 link_.Floor(ipaBytes).c_str());
        Print("upload+install of the IPA (device services)", value);

        // The same package goes to the third device through the command-line tool. Its output is
        // sent to idi.log in the work folder, and single quotes keep the paths whole for the
        // shell.
        const std::string command = "ideviceinstaller -u " + Udid(3) + " -i '" +
                                    largeIpa_.string() + "' > '" + (work_ / "idi.log").string() +
                                    "' 2>&1";
        const auto start = Clock::now();
        const int status = std::system(command.c_str());
        const double tool = Seconds(Clock::now() - start);
        // The ratio is our install time over the tool's, so 8 s against 10 s prints 0.80x. A
        // non-zero exit status adds (failed).
        snprintf(value, sizeof value, "%.2f s, %.1f MiB/s%s; ours %.2fx", tool, mib / tool,
                 status == 0 ? "" : " (failed)", install / tool);
        Print("upload+install of the IPA (ideviceinstaller)", value);
    }

    const fs::path work_;
    const LinkModel link_;
    const fs::path largeIpa_;
};

}  // namespace

int main(int argc, char** argv) {
    // The first argument gives the IPA size in MiB, 256 by default. strtoull yields 0 for text
    // that is not a number.
    const uint64_t ipaMiB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/quillo-device-bench-XXXXXX";
    const fs::path work = mkdtemp(pattern);
    // The descriptions are built for devices 1, 2 and 3, matching the UDIDs Run and Repair use.
    const std::vector<fs::path> descriptions = {InventoryDevice(work, 1, 10),
                                                InventoryDevice(work, 2, 200), DataDevice(work)};
    const fs::path largeIpa = work / "install-2.0.ipa";
    // For example, 256 MiB is 268,435,456 bytes of executable.
    if (!WriteLargeIpa(largeIpa, ipaMiB * 1048576, kInstallApp)) {
        fprintf(stderr, "could not write the IPA\n");
        return 1;
    }
    printf("IPA: %llu MiB of incompressible data, stored\n",
           static_cast<unsigned long long>(ipaMiB));
    // Every link runs the whole bench against a fresh simulator, and the work folder and IPA are
    // shared between runs.
    const LinkModel links[] = {{"ideal link", 0, 0}, {"USB link model (0.5 ms, 35 MB/s)", 0.5, 35}};
    int result = 0;
    for (const LinkModel& link : links) {
        if (!Bench(work, link, largeIpa).Run(descriptions)) {
            // The exit status becomes 1 if any link's simulator could not start.
            result = 1;
        }
    }
    // The whole work folder is removed, including the IPAs, descriptions and caches.
    RemoveFolderTree(work.string());
    return result;
}
