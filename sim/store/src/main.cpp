// quillo-store-sim: serves a catalogue, app information, packages and a statistics sink from a
// data file until it receives SIGINT or SIGTERM.
//   quillo-store-sim --data FILE [--port N] [--port-file PATH] [--work-dir DIR]
//                    [--url-host HOST]
//                    [--tls-cert PEM --tls-key PEM [--tls-port-file PATH] [--tls-url-host HOST]]
// With a certificate and key it also serves everything over TLS on a second free port, and
// the addresses it hands out are https addresses of that port (host "localhost" unless
// --tls-url-host names another).
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "StoreServer.h"

namespace {

struct Options {
    std::string dataFile;
    int port = 8080;
    std::string portFile;
    std::string workFolder;
    std::string urlHost = "127.0.0.1";
    std::string tlsCertificate;
    std::string tlsKey;
    std::string tlsPortFile;
    std::string tlsUrlHost = "localhost";
};

int Usage() {
    std::fprintf(stderr,
                 "usage: quillo-store-sim --data FILE [--port N] [--port-file PATH] "
                 "[--work-dir DIR] [--url-host HOST] [--tls-cert PEM --tls-key PEM "
                 "[--tls-port-file PATH] [--tls-url-host HOST]]\n");
    return 1;
}

// A port number 0 to 65535 written in decimal and nothing else.
bool ParsePort(const char* text, int* port) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535) {
        return false;
    }
    *port = static_cast<int>(value);
    return true;
}

// False (after getopt's message) for an unknown option, a missing value, a bad port, an
// operand, or no data file.
bool ParseOptions(int argc, char** argv, Options* options) {
    enum {
        kData = 256,
        kPort,
        kPortFile,
        kWorkDir,
        kUrlHost,
        kTlsCert,
        kTlsKey,
        kTlsPortFile,
        kTlsUrlHost
    };
    static const option kOptions[] = {
        {"data", required_argument, nullptr, kData},
        {"port", required_argument, nullptr, kPort},
        {"port-file", required_argument, nullptr, kPortFile},
        {"work-dir", required_argument, nullptr, kWorkDir},
        {"url-host", required_argument, nullptr, kUrlHost},
        {"tls-cert", required_argument, nullptr, kTlsCert},
        {"tls-key", required_argument, nullptr, kTlsKey},
        {"tls-port-file", required_argument, nullptr, kTlsPortFile},
        {"tls-url-host", required_argument, nullptr, kTlsUrlHost},
        {nullptr, 0, nullptr, 0},
    };
    for (int got; (got = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
        switch (got) {
            case kData:
                options->dataFile = optarg;
                break;
            case kPort:
                if (!ParsePort(optarg, &options->port)) {
                    return false;
                }
                break;
            case kPortFile:
                options->portFile = optarg;
                break;
            case kWorkDir:
                options->workFolder = optarg;
                break;
            case kUrlHost:
                options->urlHost = optarg;
                break;
            case kTlsCert:
                options->tlsCertificate = optarg;
                break;
            case kTlsKey:
                options->tlsKey = optarg;
                break;
            case kTlsPortFile:
                options->tlsPortFile = optarg;
                break;
            case kTlsUrlHost:
                options->tlsUrlHost = optarg;
                break;
            default:
                return false;
        }
    }
    return optind == argc && !options->dataFile.empty() &&
           options->tlsCertificate.empty() == options->tlsKey.empty();
}

// Written under a temporary name and renamed, so a reader never sees a partial number.
bool WritePortFile(const std::string& path, int port) {
    std::string temporary = path + ".tmp";
    std::ofstream(temporary) << port << "\n";
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        return Usage();
    }
    std::string error;
    std::optional<quillo::storesim::StoreDescription> description =
        quillo::storesim::StoreDescription::Load(options.dataFile, &error);
    if (!description) {
        std::fprintf(stderr, "quillo-store-sim: %s\n", error.c_str());
        return 1;
    }
    if (options.workFolder.empty()) {
        options.workFolder = (std::filesystem::temp_directory_path() /
                              ("quillo-store-sim-" + std::to_string(getpid())))
                                 .string();
    }

    // The signals are taken by sigwait below, never by a handler on a server thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    size_t appCount = description->apps.size();
    std::optional<quillo::storesim::StoreTls> tls;
    if (!options.tlsCertificate.empty()) {
        tls =
            quillo::storesim::StoreTls{options.tlsCertificate, options.tlsKey, options.tlsUrlHost};
    }
    quillo::storesim::StoreServer server(std::move(*description), options.workFolder,
                                         options.urlHost, std::move(tls));
    if (!server.Start(options.port, &error)) {
        std::fprintf(stderr, "quillo-store-sim: %s\n", error.c_str());
        return 1;
    }
    // The TLS port's file comes first: a harness that sees the plain port may use both.
    for (auto [path, port] : {std::pair{options.tlsPortFile, server.TlsPort()},
                              std::pair{options.portFile, server.Port()}}) {
        if (!path.empty() && !WritePortFile(path, port)) {
            std::fprintf(stderr, "quillo-store-sim: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("quillo-store-sim: %zu apps on http://%s:%d (packages in %s)\n", appCount,
                options.urlHost.c_str(), server.Port(), options.workFolder.c_str());
    if (server.TlsPort() != 0) {
        std::printf("quillo-store-sim: TLS on https://%s:%d\n", options.tlsUrlHost.c_str(),
                    server.TlsPort());
    }
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.Stop();
    return 0;
}
