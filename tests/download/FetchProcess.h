// Test support for running quillo-fetch as a user would: as its own process, its standard
// output and error sent to files, its exit code read back.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DownloadLog.h"
#include "StatusRecorder.h"

inline constexpr char kFetchProgram[] = QUILLO_BIN_DIR "/quillo-fetch";

// Starts quillo-fetch with `args`; returns its process id.
inline pid_t RunFetch(std::vector<std::string> args, const std::string& output = "/dev/null",
                      const std::string& errors = "/dev/null") {
    args.insert(args.begin(), kFetchProgram);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(output.c_str(), "w", stdout) || !freopen(errors.c_str(), "w", stderr)) {
            _exit(126);
        }
        execv(kFetchProgram, argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for the process to end: its exit code, or 128 + the signal that ended it.
inline int FetchExitCode(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits until the resume log `logPath` records at least `bytes`; returns the record.
inline DownloadLogRecord WaitForLoggedBytes(const std::string& logPath, uint32_t bytes) {
    DownloadLogRecord record;
    StatusRecorder clock;
    EXPECT_TRUE(clock.WaitUntil([&] {
        return LoadDownloadLogInfo(logPath.c_str(), nullptr, &record) == 0 &&
               record.dltotalbytes >= bytes;
    }));
    return record;
}
