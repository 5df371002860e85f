// quillo-fetch: downloads one file through the engine's segmented, resumable transfer, or a
// whole app package through an app task, from the command line.
//
//   quillo-fetch URL [--md5 HEX] [--cookie TEXT] [--out DIR] [--name FILE]
//   quillo-fetch --info-server URL --appid ID [--version V] --out DIR
//
// Exit codes: 0 done, 1 usage, 2 refused by the server (403), 3 MD5 mismatch, 4 file error,
// 5 URL error, 6 write error, 7 app information unavailable, 8 network failure,
// 130 interrupted (the resume log is kept; run the same command again to continue).
// Standard output carries only the resulting path; progress and traces go to standard error.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "AppTask.h"
#include "DownloadNode.h"
#include "download/DownloadEngine.h"
#include "platform/Ticks.h"

namespace {

enum ExitCode {
    kExitDone = 0,
    kExitUsage = 1,
    kExitRefused = 2,
    kExitMd5 = 3,
    kExitFile = 4,
    kExitUrl = 5,
    kExitWrite = 6,
    kExitInfo = 7,
    kExitNetwork = 8,
    kExitInterrupted = 130,
};

constexpr uint32_t kProgressEveryMs = 500;

std::atomic<bool> g_interrupted{false};

// Standard output as the program was started with: it carries only the result, so scripts can
// take it; the engine's traces go to standard error instead.
int g_resultFd = STDOUT_FILENO;

void SeparateResultFromTraces() {
    g_resultFd = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

void PrintResult(const std::string& path) {
    dprintf(g_resultFd, "%s\n", path.c_str());
}

void OnInterrupt(int) {
    g_interrupted = true;
}

// What the engine last reported, shared with its threads.
struct Progress {
    std::mutex mutex;
    std::condition_variable changed;
    uint32_t lastStatus = 0;
    uint32_t done = 0;
    uint32_t total = 0;
    bool finished = false;
    uint32_t outcome = 0;
    bool removed = false;
};

bool IsTerminal(uint32_t status) {
    switch (status) {
        case DLS_COMPLETE:
        case DLS_REFUSED:
        case DLS_MD5ERR:
        case DLS_FILEERR:
        case DLS_URLERR:
        case DLS_WRITEERR:
        case DLS_SINFINVALID:
        case DLS_APPINFOERR:
            return true;
        default:
            return false;
    }
}

void OnStatus(uint32_t status, void* userData, uint32_t a, uint32_t b) {
    auto* progress = static_cast<Progress*>(userData);
    std::lock_guard lock(progress->mutex);
    progress->lastStatus = status;
    if (status == DLS_REMOVE) {
        progress->removed = true;
    } else if (status == DLS_DOWNLOADING || status == DLS_ALREADY) {
        progress->done = a;
        progress->total = b;
    } else if (IsTerminal(status) && !progress->finished) {
        progress->finished = true;
        progress->outcome = status;
        if (status == DLS_COMPLETE) {
            progress->done = a;
            progress->total = b;
        }
    }
    progress->changed.notify_all();
}

int ExitFor(uint32_t status) {
    static const std::map<uint32_t, std::pair<int, const char*>> kReasons = {
        {DLS_COMPLETE, {kExitDone, nullptr}},
        {DLS_REFUSED, {kExitRefused, "the server refused the range request (403)"}},
        {DLS_SINFINVALID, {kExitRefused, "the server refused the range request (403)"}},
        {DLS_MD5ERR, {kExitMd5, "the downloaded file does not match the expected MD5"}},
        {DLS_FILEERR, {kExitFile, "the data file or its resume log could not be created"}},
        {DLS_URLERR, {kExitUrl, "the server answered the request with an error"}},
        {DLS_WRITEERR, {kExitWrite, "the data file could not be written or merged"}},
        {DLS_APPINFOERR, {kExitInfo, "the app information could not be obtained"}},
    };
    auto found = kReasons.find(status);
    if (found == kReasons.end()) {
        std::fprintf(stderr, "quillo-fetch: unexpected status %u\n", status);
        return kExitNetwork;
    }
    if (found->second.second) {
        std::fprintf(stderr, "quillo-fetch: %s\n", found->second.second);
    }
    return found->second.first;
}

std::string HumanBytes(double bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 3) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", bytes, units[unit]);
    return text;
}

void ShowProgress(Progress* progress) {
    uint32_t done = 0;
    uint32_t total = 0;
    {
        std::lock_guard lock(progress->mutex);
        done = progress->done;
        total = progress->total;
    }
    int percent = total ? int(uint64_t(done) * 100 / total) : 0;
    bool tty = isatty(STDERR_FILENO);
    std::fprintf(stderr, "%s%s / %s (%d%%) %s/s%s", tty ? "\r" : "", HumanBytes(done).c_str(),
                 HumanBytes(total).c_str(), percent, HumanBytes(GetDownloadSpeed()).c_str(),
                 tty ? "   " : "\n");
}

// Waits for the outcome, showing progress; `onInterrupt` runs once on Ctrl-C.
template <class Interrupt>
bool WaitForOutcome(Progress* progress, Interrupt onInterrupt) {
    uint32_t lastShown = GetTickCount();
    for (;;) {
        {
            std::unique_lock lock(progress->mutex);
            progress->changed.wait_for(lock, std::chrono::milliseconds(100));
            if (progress->finished) {
                break;
            }
        }
        if (g_interrupted) {
            onInterrupt();
            return false;
        }
        if (GetTickCount() - lastShown >= kProgressEveryMs) {
            ShowProgress(progress);
            lastShown = GetTickCount();
        }
    }
    ShowProgress(progress);
    if (isatty(STDERR_FILENO)) {
        std::fputc('\n', stderr);
    }
    return true;
}

std::string Folder(std::string out) {
    if (out.empty()) {
        out = ".";
    }
    return out.back() == '/' ? out : out + "/";
}

// The file name of a URL's path without its query, or none.
std::string NameFromUrl(const std::string& url) {
    UrlInfo parsed;
    if (ParserUrl(&parsed, url.c_str()) != 0) {
        return "";
    }
    return parsed.fileName.substr(0, parsed.fileName.find_first_of("?#"));
}

int FetchFile(const std::map<std::string, std::string>& options, const std::string& url) {
    auto option = [&](const char* key) {
        auto found = options.find(key);
        return found == options.end() ? std::string() : found->second;
    };
    std::string md5 = option("--md5");
    std::string cookie = option("--cookie");
    std::string name = options.count("--name") ? option("--name") : NameFromUrl(url);
    std::string folder = Folder(option("--out"));
    Progress progress;
    DownloadInfo* node = nullptr;
    int created = CreateDownloadNode(&node, url.c_str(), md5.empty() ? nullptr : md5.c_str(),
                                     cookie.empty() ? nullptr : cookie.c_str(), folder.c_str(),
                                     name.c_str(), OnStatus, &progress);
    switch (created) {
        case 0:
            break;
        case 1:
            std::fprintf(stderr, "quillo-fetch: the file's length could not be learnt\n");
            return kExitNetwork;
        case 2:
            std::fprintf(stderr, "quillo-fetch: the address is not valid or was refused\n");
            return kExitUrl;
        default:
            return ExitFor(DLS_FILEERR);
    }
    if (node->status == DLS_COMPLETE) {
        std::string path = folder + name;
        std::string hex;
        if (!md5.empty() && (FileMd5Hex(path.c_str(), &hex) != 0 || !SameMd5(hex, md5))) {
            return ExitFor(DLS_MD5ERR);
        }
        PrintResult(path);
        return kExitDone;
    }
    PushDownloadNode(node);
    bool finished = WaitForOutcome(&progress, [&] {
        // Deleting keeps the files: the node is freed with its data flushed and its log written.
        DeleteDownloadFile(node, 0);
        std::unique_lock lock(progress.mutex);
        progress.changed.wait_for(lock, std::chrono::seconds(10), [&] { return progress.removed; });
    });
    if (!finished) {
        std::fprintf(stderr, "quillo-fetch: interrupted; run again to resume\n");
        return kExitInterrupted;
    }
    int code = ExitFor(progress.outcome);
    if (code == kExitDone) {
        PrintResult(folder + name);
    }
    return code;
}

int FetchApp(const std::map<std::string, std::string>& options) {
    auto option = [&](const char* key) {
        auto found = options.find(key);
        return found == options.end() ? std::string() : found->second;
    };
    SetAppInfoServer(option("--info-server").c_str());
    SetSavePath(Folder(option("--out")).c_str());
    std::string version = option("--version");
    Progress progress;
    AppDownloadInfo* task =
        DownloadAppFromAPPID(option("--appid").c_str(), version.empty() ? nullptr : version.c_str(),
                             OnStatus, &progress);
    if (!task) {
        return kExitUsage;
    }
    bool finished = WaitForOutcome(&progress, [&] {
        DeleteAppDownloadFile(task, 0);
        SleepMs(1500);  // lets the engine let go of the part and write its log
    });
    if (!finished) {
        std::fprintf(stderr, "quillo-fetch: interrupted; run again to resume\n");
        return kExitInterrupted;
    }
    int code = ExitFor(progress.outcome);
    if (code == kExitDone) {
        std::string path;
        GetAppDownloadResult(task, &path);
        PrintResult(path);
    }
    return code;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: quillo-fetch URL [--md5 HEX] [--cookie TEXT] [--out DIR] [--name FILE]\n"
                 "       quillo-fetch --info-server URL --appid ID [--version V] --out DIR\n");
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    std::string url;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc) {
                return Usage();
            }
            options[arg] = argv[++i];
        } else if (url.empty()) {
            url = arg;
        } else {
            return Usage();
        }
    }
    bool appMode = options.count("--info-server") || options.count("--appid");
    if (appMode ? !(options.count("--info-server") && options.count("--appid")) : url.empty()) {
        return Usage();
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    SeparateResultFromTraces();
    InitDownloadEngine(0);
    int code = appMode ? FetchApp(options) : FetchFile(options, url);
    // The engine's threads run until the process ends; leaving without the exit handlers keeps
    // library clean-up (OpenSSL's) from running under them.
    std::fflush(nullptr);
    _exit(code);
}
