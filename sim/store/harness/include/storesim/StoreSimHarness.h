// Test support for the stand-in store: runs quillo-store-sim as a child process on a free
// loopback port, switches its faults and reads back what it received.
//
//   std::string error;
//   auto store = StoreSimHarness::Start(QUILLO_SOURCE_DIR "/sim/samples/store.json", &error);
//   ASSERT_TRUE(store) << error;
//   store->AddFault(R"({"kind":"stall","app":1001,"afterBytes":65536,"seconds":5,"times":1})");
//   ... run the code under test against store->BaseUrl() ...
//   for (const auto& request : store->Requests("/rk.js")) { ... request.target ... }
//
// Data files and faults are described in sim/store/src/StoreDescription.h and FaultRule.h.
// The store stops when the harness is destroyed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillo::storesim {

struct TestAuthority;

// One request as the store received it.
struct StoreRequest {
    std::string method;
    std::string target;  // as written in the request line
    std::string path;    // decoded, without an absolute-form "http://host" prefix
    std::string head;    // request line and header fields, byte for byte, with the blank line
    std::string body;
    std::string range;   // Range field value, if any
    std::string cookie;  // Cookie field value, if any
};

// A file the store serves for one app.
struct StoreFile {
    std::string url;       // full address as the app information gives it
    std::string diskPath;  // the bytes as served
    uint64_t size = 0;
    std::string md5;
};

// The packages of one catalogue app.
struct StorePackage {
    int64_t id = 0;
    std::string bundleId;
    std::string version;
    std::string head;       // the Cookie part 1 demands
    std::string signingId;  // application-identifier of the new signing
    StoreFile first;
    bool twoParts = false;
    StoreFile second;  // scrambled "diff" part, when twoParts
};

class StoreSimHarness {
public:
    // Starts the store with a data file; none (with `error`) when it does not come up.
    static std::unique_ptr<StoreSimHarness> Start(const std::string& dataFile, std::string* error);
    // The same with the data file's JSON text given in code.
    static std::unique_ptr<StoreSimHarness> StartWithData(const std::string& json,
                                                          std::string* error);
    // The same, also serving over TLS on a second port with `authority`'s server certificate;
    // the addresses it hands out are then "https://localhost:<TlsPort()>/...".
    static std::unique_ptr<StoreSimHarness> StartSecure(const std::string& json,
                                                        const TestAuthority& authority,
                                                        std::string* error);
    ~StoreSimHarness();
    StoreSimHarness(const StoreSimHarness&) = delete;
    StoreSimHarness& operator=(const StoreSimHarness&) = delete;

    int Port() const { return port_; }
    // The TLS port; 0 unless started with StartSecure.
    int TlsPort() const { return tlsPort_; }
    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;
    // "https://<host>:<TLS port>"
    std::string SecureBaseUrl(const std::string& host = "localhost") const;
    // The catalogue and app-information addresses the client is configured with.
    std::string CatalogueUrl() const { return BaseUrl() + "/web/app/listByBids"; }
    std::string InfoUrl() const { return BaseUrl() + "/ginfo?detail=true&id="; }

    // Adds one fault object or an array of them (JSON text); false when the store refuses it.
    bool AddFault(const std::string& json);
    bool ClearFaults();
    // Forgets the received requests and every fault.
    bool Reset();

    // Received requests in arrival order, those whose path starts with `pathPrefix`.
    std::vector<StoreRequest> Requests(const std::string& pathPrefix = "") const;
    std::vector<StorePackage> Packages() const;
    const StorePackage* FindPackage(const std::string& bundleId);

    // Stops the store (SIGTERM, then SIGKILL after 10 s); also done by the destructor.
    void Stop();

private:
    StoreSimHarness() = default;
    static std::unique_ptr<StoreSimHarness> LaunchWithData(const std::string& json,
                                                           const TestAuthority* authority,
                                                           std::string* error);
    static std::unique_ptr<StoreSimHarness> Launch(const std::string& dataFile,
                                                   const std::string& folder, std::string* error,
                                                   const TestAuthority* authority = nullptr);

    pid_t pid_ = -1;
    int port_ = 0;
    int tlsPort_ = 0;
    std::string folder_;  // temporary folder: port file, packages, data written from code
    std::vector<StorePackage> packages_;
};

}  // namespace quillo::storesim
