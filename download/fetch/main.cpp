// quillo-fetch: downloads files through the engine's segmented, resumable transfer, all at once
// in one process, or a whole app package through an app task, from the command line.
//
//   quillo-fetch [--md5 HEX] [--cookie TEXT] [--out DIR] [--name FILE] URL...
//   quillo-fetch [--cookie TEXT] [--out DIR] -i FILE
//   quillo-fetch --info-server URL --appid ID [--version V] --out DIR
//
// The input file holds one URL a line; lines below a URL that start with white space give its
// options, "md5=HEX" and "out=FILE". --md5 and --name need a single URL.
// Exit codes: 0 done, 1 usage, 2 refused by the server (403), 3 MD5 mismatch, 4 file error,
// 5 URL error, 6 write error, 7 app information unavailable, 8 network failure,
// 130 interrupted (the resume logs are kept; run the same command again to continue). With
// several files, the code of the first that failed.
// Standard output carries only the resulting paths, one a line; progress and traces go to
// standard error.
#include <getopt.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// What the engine last reported for one file or task, shared with its threads. One lock and
// one condition serve them all, so a single wait sees any change.
struct Progress {
    uint32_t done = 0;
    uint32_t total = 0;
    bool finished = false;
    uint32_t outcome = 0;
};

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_interrupted = false;  // under g_mutex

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
    std::lock_guard lock(g_mutex);
    if (status == DLS_DOWNLOADING || status == DLS_ALREADY) {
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
    g_changed.notify_all();
}

// SIGINT and SIGTERM are taken by one thread of their own (every other thread blocks them), so
// no wait anywhere is cut short: the thread ends the network waits and wakes the main thread,
// which shuts the engine down in order.
void TakeInterruptsOnOwnThread() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
    std::thread([interrupts] {
        int received = 0;
        sigwait(&interrupts, &received);
        CancelNetworkWaits();
        std::lock_guard lock(g_mutex);
        g_interrupted = true;
        g_changed.notify_all();
    }).detach();
}

bool Interrupted() {
    std::lock_guard lock(g_mutex);
    return g_interrupted;
}

int ExitFor(uint32_t status, const std::string& what) {
    static const std::map<uint32_t, std::pair<int, const char*>> kReasons = {
        {DLS_COMPLETE, {kExitDone, nullptr}},
        {DLS_REFUSED, {kExitRefused, "the server refused the range request (403)"}},
        {DLS_SINFINVALID, {kExitRefused, "the server refused the range request (403)"}},
        {DLS_MD5ERR, {kExitMd5, "the downloaded file does not match the expected MD5"}},
        {DLS_FILEERR, {kExitFile, "the data file or its resume log could not be created"}},
        {DLS_URLERR, {kExitUrl, "the server answered the request with an error"}},
        {DLS_WRITEERR, {kExitWrite, "the data file could not be written or put in place"}},
        {DLS_APPINFOERR, {kExitInfo, "the app information could not be obtained"}},
    };
    auto found = kReasons.find(status);
    if (found == kReasons.end()) {
        std::fprintf(stderr, "quillo-fetch: %s: unexpected status %u\n", what.c_str(), status);
        return kExitNetwork;
    }
    if (found->second.second) {
        std::fprintf(stderr, "quillo-fetch: %s: %s\n", what.c_str(), found->second.second);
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

void ShowProgress(const std::deque<Progress>& all) {
    uint64_t done = 0;
    uint64_t total = 0;
    {
        std::lock_guard lock(g_mutex);
        for (const Progress& progress : all) {
            done += progress.done;
            total += progress.total;
        }
    }
    int percent = total ? int(done * 100 / total) : 0;
    bool tty = isatty(STDERR_FILENO);
    std::fprintf(stderr, "%s%s / %s (%d%%) %s/s%s", tty ? "\r" : "", HumanBytes(done).c_str(),
                 HumanBytes(total).c_str(), percent, HumanBytes(GetDownloadSpeed()).c_str(),
                 tty ? "   " : "\n");
}

// Waits until every outcome is known, showing progress. False when interrupted first.
bool WaitForOutcomes(const std::deque<Progress>& all) {
    uint32_t lastShown = GetTickCount();
    for (;;) {
        {
            std::unique_lock lock(g_mutex);
            g_changed.wait_for(lock, std::chrono::milliseconds(100));
            if (g_interrupted) {
                return false;
            }
            bool finished = true;
            for (const Progress& progress : all) {
                finished = finished && progress.finished;
            }
            if (finished) {
                break;
            }
        }
        if (GetTickCount() - lastShown >= kProgressEveryMs) {
            ShowProgress(all);
            lastShown = GetTickCount();
        }
    }
    ShowProgress(all);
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

struct Options {
    std::string md5;
    std::string cookie;
    std::string out;
    std::string name;
    std::string inputFile;
    std::string infoServer;
    std::string appid;
    std::string version;
    std::vector<std::string> urls;
};

// One file to fetch: its address, expected MD5 (may be empty) and file name.
struct FileJob {
    std::string url;
    std::string md5;
    std::string name;
};

// Reads an input file: a URL a line; indented "key=value" lines below it are its options.
// Empty lines and lines starting with '#' are skipped. False when unreadable or malformed.
bool ReadInputFile(const std::string& path, std::vector<FileJob>* jobs) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "quillo-fetch: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        std::string text = line.substr(start, line.find_last_not_of(" \t\r") + 1 - start);
        if (start == 0) {
            jobs->push_back(FileJob{text, "", ""});
            continue;
        }
        size_t equals = text.find('=');
        std::string key = text.substr(0, equals);
        if (jobs->empty() || equals == std::string::npos || (key != "md5" && key != "out")) {
            std::fprintf(stderr, "quillo-fetch: %s:%d: expected md5=HEX or out=FILE below a URL\n",
                         path.c_str(), number);
            return false;
        }
        (key == "md5" ? jobs->back().md5 : jobs->back().name) = text.substr(equals + 1);
    }
    return true;
}

// A file being fetched.
struct Fetch {
    FileJob job;
    Progress* progress = nullptr;
    int result = kExitDone;  // known before the transfer when it ended at creation
};

// Creates the node of one file and hands it to the engine. Returns its fetch; its result is
// already final when the node could not be made or the file was already complete.
Fetch StartFetch(const FileJob& job, const std::string& folder, const std::string& cookie,
                 std::deque<Progress>* all) {
    Fetch fetch{job, &all->emplace_back(), kExitDone};
    std::string name = job.name.empty() ? NameFromUrl(job.url) : job.name;
    fetch.job.name = name;
    DownloadInfo* node = nullptr;
    int created =
        CreateDownloadNode(&node, job.url.c_str(), job.md5.empty() ? nullptr : job.md5.c_str(),
                           cookie.empty() ? nullptr : cookie.c_str(), folder.c_str(), name.c_str(),
                           OnStatus, fetch.progress);
    if (created == 0 && node->status == DLS_COMPLETE) {
        OnStatus(DLS_COMPLETE, fetch.progress, node->file.record.filesize,
                 node->file.record.filesize);
        ReleaseDownloadNode(node, DeleteMode::KeepFiles);
        PushDownloadNode(node);  // the transfer thread frees it
        return fetch;
    }
    if (created == 0) {
        PushDownloadNode(node);
        return fetch;
    }
    OnStatus(DLS_FILEERR, fetch.progress, 0, 0);  // ends the wait for it
    switch (created) {
        case 1:
            std::fprintf(stderr, "quillo-fetch: %s: the file's length could not be learnt\n",
                         job.url.c_str());
            fetch.result = kExitNetwork;
            break;
        case 2:
            std::fprintf(stderr, "quillo-fetch: %s: the address is not valid or was refused\n",
                         job.url.c_str());
            fetch.result = kExitUrl;
            break;
        default:
            fetch.result = ExitFor(DLS_FILEERR, job.url);
    }
    return fetch;
}

int Interrupt() {
    std::fprintf(stderr, "quillo-fetch: interrupted; run again to resume\n");
    return kExitInterrupted;
}

int FetchFiles(const Options& options, const std::vector<FileJob>& jobs) {
    std::string folder = Folder(options.out);
    std::deque<Progress> all;
    std::vector<Fetch> fetches;
    for (const FileJob& job : jobs) {
        if (Interrupted()) {
            return Interrupt();
        }
        fetches.push_back(StartFetch(job, folder, options.cookie, &all));
    }
    if (!WaitForOutcomes(all)) {
        return Interrupt();
    }
    int code = kExitDone;
    for (Fetch& fetch : fetches) {
        if (fetch.result == kExitDone) {
            fetch.result = ExitFor(fetch.progress->outcome, fetch.job.url);
        }
        if (fetch.result == kExitDone) {
            PrintResult(folder + fetch.job.name);
        } else if (code == kExitDone) {
            code = fetch.result;
        }
    }
    return code;
}

int FetchApp(const Options& options) {
    SetAppInfoServer(options.infoServer.c_str());
    SetSavePath(Folder(options.out).c_str());
    std::deque<Progress> all;
    Progress* progress = &all.emplace_back();
    AppDownloadInfo* task = DownloadAppFromAPPID(
        options.appid.c_str(), options.version.empty() ? nullptr : options.version.c_str(),
        OnStatus, progress);
    if (!task) {
        return kExitUsage;
    }
    if (!WaitForOutcomes(all)) {
        return Interrupt();
    }
    int code = ExitFor(progress->outcome, "app " + options.appid);
    if (code == kExitDone) {
        std::string path;
        GetAppDownloadResult(task, &path);
        PrintResult(path);
    }
    return code;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: quillo-fetch [--md5 HEX] [--cookie TEXT] [--out DIR] [--name FILE] "
                 "URL...\n"
                 "       quillo-fetch [--cookie TEXT] [--out DIR] -i FILE\n"
                 "       quillo-fetch --info-server URL --appid ID [--version V] --out DIR\n");
    return kExitUsage;
}

// Reads the command line; false (after getopt's message) for an unknown option, a missing
// value or a combination that makes no sense.
bool ParseOptions(int argc, char** argv, Options* options) {
    enum { kMd5 = 256, kCookie, kOut, kName, kInfoServer, kAppid, kVersion };
    static const option kOptions[] = {
        {"md5", required_argument, nullptr, kMd5},
        {"cookie", required_argument, nullptr, kCookie},
        {"out", required_argument, nullptr, kOut},
        {"name", required_argument, nullptr, kName},
        {"input-file", required_argument, nullptr, 'i'},
        {"info-server", required_argument, nullptr, kInfoServer},
        {"appid", required_argument, nullptr, kAppid},
        {"version", required_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    std::map<int, std::string*> values = {
        {kMd5, &options->md5},      {kCookie, &options->cookie},
        {kOut, &options->out},      {kName, &options->name},
        {'i', &options->inputFile}, {kInfoServer, &options->infoServer},
        {kAppid, &options->appid},  {kVersion, &options->version},
    };
    for (int got; (got = getopt_long(argc, argv, "i:", kOptions, nullptr)) != -1;) {
        auto found = values.find(got);
        if (found == values.end()) {
            return false;
        }
        *found->second = optarg;
    }
    options->urls.assign(argv + optind, argv + argc);
    bool appMode = !options->infoServer.empty() || !options->appid.empty();
    if (appMode) {
        return !options->infoServer.empty() && !options->appid.empty() && options->urls.empty() &&
               options->inputFile.empty();
    }
    bool single = options->urls.size() == 1 && options->inputFile.empty();
    bool perFile = !options->md5.empty() || !options->name.empty();
    return (options->urls.empty() != options->inputFile.empty()) && (single || !perFile);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        return Usage();
    }
    std::vector<FileJob> jobs;
    for (const std::string& url : options.urls) {
        jobs.push_back(FileJob{url, options.md5, options.name});
    }
    if (!options.inputFile.empty() && !ReadInputFile(options.inputFile, &jobs)) {
        return kExitUsage;
    }
    signal(SIGPIPE, SIG_IGN);
    TakeInterruptsOnOwnThread();
    SeparateResultFromTraces();
    InitDownloadEngine(0);
    bool appMode = !options.appid.empty();
    int code = appMode ? FetchApp(options) : FetchFiles(options, jobs);
    ShutdownDownloadEngine();
    return code;
}
