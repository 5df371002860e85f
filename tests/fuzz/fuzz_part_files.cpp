// A package or part file found at its name on disk (any bytes, any size): it is taken as the
// finished part only when it has the served size and MD5, and otherwise removed; the checks
// that tell a whole or merged package read it without harm.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "DownloadLog.h"
#include "FileMd5.h"
#include "FuzzFolder.h"
#include "PackagePost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the size the server gives: the file's own, or another.
    const bool sameSize = data[0] & 1;
    const std::string folder = FuzzFolder("part");
    const std::string part = folder + "app.ipa";
    std::ofstream(part, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    IsWholeArchive(part.c_str());
    IsMergedPackage(part.c_str(), (folder + "missing1").c_str(), (folder + "missing2").c_str());
    std::string md5;
    if (FileMd5Hex(part.c_str(), &md5) != 0) {
        std::abort();
    }
    const auto served = static_cast<uint32_t>(sameSize ? size - 1 : size + 7);
    DlFileInfo info;
    const int result = InitDlFileInfo(&info, part.c_str(), md5.c_str(), served);
    const bool kept = access(part.c_str(), F_OK) == 0;
    if ((result == 1) != sameSize || (result == 1) != kept) {
        std::abort();
    }
    unlink(part.c_str());
    return 0;
}
