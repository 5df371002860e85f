// Conversions between UTF-16 user-interface text and narrow code-page strings. Two code
// pages are in use: UTF-8 and the ANSI code page, which is GBK (code page 936) whatever the
// locale, because the pinyin search key is computed from GBK bytes.
#pragma once

#include <string>
#include <string_view>

enum CodePage : unsigned {
    CP_ACP = 0,  // GBK
    CP_UTF8 = 65001,
};

// Both convert up to the first NUL. A character that has no form in the target becomes the
// code page's default character ('?' in GBK) or U+FFFD in Unicode, as the system conversions
// do, so one such character never costs the rest of the text.
std::string WideToCodePage(std::u16string_view text, CodePage codePage);
std::u16string CodePageToWide(std::string_view text, CodePage codePage);
