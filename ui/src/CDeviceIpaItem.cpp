#include "ui/CDeviceIpaItem.h"

#include <sys/stat.h>

#include "common/CodePage.h"
#include "kit/Button.h"
#include "kit/CheckBox.h"
#include "kit/DialogBuilder.h"
#include "kit/PaintManager.h"
#include "kit/Progress.h"
#include "repair/IpaItemInfo.h"
#include "ui/ItemPresentation.h"

namespace {

constexpr kit::Argb kStatusBlue = 0xFF14B4F0;
constexpr char16_t kUpgradeTooltip[] = u"修复该版本会升级应用";
constexpr char16_t kCheckedImage[] = u"file='checkbox.png' dest='0,0,20,20' source='40,0,60,20'";
constexpr char16_t kCheckedDisabledImage[] =
    u"file='checkbox.png' dest='0,0,20,20' source='80,0,100,20'";

template <typename T>
T* Child(kit::Control& root, std::u16string_view name) {
    return dynamic_cast<T*>(root.FindControl(name));
}

// Sets the text of an optional control.
void SetTextOf(kit::Control* control, std::u16string text) {
    if (control != nullptr) {
        control->SetText(std::move(text));
    }
}

void SetVisibleOf(kit::Control* control, bool visible) {
    if (control != nullptr) {
        control->SetVisible(visible);
    }
}

}  // namespace

CDeviceIpaItem::CDeviceIpaItem(kit::PaintManager& manager) {
    std::unique_ptr<kit::Control> layout = kit::DialogBuilder().Create("appitem.xml", manager);
    if (layout == nullptr) {
        return;
    }
    kit::Control& root = *layout;
    checkBox_ = Child<kit::CheckBox>(root, u"AppItemCheckbox");
    icon_ = root.FindControl(u"AppItemIcon");
    newIcon_ = root.FindControl(u"AppItemNewIcon");
    name_ = root.FindControl(u"AppItemName");
    version_ = root.FindControl(u"AppItemVer");
    arrow_ = root.FindControl(u"AppItemArrow");
    latestVersionLabel_ = root.FindControl(u"AppItemLasterVer");
    size_ = root.FindControl(u"AppItemSize");
    actionButton_ = Child<kit::Button>(root, u"AppItemRepairBtn");
    status_ = root.FindControl(u"AppItemStatus");
    progress_ = Child<kit::Progress>(root, u"AppItemProgress");

    auto self = reinterpret_cast<uintptr_t>(this);
    if (checkBox_ != nullptr) {
        checkBox_->SetTag(self);
    }
    if (actionButton_ != nullptr) {
        actionButton_->SetTag(self);
    }
    SetVisibleOf(newIcon_, false);
    SetTextOf(arrow_, u"→");
    SetVisibleOf(arrow_, false);
    SetMaxHeight(layout->GetMaxHeight());
    SetTextOf(latestVersionLabel_, u"");
    SetVisibleOf(latestVersionLabel_, false);
    Add(std::move(layout));
}

CDeviceIpaItem::~CDeviceIpaItem() = default;

CDeviceIpaItem* CDeviceIpaItem::FromControl(const kit::Control* control) {
    return control == nullptr ? nullptr : reinterpret_cast<CDeviceIpaItem*>(control->GetTag());
}

void CDeviceIpaItem::SetRecord(std::unique_ptr<IpaItemInfo> record) {
    record_ = std::move(record);
    record_->itemui = this;
    SetTag(reinterpret_cast<uintptr_t>(record_.get()));
}

std::unique_ptr<IpaItemInfo> CDeviceIpaItem::TakeRecord() {
    SetTag(0);
    if (record_ != nullptr) {
        record_->itemui = nullptr;
    }
    return std::move(record_);
}

IpaItemInfo* CDeviceIpaItem::Record() const {
    return record_.get();
}

void CDeviceIpaItem::SetIcon(const std::string& iconPath) {
    struct stat info {};
    if (icon_ != nullptr && !iconPath.empty() && ::stat(iconPath.c_str(), &info) == 0) {
        icon_->SetBkImage(CodePageToWide(iconPath, CP_UTF8));
    }
}

void CDeviceIpaItem::SetName(const std::u16string& name) {
    SetTextOf(name_, name);
}

void CDeviceIpaItem::SetVersionText(const std::u16string& installedVersion) {
    installedVersion_ = installedVersion;
    SetTextOf(version_, u"V " + installedVersion);
}

void CDeviceIpaItem::SetLatestVersion(const std::u16string& latestVersion) {
    latestVersion_ = latestVersion;
    std::optional<std::u16string> hint = UpgradeHint(installedVersion_, latestVersion);
    if (!hint) {
        SetTextOf(latestVersionLabel_, u"");
    }
    if (checkable_) {
        SetTextOf(version_, hint ? *hint : u"V " + installedVersion_);
        if (version_ != nullptr) {
            version_->SetToolTip(hint ? *hint : u"");
        }
        SetVisibleOf(newIcon_, hint.has_value());
        SetUpgradeTooltips(hint ? kUpgradeTooltip : u"");
    }
    RefreshState();
}

void CDeviceIpaItem::SetUpgradeTooltips(const std::u16string& text) {
    for (kit::Control* control :
         {newIcon_, icon_, static_cast<kit::Control*>(actionButton_), name_}) {
        if (control != nullptr) {
            control->SetToolTip(text);
        }
    }
}

void CDeviceIpaItem::SetSizeText(uint64_t bytes) {
    SetTextOf(size_, SizeText(bytes));
}

std::u16string CDeviceIpaItem::StatusText() const {
    return status_ != nullptr && status_->IsVisible() ? status_->GetText() : std::u16string();
}

std::u16string CDeviceIpaItem::StatusToolTip() const {
    return status_ != nullptr && status_->IsVisible() ? status_->GetToolTip() : std::u16string();
}

void CDeviceIpaItem::SetActionButtonVisible(bool visible) {
    SetVisibleOf(actionButton_, visible);
}

void CDeviceIpaItem::RefreshState() {
    ApplyStatus();
    ApplyActionButton();
    ApplyCheckBox();
    Invalidate();
}

void CDeviceIpaItem::ApplyStatus() {
    double downloadPercent = 0;
    if (record_ != nullptr && record_->ipasize.Load() != 0 && record_->downloadsize.Load() != 0) {
        downloadPercent = record_->downloadsize.Load() * 100.0 / record_->ipasize.Load();
    }
    RowStatus look = StatusForState(itemState_, downloadPercent, repairPercent_);
    if (look.text) {
        SetTextOf(status_, *look.text);
    }
    if (status_ != nullptr) {
        // 修复失败 says why when pointed at.
        bool failed = itemState_ == STEP_REPAIR_FAILED && record_ != nullptr;
        status_->SetToolTip(failed ? CodePageToWide(record_->failureReason, CP_UTF8) : u"");
    }
    if (look.statusShown) {
        SetVisibleOf(status_, *look.statusShown);
    }
    if (look.blue && status_ != nullptr) {
        status_->SetTextColor(kStatusBlue);
    }
    if (look.progressShown) {
        SetVisibleOf(progress_, *look.progressShown);
    }
    if (look.progressValue && progress_ != nullptr) {
        progress_->SetValue(*look.progressValue);
    }
    if (look.checkBoxEnabled && checkBox_ != nullptr) {
        checkBox_->SetEnabled(*look.checkBoxEnabled);
    }
    if (look.enableItem) {
        SetEnabled(true);
    }
    if (look.actionButtonShown) {
        SetActionButtonVisible(*look.actionButtonShown);
    }
}

void CDeviceIpaItem::ApplyActionButton() {
    if (actionButton_ == nullptr) {
        return;
    }
    ActionButtonRole role = ActionButtonRoleForState(itemState_);
    actionButton_->SetEnabled(true);
    actionButton_->SetName(role.controlName);
    actionButton_->SetText(u"");
    actionButton_->SetNormalImage(ButtonFrameImage(role.imageBase, 0));
    actionButton_->SetHotImage(ButtonFrameImage(role.imageBase, 1));
    actionButton_->SetPushedImage(ButtonFrameImage(role.imageBase, 2));
    actionButton_->SetDisabledImage(
        ButtonFrameImage(role.imageBase, role.greyedFifthFrame ? 4 : 3));
    actionButton_->SetEnabled(role.enabled);
}

void CDeviceIpaItem::ApplyCheckBox() {
    if (checkBox_ == nullptr) {
        return;
    }
    checkBox_->SetVisible(checkable_);
    checkBox_->SetSelectedImage(checkBox_->IsEnabled() ? kCheckedImage : kCheckedDisabledImage);
}

void CDeviceIpaItem::ShowStep(int32_t state, bool checkBoxEnabled) {
    itemState_ = state;
    if (checkBox_ != nullptr) {
        checkBox_->SetEnabled(checkBoxEnabled);
    }
    RefreshState();
}

bool CDeviceIpaItem::IsChecked() const {
    return checkBox_ != nullptr && checkBox_->GetCheck();
}

void CDeviceIpaItem::SetChecked(bool checked) {
    if (checkBox_ != nullptr) {
        checkBox_->SetCheck(checked, false);
    }
}
