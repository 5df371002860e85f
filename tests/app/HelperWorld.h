// The program itself run as a child process without a display, against the stand-in store
// and simulated iPhones, each run with its output in a file of a temporary data folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quillo/devicesim/SimulatorProcess.h"
#include "storesim/StoreSimHarness.h"

// Runs the program `words[0]` with exactly `environment`, its standard output and error
// written to the files (created or emptied); -1 when it cannot be started.
pid_t Spawn(std::vector<std::string> words, std::vector<std::string> environment,
            const std::string& outputFile, const std::string& errorFile);
// The exit status, or -1 when the program did not end in time (it is then killed).
int WaitForExit(pid_t pid, std::chrono::seconds limit);
// `assignments` followed by this process's environment, less the entries starting with
// `leftOut` (later entries do not override earlier ones).
std::vector<std::string> WithOwnEnvironment(std::vector<std::string> assignments,
                                            std::string_view leftOut = {});
std::string ReadFile(const std::string& path);

class HelperWorld {
public:
    // The simulator with these options (its state folder made here when none is given).
    explicit HelperWorld(quillo::devicesim::SimulatorProcess::Options options);
    ~HelperWorld();
    HelperWorld(const HelperWorld&) = delete;
    HelperWorld& operator=(const HelperWorld&) = delete;

    // Starts the store, and the simulator unless `startDevice` is false.
    bool Start(std::string* error, bool startDevice = true);

    // quillo-helper --headless with the servers and the simulator's socket (the system's
    // usbmuxd with `systemDaemon`), `arguments` added; its standard output goes to
    // Output(outputName).
    pid_t Launch(const std::string& outputName, const std::vector<std::string>& arguments,
                 bool systemDaemon = false) const;
    std::string Output(const std::string& name) const { return dataHome_ + "/" + name; }
    // The program's folder of backups and package caches, per phone.
    std::string CacheFolder() const { return dataHome_ + "/QuilloCache/"; }

    quillo::devicesim::SimulatorProcess& Device() { return device_; }
    const quillo::devicesim::SimulatorProcess& Device() const { return device_; }

    // The statistics events the store has received, in order, from the event text on.
    std::vector<std::string> Events() const;

    // The app's Documents and Library on the device.
    quillo::devicesim::ContainerTree AppData(const std::string& udid,
                                             const std::string& bundleId) const;
    // Bundle id -> signing of the apps installed on the device.
    std::map<std::string, std::string> Signings(const std::string& udid) const;

private:
    std::string dataHome_;
    std::unique_ptr<quillo::storesim::StoreSimHarness> store_;
    quillo::devicesim::SimulatorProcess device_;
};
