// The stand-in for the catalogue service, the app-information service, the package hosts and
// the statistics server, on one port:
//   POST /web/app/listByBids          catalogue answer for the asked bundle ids
//   GET  /ginfo?detail=true&id=N      flat app-information object
//   HEAD, GET /pkg/<id>/<file>        packages, with ranges; part 1 demands the info's "head"
//                                     as its Cookie (absolute-form targets are accepted)
//   GET  /hop/<n>/<path>              links of an injected redirect chain
//   GET  /rk.js?...                   statistics sink
//   GET, POST /text?bytes=N | ?body=T a plain text answer, for exchange tests
//   GET  /control/requests            what was received (see Journal)
//   GET  /control/apps                the served packages with their sizes and MD5s
//   POST /control/faults              adds faults (one object or an array, see FaultRule)
//   DELETE /control/faults            removes every fault
//   POST /control/reset               forgets the received requests and every fault
#pragma once

#include <httplib.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "FaultBook.h"
#include "Journal.h"
#include "PackageBuilder.h"
#include "RecordingRelay.h"
#include "StopSignal.h"
#include "StoreDescription.h"

namespace quillo::storesim {

// A second public port that speaks TLS; the addresses the store hands out then name it.
struct StoreTls {
    std::string certificateFile;  // PEM chain, server certificate first
    std::string keyFile;
    std::string urlHost;  // host written into the handed-out https addresses
};

class StoreServer {
public:
    // `workFolder` receives the generated packages; `urlHost` is the host written into the
    // addresses the store hands out; with `tls`, they are https addresses of the TLS port.
    StoreServer(StoreDescription description, std::string workFolder, std::string urlHost,
                std::optional<StoreTls> tls = std::nullopt);
    ~StoreServer();
    StoreServer(const StoreServer&) = delete;
    StoreServer& operator=(const StoreServer&) = delete;

    // Generates the packages and starts serving on `port` (0: any free port). False with
    // `error` set when that fails.
    bool Start(int port, std::string* error);
    int Port() const { return relay_ ? relay_->Port() : 0; }
    // The TLS port; 0 without one.
    int TlsPort() const { return tlsRelay_ ? tlsRelay_->Port() : 0; }
    void Stop();

private:
    struct AppFiles {
        const CatalogApp* app;
        AppPackages packages;
    };

    void InstallRoutes();
    void Record(const httplib::Request& request);
    void AnswerCatalogue(const httplib::Request& request, httplib::Response& response);
    void AnswerInfo(const httplib::Request& request, httplib::Response& response);
    void AnswerText(const httplib::Request& request, httplib::Response& response);
    void AnswerPackage(const httplib::Request& request, httplib::Response& response,
                       const std::string& path, bool withRedirects);
    void AnswerHop(const httplib::Request& request, httplib::Response& response);
    void AnswerControlApps(httplib::Response& response) const;
    void AddControlFaults(const httplib::Request& request, httplib::Response& response);
    // Records the request and takes the faults that touch it; a status fault is answered at
    // once, and then there is nothing left to answer (none).
    std::optional<ActiveFaults> BeginAnswer(const httplib::Request& request,
                                            httplib::Response& response, int64_t appId);
    void Decorate(httplib::Response& response, const ActiveFaults& faults);
    void SendText(httplib::Response& response, int status, std::string text,
                  const std::string& contentType, const ActiveFaults& faults);
    bool Redirect(httplib::Response& response, const std::string& path, const ActiveFaults& faults);
    std::string BaseUrl() const;
    const AppFiles* FindPackage(const std::string& path, const ServedFile** file) const;

    StoreDescription description_;
    std::string workFolder_;
    std::string urlHost_;
    std::map<int64_t, AppFiles> files_;
    Journal journal_;
    FaultBook faults_;
    StopSignal stop_;
    httplib::Server server_;
    std::optional<StoreTls> tls_;
    std::unique_ptr<RecordingRelay> relay_;
    std::unique_ptr<RecordingRelay> tlsRelay_;
    std::thread serverThread_;
};

}  // namespace quillo::storesim
