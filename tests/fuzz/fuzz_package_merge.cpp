// The two parts of a package as found on disk (any bytes): the second part is unmasked and
// merged with the first; a merge either leaves a whole package and no parts, or the parts and
// no package.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "FuzzFolder.h"
#include "PackagePost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first two bytes say where the first part ends, so both parts are explored.
    const size_t split = std::min<size_t>(size - 2, size_t(data[0]) << 8 | data[1]);
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    const std::string folder = FuzzFolder("merge");
    const std::string first = folder + "app.ipa.part1";
    const std::string second = folder + "app.ipa.part2";
    const std::string package = folder + "app.ipa";
    std::ofstream(first, std::ios::binary).write(bytes, static_cast<std::streamsize>(split));
    std::ofstream(second, std::ios::binary)
        .write(bytes + split, static_cast<std::streamsize>(size - 2 - split));

    IsMergedPackage(package.c_str(), first.c_str(), second.c_str());
    if (MergeParts(package.c_str(), first.c_str(), second.c_str()) == 0) {
        if (!IsWholeArchive(package.c_str()) || access(first.c_str(), F_OK) == 0 ||
            access(second.c_str(), F_OK) == 0) {
            std::abort();
        }
    } else if (access(package.c_str(), F_OK) == 0 || access(first.c_str(), F_OK) != 0 ||
               access(second.c_str(), F_OK) != 0) {
        std::abort();
    }
    for (const std::string& path : {first, second, package, second + ".tmp", package + ".tmp"}) {
        unlink(path.c_str());
    }
    return 0;
}
