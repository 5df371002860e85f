/*
 * Table-driven checks of the pure row-presentation functions and of TransferRate. Each test feeds
 * step states, byte counts or versions into one function and compares the exact text, visibility
 * or button role that comes out. Cases run in loops under SCOPED_TRACE, so a failure names the
 * state or byte count that broke it. The functions share no state, so the tests can run in any
 * order; only TransferRate keeps samples between calls, and its test relies on the order of its
 * Add calls.
 */
#include "ui/ItemPresentation.h"

#include <gtest/gtest.h>

#include "device/DeviceTypes.h"
#include "repair/StepState.h"
#include "ui/TransferRate.h"

namespace {

TEST(SizeText, PicksTheUnitBelowEachBound) {
    const struct {
        uint64_t bytes;
        const char16_t* text;
    } cases[] = {
        {0, u"正在获取中..."},
        {1, u"1 Bytes"},
        {1024, u"1024 Bytes"},
        {1025, u"1.00 KB"},
        {1048576, u"1024.00 KB"},
        {1048577, u"1.00 MB"},
        {5 * 1048576 + 524288, u"5.50 MB"},
        {1073741824, u"1024.00 MB"},
        {1073741825, u"1.00 GB"},
        {0xFFFFFFFF, u"4.00 GB"},
        {5ull << 30, u"5.00 GB"},
        {(1ull << 32) + 1, u"4.00 GB"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.bytes);
        EXPECT_EQ(SizeText(test.bytes), test.text);
    }
}

TEST(UpgradeHint, OnlyForANewerCatalogueVersion) {
    EXPECT_EQ(UpgradeHint(u"1.9", u"1.10"), std::u16string(u"V1.9 → V1.10"));
    EXPECT_EQ(UpgradeHint(u"1.2", u"1.2.0.0"), std::nullopt);
    EXPECT_EQ(UpgradeHint(u"2.0", u"1.9"), std::nullopt);
    EXPECT_EQ(UpgradeHint(u"", u"1.0"), std::u16string(u"V → V1.0"));
}

// The bar truncates while the text rounds: 42.7 gives bar 42 but text 43%. A repair percent of -1
// shows a zero bar. The unknown state 77 leaves every checked field unset. statusShown, blue and
// enableItem are not checked here.
TEST(StatusForState, DrawsEachState) {
    const struct {
        int32_t state;
        double downloadPercent;
        int32_t repairPercent;
        const char16_t* text;  // null: untouched
        std::optional<bool> progressShown;
        std::optional<int> progressValue;
        std::optional<bool> buttonShown;
        // Defaults to false, so every case with seven initialisers tests the non-waiting path;
        // only the 等待中 case sets it.
        bool waiting = false;
    } cases[] = {
        {STEP_IDLE, 0, 0, nullptr, false, {}, {}},
        {STEP_DOWNLOADING, 0, 0, u"下载安装包(0%)", true, 0, {}},
        {STEP_DOWNLOADING, 42.7, 0, u"下载安装包(43%)", true, 42, {}},
        {STEP_PAUSING, 50, 0, u"下载安装包(50%)", true, 50, {}},
        {STEP_PAUSED, 50, 0, u"下载安装包(50%)", true, 50, {}},
        {STEP_DOWNLOAD_FAILED, 50, 0, u"应用下载失败", {}, {}, true},
        {STEP_REPAIRING, 100, 38, u"修复中 (38%)", true, 38, {}},
        {STEP_REPAIRING, 100, -1, u"正在安装(%0)", true, 0, {}},
        {STEP_REPAIRING, 100, 0, u"等待中", true, 0, {}, true},
        {STEP_REPAIRED, 100, 100, u"修复成功", false, {}, true},
        {STEP_REPAIR_FAILED, 100, 38, u"修复失败", false, {}, true},
        {STEP_UNSUPPORTED, 0, 0, nullptr, false, {}, {}},
        {STEP_FEEDBACK_SENT, 0, 0, nullptr, false, {}, {}},
        {77, 0, 0, nullptr, {}, {}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.state);
        RowStatus status =
            StatusForState(test.state, test.downloadPercent, test.repairPercent, test.waiting);
        // A null expected text means the state must leave the status text unset, not set it to
        // empty.
        if (test.text == nullptr) {
            EXPECT_FALSE(status.text.has_value());
        } else {
            EXPECT_EQ(status.text, std::u16string(test.text));
        }
        EXPECT_EQ(status.progressShown, test.progressShown);
        EXPECT_EQ(status.progressValue, test.progressValue);
        EXPECT_EQ(status.actionButtonShown, test.buttonShown);
    }
}

// State 77 falls back to the idle repair role. STEP_REPAIRED is the only case with no strip image,
// and greyedFifthFrame is expected only for STEP_FEEDBACK_SENT.
TEST(ActionButtonRoleForState, NamesTheButtonAfterItsRole) {
    const struct {
        int32_t state;
        const char16_t* name;
        const char* image;
        bool enabled;
    } cases[] = {
        {STEP_IDLE, u"AppItemRepairBtn", "repair_btn", true},
        {STEP_DOWNLOADING, u"AppItemPauseBtn", "pause_btn", true},
        {STEP_PAUSING, u"AppItemPauseBtn", "pause_btn", false},
        {STEP_REPAIRING, u"AppItemPauseBtn", "pause_btn", false},
        {STEP_PAUSED, u"AppItemResumeBtn", "resume_btn", true},
        {STEP_DOWNLOAD_FAILED, u"AppItemRetryBtn", "retry_btn", true},
        {STEP_REPAIR_FAILED, u"AppItemRetryBtn", "retry_btn", true},
        {STEP_REPAIRED, u"AppItemRepairedBtn", nullptr, false},
        {STEP_UNSUPPORTED, u"AppItemFeedbackBtn", "feedback_btn", true},
        {STEP_FEEDBACK_SENT, u"AppItemFeedbackBtn", "feedback_btn", false},
        {77, u"AppItemRepairBtn", "repair_btn", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.state);
        ActionButtonRole role = ActionButtonRoleForState(test.state);
        EXPECT_EQ(std::u16string(role.controlName), test.name);
        // Nullness is checked first, so EXPECT_STREQ is only reached with two non-null strings.
        EXPECT_EQ(role.imageBase == nullptr, test.image == nullptr);
        if (test.image != nullptr) {
            EXPECT_STREQ(role.imageBase, test.image);
        }
        EXPECT_EQ(role.enabled, test.enabled);
        EXPECT_EQ(role.greyedFifthFrame, test.state == STEP_FEEDBACK_SENT);
    }
    // Frames are zero-based and 90 wide. Frame 4, the fifth, spans 4 × 90 = 360 to 450, which is
    // the greyed look of the feedback button.
    EXPECT_EQ(ButtonFrameImage("feedback_btn", 4),
              u"file='feedback_btn.png' dest='0,0,90,28' source='360,0,450,28'");
}

// A paused download is not startable yet keeps its check box. A repaired app has neither, so
// one-key repair cannot pick it again.
TEST(StepRules, ARepairedAppIsNotStartedAgain) {
    const struct {
        int32_t state;
        bool busy;
        bool startable;
        bool checkBox;
    } cases[] = {
        {STEP_IDLE, false, true, true},
        {STEP_DOWNLOADING, true, false, false},
        {STEP_PAUSING, true, false, false},
        {STEP_PAUSED, false, false, true},
        {STEP_DOWNLOAD_FAILED, false, true, true},
        {STEP_REPAIRING, true, false, false},
        {STEP_REPAIRED, false, false, false},
        {STEP_REPAIR_FAILED, false, true, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.state);
        EXPECT_EQ(IsBusyStep(test.state), test.busy);
        EXPECT_EQ(IsStartableStep(test.state), test.startable);
        EXPECT_EQ(IsCheckBoxEnabledIn(test.state), test.checkBox);
        // Unfinished is derived rather than tabulated: the busy states plus STEP_PAUSED.
        EXPECT_EQ(IsUnfinishedStep(test.state), test.busy || test.state == STEP_PAUSED);
    }
}

// Time left is remaining bytes over rate. 9 MiB at 1.5 MiB/s gives 6 seconds. 300 MiB at 2 MiB/s
// gives 150 seconds, shown rounded up as 3 minutes. A download with total 0 reads as waiting, a
// rate of 0 drops speed and time, and a repair with device step 0 reads as queued.
TEST(DetailLine, SaysWhatTheStepDoes) {
    auto figures = [](int32_t state, uint64_t done, uint64_t total, double rate, int32_t step,
                      int32_t percent = 0) {
        // Every case gets the same failure text, so the table also shows that only
        // STEP_REPAIR_FAILED prints it.
        RowFigures f;
        f.state = state;
        f.downloaded = done;
        f.total = total;
        f.bytesPerSecond = rate;
        f.deviceStep = step;
        f.stepPercent = percent;
        f.failure = u"手机拒绝安装（签名校验失败）";
        return f;
    };
    constexpr uint64_t kMiB = 1048576;
    const struct {
        RowFigures figures;
        const char16_t* line;
    } cases[] = {
        {figures(STEP_IDLE, 0, 0, 0, 0), u""},
        {figures(STEP_DOWNLOADING, 0, 0, 0, 0), u"等待下载"},
        {figures(STEP_DOWNLOADING, 3 * kMiB, 12 * kMiB, 0, 0), u"下载 3.00 MB / 12.00 MB"},
        {figures(STEP_DOWNLOADING, 3 * kMiB, 12 * kMiB, 1.5 * kMiB, 0),
         u"下载 3.00 MB / 12.00 MB · 1.50 MB/s · 剩余约 6 秒"},
        {figures(STEP_DOWNLOADING, 2 * kMiB, 302 * kMiB, 2 * kMiB, 0),
         u"下载 2.00 MB / 302.00 MB · 2.00 MB/s · 剩余约 3 分钟"},
        {figures(STEP_PAUSED, 3 * kMiB, 12 * kMiB, 0, 0), u"已暂停，已下载 3.00 MB / 12.00 MB"},
        {figures(STEP_REPAIRING, 12, 12, 0, 0), u"排队中，前面的应用修复完成后开始"},
        {figures(STEP_REPAIRING, 12, 12, 0, StepBackup), u"第 1/4 步：备份数据到电脑"},
        {figures(STEP_REPAIRING, 12, 12, 0, StepUninstall), u"第 2/4 步：卸载旧版"},
        {figures(STEP_REPAIRING, 12, 12, 0, StepInstall, 45), u"第 3/4 步：安装新版 (45%)"},
        {figures(STEP_REPAIRING, 12, 12, 0, StepRestore), u"第 4/4 步：恢复数据到手机"},
        {figures(STEP_REPAIR_FAILED, 0, 0, 0, StepInstall), u"手机拒绝安装（签名校验失败）"},
        {figures(STEP_REPAIRED, 0, 0, 0, StepRestore), u""},
        {figures(STEP_UNSUPPORTED, 0, 0, 0, 0), u"应用商店暂未收录此应用，暂时无法修复"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.figures.state);
        EXPECT_EQ(DetailLine(test.figures), test.line);
    }
}

// A repair that could not make some links on the phone says so under 修复成功, naming as many as
// the row has room for; the tooltip and the headless summary name them all.
TEST(DetailLine, RepairedRowNamesTheLinksNotRestored) {
    // Four links let the cases show the cut: DetailLine names at most three and ends with … when
    // more remain.
    const std::vector<DataLink> links = {{"Library/drafts", "../Documents/草稿"},
                                         {"Documents/latest", "notes/first.txt"},
                                         {"Library/a", "b"},
                                         {"Library/c", "d"}};
    const struct {
        size_t count;
        const char16_t* line;
    } cases[] = {
        {0, u""},
        {1, u"有 1 个链接未能恢复到手机：Library/drafts → ../Documents/草稿"},
        {3,
         u"有 3 个链接未能恢复到手机：Library/drafts → ../Documents/草稿；Documents/latest → "
         u"notes/first.txt；Library/a → b"},
        {4,
         u"有 4 个链接未能恢复到手机：Library/drafts → ../Documents/草稿；Documents/latest → "
         u"notes/first.txt；Library/a → b；…"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.count);
        RowFigures figures;
        figures.state = STEP_REPAIRED;
        // The ptrdiff_t cast turns the unsigned count into an iterator offset. A count of 0 leaves
        // the list empty, and the line is then empty.
        figures.linksNotRestored.assign(links.begin(),
                                        links.begin() + static_cast<std::ptrdiff_t>(test.count));
        EXPECT_EQ(DetailLine(figures), test.line);
    }
    // Asked to show as many links as there are, the text names all four with no ellipsis.
    EXPECT_EQ(LinksNotRestoredText(links, links.size()),
              u"有 4 个链接未能恢复到手机：Library/drafts → ../Documents/草稿；Documents/latest → "
              u"notes/first.txt；Library/a → b；Library/c → d");
}

// The long device steps tell their bytes once they know how many they carry; the install tells
// the upload's bytes, then its own percentage.
TEST(DetailLine, DeviceStepsTellTheirBytes) {
    // Only the step's bytes, rate and percent are set; downloaded and total stay 0, so the line
    // comes from the device step alone.
    auto step = [](int32_t deviceStep, uint64_t done, uint64_t total, double rate,
                   int32_t percent = 0) {
        RowFigures f;
        f.state = STEP_REPAIRING;
        f.deviceStep = deviceStep;
        f.stepDone = done;
        f.stepTotal = total;
        f.bytesPerSecond = rate;
        f.stepPercent = percent;
        return f;
    };
    constexpr uint64_t kMiB = 1048576;
    const struct {
        RowFigures figures;
        const char16_t* line;
    } cases[] = {
        {step(StepBackup, 0, 0, 0), u"第 1/4 步：备份数据到电脑"},
        {step(StepBackup, 20 * kMiB, 100 * kMiB, 20 * kMiB),
         u"第 1/4 步：备份数据到电脑 · 20.00 MB / 100.00 MB · 20.00 MB/s · 剩余约 4 秒"},
        {step(StepUninstall, 0, 0, 0), u"第 2/4 步：卸载旧版"},
        {step(StepInstall, 32 * kMiB, 64 * kMiB, 0), u"第 3/4 步：安装新版 · 32.00 MB / 64.00 MB"},
        {step(StepInstall, 64 * kMiB, 64 * kMiB, 30 * kMiB, 45), u"第 3/4 步：安装新版 (45%)"},
        {step(StepRestore, 100 * kMiB, 100 * kMiB, 30 * kMiB),
         u"第 4/4 步：恢复数据到手机 · 100.00 MB / 100.00 MB"},
    };
    // Backup at 20 of 100 MiB and 20 MiB/s has 80 MiB left, which gives 4 seconds. Bytes appear
    // once stepTotal is non-zero. Speed and time need a rate and bytes still to go, so restore at
    // 100 of 100 drops them. Once the install's upload is complete, its percentage replaces the
    // bytes.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.figures.deviceStep);
        EXPECT_EQ(DetailLine(test.figures), test.line);
    }
}

// Read the first argument as a millisecond tick and the second as bytes so far. Then 4000 bytes
// between ticks 1000 and 3000 give 2000 per second. The loop adds 100 bytes each second up to tick
// 20000. A byte count below the last one measures from 0 again.
TEST(TransferRate, MeasuresTheRecentPastAndStartsOverOnANewTransfer) {
    TransferRate rate;
    rate.Add(1000, 0);
    EXPECT_EQ(rate.BytesPerSecond(), 0);
    rate.Add(1500, 1000);
    EXPECT_EQ(rate.BytesPerSecond(), 0);  // not yet a second of it
    rate.Add(3000, 4000);
    EXPECT_DOUBLE_EQ(rate.BytesPerSecond(), 2000);
    // A fast start is forgotten once it lies outside the window.
    for (uint32_t tick = 4000; tick <= 20000; tick += 1000) {
        rate.Add(tick, 4000 + (tick - 3000) / 10);
    }
    EXPECT_NEAR(rate.BytesPerSecond(), 100, 1);
    rate.Add(21000, 10);
    EXPECT_EQ(rate.BytesPerSecond(), 0);
}

}  // namespace
