// POSIX file helpers for the PC side of backups, restores and icons. None of them follows a
// symbolic link at the last path component. Backups hold other apps' private data, so
// folders are created 0700 and files 0600.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <optional>
#include <string>

// Owns an open file descriptor and closes it when it goes.
class PcFd {
public:
    PcFd() = default;
    explicit PcFd(int fd) : fd_(fd) {}
    PcFd(PcFd&& other) noexcept;
    PcFd& operator=(PcFd&& other) noexcept;
    PcFd(const PcFd&) = delete;
    PcFd& operator=(const PcFd&) = delete;
    ~PcFd();

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Gives the descriptor up to the caller (fdopendir, for one), who closes it.
    [[nodiscard]] int Release();
    // Closes now; false when it was not open or the close reported an error (a write that
    // may not have reached the file).
    bool Close();

private:
    int fd_ = -1;
};

// Whether a real file (a real folder) is at `path`; a symbolic link is neither.
bool IsPcFile(const std::string& path);
bool IsPcFolder(const std::string& path);

// Creates a folder; an existing real folder is fine, anything else (a file, a symbolic
// link) is a failure.
bool CreatePcFolder(const std::string& path);

// Creates a symbolic link at `path` with the text `target` (a link already there with the same
// text is fine); nothing is followed.
bool CreatePcLink(const std::string& target, const std::string& path);

// The text of the symbolic link at `path`; empty when none is there.
std::optional<std::string> ReadPcLink(const std::string& path);

// Creates or truncates a file for writing, refusing a symbolic link.
PcFd CreatePcFile(const std::string& path);

// Opens a file for reading, refusing a symbolic link.
PcFd OpenPcFile(const std::string& path);

// Opens a folder for listing or syncing; a trailing '/' is fine.
PcFd OpenPcFolder(const std::string& path);

// Opens a folder for reading its entries (closedir closes it); null when it cannot.
DIR* OpenPcFolderListing(const std::string& path);

// Reads up to `length` bytes; fewer only at the end of the file or on an error.
size_t ReadUpTo(int fd, char* bytes, size_t length);

// The whole file when it is at most `maxBytes` long; empty when it is missing, larger or
// unreadable.
std::optional<std::string> ReadPcFile(const std::string& path, size_t maxBytes);

// Makes the folder's entries (names created, renamed or removed) durable.
bool SyncPcFolder(const std::string& path);

// Replaces the file at `path` by `text` in one step: the text goes to a temporary name
// beside it, is synced, then renamed over `path`, and the folder is synced. On failure the
// file at `path` is as it was and no temporary file is left. Unsynced, the replacement is
// still whole or absent after the program is killed, but a power cut may undo it.
enum class Durability { Synced, Unsynced };
bool WritePcFileDurably(const std::string& path, const std::string& text,
                        Durability durability = Durability::Synced);

// Renames a file or folder and makes the change durable in both folders. False when the
// rename failed (nothing changed).
bool RenamePcDurably(const std::string& from, const std::string& to);

// Removes a file and makes its removal durable; a missing file is fine.
bool RemovePcFileDurably(const std::string& path);

// The folder holding `path` (a trailing '/' of `path` is ignored), ending with '/'.
std::string PcParentFolder(const std::string& path);
