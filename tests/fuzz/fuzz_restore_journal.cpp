// A restore journal as found on disk (any bytes): it loads or is refused without harm.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzFolder.h"
#include "RestoreJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = FuzzFolder("journal");
    const std::string file = folder + "restore-journal.plist";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (const auto journal = RestoreJournal::Load(folder)) {
        for (const std::string& path : journal->writing) {
            journal->IsWriting(path);
        }
    }
    unlink(file.c_str());
    return 0;
}
