// Process-wide text settings filled once at start-up ("ClientID", "SERVERCFG_OS",
// "VardoBILogURL") and only read afterwards.
#pragma once

#include <string>

namespace ClientConfig {

// The value of `key`; a key never written reads as an empty text (and is added).
// Not locked: all writes happen before the threads that read it exist.
std::string& Value(const std::string& key);

}  // namespace ClientConfig
