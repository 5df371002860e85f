#include "ui/ItemPresentation.h"

#include <gtest/gtest.h>

#include "repair/IpaItemInfo.h"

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

TEST(StatusForState, DrawsEachState) {
    const struct {
        int32_t state;
        double downloadPercent;
        int32_t repairPercent;
        const char16_t* text;  // null: untouched
        std::optional<bool> progressShown;
        std::optional<int> progressValue;
        std::optional<bool> checkBoxEnabled;
        std::optional<bool> buttonShown;
    } cases[] = {
        {STEP_IDLE, 0, 0, nullptr, false, {}, true, {}},
        {STEP_DOWNLOADING, 0, 0, u"下载安装包(0%)", true, 0, false, {}},
        {STEP_DOWNLOADING, 42.7, 0, u"下载安装包(43%)", true, 42, false, {}},
        {STEP_PAUSING, 50, 0, u"下载安装包(50%)", true, 50, false, {}},
        {STEP_PAUSED, 50, 0, u"下载安装包(50%)", true, 50, true, {}},
        {STEP_DOWNLOAD_FAILED, 50, 0, u"应用下载失败", {}, {}, true, true},
        {STEP_REPAIRING, 100, 38, u"修复中 (38%)", true, 38, false, {}},
        {STEP_REPAIRING, 100, -1, u"正在安装(%0)", true, 0, false, {}},
        {STEP_REPAIRED, 100, 100, u"修复成功", false, {}, true, true},
        {STEP_REPAIR_FAILED, 100, 38, u"修复失败", true, {}, true, true},
        {STEP_UNSUPPORTED, 0, 0, nullptr, false, {}, {}, {}},
        {STEP_FEEDBACK_SENT, 0, 0, nullptr, false, {}, {}, {}},
        {77, 0, 0, nullptr, {}, {}, {}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.state);
        RowStatus status = StatusForState(test.state, test.downloadPercent, test.repairPercent);
        if (test.text == nullptr) {
            EXPECT_FALSE(status.text.has_value());
        } else {
            EXPECT_EQ(status.text, std::u16string(test.text));
        }
        EXPECT_EQ(status.progressShown, test.progressShown);
        EXPECT_EQ(status.progressValue, test.progressValue);
        EXPECT_EQ(status.checkBoxEnabled, test.checkBoxEnabled);
        EXPECT_EQ(status.actionButtonShown, test.buttonShown);
    }
}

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
        {STEP_REPAIRED, u"AppItemRepairBtn", "repair_btn", true},
        {STEP_UNSUPPORTED, u"AppItemFeedbackBtn", "feedback_btn", true},
        {STEP_FEEDBACK_SENT, u"AppItemFeedbackBtn", "feedback_btn", false},
        {77, u"AppItemRepairBtn", "repair_btn", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.state);
        ActionButtonRole role = ActionButtonRoleForState(test.state);
        EXPECT_EQ(std::u16string(role.controlName), test.name);
        EXPECT_STREQ(role.imageBase, test.image);
        EXPECT_EQ(role.enabled, test.enabled);
        EXPECT_EQ(role.greyedFifthFrame, test.state == STEP_FEEDBACK_SENT);
    }
    EXPECT_EQ(ButtonFrameImage("feedback_btn", 4),
              u"file='feedback_btn.png' dest='0,0,90,28' source='360,0,450,28'");
}

}  // namespace
