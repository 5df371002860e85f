// A private folder for fuzz targets that hand their input to code reading files from disk.
#pragma once

#include <stdlib.h>

#include <string>

// "/tmp/quillo-fuzz-<what>-XXXXXX/", made once per program.
inline const std::string& FuzzFolder(const char* what) {
    static const std::string folder = [what] {
        std::string pattern = std::string("/tmp/quillo-fuzz-") + what + "-XXXXXX";
        return std::string(mkdtemp(pattern.data())) + "/";
    }();
    return folder;
}
