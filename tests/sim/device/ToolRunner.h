#pragma once

#include <string>

namespace quillo::devicesim::test {

struct ToolResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs a shell command line (with the process environment, so USBMUXD_SOCKET_ADDRESS set
// by the test applies) and collects what it printed.
ToolResult runTool(const std::string& commandLine);

}  // namespace quillo::devicesim::test
