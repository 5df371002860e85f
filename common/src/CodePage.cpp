#include "common/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

namespace {

const char* IconvName(CodePage codePage) {
    return codePage == CP_UTF8 ? "UTF-8" : "GBK";
}

// What a character that has no form in the target becomes: the code page's default character,
// as the system conversions substitute it, or U+FFFD for Unicode output.
std::string_view Replacement(const char* to) {
    std::string_view name = to;
    if (name == "GBK") {
        return "?";
    }
    return name == "UTF-8" ? std::string_view("\xEF\xBF\xBD") : std::string_view("\xFD\xFF", 2);
}

// Bytes of the one input character that could not be converted.
size_t UnconvertibleBytes(std::string_view from, const unsigned char* in, size_t left) {
    if (from == "UTF-16LE") {
        bool pair = left >= 4 && (in[1] & 0xFC) == 0xD8 && (in[3] & 0xFC) == 0xDC;
        return std::min<size_t>(left, pair ? 4 : 2);
    }
    size_t bytes = 1;
    if (from == "UTF-8") {
        while (bytes < left && (in[bytes] & 0xC0) == 0x80) {
            ++bytes;
        }
    }
    return bytes;
}

// Converts `input` character by character where needed: a character without a form in the
// target is replaced, so one odd character never costs the whole text.
std::string Convert(const char* from, const char* to, const char* input, size_t length) {
    if (length == 0) {
        return {};
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return {};
    }
    std::string result;
    std::vector<char> output(length * 4 + 16);
    char* in = const_cast<char*>(input);
    size_t inLeft = length;
    char* out = nullptr;
    size_t outLeft = 0;
    auto take = [&] { result.append(output.data(), output.size() - outLeft); };
    while (inLeft > 0) {
        out = output.data();
        outLeft = output.size();
        size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        int error = errno;
        take();
        if (rc == static_cast<size_t>(-1) && error != E2BIG) {
            size_t skip =
                UnconvertibleBytes(from, reinterpret_cast<const unsigned char*>(in), inLeft);
            in += skip;
            inLeft -= skip;
            result += Replacement(to);
        }
    }
    out = output.data();
    outLeft = output.size();
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    take();
    iconv_close(cd);
    return result;
}

}  // namespace

std::string WideToCodePage(std::u16string_view text, CodePage codePage) {
    text = text.substr(0, text.find(u'\0'));
    return Convert("UTF-16LE", IconvName(codePage), reinterpret_cast<const char*>(text.data()),
                   text.size() * sizeof(char16_t));
}

std::u16string CodePageToWide(std::string_view text, CodePage codePage) {
    text = text.substr(0, text.find('\0'));
    std::string bytes = Convert(IconvName(codePage), "UTF-16LE", text.data(), text.size());
    std::u16string wide(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    return wide;
}
