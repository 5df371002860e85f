/*
 * Local-file helpers built on POSIX calls. PcFd owns one descriptor and closes it unless it is
 * moved or released. The checks and opens do not follow a final symbolic link (lstat, O_NOFOLLOW).
 * Durable writes go to a ".writing" file, which is synced and renamed over the target, and then
 * the parent folder is synced.
 */
#include "PcFile.h"

#include "common/WriteAll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr size_t kReadChunkBytes = 64 * 1024;

// "/a/b//" becomes "/a/b"; "/" is kept as it is.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

PcFd::PcFd(PcFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PcFd& PcFd::operator=(PcFd&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed before the other's is taken over.
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

PcFd::~PcFd() {
    Close();
}

int PcFd::Release() {
    return std::exchange(fd_, -1);
}

bool PcFd::Close() {
    if (fd_ < 0) {
        return false;
    }
    // The member is -1 afterwards even when close fails.
    return ::close(std::exchange(fd_, -1)) == 0;
}

bool IsPcFile(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a link to a file does not count as a file here.
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsPcFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(WithoutTrailingSlash(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreatePcFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) {
        return true;
    }
    struct stat info {};
    // An existing folder counts as created; an existing file or link in its place does not.
    return errno == EEXIST && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreatePcLink(const std::string& target, const std::string& path) {
    if (::symlink(target.c_str(), path.c_str()) == 0) {
        return true;
    }
    // A link that already exists with the same target counts as made, so repeating the call
    // succeeds.
    return errno == EEXIST && ReadPcLink(path) == target;
}

std::optional<std::string> ReadPcLink(const std::string& path) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    // A length that fills the whole buffer may have been cut short, so it is refused.
    if (length < 0 || static_cast<size_t>(length) >= target.size()) {
        return std::nullopt;
    }
    target.resize(static_cast<size_t>(length));
    return target;
}

PcFd CreatePcFile(const std::string& path) {
    return PcFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
}

PcFd OpenPcFile(const std::string& path) {
    return PcFd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
}

PcFd OpenPcFolder(const std::string& path) {
    return PcFd(::open(WithoutTrailingSlash(path).c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

DIR* OpenPcFolderListing(const std::string& path) {
    PcFd folder = OpenPcFolder(path);
    DIR* dir = folder.IsOpen() ? ::fdopendir(folder.Get()) : nullptr;
    // Once fdopendir succeeds, the descriptor belongs to the DIR; otherwise PcFd closes it.
    if (dir != nullptr) {
        (void)folder.Release();  // the listing owns it now
    }
    return dir;
}

// Returns fewer than `length` bytes only at end of file or on a read error; the two cases are not
// told apart.
size_t ReadUpTo(int fd, char* bytes, size_t length) {
    size_t total = 0;
    while (total < length) {
        const ssize_t got = ::read(fd, bytes + total, length - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        total += static_cast<size_t>(got);
    }
    return total;
}

std::optional<std::string> ReadPcFile(const std::string& path, size_t maxBytes) {
    const PcFd fd = OpenPcFile(path);
    if (!fd.IsOpen()) {
        return std::nullopt;
    }
    // The text grows with what is read, so a generous limit costs no memory up front; one
    // byte more than allowed tells a file that is too large.
    struct stat info {};
    std::string text;
    if (::fstat(fd.Get(), &info) == 0 && info.st_size > 0) {
        text.reserve(std::min(static_cast<size_t>(info.st_size), maxBytes) + 1);
    }
    char chunk[kReadChunkBytes];
    for (;;) {
        // With maxBytes 10, an 11-byte file fills all 11 wanted bytes, exceeds the limit and is
        // refused. A 10-byte file gives 10 of the 11 wanted, which ends the loop.
        const size_t wanted = std::min(sizeof chunk, maxBytes + 1 - text.size());
        const size_t got = ReadUpTo(fd.Get(), chunk, wanted);
        text.append(chunk, got);
        if (text.size() > maxBytes) {
            return std::nullopt;
        }
        if (got < wanted) {
            return text;
        }
    }
}

bool SyncPcFolder(const std::string& path) {
    const PcFd folder = OpenPcFolder(path);
    return folder.IsOpen() && ::fsync(folder.Get()) == 0;
}

bool WritePcFileDurably(const std::string& path, const std::string& text, Durability durability) {
    const bool synced = durability == Durability::Synced;
    // For "/c/x.json" the temporary is "/c/x.json.writing"; it is removed on any failure.
    const std::string temporary = path + ".writing";
    PcFd fd = CreatePcFile(temporary);
    const bool written = fd.IsOpen() && WriteAll(fd.Get(), text.data(), text.size()) &&
                         (!synced || ::fsync(fd.Get()) == 0) && fd.Close();
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Syncing the parent makes the rename itself durable. Without Synced neither sync runs, but
    // the rename still replaces the file in one step.
    return !synced || SyncPcFolder(PcParentFolder(path));
}

bool RenamePcDurably(const std::string& from, const std::string& to) {
    const std::string source = WithoutTrailingSlash(from);
    const std::string target = WithoutTrailingSlash(to);
    if (::rename(source.c_str(), target.c_str()) != 0) {
        return false;
    }
    const std::string sourceParent = PcParentFolder(source);
    const std::string targetParent = PcParentFolder(target);
    // Both parents are synced, a shared parent only once, and the source's sync is attempted even
    // when the target's fails.
    const bool targetSynced = SyncPcFolder(targetParent);
    return (sourceParent == targetParent || SyncPcFolder(sourceParent)) && targetSynced;
}

bool RemovePcFileDurably(const std::string& path) {
    // A file that is already gone counts as removed, and its parent is still synced.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    return SyncPcFolder(PcParentFolder(path));
}

std::string PcParentFolder(const std::string& path) {
    const std::string trimmed = WithoutTrailingSlash(path);
    const size_t slash = trimmed.find_last_of('/');
    // "/a/b/" gives "/a/", "/a" gives "/", and a bare name gives "./".
    return slash == std::string::npos ? std::string("./") : trimmed.substr(0, slash + 1);
}
