// IPA archives as downloaded: locating the app folder, reading the entries an install
// passes to the device, and the check of the app the package holds.
#include "device/IpaArchive.h"

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return 0;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        zip_source_free(source);
        zip_error_fini(&error);
        return 0;
    }
    std::vector<char> bytes;
    const std::string appFolder = FindAppDirectory(archive);
    if (!appFolder.empty() &&
        ReadZipEntry(archive, (appFolder + "Info.plist").c_str(), bytes) == 0) {
        ReadBundleExecutable(bytes);
    }
    ReadZipEntry(archive, "iTunesMetadata.plist", bytes);
    std::string problem;
    ReadPackageApp(archive, problem);
    zip_discard(archive);
    zip_error_fini(&error);
    return 0;
}
