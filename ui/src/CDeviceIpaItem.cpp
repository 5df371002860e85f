/*
 * A list row for one app on the device. The constructor builds the row from a layout file and
 * looks up its child controls; any of them may be missing, so every use checks for null. SetRecord
 * gives the row ownership of an IpaItemInfo, links record and row both ways, and stores the
 * record's address as the row's own tag; TakeRecord undoes all three. ShowStep stores the step
 * state, and RefreshState then redraws size, version, status, detail line, action button and
 * checkbox in that order, reading live byte counts from the record and its repair command. The
 * checkbox, action and cancel buttons carry the row's address in their tags, so FromControl can
 * map one of them back to its row.
 */
#include "ui/CDeviceIpaItem.h"

#include <sys/stat.h>

#include <algorithm>

#include "common/CodePage.h"
#include "device/DeviceCommand.h"
#include "kit/Button.h"
#include "kit/CheckBox.h"
#include "kit/DialogBuilder.h"
#include "kit/Messages.h"
#include "kit/PaintManager.h"
#include "kit/Progress.h"
#include "platform/Ticks.h"
#include "repair/IpaItemInfo.h"
#include "repair/StepState.h"
#include "ui/ItemPresentation.h"

namespace {

// Colours for the status text of a running step, the usual detail line and a failed repair's
// detail line.
constexpr kit::Argb kStatusBlue = 0xFF14B4F0;
constexpr kit::Argb kDetailGrey = 0xFF888888;
constexpr kit::Argb kFailureRed = 0xFFFF515E;
// Tops and bottoms of the name, version and size: centred in the row, or above the detail line.
constexpr int kOneLineTop = 18;
constexpr int kOneLineBottom = 39;
constexpr int kTwoLinesTop = 9;
constexpr int kTwoLinesBottom = 30;
// Right edges of the detail line: short of the progress bar while it shows, else up to the
// action button, so that a failure line with its advice is not cut.
constexpr int kDetailRightBesideBar = 580;
constexpr int kDetailRightAlone = 820;
// Used on the new-version icon, app icon and name while an upgrade hint shows, and on the action
// button when its role brings no tooltip of its own.
constexpr char16_t kUpgradeTooltip[] = u"修复该版本会升级应用";
// Checked checkbox image for an enabled box; the next constant is the one used while the box is
// disabled.
constexpr char16_t kCheckedImage[] = u"file='checkbox.png' dest='0,0,20,20' source='40,0,60,20'";
constexpr char16_t kCheckedDisabledImage[] =
    u"file='checkbox.png' dest='0,0,20,20' source='80,0,100,20'";

template <typename T>
T* Child(kit::Control& root, std::u16string_view name) {
    // Gives null both when no control has that name and when it has another class, so the typed
    // fields are null in either case.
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
    // Without a layout the row gets no children and no control is looked up.
    if (layout == nullptr) {
        return;
    }
    kit::Control& root = *layout;
    checkBox_ = Child<kit::CheckBox>(root, u"AppItemCheckbox");
    icon_ = root.FindControl(u"AppItemIcon");
    newIcon_ = root.FindControl(u"AppItemNewIcon");
    name_ = root.FindControl(u"AppItemName");
    detail_ = root.FindControl(u"AppItemDetail");
    version_ = root.FindControl(u"AppItemVer");
    arrow_ = root.FindControl(u"AppItemArrow");
    latestVersionLabel_ = root.FindControl(u"AppItemLasterVer");
    size_ = root.FindControl(u"AppItemSize");
    actionButton_ = Child<kit::Button>(root, u"AppItemRepairBtn");
    cancelButton_ = Child<kit::Button>(root, u"AppItemDelBtn");
    status_ = root.FindControl(u"AppItemStatus");
    progress_ = Child<kit::Progress>(root, u"AppItemProgress");

    // CheckBox converts to Button, so all three buttons take the same tag, the row's address,
    // which FromControl reads back.
    auto self = reinterpret_cast<uintptr_t>(this);
    for (kit::Button* button :
         {static_cast<kit::Button*>(checkBox_), actionButton_, cancelButton_}) {
        if (button != nullptr) {
            button->SetTag(self);
        }
    }
    if (cancelButton_ != nullptr) {
        cancelButton_->SetToolTip(u"取消排队，手机上的应用不会被改动");
    }
    SetVisibleOf(newIcon_, false);
    SetTextOf(arrow_, u"→");
    SetVisibleOf(arrow_, false);
    // Read before the move below, after which layout is empty.
    SetMaxHeight(layout->GetMaxHeight());
    SetTextOf(latestVersionLabel_, u"");
    SetVisibleOf(latestVersionLabel_, false);
    // The row now owns the layout and every control found in it.
    Add(std::move(layout));
}

CDeviceIpaItem::~CDeviceIpaItem() = default;

CDeviceIpaItem* CDeviceIpaItem::FromControl(const kit::Control* control) {
    // Reads the tag as a row pointer, which matches what the constructor stores on the checkbox,
    // action and cancel buttons.
    return control == nullptr ? nullptr : reinterpret_cast<CDeviceIpaItem*>(control->GetTag());
}

// record must not be null: it is dereferenced at once. The row's tag then holds the record's
// address.
void CDeviceIpaItem::SetRecord(std::unique_ptr<IpaItemInfo> record) {
    record_ = std::move(record);
    record_->itemui = this;
    SetTag(reinterpret_cast<uintptr_t>(record_.get()));
}

// Clears the tag and the record's back pointer before handing it out, so the record no longer
// names a row that may go away; an empty row returns null.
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
    // The image is changed only when the file exists; otherwise the icon keeps its previous image.
    // The path is converted from UTF-8.
    if (icon_ != nullptr && !iconPath.empty() && ::stat(iconPath.c_str(), &info) == 0) {
        icon_->SetBkImage(CodePageToWide(iconPath, CP_UTF8));
    }
}

void CDeviceIpaItem::SetName(const std::u16string& name) {
    SetTextOf(name_, name);
}

void CDeviceIpaItem::SetVersionText(const std::u16string& installedVersion) {
    // Kept for ApplyVersion and UpgradeHint, which compare it with the latest version.
    installedVersion_ = installedVersion;
    SetTextOf(version_, VersionText(installedVersion));
}

void CDeviceIpaItem::SetLatestVersion(const std::u16string& latestVersion) {
    latestVersion_ = latestVersion;
    // The label is cleared when the latest version is not newer; RefreshState then rebuilds the
    // version text from both stored versions.
    if (!UpgradeHint(installedVersion_, latestVersion)) {
        SetTextOf(latestVersionLabel_, u"");
    }
    RefreshState();
}

// A row that can be repaired tells when the repair upgrades the app; a repaired one shows the
// version it has now.
void CDeviceIpaItem::ApplyVersion() {
    // Rows without a checkbox keep the plain text from SetVersionText.
    if (!checkable_) {
        return;
    }
    // Example: installed 1.2, latest 1.5. Before the repair the text is the hint "V1.2 → V1.5" and
    // the new icon shows; once STEP_REPAIRED, it is "V1.5" with no hint, tooltip or icon.
    bool repaired = itemState_ == STEP_REPAIRED && !latestVersion_.empty();
    std::optional<std::u16string> hint =
        repaired ? std::nullopt : UpgradeHint(installedVersion_, latestVersion_);
    SetTextOf(version_, hint ? *hint : VersionText(repaired ? latestVersion_ : installedVersion_));
    if (version_ != nullptr) {
        version_->SetToolTip(hint ? *hint : u"");
    }
    SetVisibleOf(newIcon_, hint.has_value());
    SetUpgradeTooltips(hint ? kUpgradeTooltip : u"");
}

void CDeviceIpaItem::SetUpgradeTooltips(const std::u16string& text) {
    // Stored so ApplyActionButton can fall back to it when the button's role has no tooltip.
    upgradeToolTip_ = text;
    for (kit::Control* control : {newIcon_, icon_, name_}) {
        if (control != nullptr) {
            control->SetToolTip(text);
        }
    }
}

void CDeviceIpaItem::SetSizeText(uint64_t bytes) {
    SetTextOf(size_, SizeText(bytes));
}

std::u16string CDeviceIpaItem::StatusText() const {
    // Empty while the status is hidden, so callers read only what the row shows; the two getters
    // below follow the same rule.
    return status_ != nullptr && status_->IsVisible() ? status_->GetText() : std::u16string();
}

std::u16string CDeviceIpaItem::StatusToolTip() const {
    return status_ != nullptr && status_->IsVisible() ? status_->GetToolTip() : std::u16string();
}

std::u16string CDeviceIpaItem::DetailText() const {
    return detail_ != nullptr && detail_->IsVisible() ? detail_->GetText() : std::u16string();
}

void CDeviceIpaItem::SetActionButtonVisible(bool visible) {
    SetVisibleOf(actionButton_, visible);
}

void CDeviceIpaItem::RefreshState() {
    if (record_ != nullptr) {
        // An app the repair took off the phone has no size to read until it is back.
        SetTextOf(size_, record_->appRemoved ? std::u16string(u"不在手机上")
                                             : SizeText(record_->staticDiskUsage));
    }
    // Order matters: ApplyStatus sets the progress bar's visibility, which ApplyDetail reads to
    // place the detail line's right edge.
    ApplyVersion();
    ApplyStatus();
    ApplyDetail();
    ApplyActionButton();
    ApplyCheckBox();
    Invalidate();
}

void CDeviceIpaItem::ApplyStatus() {
    double downloadPercent = 0;
    // Needs both sizes to be non-zero, which also avoids dividing by zero. Example: 3 MB of 12 MB
    // gives 25.
    if (record_ != nullptr && record_->ipasize.Load() != 0 && record_->downloadsize.Load() != 0) {
        downloadPercent = record_->downloadsize.Load() * 100.0 / record_->ipasize.Load();
    }
    // Each RowStatus field is optional; an unset field leaves its control as it was.
    RowStatus look =
        StatusForState(itemState_, downloadPercent, repairPercent_, IsWaitingForDevice());
    if (look.text) {
        SetTextOf(status_, *look.text);
    }
    if (status_ != nullptr) {
        // 修复失败 says why when pointed at, in the device's own words too, and where a copy
        // set aside on the PC is.
        bool failed = itemState_ == STEP_REPAIR_FAILED && record_ != nullptr;
        // Built in UTF-8 and converted once at the end; the links text is already UTF-16.
        std::string tip;
        if (failed) {
            tip = record_->failureReason;
            if (!record_->failureDetail.empty()) {
                tip += "\n" + record_->failureDetail;
            }
        }
        std::u16string links;
        if (itemState_ == STEP_REPAIRED && record_ != nullptr) {
            // Passing the full size names every link in the tooltip, where the detail line names
            // only a few.
            links =
                LinksNotRestoredText(record_->linksNotRestored, record_->linksNotRestored.size());
        }
        // Kept folders are added in any state, not only after a failure.
        if (record_ != nullptr && !record_->keptFolders.empty()) {
            tip += (tip.empty() ? "" : "\n") + std::string("另一份数据保留在电脑上：\n") +
                   record_->keptFolders;
        }
        // The newline goes in only when both parts have text.
        status_->SetToolTip(links + (links.empty() || tip.empty() ? u"" : u"\n") +
                            CodePageToWide(tip, CP_UTF8));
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
    if (look.enableItem) {
        // This only ever enables the row; nothing here disables it.
        SetEnabled(true);
    }
    if (look.actionButtonShown) {
        SetActionButtonVisible(*look.actionButtonShown);
    }
}

bool CDeviceIpaItem::IsWaitingForDevice() const {
    // A repair with no device step and no progress yet is still queued behind another app; only
    // then does the cancel button show.
    return itemState_ == STEP_REPAIRING && record_ != nullptr && record_->deviceStep == 0 &&
           repairPercent_ == 0;
}

void CDeviceIpaItem::ApplyDetail() {
    if (detail_ == nullptr) {
        return;
    }
    RowFigures figures;
    figures.state = itemState_;
    if (record_ != nullptr) {
        figures.downloaded = record_->downloadsize.Load();
        figures.total = record_->ipasize.Load();
        figures.deviceStep = record_->deviceStep;
        figures.stepPercent = record_->steppercent.Load();
        figures.failure = CodePageToWide(record_->failureReason, CP_UTF8);
        figures.linksNotRestored = record_->linksNotRestored;
        // The device worker counts the running step's bytes; they count for the step shown.
        if (const DeviceCommand* command = record_->repaircmd.get();
            command != nullptr && command->bytes.step.load() == figures.deviceStep) {
            figures.stepTotal = command->bytes.total.load();
            // A file that grows while it is copied may carry the count past the total.
            figures.stepDone = std::min(command->bytes.done.load(), figures.stepTotal);
        }
    }
    // The speed sampler gets downloaded bytes while downloading and step bytes while a repair step
    // has a known total; in any other state it is reset, so the next transfer starts without old
    // samples.
    if (itemState_ == STEP_DOWNLOADING) {
        transferRate_.Add(GetTickCount(), figures.downloaded);
        figures.bytesPerSecond = transferRate_.BytesPerSecond();
    } else if (itemState_ == STEP_REPAIRING && figures.stepTotal != 0) {
        transferRate_.Add(GetTickCount(), figures.stepDone);
        figures.bytesPerSecond = transferRate_.BytesPerSecond();
    } else {
        transferRate_.Reset();
    }
    std::u16string line =
        checkable_ || itemState_ == STEP_UNSUPPORTED || itemState_ == STEP_FEEDBACK_SENT
            ? DetailLine(figures)
            : std::u16string();
    detail_->SetText(line);
    detail_->SetToolTip(line);
    kit::Argb colour = itemState_ == STEP_REPAIR_FAILED ? kFailureRed : kDetailGrey;
    // The colour is set only when it changes.
    if (detail_->GetTextColor() != colour) {
        detail_->SetTextColor(colour);
    }
    detail_->SetVisible(!line.empty());
    kit::Rect pos = detail_->GetFloatPos();
    int right =
        progress_ != nullptr && progress_->IsVisible() ? kDetailRightBesideBar : kDetailRightAlone;
    if (pos.right != right) {
        pos.right = right;
        detail_->SetFloatPos(pos);
    }
    // Moves name, version and size up while a detail line shows.
    UseTwoLines(!line.empty());
}

void CDeviceIpaItem::UseTwoLines(bool twoLines) {
    // Skips repositioning when the layout already matches, since this runs on every refresh.
    if (twoLines == twoLines_) {
        return;
    }
    twoLines_ = twoLines;
    for (kit::Control* control : {name_, version_, size_}) {
        if (control != nullptr) {
            kit::Rect pos = control->GetFloatPos();
            pos.top = twoLines ? kTwoLinesTop : kOneLineTop;
            pos.bottom = twoLines ? kTwoLinesBottom : kOneLineBottom;
            control->SetFloatPos(pos);
        }
    }
}

void CDeviceIpaItem::ApplyActionButton() {
    if (actionButton_ == nullptr) {
        return;
    }
    // Name, text, images, tooltip and enabled state all come from the step state, so the same
    // button acts as repair, pause, resume, retry or feedback.
    ActionButtonRole role = ActionButtonRoleForState(itemState_);
    actionButton_->SetEnabled(true);
    actionButton_->SetName(role.controlName);
    actionButton_->SetText(role.text);
    const char* base = role.imageBase;
    // A null image base clears every frame, as for a repaired row.
    actionButton_->SetNormalImage(base != nullptr ? ButtonFrameImage(base, 0) : u"");
    actionButton_->SetHotImage(base != nullptr ? ButtonFrameImage(base, 1) : u"");
    actionButton_->SetPushedImage(base != nullptr ? ButtonFrameImage(base, 2) : u"");
    actionButton_->SetDisabledImage(
        base != nullptr ? ButtonFrameImage(base, role.greyedFifthFrame ? 4 : 3) : u"");
    // The role's tooltip wins; otherwise the upgrade tooltip, which is empty when there is no
    // hint.
    actionButton_->SetToolTip(role.toolTip != nullptr ? role.toolTip : upgradeToolTip_);
    actionButton_->SetEnabled(role.enabled);
    SetVisibleOf(cancelButton_, IsWaitingForDevice());
}

void CDeviceIpaItem::ApplyCheckBox() {
    if (checkBox_ == nullptr) {
        return;
    }
    // The selected image is picked after the enabled state is set, so it matches that state.
    checkBox_->SetEnabled(IsCheckBoxEnabledIn(itemState_));
    checkBox_->SetVisible(checkable_);
    checkBox_->SetSelectedImage(checkBox_->IsEnabled() ? kCheckedImage : kCheckedDisabledImage);
}

void CDeviceIpaItem::DoEvent(kit::ControlEvent& event) {
    // Only keys without modifiers: Space works the checkbox, Enter the action button and Delete
    // the cancel button, each only while it is shown and enabled.
    if (event.type == kit::ControlEvent::Type::KeyDown && event.modifiers == 0) {
        kit::Button* target = event.key == VK_SPACE    ? checkBox_
                              : event.key == VK_RETURN ? actionButton_
                              : event.key == VK_DELETE ? cancelButton_
                                                       : nullptr;
        if (target != nullptr && target->IsShownOnScreen() && target->IsEnabled()) {
            event.handled = true;
            // Returns at once, so no member is touched after the row may be gone.
            target->Activate();  // may take this row out of its list
            return;
        }
    }
    // Any other event, or a key whose target is hidden or disabled, goes to the list element.
    kit::ListContainerElement::DoEvent(event);
}

void CDeviceIpaItem::ShowStep(int32_t state) {
    // Every state change goes through a full refresh.
    itemState_ = state;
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
