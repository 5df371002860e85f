// Feeds arbitrary bytes to the reader of the catalogue's app-status answer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "catalogue/CatalogueAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<CatalogueAnswerList> list;
    ParseCatalogueAnswer(std::string_view(reinterpret_cast<const char*>(data), size), &list);
    return 0;
}
