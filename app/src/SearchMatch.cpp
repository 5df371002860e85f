/*
 * Matches an app against the search text and builds the pinyin key used for that match. The text
 * matches if it appears in the UTF-8 display name as typed, or in the pinyin key with ASCII case
 * ignored. SearchKeyOf goes through the ANSI code page because GbkToPinyin takes GBK bytes.
 */
#include "app/SearchMatch.h"

#include <algorithm>

#include "common/CodePage.h"
#include "common/Pinyin.h"

namespace {

std::u16string LowerAscii(std::u16string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char16_t ch) {
        return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch - u'A' + u'a') : ch;
    });
    return text;
}

}  // namespace

bool SearchMatches(const std::string& displayNameUtf8, const std::string& pinyinGbk,
                   const std::u16string& text) {
    // An empty search matches every app.
    if (text.empty()) {
        return true;
    }
    if (CodePageToWide(displayNameUtf8, CP_UTF8).find(text) != std::u16string::npos) {
        return true;
    }
    return LowerAscii(CodePageToWide(pinyinGbk, CP_ACP)).find(LowerAscii(text)) !=
           std::u16string::npos;
}

std::string SearchKeyOf(const std::string& displayNameUtf8) {
    return GbkToPinyin(WideToCodePage(CodePageToWide(displayNameUtf8, CP_UTF8), CP_ACP));
}
