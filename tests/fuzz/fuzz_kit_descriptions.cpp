// The kit's text formats with arbitrary bytes: XML layouts, attribute lists, image
// descriptions (which the program also builds from file paths at run time), rectangles and
// colours. None may read out of bounds or crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "AttributeList.h"
#include "ImageDescription.h"
#include "XmlDocument.h"
#include "common/CodePage.h"
#include "kit/Color.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto document = kit::ParseXml(text)) {
        for (const auto& [name, value] : document->attributes) {
            kit::ParseRect(value);
            kit::ParseColor(value);
        }
    }
    kit::ForEachAttribute(text, [](std::string_view name, std::string_view value) {
        kit::ParseSize(name);
        kit::ParseRect(value);
    });
    kit::ImageDescription::Parse(CodePageToWide(text, CP_UTF8));
    return 0;
}
