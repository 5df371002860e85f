// The texts and rules of the main window that need no window: the speed text, the search
// rule and the command line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/AppSettings.h"
#include "app/RepairRun.h"
#include "app/SearchMatch.h"
#include "app/SpeedText.h"
#include "common/ServerSettings.h"
#include "repair/StepState.h"

namespace {

TEST(RepairRun, CountsTheEndedRepairsAndEstimatesTheRest) {
    RepairRun run;
    std::map<std::string, int32_t> states = {{"a", STEP_DOWNLOADING}};
    run.Started("a", 0);
    EXPECT_EQ(run.Line(states, 1000), u"");  // one app: its row tells it all
    for (const char* app : {"b", "c", "d"}) {
        run.Started(app, 0);
        states[app] = STEP_DOWNLOADING;
    }
    // With four apps started, the line shows ended apps over all started ones.
    EXPECT_EQ(run.Line(states, 1000), u"修复进度 0/4");
    states["a"] = STEP_REPAIRED;
    // The expected estimates fit the elapsed time per ended app times the apps left: 40000 ms / 2
    // × 2 = 40 s. At 30000 ms, 1 ended and 3 left give 90 s, shown as 2 minutes.
    EXPECT_EQ(run.Line(states, 30000), u"修复进度 1/4 · 剩余约 2 分钟");
    states["b"] = STEP_PAUSED;  // paused is not ended
    states["c"] = STEP_REPAIR_FAILED;
    EXPECT_EQ(run.Line(states, 40000), u"修复进度 2/4 · 剩余约 40 秒");
    states["b"] = STEP_REPAIRED;
    states.erase("d");  // its row went with the lists
    // The app erased from the states counts as not finished, so the run ends with 2 repaired and 2
    // not.
    EXPECT_EQ(run.Line(states, 50000), u"修复结束：2 个已修复，2 个未完成");
    // The next start begins a new run.
    run.Started("c", 60000);
    states["c"] = STEP_REPAIRING;
    EXPECT_EQ(run.Line(states, 61000), u"");
    run.Started("e", 61000);
    states["e"] = STEP_REPAIRED;
    states["c"] = STEP_REPAIRED;
    // When every app of the run is repaired, only the total is shown.
    EXPECT_EQ(run.Line(states, 90000), u"2 个应用已全部修复");
}

// 1048575 stays in KB as 1024.00 because MB starts exactly at 1048576. 5 × 1048576 + 262144 adds a
// quarter MB, so it shows 5.25.
TEST(SpeedText, PicksTheUnitBelowEachBound) {
    const struct {
        uint32_t bytesPerSecond;
        const char16_t* text;
    } cases[] = {
        {0, u"下载速度：0B/秒"},
        {1023, u"下载速度：1023B/秒"},
        {1024, u"下载速度：1.00KB/秒"},
        {1536, u"下载速度：1.50KB/秒"},
        {1048575, u"下载速度：1024.00KB/秒"},
        {1048576, u"下载速度：1.00MB/秒"},
        {5 * 1048576 + 262144, u"下载速度：5.25MB/秒"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.bytesPerSecond);
        EXPECT_EQ(SpeedText(test.bytesPerSecond), test.text);
    }
}

TEST(SearchMatches, ByNameOrByWholePinyinSyllables) {
    const std::string chess = "中国象棋";
    const std::string key = SearchKeyOf(chess);
    // The key is the lower-case pinyin of the name with the syllables joined.
    EXPECT_EQ(key, "zhongguoxiangqi");
    const struct {
        std::u16string text;
        bool found;
    } cases[] = {
        {u"", true},        {u"象棋", true},    {u"国象", true},
        {u"xiangqi", true}, {u"XIANGQI", true}, {u"ZhongGuo", true},
        {u"zgxq", false},   {u"象 棋", false},  {u"chess", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.text.begin(), test.text.end()));
        EXPECT_EQ(SearchMatches(chess, key, test.text), test.found);
    }
    // Latin names match themselves in any case through the key.
    EXPECT_TRUE(SearchMatches("Pocket Tool", SearchKeyOf("Pocket Tool"), u"pocket"));
    // A search longer than the name never matches.
    EXPECT_FALSE(SearchMatches("Pocket Tool", SearchKeyOf("Pocket Tool"), u"Pocket Tools"));
}

// The environment is process-wide, so the test unsets what it set and clears the catalogue setting
// to keep other tests unaffected.
TEST(ParseCommandLine, OptionsOverrideTheEnvironmentWhichOverridesDefaults) {
    ::setenv("QUILLO_HOME_PAGE_URL", "http://home.env/", 1);
    ::unsetenv("QUILLO_WEB_PORTAL_URL");
    ::unsetenv("QUILLO_HEADLESS");
    AppSettings settings;
    std::string message;
    ASSERT_EQ(ParseCommandLine({"--web-portal-url=http://portal.option/", "--headless",
                                "--catalogue-url=http://127.0.0.1:9", "--timeout=30"},
                               settings, message),
              CommandLineResult::Run);
    EXPECT_EQ(settings.webPortalUrl, "http://portal.option/");
    EXPECT_EQ(settings.homePageUrl, "http://home.env/");
    EXPECT_TRUE(settings.headless);
    EXPECT_EQ(settings.timeoutSeconds, 30);
    EXPECT_EQ(ServerSettings::Get(ServerSetting::Catalogue), "http://127.0.0.1:9");
    ServerSettings::Set(ServerSetting::Catalogue, "");

    // The reused settings come back to defaults with headless false, so each parse resets what the
    // previous one set.
    ASSERT_EQ(ParseCommandLine({}, settings, message), CommandLineResult::Run);
    EXPECT_EQ(settings.webPortalUrl, "http://web.quillo.example/");
    EXPECT_FALSE(settings.headless);
    ::unsetenv("QUILLO_HOME_PAGE_URL");
}

TEST(ParseCommandLine, HelpNamesEverySettingAndErrorsNameTheOption) {
    AppSettings settings;
    std::string message;
    // The help text must name every option and its environment variable.
    ASSERT_EQ(ParseCommandLine({"--help"}, settings, message), CommandLineResult::Help);
    for (const char* name :
         {"--catalogue-url", "QUILLO_CATALOGUE_URL", "--appinfo-url", "QUILLO_APPINFO_URL",
          "--stats-url", "QUILLO_STATS_URL", "--web-portal-url", "QUILLO_WEB_PORTAL_URL",
          "--home-page-url", "QUILLO_HOME_PAGE_URL", "--headless", "--screenshots", "--timeout"}) {
        EXPECT_NE(message.find(name), std::string::npos) << name;
    }
    const struct {
        const char* argument;
        const char* mentioned;
    } errors[] = {{"--colour=blue", "--colour=blue"},
                  {"--timeout=soon", "--timeout"},
                  {"--web-portal-url", "--web-portal-url"}};
    for (const auto& test : errors) {
        EXPECT_EQ(ParseCommandLine({test.argument}, settings, message), CommandLineResult::Error);
        EXPECT_NE(message.find(test.mentioned), std::string::npos) << message;
    }
}

}  // namespace
