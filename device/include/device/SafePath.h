// Guards for names that come from outside (AFC listings, PC folders, device identifiers):
// a name may only ever address an entry inside the folder it is joined to.
#pragma once

#include <string>
#include <string_view>

// True for a name that is one path component: not empty, not "." or "..", and without '/'
// or NUL.
bool IsSafeEntryName(std::string_view name);

// out = folder + name when the result fits the platform's path limit (PATH_MAX including
// the terminating NUL); `folder` ends with '/'. False leaves `out` unchanged.
bool JoinPcPath(const std::string& folder, std::string_view name, std::string& out);
