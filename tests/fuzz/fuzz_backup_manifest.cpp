// A backup's manifest as found on disk (any bytes): it loads or is refused without harm, and
// what loads keeps the promises a restore and the judgement rely on.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BackupManifest.h"
#include "FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = FuzzFolder("manifest");
    const std::string file = folder + kManifestFileName;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (const auto manifest = BackupManifest::Load(folder)) {
        const auto& entries = manifest->Entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            const ManifestEntry& entry = entries[i];
            const bool sorted = i == 0 || !(entry.path < entries[i - 1].path);
            if (entry.path.empty() || !sorted || (entry.folder && entry.IsLink()) ||
                manifest->Find(entry.path) == nullptr) {
                std::abort();
            }
        }
        manifest->Summary();
    }
    unlink(file.c_str());
    return 0;
}
