#include "common/CacheFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::string ApplicationDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share";
}

std::string WithTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

}  // namespace

void CreateFolder(const std::string& path) {
    ::mkdir(path.c_str(), 0700);
}

std::string GetCacheFolder() {
    std::string appData = ApplicationDataFolder();
    std::error_code ignored;
    std::filesystem::create_directories(appData, ignored);
    std::string folder = WithTrailingSlash(appData) + "QuilloCache";
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        ::unlink(folder.c_str());
    }
    CreateFolder(folder);
    // A folder made by an older version may be readable by others; everything below it
    // (app-data backups among them) is private through it. One that others could write to
    // is left as it is, for CacheFolderProblem to refuse.
    if (CacheFolderProblem(folder).empty()) {
        ::chmod(folder.c_str(), 0700);
    }
    return folder + "/";
}

std::string CacheFolderProblem(const std::string& folder) {
    struct stat info {};
    const std::string shown =
        folder.empty() || folder.back() != '/' ? folder : folder.substr(0, folder.size() - 1);
    if (::lstat(shown.c_str(), &info) != 0) {
        return "the cache folder " + shown + " cannot be created";
    }
    if (!S_ISDIR(info.st_mode)) {
        return "the cache folder " + shown + " is not a folder (a link or a file is there)";
    }
    if (info.st_uid != ::geteuid()) {
        return "the cache folder " + shown + " belongs to another user";
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "the cache folder " + shown + " can be written by other users";
    }
    return {};
}

void RemoveFolderTree(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        // A link (or file) given as the folder itself is removed, never followed.
        ::unlink(folder.c_str());
        return;
    }
    // A read-only folder cannot have its entries removed until its owner may write to it.
    ::chmod(folder.c_str(), (info.st_mode & 07777) | S_IRWXU);
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& entry = it->path();
        struct stat entryInfo {};
        if (::lstat(entry.c_str(), &entryInfo) != 0) {
            continue;
        }
        if (S_ISDIR(entryInfo.st_mode)) {
            RemoveFolderTree(entry.string());
        } else {
            ::unlink(entry.c_str());
        }
    }
    ::rmdir(folder.c_str());
}
