// The app row built from the real skin: what each state shows and which role its button has.
#include "ui/CDeviceIpaItem.h"

#include <gtest/gtest.h>

#include <memory>

#include "kit/Button.h"
#include "kit/CheckBox.h"
#include "kit/PaintManager.h"
#include "kit/Progress.h"
#include "kit/ResourceTable.h"
#include "kit/SkinResources.h"
#include "repair/IpaItemInfo.h"
#include "skin/SkinPackage.h"

namespace {

class RowTest : public testing::Test {
protected:
    // Runs once per suite: the skin resource is registered, then the skin is read from that zip
    // resource, before any row is built.
    static void SetUpTestSuite() {
        RegisterSkinResource();
        kit::SkinResources::Instance().UseZip(kit::FindResource("ZIPRES", kSkinResourceId));
    }

    // A row of the recommended list (checkable) or of another list.
    std::unique_ptr<CDeviceIpaItem> MakeRow(bool checkable, const char16_t* latest = u"1.0") {
        // Each row is built on the fixture's paint manager with a new record whose sizes give 250
        // / 1000 = 25% downloaded, the percent the download statuses show.
        auto row = std::make_unique<CDeviceIpaItem>(manager_);
        auto record = std::make_unique<IpaItemInfo>();
        record->ipasize = 1000;
        record->downloadsize = 250;
        row->SetRecord(std::move(record));
        row->SetVersionText(u"1.0");
        row->SetCheckable(checkable);
        // Only checkable rows get a latest version here; the other rows are left without one.
        if (checkable) {
            row->SetLatestVersion(latest);
        }
        // Showing the idle step applies the record and versions to the row's controls before the
        // row is handed back.
        row->ShowStep(STEP_IDLE);
        return row;
    }

    // Looks a child up by its name in the skin.
    kit::Control* Child(CDeviceIpaItem& row, const char16_t* name) { return row.FindControl(name); }

    kit::PaintManager manager_;
};

TEST_F(RowTest, EachStateHasItsStatusAndButtonRole) {
    const struct {
        int32_t state;
        int32_t repairPercent;
        const char16_t* status;  // empty: hidden
        bool progressShown;
        const char16_t* button;
        bool buttonEnabled;
        bool checkBoxEnabled;
    } cases[] = {
        {STEP_IDLE, 0, u"", false, u"AppItemRepairBtn", true, true},
        {STEP_DOWNLOADING, 0, u"下载安装包(25%)", true, u"AppItemPauseBtn", true, false},
        {STEP_PAUSING, 0, u"下载安装包(25%)", true, u"AppItemPauseBtn", false, false},
        {STEP_PAUSED, 0, u"下载安装包(25%)", true, u"AppItemResumeBtn", true, true},
        {STEP_DOWNLOAD_FAILED, 0, u"应用下载失败", false, u"AppItemRetryBtn", true, true},
        {STEP_REPAIRING, 42, u"修复中 (42%)", true, u"AppItemPauseBtn", false, false},
        {STEP_REPAIRING, -1, u"正在安装(%0)", true, u"AppItemPauseBtn", false, false},
        {STEP_REPAIRED, 100, u"修复成功", false, u"AppItemRepairedBtn", false, false},
        {STEP_REPAIR_FAILED, 100, u"修复失败", false, u"AppItemRetryBtn", true, true},
    };
    // A fresh row per case, so no state is carried over from the case before.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.state);
        auto row = MakeRow(true);
        // A percent of 42 shows in the repair status; a negative percent gives the other status,
        // with 0 in it.
        row->SetRepairPercent(test.repairPercent);
        row->ShowStep(test.state);
        EXPECT_EQ(row->StatusText(), test.status);
        EXPECT_EQ(Child(*row, u"AppItemProgress")->IsVisible(), test.progressShown);
        EXPECT_EQ(row->ActionButton()->GetName(), test.button);
        EXPECT_EQ(row->ActionButton()->IsEnabled(), test.buttonEnabled);
        EXPECT_EQ(row->CheckBox()->IsEnabled(), test.checkBoxEnabled);
        // On a checkable row the check box stays visible in every state; only its enabled flag
        // changes.
        EXPECT_TRUE(row->CheckBox()->IsVisible());
    }
}

TEST_F(RowTest, FailedRepairSaysWhyUnderTheNameInsteadOfAFrozenBar) {
    auto row = MakeRow(true);
    row->SetRepairPercent(38);
    row->ShowStep(STEP_REPAIRING);
    // The reason and the detail are set after the repair started, and they show once the failed
    // step is applied.
    row->Record()->failureReason = "手机拒绝安装（签名校验失败）";
    row->Record()->failureDetail = "ApplicationVerificationFailed: bad signature";
    row->ShowStep(STEP_REPAIR_FAILED);
    EXPECT_FALSE(Child(*row, u"AppItemProgress")->IsVisible());
    EXPECT_EQ(row->DetailText(), u"手机拒绝安装（签名校验失败）");
    // The detail line has its own fixed text colour.
    EXPECT_EQ(Child(*row, u"AppItemDetail")->GetTextColor(), 0xFFFF515Eu);
    // The device's own words only in the tooltip.
    EXPECT_EQ(row->StatusToolTip(),
              u"手机拒绝安装（签名校验失败）\nApplicationVerificationFailed: bad signature");
    // The name moves up to make room for the line.
    EXPECT_LT(Child(*row, u"AppItemName")->GetFloatPos().top,
              Child(*row, u"AppItemDetail")->GetFloatPos().top);
    // Going back to idle clears the detail line and puts the name back at its resting top of 18.
    row->ShowStep(STEP_IDLE);
    EXPECT_EQ(row->DetailText(), u"");
    EXPECT_EQ(Child(*row, u"AppItemName")->GetFloatPos().top, 18);
}

TEST_F(RowTest, RepairedRowShowsTheNewVersionAndOffersNoRepair) {
    // 2.2.0 is newer than 1.0, so the new icon shows until the repair is done.
    auto row = MakeRow(true, u"2.2.0");
    EXPECT_TRUE(Child(*row, u"AppItemNewIcon")->IsVisible());
    row->ShowStep(STEP_REPAIRED);
    // After the repair only the new version is shown, with no arrow and no upgrade tooltip.
    EXPECT_EQ(Child(*row, u"AppItemVer")->GetText(), u"V2.2.0");
    EXPECT_FALSE(Child(*row, u"AppItemNewIcon")->IsVisible());
    EXPECT_EQ(Child(*row, u"AppItemName")->GetToolTip(), u"");
    EXPECT_EQ(row->ActionButton()->GetName(), u"AppItemRepairedBtn");
    EXPECT_EQ(row->ActionButton()->GetText(), u"已修复");
    EXPECT_FALSE(row->ActionButton()->IsEnabled());
    EXPECT_FALSE(row->CheckBox()->IsEnabled());
}

// 修复成功 with links the phone would not make again is no plain success: the line under the
// name names a few, the status's tooltip every one.
TEST_F(RowTest, RepairedRowNamesTheLinksThePhoneRefused) {
    auto row = MakeRow(true);
    // Four links: the line under the name shows the first three and an ellipsis, while the tooltip
    // lists all four.
    row->Record()->linksNotRestored = {{"Library/a", "../Documents/a"},
                                       {"Library/b", "b.txt"},
                                       {"Library/c", "c.txt"},
                                       {"Library/d", "d.txt"}};
    row->ShowStep(STEP_REPAIRED);
    EXPECT_EQ(row->StatusText(), u"修复成功");
    EXPECT_EQ(row->DetailText(),
              u"有 4 个链接未能恢复到手机：Library/a → ../Documents/a；"
              u"Library/b → b.txt；Library/c → c.txt；…");
    EXPECT_EQ(row->StatusToolTip(),
              u"有 4 个链接未能恢复到手机：Library/a → ../Documents/a；"
              u"Library/b → b.txt；Library/c → c.txt；Library/d → d.txt");
    // Showing the step again after the list is cleared drops both texts, so they come from the
    // record each time the step is shown.
    row->Record()->linksNotRestored.clear();
    row->ShowStep(STEP_REPAIRED);
    EXPECT_EQ(row->DetailText(), u"");
    EXPECT_EQ(row->StatusToolTip(), u"");
}

TEST_F(RowTest, DeviceStepsAreNamedAndAQueuedRepairWaits) {
    auto row = MakeRow(true);
    IpaItemInfo& record = *row->Record();
    // At 0% with no device step set, the row counts as queued behind another repair, not as
    // started.
    row->SetRepairPercent(0);
    row->ShowStep(STEP_REPAIRING);
    EXPECT_EQ(row->StatusText(), u"等待中");
    EXPECT_EQ(row->DetailText(), u"排队中，前面的应用修复完成后开始");
    // Once a device step is set, the same 0% shows as a repair in progress, with that step named
    // as 1 of 4.
    record.deviceStep = StepBackup;
    row->ShowStep(STEP_REPAIRING);
    EXPECT_EQ(row->StatusText(), u"修复中 (0%)");
    EXPECT_EQ(row->DetailText(), u"第 1/4 步：备份数据到电脑");
    // While data is exchanged with the phone, the button's tooltip says the step cannot be paused.
    EXPECT_EQ(row->ActionButton()->GetToolTip(), u"正在与手机交换数据，这一步不能暂停");
}

TEST_F(RowTest, SentFeedbackGreysTheButtonWithItsFifthFrame) {
    // A non-checkable row: the unsupported step offers the feedback button, and the check box is
    // hidden.
    auto row = MakeRow(false);
    row->ShowStep(STEP_UNSUPPORTED);
    EXPECT_EQ(row->ActionButton()->GetName(), u"AppItemFeedbackBtn");
    EXPECT_TRUE(row->ActionButton()->IsEnabled());
    EXPECT_FALSE(row->CheckBox()->IsVisible());
    row->ShowStep(STEP_FEEDBACK_SENT);
    EXPECT_FALSE(row->ActionButton()->IsEnabled());
    // After feedback is sent, the normal image is a single 90×28 rectangle from the top-left of
    // the picture.
    EXPECT_EQ(row->ActionButton()->GetNormalImage(),
              u"file='feedback_btn.png' dest='0,0,90,28' source='0,0,90,28'");
}

TEST_F(RowTest, UpgradeHintOnlyOnCheckableRowsWithANewerVersion) {
    // 1.10 counts as newer than 1.0, so the version text shows the old and new versions with an
    // arrow.
    auto newer = MakeRow(true, u"1.10");
    EXPECT_EQ(Child(*newer, u"AppItemVer")->GetText(), u"V1.0 → V1.10");
    EXPECT_TRUE(Child(*newer, u"AppItemNewIcon")->IsVisible());
    EXPECT_EQ(Child(*newer, u"AppItemName")->GetToolTip(), u"修复该版本会升级应用");

    // 1.0.0 counts as the same as 1.0, so there is no hint and no icon.
    auto same = MakeRow(true, u"1.0.0");
    EXPECT_EQ(Child(*same, u"AppItemVer")->GetText(), u"V1.0");
    EXPECT_FALSE(Child(*same, u"AppItemNewIcon")->IsVisible());
    EXPECT_EQ(Child(*same, u"AppItemName")->GetToolTip(), u"");

    auto other = MakeRow(false);
    // On a non-checkable row a latest version set later is ignored.
    other->SetLatestVersion(u"2.0");
    EXPECT_EQ(Child(*other, u"AppItemVer")->GetText(), u"V1.0");
    EXPECT_FALSE(Child(*other, u"AppItemNewIcon")->IsVisible());
}

TEST_F(RowTest, HiddenButtonReturnsOnlyWithAStateThatShowsIt) {
    auto row = MakeRow(false);
    // Once hidden, the button stays hidden through idle, downloading and repairing, and only the
    // repaired step shows it again.
    row->SetActionButtonVisible(false);
    for (int32_t state : {STEP_IDLE, STEP_DOWNLOADING, STEP_REPAIRING}) {
        row->ShowStep(state);
        EXPECT_FALSE(row->ActionButton()->IsVisible()) << state;
    }
    row->ShowStep(STEP_REPAIRED);
    EXPECT_TRUE(row->ActionButton()->IsVisible());
}

TEST_F(RowTest, ControlsLeadBackToTheRowAndItsRecord) {
    auto row = MakeRow(true);
    // Both the button and the check box lead back to their row.
    EXPECT_EQ(CDeviceIpaItem::FromControl(row->ActionButton()), row.get());
    EXPECT_EQ(CDeviceIpaItem::FromControl(row->CheckBox()), row.get());
    // The row's tag holds the record's address, and the record points back at the row.
    EXPECT_EQ(reinterpret_cast<IpaItemInfo*>(row->GetTag()), row->Record());
    EXPECT_EQ(row->Record()->itemui, row.get());
    // Taking the record clears both links, the tag and the record's back pointer.
    std::unique_ptr<IpaItemInfo> record = row->TakeRecord();
    EXPECT_EQ(row->GetTag(), 0u);
    EXPECT_EQ(record->itemui, nullptr);
}

}  // namespace
