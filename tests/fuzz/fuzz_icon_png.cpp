// Icon PNGs from the phone as the list rows load them from disk (any bytes).
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzFolder.h"
#include "kit/SkinResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string icon = FuzzFolder("icon") + "com.example.app.png";
    std::ofstream(icon, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    kit::SkinResources::Instance().Image(icon);
    kit::SkinResources::Instance().ForgetImage(icon);
    unlink(icon.c_str());
    return 0;
}
