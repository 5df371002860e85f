/*
 * Maps device paths into a folder on the host. normalize folds a path into clean relative parts.
 * linkStaysInside checks a relative symlink target against the link's depth. resolve joins the
 * parts under root_ and refuses any symlinked folder along the way.
 */
#include "SandboxPath.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace quillo::devicesim {

namespace {

// Calls `visit` with each part of `path` between slashes (empty ones included); stops early
// when it returns false. Returns whether it went through every part.
template <class Visit>
bool forEachPart(std::string_view path, Visit visit) {
    std::size_t start = 0;
    // The <= test visits one part after a trailing slash, so "a/" yields "a" and an empty part,
    // and an empty path yields a single empty part.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (!visit(path.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string SandboxPath::normalize(std::string_view devicePath) {
    std::vector<std::string_view> parts;
    forEachPart(devicePath, [&](std::string_view part) {
        // A ".." at the top is dropped instead of climbing out, so "/a//./b/../c" becomes "a/c"
        // and "../../etc" becomes "etc".
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        return true;
    });
    std::string result;
    for (const auto& part : parts) {
        if (!result.empty())
            result += '/';
        result += part;
    }
    return result;
}

bool SandboxPath::linkStaysInside(std::string_view linkDevicePath, std::string_view target) {
    if (target.empty() || target.front() == '/' || target.find('\0') != std::string_view::npos)
        return false;
    const std::string link = normalize(linkDevicePath);
    if (link.empty())
        return false;
    // Depth of the link's folder below the root, then the target's parts walked from there.
    long depth = static_cast<long>(std::count(link.begin(), link.end(), '/'));
    // For link "a/b/l" the depth is 2, so target "../../x" reaches 0 and passes, while
    // "../../../x" drops to -1 and fails.
    return forEachPart(target, [&](std::string_view part) {
        if (part == "..")
            return --depth >= 0;
        if (!part.empty() && part != ".")
            ++depth;
        return true;
    });
}

std::optional<std::filesystem::path> SandboxPath::resolve(std::string_view devicePath) const {
    if (devicePath.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string relative = normalize(devicePath);
    std::filesystem::path host = root_;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        host /= relative.substr(start, end - start);
        // Only folders along the way are checked, so the last part may itself be a symlink; an
        // empty path resolves to root_ itself.
        if (end < relative.size()) {
            struct stat st {};
            if (::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                return std::nullopt;
        }
        start = end + 1;
    }
    return host;
}

}  // namespace quillo::devicesim
