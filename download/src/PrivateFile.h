// Files the engine creates next to the packages: private to the user, and never written
// through a link someone left at their name.
#pragma once

#include <string>

// Creates a new file (0600) opened with `flags` (O_RDWR or O_WRONLY) in place of whatever was
// at `path`: a file or a link there is removed first (a link's target is left alone). The
// descriptor, or -1.
int CreatePrivateFile(const std::string& path, int flags);
