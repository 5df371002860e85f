#pragma once

#include <optional>
#include <string>

namespace quillo::devicesim {

// Sends one command line to a running simulator's control socket and returns the whole
// answer (its last line is "OK" or "ERR <reason>"); empty when the socket cannot be used.
std::optional<std::string> sendControlCommand(const std::string& controlPath,
                                              const std::string& command);

}  // namespace quillo::devicesim
