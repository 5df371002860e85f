// Reading the app-information answer: the flat-object reader, its results and the fields it
// keeps.
#include <gtest/gtest.h>

#include <string>

#include "AppInfo.h"

namespace {

// A usable answer with state 1 and type given as a string. The url holds a comma, the head holds
// semicolons and the name holds escaped quotes, so a reader that cut values at those characters
// would lose part of them.
constexpr char kUsable[] =
    R"({"state":1,"id":"7","head":"k=v; s=1","url":"http://h/pkg/a.ipa?x=1,2","md5":"ab",)"
    R"("type":"1","iconUrl":"http://h/i.png","bundleId":"com.a.b","version":"1.2",)"
    R"("size":"1234","chunkSize":5,"device":2,"urlType":1,"name":"say \"hi\""})";

// size arrives as the string "1234" yet is kept as the number 1234, while chunkSize, device and
// urlType arrive as plain numbers.
TEST(AppInfoTest, UsableAnswerKeepsItsFields) {
    AppFileInfo info;
    ASSERT_EQ(ParseAppFileInfo(kUsable, &info), 0);
    EXPECT_EQ(info.state, 1);
    EXPECT_EQ(*info.url, "http://h/pkg/a.ipa?x=1,2");
    EXPECT_EQ(*info.head, "k=v; s=1");
    EXPECT_EQ(*info.bundleId, "com.a.b");
    EXPECT_EQ(*info.version, "1.2");
    // The name keeps its backslash escapes exactly as they stand in the text; the reader does not
    // unescape them.
    EXPECT_EQ(*info.name, R"(say \"hi\")");
    EXPECT_EQ(info.size, 1234);
    EXPECT_EQ(info.chunkSize, 5);
    EXPECT_EQ(info.device, 2);
    EXPECT_EQ(info.urlType, 1);
    // Fields absent from the answer stay empty: diffUrl holds no value and newsstand stays 0.
    EXPECT_FALSE(info.diffUrl.has_value());
    EXPECT_EQ(info.newsstand, 0);
}

// 0 means usable, 1 means state 3 and -1 means unusable. A missing state is accepted. Refused:
// type as a number, a missing type, an unclosed string or object, a bundleId of ".." or holding a
// slash or backslash, and a version holding a slash or newline. Not refused: "..etc", or a value
// that merely reads "newsstand".
TEST(AppInfoTest, ResultsOfUnusableAnswers) {
    struct Case {
        std::string text;
        int result;
    };
    const std::string required = R"("type":"1","iconUrl":"i","bundleId":"b","version":"1")";
    const Case cases[] = {
        {"{" + required + "}", 0},
        {R"({"state":2,"url":"u",)" + required + "}", -1},
        {R"({"state":3,)" + required + "}", 1},
        {R"({"type":1,"iconUrl":"i","bundleId":"b","version":"1"})", -1},
        {R"({"iconUrl":"i","bundleId":"b","version":"1"})", -1},
        {R"({"type":"1","iconUrl":"i","bundleId":"b","version":"1)", -1},
        {"no object", -1},
        {"{", -1},
        {R"({"type":"1","iconUrl":"i","bundleId":"..etc","version":"1"})", 0},
        {R"({"type":"1","iconUrl":"i","bundleId":"..","version":"1"})", -1},
        {R"({"type":"1","iconUrl":"i","bundleId":"a/b","version":"1"})", -1},
        {R"({"type":"1","iconUrl":"i","bundleId":"a\\b","version":"1"})", -1},
        {R"({"type":"1","iconUrl":"i","bundleId":"b","version":"1/2"})", -1},
        {R"({"type":"1","iconUrl":"i","bundleId":"b","version":"1)" + std::string("\n") + R"("})",
         -1},
        {R"({"type":"1","iconUrl":"i","bundleId":"b","version":"1","x":"newsstand"})", 0},
    };
    // Each case reads into a fresh info, and a failing case prints its text.
    for (const Case& c : cases) {
        AppFileInfo info;
        EXPECT_EQ(ParseAppFileInfo(c.text, &info), c.result) << c.text;
    }
}

TEST(AppInfoTest, StateTwoStopsReadingAndStateThreeMarksWithdrawn) {
    // One info is reused across three reads: state 3 sets state to -1, the state 2 read leaves it
    // at 0, and the third read fills diffUrl and newsstand.
    AppFileInfo info;
    // State 3 returns 1 and leaves the url unread.
    EXPECT_EQ(ParseAppFileInfo(R"({"state":3,"url":"u"})", &info), 1);
    EXPECT_EQ(info.state, -1);
    EXPECT_FALSE(info.url.has_value());
    EXPECT_EQ(ParseAppFileInfo(R"({"state":2,"url":"u"})", &info), -1);
    EXPECT_EQ(info.state, 0);
    std::string two = R"({"diffUrl":"d","newsstand":1,"type":"1","iconUrl":"i","bundleId":"b",)"
                      R"("version":"1"})";
    ASSERT_EQ(ParseAppFileInfo(two, &info), 0);
    EXPECT_EQ(*info.diffUrl, "d");
    EXPECT_EQ(info.newsstand, 1);
}

}  // namespace
