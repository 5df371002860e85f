// quillo-store-sim: serves a catalogue, app information, packages and a statistics sink from a
// data file until it receives SIGINT or SIGTERM.
//   quillo-store-sim --data FILE [--port N] [--port-file PATH] [--work-dir DIR]
//                    [--url-host HOST]
#include <unistd.h>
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
};

int Usage() {
    std::fprintf(stderr,
                 "usage: quillo-store-sim --data FILE [--port N] [--port-file PATH] "
                 "[--work-dir DIR] [--url-host HOST]\n");
    return 2;
}

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        std::string value = argv[i + 1];
        if (name == "--data") {
            options->dataFile = value;
        } else if (name == "--port") {
            options->port = std::atoi(value.c_str());
        } else if (name == "--port-file") {
            options->portFile = value;
        } else if (name == "--work-dir") {
            options->workFolder = value;
        } else if (name == "--url-host") {
            options->urlHost = value;
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && !options->dataFile.empty() && options->port >= 0 &&
           options->port <= 65535;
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
    quillo::storesim::StoreServer server(std::move(*description), options.workFolder,
                                         options.urlHost);
    if (!server.Start(options.port, &error)) {
        std::fprintf(stderr, "quillo-store-sim: %s\n", error.c_str());
        return 1;
    }
    if (!options.portFile.empty() && !WritePortFile(options.portFile, server.Port())) {
        std::fprintf(stderr, "quillo-store-sim: cannot write %s\n", options.portFile.c_str());
        return 1;
    }
    std::printf("quillo-store-sim: %zu apps on http://%s:%d (packages in %s)\n", appCount,
                options.urlHost.c_str(), server.Port(), options.workFolder.c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.Stop();
    return 0;
}
