/*
 * Keeps the drop-down list from which the person picks one of the attached devices. SetChoices
 * takes the devices in order with the UDID being shown. With fewer than two devices it hides the
 * button and closes the list. It rebuilds the entries only when the UDIDs changed, and then
 * rewrites each entry's text with a mark before the shown device. Each entry carries its index as
 * its tag, which ChoiceOf turns back into a UDID when an entry is clicked.
 */
#include "app/DevicePicker.h"

#include <algorithm>

#include "kit/Button.h"
#include "kit/Container.h"
#include "kit/MissingControl.h"
#include "kit/PaintManager.h"

namespace {

constexpr int kEntryHeight = 30;
constexpr char16_t kEntryName[] = u"DevicePickerItem";
constexpr char16_t kShownMark[] = u"✓ ";

}  // namespace

void DevicePicker::Bind() {
    button_ = &kit::RequireControl(manager_, u"DevicePickerBtn");
    list_ = &kit::RequireControl<kit::Container>(manager_, u"DevicePickerList");
}

void DevicePicker::SetChoices(std::vector<Choice> choices, const std::string& shownUdid) {
    // The lists count as the same only with equal length and the same UDIDs in the same order; a
    // changed name alone does not rebuild, since the texts are rewritten below in any case.
    const bool samePhones =
        std::equal(choices.begin(), choices.end(), choices_.begin(), choices_.end(),
                   [](const Choice& a, const Choice& b) { return a.udid == b.udid; });
    choices_ = std::move(choices);
    shownUdid_ = shownUdid;
    button_->SetVisible(choices_.size() > 1);
    if (choices_.size() < 2) {
        Close();
    }
    // A choice made in the list changes only the marks: its entry, whose click is still being
    // handled, stays.
    if (!samePhones) {
        Rebuild();
    }
    // Either the UDIDs are unchanged or Rebuild has just made one entry per choice, so index i
    // stays in step with choices_.
    for (int i = 0; i < list_->GetCount(); ++i) {
        const Choice& choice = choices_[static_cast<size_t>(i)];
        list_->GetItemAt(i)->SetText((choice.udid == shownUdid_ ? kShownMark : u"") + choice.name);
    }
}

void DevicePicker::Rebuild() {
    list_->RemoveAll();
    for (size_t i = 0; i < choices_.size(); ++i) {
        auto entry = std::make_unique<kit::Button>();
        entry->SetName(kEntryName);
        entry->SetAttribute("height", std::to_string(kEntryHeight));
        entry->SetAttribute("align", "left");
        entry->SetAttribute("textpadding", "10,0,10,0");
        entry->SetAttribute("endellipsis", "true");
        entry->SetAttribute("textcolor", "#FF333333");
        entry->SetAttribute("hotbkcolor", "#FFE3F3FB");
        // The tag is the index into choices_ that ChoiceOf reads back.
        entry->SetTag(i);
        list_->Add(std::move(entry));
    }
    // The list is as tall as its entries, below the name it opens from.
    kit::Rect pos = list_->GetFloatPos();
    // For three devices the list becomes 3 × 30 + 2 = 92 pixels tall, measured down from the top
    // it keeps.
    pos.bottom = pos.top + static_cast<int>(choices_.size()) * kEntryHeight + 2;
    list_->SetFloatPos(pos);
}

void DevicePicker::Toggle() {
    if (choices_.size() > 1) {
        list_->SetVisible(!list_->IsVisible());
    }
}

void DevicePicker::Close() {
    list_->SetVisible(false);
}

bool DevicePicker::IsOpen() const {
    return list_->IsVisible();
}

std::string DevicePicker::ChoiceOf(const kit::Control& clicked) const {
    // Any other control, or a tag past the end after the choices shrank, gives an empty UDID,
    // which OnDeviceChosen ignores.
    if (clicked.GetName() != kEntryName || clicked.GetTag() >= choices_.size()) {
        return {};
    }
    return choices_[clicked.GetTag()].udid;
}
