// The mark of a backup folder as found on disk (any bytes): it always counts as a mark, and
// what it records is read without harm.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BackupMark.h"
#include "FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = FuzzFolder("mark");
    const std::string mark = folder + "uninstall-started.mark";
    std::ofstream(mark, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!HasOnlyCopyMark(folder)) {
        std::abort();
    }
    ReadOnlyCopyMark(folder);
    unlink(mark.c_str());
    return 0;
}
