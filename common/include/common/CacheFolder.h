// The program's one footprint on disk: a cache folder holding a folder per device (icons,
// packages with their resume logs, and app-data backups while a repair runs).
#pragma once

#include <string>

// "$XDG_DATA_HOME/QuilloCache/" (else "~/.local/share/QuilloCache/"), with a trailing slash.
// Creates the folder, replacing a plain file of that name; an existing folder is kept. The
// folder is made private (0700): it holds backups of other apps' data.
std::string GetCacheFolder();

// Why the program may not keep its files in `folder` (a sentence for the user), or empty when
// it may: the folder must be a real folder, not a link, owned by this user, that no one else
// can write to. Anything else could let another user plant links or files where packages and
// backups are written.
std::string CacheFolderProblem(const std::string& folder);

// Removes a folder and everything below it, carrying on past entries it cannot delete.
// Symbolic links are removed as links and never followed, so nothing outside the folder is
// touched. A missing path is not an error.
void RemoveFolderTree(const std::string& path);

// Creates one private folder (0700; not its parents); an existing folder is fine.
void CreateFolder(const std::string& path);
