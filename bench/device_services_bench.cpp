// Times the device services against quillo-device-sim, over an ideal link and over the
// simulator's model of a USB 2 link: the inventory of 10 and 200 apps, the backup and the
// restore of a 100 MiB container of 1,000 files, and the upload and install of a 256 MiB
// IPA next to `ideviceinstaller -i` of the same package. Not part of the tests.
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

constexpr int kContainerFiles = 1000;
constexpr uint64_t kContainerFileBytes = 104858;  // 1,000 files make 100 MiB
const char kDataApp[] = "com.bench.data";
const char kInstallApp[] = "com.bench.install";

std::string Udid(int index) {
    char text[32];
    snprintf(text, sizeof text, "00008101-00000000000BE%03d", index);
    return text;
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Device events and step reports with the time they arrived.
class Timeline {
public:
    struct Entry {
        int code;  // device event code, or step * 10 + state for a step report
        Clock::time_point when;
    };

    static void OnDeviceEvent(int code, const void*, void* context) {
        static_cast<Timeline*>(context)->Add(code);
    }
    static void OnStepStatus(int step, int state, int, void* tag) {
        static_cast<Timeline*>(tag)->Add(step * 10 + state);
    }
    static int Step(int step, int state) { return step * 10 + state; }

    void Add(int code) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({code, Clock::now()});
        changed_.notify_all();
    }
    // The time of the n-th entry with the code (1-based), waiting for it.
    Clock::time_point WaitFor(int code, int n = 1) {
        std::unique_lock<std::mutex> lock(mutex_);
        Clock::time_point found{};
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
    plist_dict_set_item(dict, key, plist_new_string(value.c_str()));
}

plist_t AppEntry(const std::string& bundleId, const std::string& version) {
    plist_t app = plist_new_dict();
    SetString(app, "CFBundleIdentifier", bundleId);
    SetString(app, "CFBundleDisplayName", bundleId.substr(bundleId.rfind('.') + 1));
    SetString(app, "CFBundleExecutable", "Bench");
    SetString(app, "CFBundleShortVersionString", version);
    SetString(app, "CFBundleVersion", version);
    SetString(app, "ApplicationIdentifier", "OLDTEAM001." + bundleId);
    return app;
}

// Writes a device description with the given apps (the description takes them).
fs::path WriteDescription(const fs::path& folder, const std::string& udid,
                          const std::vector<plist_t>& apps) {
    plist_t root = plist_new_dict();
    plist_t values = plist_new_dict();
    SetString(values, "UniqueDeviceID", udid);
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
    std::ofstream(file, std::ios::binary).write(xml, length);
    free(xml);
    plist_free(root);
    return file;
}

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
        const std::string root = i < 800 ? "Documents/" : "Library/Application Support/";
        plist_t entry = plist_new_dict();
        SetString(entry, "Path",
                  root + "folder" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".bin");
        plist_dict_set_item(entry, "Size", plist_new_uint(kContainerFileBytes));
        plist_array_append_item(files, entry);
    }
    plist_dict_set_item(data, "Files", files);
    return WriteDescription(folder, Udid(3), {data, AppEntry(kInstallApp, "1.0")});
}

// A store-like IPA whose executable is incompressible, stored without compression.
bool WriteLargeIpa(const fs::path& file, uint64_t bytes) {
    const fs::path executable = file.string() + ".bin";
    {
        std::ofstream out(executable, std::ios::binary);
        std::mt19937_64 random(42);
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
    const std::string info =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>") +
        "<key>CFBundleIdentifier</key><string>" + kInstallApp + "</string>" +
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
        "<key>application-identifier</key><string>NEWTEAM999." + kInstallApp +
        "</string></dict></plist>";
    zip_source_t* entitlementsSource =
        zip_source_buffer(archive, entitlements.data(), entitlements.size(), 0);
    zip_source_t* infoSource = zip_source_buffer(archive, info.data(), info.size(), 0);
    zip_source_t* binSource = zip_source_file(archive, executable.c_str(), 0, -1);
    const zip_int64_t infoIndex =
        zip_file_add(archive, "Payload/Bench.app/Info.plist", infoSource, 0);
    const zip_int64_t binIndex = zip_file_add(archive, "Payload/Bench.app/Bench", binSource, 0);
    const zip_int64_t entitlementsIndex = zip_file_add(
        archive, "Payload/Bench.app/archived-expanded-entitlements.xcent", entitlementsSource, 0);
    const bool ok = infoIndex >= 0 && binIndex >= 0 && entitlementsIndex >= 0 &&
                    zip_set_file_compression(archive, binIndex, ZIP_CM_STORE, 0) == 0 &&
                    zip_close(archive) == 0;
    fs::remove(executable);
    return ok;
}

struct LinkModel {
    const char* name;
    double latencyMs;
    double bandwidthMBs;
};

class Bench {
public:
    Bench(const fs::path& work, const LinkModel& link, const fs::path& largeIpa)
        : work_(work), link_(link), largeIpa_(largeIpa) {}

    bool Run(const std::vector<fs::path>& descriptions) {
        SimulatorProcess::Options options;
        options.descriptions = descriptions;
        options.latencyMs = link_.latencyMs;
        options.bandwidthMBs = link_.bandwidthMBs;
        SimulatorProcess simulator(options);
        if (!simulator.start()) {
            fprintf(stderr, "simulator: %s\n", simulator.error().c_str());
            return false;
        }
        simulator.exportSocketAddress();
        Inventory(Udid(1), 10);
        Inventory(Udid(2), 200);
        BackupAndRestore();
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
        auto worker = std::make_unique<CDeviceWorker>(udid, std::move(options));
        worker->Start();
        return worker;
    }

    void Print(const std::string& measure, const std::string& value) const {
        printf("%-36s %-44s %s\n", link_.name, measure.c_str(), value.c_str());
        fflush(stdout);
    }

    void Inventory(const std::string& udid, int apps) {
        const std::string cache = (work_ / ("cache-" + udid)).string() + "/";
        CreateFolder(cache);
        Timeline events;
        const auto start = Clock::now();
        auto worker = StartWorker(udid, events, cache);
        const auto first = events.WaitFor(EventAppList);
        const auto refreshStart = Clock::now();
        worker->QueueRefreshCommand();
        const auto refreshed = events.WaitFor(EventAppListRefreshed);
        char value[96];
        snprintf(value, sizeof value, "%.2f s at attach, %.2f s refresh", Seconds(first - start),
                 Seconds(refreshed - refreshStart));
        Print("inventory of " + std::to_string(apps) + " apps", value);
    }

    // Runs one repair and returns its timeline.
    void Repair(const std::string& bundleId, const fs::path& package, Timeline& steps) {
        const std::string cache = (work_ / "cache-repair").string() + "/";
        CreateFolder(cache);
        const std::string backup = cache + bundleId + "/";
        RemoveFolderTree(backup);
        CreateFolder(backup);
        Timeline events;
        auto worker = StartWorker(Udid(3), events, cache);
        events.WaitFor(EventAppList);
        // The install measurement repairs an app the device does not have yet.
        auto command = worker->QueueRepairCommand(bundleId, package.string(), backup, true, &steps);
        steps.WaitFor(Timeline::Step(StepRestore, StateStarted));
        while (command->outcome.load() == CommandOutcome::Pending) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (command->outcome.load() != CommandOutcome::Succeeded) {
            Print("repair of " + bundleId, "FAILED");
        }
    }

    void BackupAndRestore() {
        const fs::path package = work_ / "data-2.0.ipa";
        quillo::devicesim::test::IpaSpec spec;
        spec.bundleId = kDataApp;
        spec.executable = "Bench";
        spec.version = "2.0";
        // The device refuses a package without an application identifier; the old app's
        // identifier lets the install over it go through.
        spec.applicationIdentifier = std::string("OLDTEAM001.") + kDataApp;
        quillo::devicesim::test::writeIpa(package, spec);
        Timeline steps;
        Repair(kDataApp, package, steps);
        const double mib = kContainerFiles * kContainerFileBytes / 1048576.0;
        const double backup = Seconds(steps.WaitFor(Timeline::Step(StepBackup, StateSucceeded)) -
                                      steps.WaitFor(Timeline::Step(StepBackup, StateRunning)));
        const double restore = Seconds(steps.WaitFor(Timeline::Step(StepRestore, StateSucceeded)) -
                                       steps.WaitFor(Timeline::Step(StepRestore, StateRunning)));
        char value[96];
        snprintf(value, sizeof value, "%.2f s, %.1f MiB/s", backup, mib / backup);
        Print("backup of 100 MiB in 1,000 files", value);
        snprintf(value, sizeof value, "%.2f s, %.1f MiB/s", restore, mib / restore);
        Print("restore of 100 MiB in 1,000 files", value);
    }

    void Install() {
        const double mib = static_cast<double>(fs::file_size(largeIpa_)) / 1048576.0;
        Timeline steps;
        Repair(kInstallApp, largeIpa_, steps);
        const double install = Seconds(steps.WaitFor(Timeline::Step(StepInstall, StateSucceeded)) -
                                       steps.WaitFor(Timeline::Step(StepInstall, StateStarted)));
        char value[96];
        snprintf(value, sizeof value, "%.2f s, %.1f MiB/s", install, mib / install);
        Print("upload+install of the IPA (device services)", value);

        const std::string command = "ideviceinstaller -u " + Udid(3) + " -i '" +
                                    largeIpa_.string() + "' > '" + (work_ / "idi.log").string() +
                                    "' 2>&1";
        const auto start = Clock::now();
        const int status = std::system(command.c_str());
        const double tool = Seconds(Clock::now() - start);
        snprintf(value, sizeof value, "%.2f s, %.1f MiB/s%s", tool, mib / tool,
                 status == 0 ? "" : " (failed)");
        Print("upload+install of the IPA (ideviceinstaller)", value);
    }

    const fs::path work_;
    const LinkModel link_;
    const fs::path largeIpa_;
};

}  // namespace

int main(int argc, char** argv) {
    const uint64_t ipaMiB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    char pattern[] = "/tmp/quillo-device-bench-XXXXXX";
    const fs::path work = mkdtemp(pattern);
    const std::vector<fs::path> descriptions = {InventoryDevice(work, 1, 10),
                                                InventoryDevice(work, 2, 200), DataDevice(work)};
    const fs::path largeIpa = work / "install-2.0.ipa";
    if (!WriteLargeIpa(largeIpa, ipaMiB * 1048576)) {
        fprintf(stderr, "could not write the IPA\n");
        return 1;
    }
    printf("IPA: %llu MiB of incompressible data, stored\n",
           static_cast<unsigned long long>(ipaMiB));
    const LinkModel links[] = {{"ideal link", 0, 0}, {"USB link model (0.5 ms, 35 MB/s)", 0.5, 35}};
    int result = 0;
    for (const LinkModel& link : links) {
        if (!Bench(work, link, largeIpa).Run(descriptions)) {
            result = 1;
        }
    }
    RemoveFolderTree(work.string());
    return result;
}
