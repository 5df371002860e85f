/*
 * Serves one AFC connection. serve reads a 40-byte header and then the rest of the packet, splits
 * it at this_length into request part and bulk, passes both to handle, and writes back one packet
 * carrying the same packet number. handle dispatches by operation to a member that resolves the
 * request's path through root_ and performs the matching POSIX or std::filesystem call, with errno
 * mapped to AFC error codes. Open files live in files_ as handle-to-descriptor pairs numbered from
 * nextHandle_ and are closed by FileClose or the destructor. Reads and writes first pass through
 * the shared transfer fault, which can turn them into an error status or a dropped connection.
 */
#include "AfcSession.h"

#include "FaultPlan.h"
#include "FrameCodec.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <string>

namespace quillo::devicesim {

namespace {

using Reply = AfcSession::Reply;

// ELOOP, which open raises with O_NOFOLLOW on a symlink, counts as a refusal, and any errno not
// listed becomes UnknownError.
std::uint64_t errorFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return afc::ObjectNotFound;
        case EISDIR:
            return afc::ObjectIsDir;
        case EACCES:
        case EPERM:
        case ELOOP:
            return afc::PermDenied;
        case EEXIST:
            return afc::ObjectExists;
        case ENOTEMPTY:
            return afc::DirNotEmpty;
        case ENOSPC:
            return afc::NoSpaceLeft;
        case EINVAL:
        case ENAMETOOLONG:
            return afc::InvalidArg;
        default:
            return afc::UnknownError;
    }
}

// A Status packet whose request part is just the 8-byte little-endian code, with no bulk.
Reply status(std::uint64_t code) {
    Reply reply;
    putLe64(reply.requestPart, code);
    return reply;
}

// Reads errno, so it has to run straight after the failing system call, before any other call can
// overwrite it.
Reply lastError() {
    return status(errorFromErrno(errno));
}

// The payload travels as bulk and the request part stays empty.
Reply data(std::vector<std::uint8_t> bytes) {
    Reply reply;
    reply.operation = afc::Data;
    reply.bulk = std::move(bytes);
    return reply;
}

// Each entry is NUL-terminated, so a directory listing or a key/value list is a run of C strings
// that the client splits on zero bytes.
void appendText(std::vector<std::uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void appendPair(std::vector<std::uint8_t>& out, const std::string& key, const std::string& value) {
    appendText(out, key);
    appendText(out, value);
}

// Anything that is none of the special types is reported as a regular file.
const char* formatName(mode_t mode) {
    if (S_ISDIR(mode))
        return "S_IFDIR";
    if (S_ISLNK(mode))
        return "S_IFLNK";
    if (S_ISFIFO(mode))
        return "S_IFIFO";
    if (S_ISSOCK(mode))
        return "S_IFSOCK";
    if (S_ISCHR(mode))
        return "S_IFCHR";
    if (S_ISBLK(mode))
        return "S_IFBLK";
    return "S_IFREG";
}

// AFC open modes 1 to 6 map to open(2) flags; mode 3, for example, is write-only, create,
// truncate. Any other value gives -1, which openFile rejects as InvalidArg before touching the
// filesystem.
int openFlags(std::uint64_t mode) {
    switch (mode) {
        case 1:
            return O_RDONLY;
        case 2:
            return O_RDWR | O_CREAT;
        case 3:
            return O_WRONLY | O_CREAT | O_TRUNC;
        case 4:
            return O_RDWR | O_CREAT | O_TRUNC;
        case 5:
            return O_WRONLY | O_APPEND | O_CREAT;
        case 6:
            return O_RDWR | O_APPEND | O_CREAT;
        default:
            return -1;
    }
}

}  // namespace

AfcSession::AfcSession(std::filesystem::path root, FaultPlan* faults, AfcDeviceInfo info)
    : root_(std::move(root)), info_(std::move(info)), faults_(faults) {
    // Only the armed transfer fault is captured here; the other faults are taken from faults_
    // request by request.
    if (faults)
        transferFault_ = faults->afcTransferFault();
}

AfcSession::~AfcSession() {
    // Descriptors still open when the connection ends are closed here, so a client that goes away
    // without FileClose leaves none behind.
    for (const auto& [handle, fd] : files_)
        ::close(fd);
}

void AfcSession::serve(ServiceStream& stream) {
    std::array<std::uint8_t, kAfcHeaderSize> headerBytes{};
    std::vector<std::uint8_t> body;
    while (stream.readExact(headerBytes)) {
        const auto header = decodeAfcHeader(headerBytes);
        if (!header)
            return;  // the stream cannot be re-synchronised
        // decodeAfcHeader guarantees 40 ≤ thisLength ≤ entireLength ≤ kMaxAfcPacket, so this
        // subtraction cannot underflow and the buffer stays at or under 64 MiB.
        body.resize(header->entireLength - kAfcHeaderSize);
        if (!stream.readExact(body))
            return;
        // Example: entire_length 156 and this_length 56 give a 116-byte body, split into a 16-byte
        // request part and 100 bytes of bulk.
        const auto partLength = static_cast<std::size_t>(header->thisLength - kAfcHeaderSize);
        const std::span<const std::uint8_t> all(body);
        Reply reply = handle(header->operation, all.first(partLength), all.subspan(partLength));
        // A drop sends nothing back, not even a status, and ends the session.
        if (reply.closeConnection)
            return;
        if (!stream.write(
                encodeAfcPacket(header->packetNum, reply.operation, reply.requestPart, reply.bulk)))
            return;
    }
}

// Operations without a case here, such as the reply-only Status or Data, get OpNotSupported and
// the connection stays open.
Reply AfcSession::handle(std::uint64_t operation, std::span<const std::uint8_t> requestPart,
                         std::span<const std::uint8_t> bulk) {
    const AfcRequest request(requestPart);
    switch (operation) {
        case afc::ReadDir:
            return readDirectory(request);
        case afc::GetFileInfo:
            return fileInfo(request);
        case afc::GetDeviceInfo:
            return deviceInfo();
        case afc::MakeDir:
            return makeDirectory(request);
        case afc::RemovePath:
            return removePath(request, false);
        case afc::RemovePathAndContents:
            return removePath(request, true);
        case afc::RenamePath:
            return renamePath(request);
        case afc::FileOpen:
            return openFile(request);
        case afc::FileRead:
            return readFile(request);
        case afc::FileWrite:
            return writeFile(request, bulk);
        case afc::FileSeek:
            return seekFile(request);
        case afc::FileTell:
            return tellFile(request);
        case afc::FileSetSize:
            return setFileSize(request);
        case afc::FileClose:
            return closeFile(request);
        case afc::MakeLink:
            return makeLink(request);
        default:
            return status(afc::OpNotSupported);
    }
}

Reply AfcSession::readDirectory(const AfcRequest& request) const {
    Reply refusal;
    const auto host = hostPath(request, 0, refusal);
    if (!host)
        return refusal;
    // O_NOFOLLOW refuses a symlink as the last component (ELOOP, answered as PermDenied), and
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    // On success fdopendir takes over fd and closedir below closes both; on failure fd is still
    // ours to close.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return lastError();
    }
    std::vector<std::uint8_t> names;
    // Names arrive in readdir order, unsorted and including "." and "..".
    while (const dirent* entry = ::readdir(dir))
        appendText(names, entry->d_name);
    ::closedir(dir);
    return data(std::move(names));
}

Reply AfcSession::fileInfo(const AfcRequest& request) const {
    Reply refusal;
    const auto host = hostPath(request, 0, refusal);
    if (!host)
        return refusal;
    struct stat st {};
    // lstat describes a symlink itself rather than what it points to.
    if (::lstat(host->c_str(), &st) != 0)
        return lastError();
    // Seconds and nanoseconds become one nanosecond count: 2 s and 5 ns give 2000000005.
    const auto nanos = [](const timespec& t) {
        return std::to_string(static_cast<std::uint64_t>(t.tv_sec) * 1000000000u +
                              static_cast<std::uint64_t>(t.tv_nsec));
    };
    std::vector<std::uint8_t> pairs;
    appendPair(pairs, "st_size", std::to_string(st.st_size));
    appendPair(pairs, "st_blocks", std::to_string(st.st_blocks));
    appendPair(pairs, "st_nlink", std::to_string(st.st_nlink));
    appendPair(pairs, "st_ifmt", formatName(st.st_mode));
    appendPair(pairs, "st_mtime", nanos(st.st_mtim));
    // st_birthtime is filled from st_ctim, the status-change time.
    appendPair(pairs, "st_birthtime", nanos(st.st_ctim));
    if (S_ISLNK(st.st_mode)) {
        // readlink returns a byte count without a terminating NUL, so the string is cut to that
        // length; if readlink fails, LinkTarget is simply left out.
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(host->c_str(), target.data(), target.size());
        if (length >= 0) {
            target.resize(static_cast<std::size_t>(length));
            appendPair(pairs, "LinkTarget", target);
        }
    }
    return data(std::move(pairs));
}

Reply AfcSession::deviceInfo() const {
    std::vector<std::uint8_t> pairs;
    appendPair(pairs, "Model", info_.model);
    appendPair(pairs, "FSTotalBytes", std::to_string(info_.totalBytes));
    appendPair(pairs, "FSFreeBytes", std::to_string(info_.freeBytes));
    // The block size is always reported as 4096, whatever the host filesystem uses.
    appendPair(pairs, "FSBlockSize", "4096");
    return data(std::move(pairs));
}

Reply AfcSession::makeDirectory(const AfcRequest& request) const {
    Reply refusal;
    const auto host = hostPath(request, 0, refusal);
    if (!host)
        return refusal;
    std::error_code error;
    // create_directories also makes missing parents and reports no error when the directory
    // already exists.
    std::filesystem::create_directories(*host, error);
    if (error)
        return status(errorFromErrno(error.value()));
    return status(afc::Success);
}

// Only symbolic links (type 2) whose target stays in the container are made: the simulator
// never follows a link, but a person looking at its folders might.
Reply AfcSession::makeLink(const AfcRequest& request) const {
    constexpr std::uint64_t kSymbolicLink = 2;
    // The target text starts right after the 8-byte type, and next then points past its NUL to the
    // link path. Checks run in this order: malformed request, wrong type or escaping target, an
    // armed LinkRefused fault, then path resolution.
    std::size_t next = 8;
    const auto type = request.u64(0);
    const auto target = request.text(8, &next);
    const auto link = request.text(next);
    if (!type || !target || !link)
        return status(afc::InvalidArg);
    if (*type != kSymbolicLink || !SandboxPath::linkStaysInside(*link, *target))
        return status(afc::PermDenied);
    // A LinkRefused fault matched against the normalized link path answers PermDenied before
    // anything is created.
    if (faults_ && faults_->takeFor(Fault::LinkRefused, SandboxPath::normalize(*link)))
        return status(afc::PermDenied);
    const auto host = root_.resolve(*link);
    if (!host)
        return status(afc::PermDenied);
    // The target is stored exactly as sent; only the link's own path goes through root_.
    if (::symlink(target->c_str(), host->c_str()) != 0)
        return lastError();
    return status(afc::Success);
}

Reply AfcSession::removePath(const AfcRequest& request, bool withContents) const {
    const auto path = request.text(0);
    if (!path)
        return status(afc::InvalidArg);
    const auto host = root_.resolve(*path);
    // A path whose normalized form is empty is refused just like one that cannot be resolved.
    if (!host || SandboxPath::normalize(*path).empty())
        return status(afc::PermDenied);
    std::error_code error;
    if (withContents) {
        // remove_all returns how many entries it deleted and remove whether it deleted one. Zero
        // with no error means nothing was there, which is answered as ObjectNotFound. remove on a
        // non-empty directory fails with ENOTEMPTY, which becomes DirNotEmpty.
        if (std::filesystem::remove_all(*host, error) == 0 && !error)
            return status(afc::ObjectNotFound);
    } else if (!std::filesystem::remove(*host, error) && !error) {
        return status(afc::ObjectNotFound);
    }
    return status(error ? errorFromErrno(error.value()) : afc::Success);
}

Reply AfcSession::renamePath(const AfcRequest& request) const {
    // from is read at offset 0 and sets next past its NUL, so to is the second string.
    std::size_t next = 0;
    const auto from = request.text(0, &next);
    const auto to = request.text(next);
    if (!from || !to)
        return status(afc::InvalidArg);
    const auto hostFrom = root_.resolve(*from);
    const auto hostTo = root_.resolve(*to);
    if (!hostFrom || !hostTo || SandboxPath::normalize(*from).empty() ||
        SandboxPath::normalize(*to).empty())
        return status(afc::PermDenied);
    // rename replaces a file that already exists at the destination.
    if (::rename(hostFrom->c_str(), hostTo->c_str()) != 0)
        return lastError();
    return status(afc::Success);
}

Reply AfcSession::openFile(const AfcRequest& request) {
    const auto mode = request.u64(0);
    // The mode is checked before the path, so a bad mode answers InvalidArg even when the path
    // would also be refused.
    if (!mode || openFlags(*mode) < 0)
        return status(afc::InvalidArg);
    Reply refusal;
    const auto host = hostPath(request, 8, refusal);
    if (!host)
        return refusal;
    // The handle limit is checked before open, so a refused request never creates a file through
    // O_CREAT.
    if (files_.size() >= kMaxOpenFiles)
        return status(afc::NoResources);
    // 0644 applies only when O_CREAT creates the file, and O_NOFOLLOW refuses a symlink as the
    // last component.
    const int fd = ::open(host->c_str(), openFlags(*mode) | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return lastError();
    struct stat st {};
    // Only regular files get a handle: a directory answers ObjectIsDir and anything else
    // PermDenied. If fstat itself fails, st stays zeroed and the answer is PermDenied.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return status(S_ISDIR(st.st_mode) ? afc::ObjectIsDir : afc::PermDenied);
    }
    // Handles start at 1 and only grow, so a closed handle is not handed out again on this
    // connection.
    const std::uint64_t handle = nextHandle_++;
    files_[handle] = fd;
    Reply reply;
    reply.operation = afc::FileOpenResult;
    putLe64(reply.requestPart, handle);
    return reply;
}

std::optional<std::filesystem::path> AfcSession::hostPath(const AfcRequest& request,
                                                          std::size_t offset,
                                                          Reply& refusal) const {
    const auto path = request.text(offset);
    // A missing path string answers InvalidArg, and a path that root_ will not resolve answers
    // PermDenied.
    const auto host = path ? root_.resolve(*path) : std::nullopt;
    if (!host)
        refusal = status(path ? afc::PermDenied : afc::InvalidArg);
    return host;
}

std::optional<int> AfcSession::descriptor(const AfcRequest& request) const {
    // Every handle-based request carries the handle at offset 0. An unknown or already closed
    // handle yields nothing, and the caller answers InvalidArg.
    const auto handle = request.u64(0);
    if (!handle)
        return std::nullopt;
    const auto it = files_.find(*handle);
    if (it == files_.end())
        return std::nullopt;
    return it->second;
}

// onTransfer checks the drop before the error. A drop becomes a closeConnection reply, which serve
// turns into ending the session without an answer.
std::optional<Reply> AfcSession::transferFault(std::size_t n) {
    if (!transferFault_)
        return std::nullopt;
    switch (transferFault_->onTransfer(n)) {
        case AfcTransferFault::Outcome::Drop: {
            Reply reply;
            reply.closeConnection = true;
            return reply;
        }
        case AfcTransferFault::Outcome::Error:
            return status(afc::IoError);
        case AfcTransferFault::Outcome::None:
            break;
    }
    return std::nullopt;
}

Reply AfcSession::readFile(const AfcRequest& request) {
    const auto fd = descriptor(request);
    const auto length = request.u64(8);
    if (!fd || !length)
        return status(afc::InvalidArg);
    // The length is capped at kMaxReadLength (8 MiB), so a request for 100 MiB reads at most 8
    // MiB. A short read returns fewer bytes, and end of file gives an empty Data reply.
    std::vector<std::uint8_t> buffer(std::min(*length, kMaxReadLength));
    const ssize_t n = ::read(*fd, buffer.data(), buffer.size());
    if (n < 0)
        return status(afc::ReadError);
    buffer.resize(static_cast<std::size_t>(n));
    // The fault counts the bytes actually read, after the read, so a read that meets the fault has
    // still moved the descriptor's position.
    if (auto fault = transferFault(buffer.size()))
        return *fault;
    return data(std::move(buffer));
}

Reply AfcSession::writeFile(const AfcRequest& request, std::span<const std::uint8_t> bulk) {
    const auto fd = descriptor(request);
    if (!fd)
        return status(afc::InvalidArg);
    // Here the fault is applied before writing and counts the bulk size, so a write that meets an
    // error or a drop leaves the file unchanged.
    if (auto fault = transferFault(bulk.size()))
        return *fault;
    std::size_t written = 0;
    while (written < bulk.size()) {
        const ssize_t n = ::write(*fd, bulk.data() + written, bulk.size() - written);
        // Interrupted writes are retried, and partial writes carry on from where they stopped.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return status(errno == ENOSPC ? afc::NoSpaceLeft : afc::WriteError);
        written += static_cast<std::size_t>(n);
    }
    return status(afc::Success);
}

Reply AfcSession::seekFile(const AfcRequest& request) const {
    const auto fd = descriptor(request);
    const auto whence = request.u64(8);
    const auto offset = request.u64(16);
    // whence must be SEEK_SET, SEEK_CUR or SEEK_END. The u64 offset is cast to off_t, so values
    // above INT64_MAX arrive as negative offsets.
    if (!fd || !whence || !offset || *whence > SEEK_END)
        return status(afc::InvalidArg);
    if (::lseek(*fd, static_cast<off_t>(*offset), static_cast<int>(*whence)) < 0)
        return lastError();
    return status(afc::Success);
}

Reply AfcSession::tellFile(const AfcRequest& request) const {
    const auto fd = descriptor(request);
    if (!fd)
        return status(afc::InvalidArg);
    // Seeking by 0 from the current position reads the offset without moving it.
    const off_t position = ::lseek(*fd, 0, SEEK_CUR);
    if (position < 0)
        return lastError();
    Reply reply;
    reply.operation = afc::FileTellResult;
    putLe64(reply.requestPart, static_cast<std::uint64_t>(position));
    return reply;
}

Reply AfcSession::setFileSize(const AfcRequest& request) const {
    const auto fd = descriptor(request);
    const auto size = request.u64(8);
    // Sizes above INT64_MAX are rejected because off_t would turn them negative.
    if (!fd || !size || *size > static_cast<std::uint64_t>(INT64_MAX))
        return status(afc::InvalidArg);
    if (::ftruncate(*fd, static_cast<off_t>(*size)) != 0)
        return lastError();
    return status(afc::Success);
}

Reply AfcSession::closeFile(const AfcRequest& request) {
    const auto handle = request.u64(0);
    const auto it = handle ? files_.find(*handle) : files_.end();
    if (it == files_.end())
        return status(afc::InvalidArg);
    // The handle is removed even when close fails, so the same descriptor is never closed twice.
    const int result = ::close(it->second);
    files_.erase(it);
    return status(result == 0 ? afc::Success : afc::IoError);
}

}  // namespace quillo::devicesim
