/*
 * Parses an image description string after converting it to UTF-8.
 */
#include "ImageDescription.h"

#include "common/CodePage.h"

namespace kit {

ImageDescription ImageDescription::Parse(std::u16string_view text) {
    std::string utf8 = WideToCodePage(text, CP_UTF8);
    ImageDescription description;
    // Without any '=' the whole text is the file name, spaces included.
    if (utf8.find('=') == std::string::npos) {
        description.file = utf8;
        return description;
    }
    size_t at = 0;
    while (at < utf8.size()) {
        size_t equals = utf8.find('=', at);
        // Parsing stops at the first malformed pair and keeps the fields read so far; an '=' as
        // the last character also ends it.
        if (equals == std::string::npos || equals + 1 >= utf8.size()) {
            break;
        }
        size_t keyStart = utf8.find_first_not_of(' ', at);
        std::string key = utf8.substr(keyStart, equals - keyStart);
        while (!key.empty() && key.back() == ' ') {
            key.pop_back();
        }
        char quote = utf8[equals + 1];
        // A value must be quoted with ' or ", and only the same quote closes it, so a value can
        // contain the other kind of quote.
        if (quote != '\'' && quote != '"') {
            break;
        }
        size_t close = utf8.find(quote, equals + 2);
        if (close == std::string::npos) {
            break;
        }
        std::string value = utf8.substr(equals + 2, close - equals - 2);
        if (key == "file") {
            description.file = value;
        } else if (key == "dest") {
            // An unparsable dest or source becomes nullopt, while a bad corner becomes an empty
            // Rect; unknown keys are skipped. Example: file='a.png' corner='2,2,2,2'.
            description.dest = ParseRect(value);
        } else if (key == "source") {
            description.source = ParseRect(value);
        } else if (key == "corner") {
            description.corner = ParseRect(value).value_or(Rect{});
        }
        at = close + 1;
    }
    return description;
}

}  // namespace kit
