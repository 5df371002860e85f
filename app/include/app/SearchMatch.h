// The search rule of the app lists: a row matches when its display name contains the text
// (case-sensitive), or when its pinyin contains the text ignoring letter case.
#pragma once

#include <string>

// `pinyinGbk` is the row's search key in the ANSI code page (GBK).
bool SearchMatches(const std::string& displayNameUtf8, const std::string& pinyinGbk,
                   const std::u16string& text);

// The search key of a display name: its pinyin (whole syllables), in GBK.
std::string SearchKeyOf(const std::string& displayNameUtf8);
