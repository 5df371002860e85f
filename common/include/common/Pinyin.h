// Toneless pinyin of GBK text, for searching app names by their latin spelling.
#pragma once

#include <string>
#include <string_view>

// The syllable of one two-byte GBK character when it is a level-1 hanzi; any other input is
// returned unchanged.
std::string GbkCharToPinyin(std::string_view character);

// Replaces every level-1 hanzi of a GBK text by its syllable (without separators); other
// bytes and characters pass through unchanged.
std::string GbkToPinyin(std::string_view text);
