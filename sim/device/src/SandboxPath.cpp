#include "SandboxPath.h"

#include <sys/stat.h>

#include <vector>

namespace quillo::devicesim {

std::string SandboxPath::normalize(std::string_view devicePath) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= devicePath.size()) {
        std::size_t end = devicePath.find('/', start);
        if (end == std::string_view::npos)
            end = devicePath.size();
        const std::string_view part = devicePath.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const auto& part : parts) {
        if (!result.empty())
            result += '/';
        result += part;
    }
    return result;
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
