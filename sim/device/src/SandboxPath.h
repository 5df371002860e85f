#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::devicesim {

// Maps a path a client sends (AFC, install package paths) onto a folder of the host, the
// way a chroot would: "/" is the folder itself, "." and empty parts vanish, ".." stops at
// the root, and no folder on the way may be a symbolic link, so neither "..", absolute
// paths nor links created by anyone can reach outside the folder. The last part is not
// followed either: callers open it with O_NOFOLLOW or inspect it with lstat.
class SandboxPath {
public:
    explicit SandboxPath(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& root() const { return root_; }

    // Device path with the parts normalised and no leading "/", e.g. "a/b"; "" for the
    // root itself.
    static std::string normalize(std::string_view devicePath);
    // Whether a symbolic link at `linkDevicePath` with the text `target` points inside the
    // folder: a relative target whose ".." never climb above the root. An absolute target
    // would name a host path here, so it is never inside.
    static bool linkStaysInside(std::string_view linkDevicePath, std::string_view target);
    // Host path of the entry, or empty when a folder on the way is a symbolic link.
    std::optional<std::filesystem::path> resolve(std::string_view devicePath) const;

private:
    std::filesystem::path root_;
};

}  // namespace quillo::devicesim
