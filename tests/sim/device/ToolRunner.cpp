/*
 * Runs a shell command through popen under a 120-second timeout, with stderr folded into the
 * captured text. It reads until end of stream and returns the exit status. The code stays -1 when
 * popen fails or the process ends by a signal.
 */
#include "ToolRunner.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace quillo::devicesim::test {

ToolResult runTool(const std::string& commandLine) {
    ToolResult result;
    FILE* pipe = ::popen(("timeout 120 " + commandLine + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        result.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // WIFEXITED is false when a signal ended the shell, and then the exit code stays -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace quillo::devicesim::test
