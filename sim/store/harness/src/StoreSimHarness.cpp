/*
 * Starts quillo-store-sim as a child process, waits for it to write its listening port into a port
 * file in a fresh temporary folder, and then reads the served packages once through the store's
 * control endpoints. Every public Start variant ends in Launch, which owns the child's pid and the
 * folder from then on. The fault, reset and request calls each open a new HTTP client to the plain
 * port, so they work only after Launch has read a port. Stop and the destructor end the child; the
 * destructor also removes the folder with everything the store wrote into it.
 */
#include "storesim/StoreSimHarness.h"

#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Json.h"
#include "storesim/TestAuthority.h"

namespace quillo::storesim {

namespace {

// Package generation under the sanitizers can take a while on a busy machine.
constexpr auto kStartLimit = std::chrono::seconds(120);
// Stop gives the store this long to exit on SIGTERM before it sends SIGKILL.
constexpr auto kStopLimit = std::chrono::seconds(10);

std::string MakeTempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillo-storesim-XXXXXX").string();
    // mkdtemp replaces the six X characters of the buffer in place, so `pattern` becomes the
    // created folder's path; an empty string tells callers the folder could not be made.
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// Gives 0 while the store has not yet created the file or the file holds no number, which Launch
// takes as "not ready yet".
int ReadPort(const std::string& path) {
    std::ifstream file(path);
    int port = 0;
    file >> port;
    return port;
}

// Reads the four fields that share `prefix` ("first" gives firstUrl, firstFile, firstSize and
// firstMd5); a missing field becomes an empty string or size 0.
StoreFile ReadFile(const json_value& app, const std::string& prefix) {
    StoreFile file;
    file.url = JsonString(app, prefix + "Url").value_or("");
    file.diskPath = JsonString(app, prefix + "File").value_or("");
    file.size = static_cast<uint64_t>(JsonInteger(app, prefix + "Size").value_or(0));
    file.md5 = JsonString(app, prefix + "Md5").value_or("");
    return file;
}

// Unparsable JSON or a missing "apps" array gives an empty list, which Launch treats as a failed
// start.
std::vector<StorePackage> ParsePackages(const std::string& json) {
    std::vector<StorePackage> packages;
    std::string error;
    std::optional<JsonDocument> document = JsonDocument::Parse(json, &error);
    auto apps = document ? JsonArrayMember(document->Root(), "apps") : std::nullopt;
    for (const json_value* item : apps.value_or(std::vector<const json_value*>{})) {
        const json_value& app = *item;
        StorePackage package;
        package.id = JsonInteger(app, "id").value_or(0);
        package.bundleId = JsonString(app, "bundleId").value_or("");
        package.version = JsonString(app, "version").value_or("");
        package.head = JsonString(app, "head").value_or("");
        package.signingId = JsonString(app, "signingId").value_or("");
        package.first = ReadFile(app, "first");
        package.twoParts = JsonMember(app, "secondUrl") != nullptr;
        // Whether a package has two parts is decided only by the presence of a "secondUrl" member;
        // without one, `second` stays default-constructed.
        if (package.twoParts) {
            package.second = ReadFile(app, "second");
        }
        packages.push_back(std::move(package));
    }
    return packages;
}

}  // namespace

std::unique_ptr<StoreSimHarness> StoreSimHarness::Start(const std::string& dataFile,
                                                        std::string* error) {
    std::string folder = MakeTempFolder();
    if (folder.empty()) {
        *error = "cannot create a temporary folder";
        return nullptr;
    }
    // From here on the folder belongs to Launch, and through it to the harness, whose destructor
    // removes it even when the start fails.
    return Launch(dataFile, folder, error);
}

std::unique_ptr<StoreSimHarness> StoreSimHarness::StartWithData(const std::string& json,
                                                                std::string* error) {
    return LaunchWithData(json, nullptr, error);
}

std::unique_ptr<StoreSimHarness> StoreSimHarness::StartSecure(const std::string& json,
                                                              const TestAuthority& authority,
                                                              std::string* error) {
    return LaunchWithData(json, &authority, error);
}

std::unique_ptr<StoreSimHarness> StoreSimHarness::LaunchWithData(const std::string& json,
                                                                 const TestAuthority* authority,
                                                                 std::string* error) {
    std::string folder = MakeTempFolder();
    if (folder.empty()) {
        *error = "cannot create a temporary folder";
        return nullptr;
    }
    std::string dataFile = folder + "/store.json";
    // The data is written into the harness's own temporary folder, so it is removed together with
    // that folder.
    std::ofstream(dataFile) << json;
    return Launch(dataFile, folder, error, authority);
}

std::unique_ptr<StoreSimHarness> StoreSimHarness::Launch(const std::string& dataFile,
                                                         const std::string& folder,
                                                         std::string* error,
                                                         const TestAuthority* authority) {
    // Each early return below destroys this harness, and its destructor stops any started child
    // and deletes the folder.
    std::unique_ptr<StoreSimHarness> harness(new StoreSimHarness());
    harness->folder_ = folder;
    std::string portFile = folder + "/port";
    std::string tlsPortFile = folder + "/tls-port";
    // Port 0 lets the store pick a free port and report it through the port file, which the loop
    // below polls.
    std::vector<std::string> arguments = {QUILLO_STORESIM_PATH,
                                          "--data",
                                          dataFile,
                                          "--port",
                                          "0",
                                          "--port-file",
                                          portFile,
                                          "--work-dir",
                                          folder + "/packages"};
    if (authority != nullptr) {
        arguments.insert(arguments.end(), {"--tls-cert", authority->certificateFile, "--tls-key",
                                           authority->keyFile, "--tls-port-file", tlsPortFile});
    }
    // These pointers refer into `arguments`, which outlives the exec; execv needs the list to end
    // with a null entry.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    harness->pid_ = fork();
    if (harness->pid_ == 0) {
        // The server dies with the test that started it, so no orphan keeps the test's
        // output open and the test runner waiting.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execv(QUILLO_STORESIM_PATH, argv.data());
        // Reached only when execv fails; the parent then sees the child exit during the wait loop
        // and reports the failed start.
        _exit(127);
    }
    if (harness->pid_ < 0) {
        *error = "cannot start " QUILLO_STORESIM_PATH;
        return nullptr;
    }
    auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (harness->port_ == 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // A child that has already exited ends the wait at once; pid_ is cleared so Stop does not
        // signal or wait for a reaped process.
        if (waitpid(harness->pid_, &status, WNOHANG) == harness->pid_) {
            harness->pid_ = -1;
            *error = "quillo-store-sim ended at start-up (see its standard error)";
            return nullptr;
        }
        harness->port_ = ReadPort(portFile);
        if (harness->port_ == 0) {
            // The port file is polled every 20 ms until it holds a port or kStartLimit runs out.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (authority != nullptr) {
        harness->tlsPort_ = ReadPort(tlsPortFile);  // written before the plain port's file
    }
    // The package list is fetched once here and kept, so FindPackage does not ask the store again
    // later.
    harness->packages_ = harness->port_ == 0 ? std::vector<StorePackage>{} : harness->Packages();
    if (harness->port_ == 0 || harness->packages_.empty()) {
        *error = "quillo-store-sim did not answer in time";
        return nullptr;
    }
    return harness;
}

StoreSimHarness::~StoreSimHarness() {
    Stop();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

// Does nothing when no child is running, so calling it again after Stop or after a failed start is
// harmless.
void StoreSimHarness::Stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child still runs; the child's exit, or an error,
    // ends the loop.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            // After SIGKILL this wait blocks until the child is reaped.
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

std::string StoreSimHarness::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string StoreSimHarness::SecureBaseUrl(const std::string& host) const {
    return "https://" + host + ":" + std::to_string(tlsPort_);
}

// False both when the store cannot be reached and when it answers with any status other than 200.
bool StoreSimHarness::AddFault(const std::string& json) {
    httplib::Client client("127.0.0.1", port_);
    auto answer = client.Post("/control/faults", json, "application/json");
    return answer && answer->status == 200;
}

bool StoreSimHarness::ClearFaults() {
    httplib::Client client("127.0.0.1", port_);
    auto answer = client.Delete("/control/faults");
    return answer && answer->status == 200;
}

bool StoreSimHarness::Reset() {
    httplib::Client client("127.0.0.1", port_);
    auto answer = client.Post("/control/reset", "", "application/json");
    return answer && answer->status == 200;
}

std::vector<StoreRequest> StoreSimHarness::Requests(const std::string& pathPrefix) const {
    std::vector<StoreRequest> requests;
    httplib::Client client("127.0.0.1", port_);
    auto answer = client.Get("/control/requests");
    std::string error;
    std::optional<JsonDocument> document =
        answer ? JsonDocument::Parse(answer->body, &error) : std::nullopt;
    auto list = document ? JsonArrayMember(document->Root(), "requests") : std::nullopt;
    for (const json_value* entry : list.value_or(std::vector<const json_value*>{})) {
        const json_value& item = *entry;
        StoreRequest request;
        request.path = JsonString(item, "path").value_or("");
        // A prefix check; the default empty prefix matches every request. Entries are skipped
        // before their other fields are read.
        if (request.path.rfind(pathPrefix, 0) != 0) {
            continue;
        }
        request.method = JsonString(item, "method").value_or("");
        request.target = JsonString(item, "target").value_or("");
        request.head = JsonString(item, "head").value_or("");
        request.body = JsonString(item, "body").value_or("");
        request.range = JsonString(item, "range").value_or("");
        request.cookie = JsonString(item, "cookie").value_or("");
        requests.push_back(std::move(request));
    }
    return requests;
}

std::vector<StorePackage> StoreSimHarness::Packages() const {
    httplib::Client client("127.0.0.1", port_);
    auto answer = client.Get("/control/apps");
    return answer && answer->status == 200 ? ParsePackages(answer->body)
                                           : std::vector<StorePackage>{};
}

// The pointer refers into packages_, which stays unchanged after Launch, so it remains valid for
// the harness's lifetime; the first match wins and an unknown bundle id gives null.
const StorePackage* StoreSimHarness::FindPackage(const std::string& bundleId) {
    for (const StorePackage& package : packages_) {
        if (package.bundleId == bundleId) {
            return &package;
        }
    }
    return nullptr;
}

}  // namespace quillo::storesim
