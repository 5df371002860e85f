// One row of an app list: icon, name, version, size, repair status, progress bar, the check
// box of one-key repair and one action button whose control name follows the repair state
// (repair, pause, resume, retry, feedback), reached by mouse or by the keyboard through the row.
// The row owns its repair record (its tag); the check box and the action button carry the row
// as their tag. The row holds no workflow: the main window sets its state and numbers and asks
// it to redraw.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "kit/ListContainerElement.h"
#include "repair/RepairItemView.h"
#include "ui/TransferRate.h"

namespace kit {
class Button;
class CheckBox;
class Control;
class PaintManager;
class Progress;
}  // namespace kit

struct IpaItemInfo;

class CDeviceIpaItem : public kit::ListContainerElement, public RepairItemView {
public:
    // Builds the row from "appitem.xml" with the main window's paint manager.
    explicit CDeviceIpaItem(kit::PaintManager& manager);
    ~CDeviceIpaItem() override;

    // The row whose check box or action button is `control` (their tag); null otherwise.
    static CDeviceIpaItem* FromControl(const kit::Control* control);

    // Takes the record; the tag then points at it and the record's `itemui` at the row.
    void SetRecord(std::unique_ptr<IpaItemInfo> record);
    // Gives the record up (the tag is cleared).
    std::unique_ptr<IpaItemInfo> TakeRecord();

    void SetIcon(const std::string& iconPath);
    void SetName(const std::u16string& name);
    void SetVersionText(const std::u16string& installedVersion);
    void SetLatestVersion(const std::u16string& latestVersion);
    void SetSizeText(uint64_t bytes);
    void RefreshState();

    int32_t GetState() const { return itemState_; }
    void SetState(int32_t state) { itemState_ = state; }
    int32_t GetRepairPercent() const { return repairPercent_; }
    // What the status column shows (empty while it is hidden).
    std::u16string StatusText() const;
    // The tooltip of the status column: the reason of a failed repair with the device's own
    // words (empty otherwise).
    std::u16string StatusToolTip() const;
    // The line under the name (empty while it is hidden).
    std::u16string DetailText() const;
    bool IsCheckable() const { return checkable_; }
    void SetCheckable(bool checkable) { checkable_ = checkable; }
    void SetActionButtonVisible(bool visible);
    kit::CheckBox* CheckBox() const { return checkBox_; }
    kit::Button* ActionButton() const { return actionButton_; }
    // The ✕ that cancels a repair waiting for its turn on the device (shown only then).
    kit::Button* CancelButton() const { return cancelButton_; }

    // The keyboard reaches the row as a whole: Space ticks its check box, Enter presses its
    // action button (修复, 重试, 反馈, ...) and Delete its ✕, as a click would.
    bool IsKeyboardFocusable() const override { return true; }
    void DoEvent(kit::ControlEvent& event) override;

    // RepairItemView
    IpaItemInfo* Record() const override;
    std::mutex& ItemLock() override { return itemLock_; }
    void ShowStep(int32_t state) override;
    void SetRepairPercent(int32_t percent) override { repairPercent_ = percent; }
    bool IsChecked() const override;
    void SetChecked(bool checked) override;

private:
    void ApplyVersion();
    void ApplyStatus();
    void ApplyDetail();
    void ApplyActionButton();
    void ApplyCheckBox();
    // Its repair is queued behind another app's: its device steps have not begun.
    bool IsWaitingForDevice() const;
    void SetUpgradeTooltips(const std::u16string& text);
    // Places name, version and size on one line, or above the detail line.
    void UseTwoLines(bool twoLines);

    kit::CheckBox* checkBox_ = nullptr;
    kit::Control* icon_ = nullptr;
    kit::Control* newIcon_ = nullptr;
    kit::Control* name_ = nullptr;
    kit::Control* detail_ = nullptr;
    kit::Control* version_ = nullptr;
    kit::Control* arrow_ = nullptr;
    kit::Control* latestVersionLabel_ = nullptr;
    kit::Control* size_ = nullptr;
    kit::Button* actionButton_ = nullptr;
    kit::Button* cancelButton_ = nullptr;
    kit::Control* status_ = nullptr;
    kit::Progress* progress_ = nullptr;

    std::u16string installedVersion_;
    std::u16string latestVersion_;
    int32_t itemState_ = 0;
    int32_t repairPercent_ = 0;
    bool checkable_ = false;
    bool twoLines_ = false;
    std::u16string upgradeToolTip_;
    TransferRate transferRate_;  // of the download, then of each device step
    std::mutex itemLock_;
    std::unique_ptr<IpaItemInfo> record_;
};
