#include "common/Pinyin.h"

#include <cstdint>
#include <iterator>

namespace {

struct PinyinEntry {
    const char* syllable;
    int16_t firstCode;  // first GB 2312 code with this reading, as a signed 16-bit value
};

// Ascending by code: GB 2312 orders its level-1 hanzi by pinyin.
constexpr PinyinEntry kPinyinTable[] = {
#include "PinyinTable.inc"
};
static_assert(std::size(kPinyinTable) == 396);

constexpr int kFirstLevel1Code = -20319;  // 0xB0A1
constexpr int kLastLevel1Code = -10247;   // 0xD7F9
constexpr unsigned char kFirstGbkByte = 0xA1;

}  // namespace

std::string GbkCharToPinyin(std::string_view character) {
    if (character.size() != 2) {
        return std::string(character);
    }
    auto high = static_cast<unsigned char>(character[0]);
    auto low = static_cast<unsigned char>(character[1]);
    if (high < kFirstGbkByte || low < kFirstGbkByte) {
        return std::string(character);
    }
    int code = high * 256 + low - 65536;
    if (code < kFirstLevel1Code || code > kLastLevel1Code) {
        return std::string(character);
    }
    for (size_t i = std::size(kPinyinTable); i-- > 0;) {
        if (kPinyinTable[i].firstCode <= code) {
            return kPinyinTable[i].syllable;
        }
    }
    return std::string(character);
}

std::string GbkToPinyin(std::string_view text) {
    std::string result;
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < kFirstGbkByte) {
            result += text[i];
            ++i;
            continue;
        }
        // A lead byte at the very end has no partner and passes through as it is.
        size_t length = i + 1 < text.size() ? 2 : 1;
        result += GbkCharToPinyin(text.substr(i, length));
        i += length;
    }
    return result;
}
