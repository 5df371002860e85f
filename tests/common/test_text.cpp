// Code pages, pinyin, version comparison and splitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ClientConfig.h"
#include "common/CodePage.h"
#include "common/Pinyin.h"
#include "common/TextUtil.h"

namespace {

std::string Gbk(const char* utf8) {
    return WideToCodePage(CodePageToWide(utf8, CP_UTF8), CP_ACP);
}

TEST(CodePage, RoundTripsChineseThroughGbkAndUtf8) {
    std::u16string wide = CodePageToWide("微信 WeChat", CP_UTF8);
    EXPECT_EQ(wide, u"微信 WeChat");
    EXPECT_EQ(WideToCodePage(wide, CP_ACP), "\xCE\xA2\xD0\xC5 WeChat");
    EXPECT_EQ(CodePageToWide("\xCE\xA2\xD0\xC5", CP_ACP), u"微信");
    EXPECT_EQ(WideToCodePage(u"é😀", CP_UTF8), "é😀");
}

// A character without a form in the target is replaced on its own, as the system conversions
// do with their default character; the text ends at its first NUL.
TEST(CodePage, UnmappableCharactersAreReplacedAndNulEndsTheText) {
    EXPECT_EQ(WideToCodePage(u"", CP_ACP), "");
    EXPECT_EQ(CodePageToWide("", CP_UTF8), u"");
    EXPECT_EQ(Gbk("腾讯视频®"), Gbk("腾讯视频") + "?");
    EXPECT_EQ(Gbk("QQ音乐™"), Gbk("QQ音乐") + "?");
    EXPECT_EQ(WideToCodePage(u"a😀b", CP_ACP), "a?b");  // a surrogate pair is one character
    EXPECT_EQ(GbkToPinyin(Gbk("腾讯视频®")), "tengxunshipin?");
    EXPECT_EQ(CodePageToWide("a\xFF\xFE"
                             "b",
                             CP_UTF8),
              u"a\uFFFD\uFFFDb");
    EXPECT_EQ(CodePageToWide("ab\xB0", CP_ACP), u"ab\uFFFD");  // lead byte cut off
    EXPECT_EQ(WideToCodePage(std::u16string(1, u'\xD800'), CP_UTF8), "\xEF\xBF\xBD");
    EXPECT_EQ(WideToCodePage(std::u16string(u"SN1\0tail", 8), CP_ACP), "SN1");
    EXPECT_EQ(CodePageToWide(std::string("SN1\0tail", 8), CP_UTF8), u"SN1");
}

TEST(Pinyin, TableEndsAreTheGb2312Ones) {
    // First level-1 hanzi 啊 (B0A1) is "a", 埃 (B0A3) "ai", 安 (B0B2) within "an"; the last
    // (座, D7F9) is "zuo", and 尊 (D7F0) "zun".
    EXPECT_EQ(GbkCharToPinyin("\xB0\xA1"), "a");
    EXPECT_EQ(GbkCharToPinyin("\xB0\xA3"), "ai");
    EXPECT_EQ(GbkCharToPinyin("\xB0\xB2"), "an");
    EXPECT_EQ(GbkCharToPinyin("\xD7\xF0"), "zun");
    EXPECT_EQ(GbkCharToPinyin("\xD7\xF9"), "zuo");
}

TEST(Pinyin, NamesBecomeTonelessSyllables) {
    struct Case {
        const char* utf8;
        const char* pinyin;
    } cases[] = {
        {"微信", "weixin"},
        {"腾讯视频", "tengxunshipin"},
        {"QQ空间2", "QQkongjian2"},
        {"驴妈妈", "lvmama"},
        {"略", "lue"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GbkToPinyin(Gbk(c.utf8)), c.pinyin) << c.utf8;
    }
}

TEST(Pinyin, LevelTwoHanziAndSymbolsPassUnchanged) {
    std::string level2 = "\xD8\xA2";     // first byte 0xD8: level-2 hanzi
    std::string fullWidth = "\xA3\xC1";  // full-width A
    EXPECT_EQ(GbkCharToPinyin(level2), level2);
    EXPECT_EQ(GbkCharToPinyin(fullWidth), fullWidth);
    EXPECT_EQ(GbkCharToPinyin("\xB0"), "\xB0");          // not two bytes
    EXPECT_EQ(GbkCharToPinyin("\xB0\x41"), "\xB0\x41");  // trail byte below 0xA1
    EXPECT_EQ(GbkToPinyin("x" + level2 + fullWidth + "\xB0"), "x" + level2 + fullWidth + "\xB0");
}

TEST(CompareDottedVersion, ComparesUpToFourNumericComponents) {
    struct Case {
        const char16_t* first;
        const char16_t* second;
        int expected;
    } cases[] = {
        {u"1.2", u"1.2.0.0", 0},  {u"1.10", u"1.9", 1}, {u"2.0", u"10.0", 2},
        {u"", u"0", 0},           {u"abc", u"0.0", 0},  {u"1.2.3.4.9", u"1.2.3.4", 0},
        {u"3.0.2", u"3.0.10", 2}, {nullptr, u"1", -1},  {u"1", nullptr, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareDottedVersion(c.first, c.second), c.expected);
    }
}

TEST(SplitString, KeepsEmptyPieces) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(SplitString("a,b", ","), (Pieces{"a", "b"}));
    EXPECT_EQ(SplitString("a,,b", ","), (Pieces{"a", "", "b"}));
    EXPECT_EQ(SplitString("a,", ","), (Pieces{"a", ""}));
    EXPECT_EQ(SplitString("", ","), (Pieces{""}));
    EXPECT_EQ(SplitString("x::y", "::"), (Pieces{"x", "y"}));
}

TEST(ClientConfig, UnwrittenKeyReadsEmptyAndWrittenKeyKeepsItsValue) {
    EXPECT_EQ(ClientConfig::Value("never written"), "");
    ClientConfig::Value("ClientID") = "abc";
    EXPECT_EQ(ClientConfig::Value("ClientID"), "abc");
}

}  // namespace
