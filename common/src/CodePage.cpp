#include "common/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace {

const char* IconvName(CodePage codePage) {
    return codePage == CP_UTF8 ? "UTF-8" : "GBK";
}

// Converts all of `input` or nothing: a partial result is never returned.
std::string Convert(const char* from, const char* to, const char* input, size_t length) {
    if (length == 0) {
        return {};
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return {};
    }
    std::vector<char> output(length * 4 + 16);
    char* in = const_cast<char*>(input);
    size_t inLeft = length;
    char* out = output.data();
    size_t outLeft = output.size();
    size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    bool ok = rc != static_cast<size_t>(-1) && inLeft == 0 &&
              iconv(cd, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) {
        return {};
    }
    return std::string(output.data(), output.size() - outLeft);
}

}  // namespace

std::string WideToCodePage(std::u16string_view text, CodePage codePage) {
    return Convert("UTF-16LE", IconvName(codePage), reinterpret_cast<const char*>(text.data()),
                   text.size() * sizeof(char16_t));
}

std::u16string CodePageToWide(std::string_view text, CodePage codePage) {
    std::string bytes = Convert(IconvName(codePage), "UTF-16LE", text.data(), text.size());
    std::u16string wide(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    return wide;
}
