#include "PrivateFile.h"

#include <fcntl.h>
#include <unistd.h>

int CreatePrivateFile(const std::string& path, int flags) {
    ::unlink(path.c_str());
    // O_EXCL with O_NOFOLLOW: a link that reappears before the open makes it fail, so the
    // bytes never land where the link points.
    return ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}
