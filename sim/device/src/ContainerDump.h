#pragma once

#include <filesystem>
#include <string>

namespace quillo::devicesim {

// A folder tree as text, one entry per line in path order, for tests that compare an
// app's data before and after an operation:
//   D - - <path>                      folder
//   F <size> <sha256 hex> <path>      file
//   L - <target> <path>               symbolic link (never followed)
// Paths are relative to the folder and use "/".
std::string dumpTree(const std::filesystem::path& folder);

}  // namespace quillo::devicesim
