// Small POSIX file helpers for the PC side of backups, restores and icons. None of them
// follows a symbolic link at the last path component. Backups hold other apps' private
// data, so folders are created 0700 and files 0600.
#pragma once

#include <cstddef>
#include <string>

// Creates a folder; an existing real folder is fine, anything else (a file, a symbolic
// link) is a failure.
bool CreatePcFolder(const std::string& path);

// Creates or truncates a file for writing, refusing a symbolic link; -1 on failure.
int CreatePcFile(const std::string& path);
