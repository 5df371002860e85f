/*
 * Keeps each app as a CDeviceIpaItem row in one of three kit::List controls, the row owning its
 * IpaItemInfo record. Fill adds a row per classified record, or refreshes the row already holding
 * that bundle id, then sets the placeholders and reapplies the stored search text. Shelve and
 * Unshelve move the row objects out of the lists and back unchanged. ClearAll and Release end rows
 * through Discard, which cuts recommended rows off the pipeline and drops each record. Every
 * change to rows or visibility ends by recounting the tab titles and the no-match tip.
 */
#include "app/AppLists.h"

#include <algorithm>

#include "app/SearchMatch.h"
#include "common/CodePage.h"
#include "kit/List.h"
#include "kit/MissingControl.h"
#include "kit/Option.h"
#include "kit/PaintManager.h"
#include "kit/TabLayout.h"
#include "repair/FailureReason.h"
#include "repair/RepairPipeline.h"
#include "ui/CDeviceIpaItem.h"

namespace {

constexpr int kRowHeight = 66;

// Indexed by the AppListKind value, so this order must match the enum and the tab pages.
constexpr const char16_t* kListNames[] = {u"RecommendRepairList", u"NotSurportRepairList",
                                          u"NeedntRepairList"};
constexpr const char16_t* kNoAppPageNames[] = {u"no_app_page1", u"no_app_page2", u"no_app_page3"};
// Used both as the tab headers' base text and inside the no-match tip.
constexpr const char16_t* kTabTitles[] = {u"推荐修复", u"暂不支持修复", u"无需修复"};
constexpr kit::Argb kTabSelectedColor = 0xFF000000;
constexpr kit::Argb kTabColor = 0xFF737373;
// kKinds[i] has the value i; ShownList relies on this to map the selected tab page back to a kind.
constexpr AppListKind kKinds[] = {AppListKind::Recommend, AppListKind::Unsupported,
                                  AppListKind::Unneeded};

std::u16string Utf16(const std::string& utf8) {
    return CodePageToWide(utf8, CP_UTF8);
}

// The fields a fresh app list and its catalogue answer bring; the row's state and download
// stay as they are.
void CopyListedFields(const IpaItemInfo& from, IpaItemInfo& to) {
    to.Listed() = from.Listed();
    to.Catalogue() = from.Catalogue();
    to.udid = from.udid;
    // Computed from the display name now in `to`, so it must follow the copy of the listed fields.
    to.pinyin = SearchKeyOf(to.displayName);
}

void ShowRecordTexts(CDeviceIpaItem& row, const IpaItemInfo& record) {
    row.SetIcon(record.iconPath);
    row.SetName(Utf16(record.displayName));
    row.SetVersionText(Utf16(record.version));
    row.SetSizeText(record.staticDiskUsage);
}

// The row holds a record whose step the predicate accepts.
bool IsRowInState(const CDeviceIpaItem& row, const std::function<bool(int32_t)>& predicate) {
    // A row whose record was taken never matches, whatever the predicate.
    return row.Record() != nullptr && predicate(row.Record()->stepstatus);
}

}  // namespace

AppLists::AppLists(kit::PaintManager& manager, RepairPipeline& pipeline, MessageTarget& window)
    : manager_(manager), pipeline_(pipeline), window_(window) {}

void AppLists::Bind() {
    // Binding stops at the first missing control, leaving the later pointers null.
    for (int i = 0; i < 3; ++i) {
        lists_[i] = &kit::RequireControl<kit::List>(manager_, kListNames[i]);
        noAppPages_[i] = &kit::RequireControl(manager_, kNoAppPageNames[i]);
        tabHeaders_[i] = &kit::RequireControl<kit::Option>(manager_, kTabHeaderNames[i]);
    }
    tabs_ = &kit::RequireControl<kit::TabLayout>(manager_, u"RepairListTab");
    noRecommendAppPage_ = &kit::RequireControl(manager_, u"no_recommend_app_page");
    noMatchTip_ = &kit::RequireControl(manager_, u"no_match_tip");
}

void AppLists::ShowList(AppListKind kind) {
    const int page = static_cast<int>(kind);
    // The tab page index is the enum value, so page 0 is the recommended list.
    tabs_->SelectItem(page);
    for (int i = 0; i < 3; ++i) {
        tabHeaders_[i]->SetTextColor(i == page ? kTabSelectedColor : kTabColor);
    }
    tabHeaders_[page]->Selected(true, false);
    // The tip depends on which list is shown, so it is recomputed after every switch.
    UpdateNoMatchTip();
}

AppListKind AppLists::ShownList() const {
    return kKinds[tabs_->GetCurSel()];
}

kit::List* AppLists::ListOf(AppListKind kind) const {
    return lists_[static_cast<int>(kind)];
}

std::vector<CDeviceIpaItem*> AppLists::Rows(AppListKind kind) const {
    std::vector<CDeviceIpaItem*> rows;
    kit::List* list = ListOf(kind);
    // Only CDeviceIpaItem children are returned; any other list item is skipped.
    for (int i = 0; i < list->GetCount(); ++i) {
        if (auto* row = dynamic_cast<CDeviceIpaItem*>(list->GetItemAt(i)); row != nullptr) {
            rows.push_back(row);
        }
    }
    return rows;
}

bool AppLists::IsAnyRecommendedRowInState(const std::function<bool(int32_t)>& predicate) const {
    const std::vector<CDeviceIpaItem*> rows = Rows(AppListKind::Recommend);
    return std::any_of(rows.begin(), rows.end(),
                       [&](const CDeviceIpaItem* row) { return IsRowInState(*row, predicate); });
}

std::u16string AppLists::NamesOfRepairsOnDevice() const {
    std::u16string names;
    for (CDeviceIpaItem* row : Rows(AppListKind::Recommend)) {
        const IpaItemInfo* record = row->Record();
        // Still running, or already ended by the device's leaving.
        bool cut = record != nullptr &&
                   ((record->stepstatus == STEP_REPAIRING && record->deviceStep != 0) ||
                    (record->stepstatus == STEP_REPAIR_FAILED &&
                     record->failure == RepairFailure::DeviceUnplugged));
        // Two cut rows named A and B give 「A」、「B」; rows in any other state add nothing.
        if (cut) {
            names += (names.empty() ? u"「" : u"、「") +
                     CodePageToWide(record->displayName, CP_UTF8) + u"」";
        }
    }
    return names;
}

CDeviceIpaItem* AppLists::Fill(const AppClassification& classification) {
    CDeviceIpaItem* storeRow = nullptr;
    auto fill = [&](AppListKind kind, const std::vector<IpaItemInfo>& records) {
        for (const IpaItemInfo& record : records) {
            bool created = false;
            CDeviceIpaItem* row = AddOrUpdateItem(kind, record, created);
            // Hidden and disabled on every fill, so Filter, which skips disabled rows, never shows
            // it again; only a row newly created in the recommended list is returned.
            if (IsStoreApp(record)) {
                row->SetVisible(false);
                row->SetEnabled(false);
                if (created && kind == AppListKind::Recommend) {
                    storeRow = row;
                }
            }
        }
    };
    fill(AppListKind::Recommend, classification.recommendItems);
    fill(AppListKind::Unsupported, classification.unsupportedItems);
    fill(AppListKind::Unneeded, classification.unneededItems);
    UpdatePlaceholders(classification);
    // Reapplying the stored text makes rows added by this fill follow the current search.
    Filter(filter_);
    return storeRow;
}

CDeviceIpaItem* AppLists::AddOrUpdateItem(AppListKind kind, const IpaItemInfo& record,
                                          bool& created) {
    created = false;
    // An existing row keeps its state and download; only the listed fields and the texts shown
    // change.
    for (CDeviceIpaItem* row : Rows(kind)) {
        if (IpaItemInfo* shown = row->Record();
            shown != nullptr && shown->bundleId == record.bundleId) {
            CopyListedFields(record, *shown);
            ShowRecordTexts(*row, *shown);
            return row;
        }
    }
    auto fresh = std::make_unique<IpaItemInfo>();
    CopyListedFields(record, *fresh);
    fresh->ownerwnd = &window_;
    // Only here, on creation, is an unfinished repair carried over; a refreshed row keeps whatever
    // record it had.
    if (record.unfinished) {
        // Listed as a failed repair until the retry installs the kept (or a fresh) package
        // and restores the marked backup.
        fresh->unfinished = true;
        fresh->appRemoved = record.appRemoved;
        fresh->ipafilepath = record.ipafilepath;
        fresh->failureReason = record.appRemoved ? std::string("上次修复未完成。") + kAppRemovedNote
                                                 : std::string(kUnfinishedRepairReason);
    }

    auto row = std::make_unique<CDeviceIpaItem>(manager_);
    row->SetFixedHeight(kRowHeight);
    IpaItemInfo& shown = *fresh;
    row->SetRecord(std::move(fresh));
    ShowRecordTexts(*row, shown);
    switch (kind) {
        case AppListKind::Unneeded:
            row->SetActionButtonVisible(false);
            row->SetState(STEP_IDLE);
            break;
        case AppListKind::Unsupported:
            row->SetState(STEP_UNSUPPORTED);
            break;
        case AppListKind::Recommend:
            row->SetCheckable(true);
            row->SetLatestVersion(Utf16(shown.ipaversion));
            row->SetState(shown.unfinished ? STEP_REPAIR_FAILED : STEP_IDLE);
            break;
    }
    // The record's step mirrors the row's starting state, which the state predicates read later.
    shown.stepstatus = row->GetState();
    row->ShowStep(row->GetState());
    created = true;
    // Add hands back the control it now owns; the cast is valid because a CDeviceIpaItem was
    // passed in.
    return static_cast<CDeviceIpaItem*>(ListOf(kind)->Add(std::move(row)));
}

void AppLists::UpdatePlaceholders(const AppClassification& classification) {
    const auto& recommended = classification.recommendItems;
    std::vector<CDeviceIpaItem*> recommendedRows = Rows(AppListKind::Recommend);
    // Store-only when no app is recommended, or when the single recommended app is the store app.
    // For example, with only the store app recommended and both other lists empty, all three
    // no-app pages show; with two unsupported apps, the no-recommend page shows instead.
    bool storeOnly = recommended.empty() || (recommended.size() == 1 && !recommendedRows.empty() &&
                                             recommendedRows.front()->Record() != nullptr &&
                                             IsStoreApp(*recommendedRows.front()->Record()));
    bool othersEmpty =
        classification.unsupportedItems.empty() && classification.unneededItems.empty();
    bool noApps = othersEmpty && storeOnly;
    bool nothingToRepair = !othersEmpty && storeOnly;
    for (kit::Control* page : noAppPages_) {
        page->SetVisible(noApps);
    }
    noRecommendAppPage_->SetVisible(nothingToRepair);
}

void AppLists::ClearAll() {
    for (AppListKind kind : kKinds) {
        ClearList(kind);
    }
    UpdateTabTitles();
    UpdateNoMatchTip();
}

void AppLists::ClearList(AppListKind kind) {
    kit::List* list = ListOf(kind);
    std::vector<CDeviceIpaItem*> rows = Rows(kind);
    // Each row is discarded before Remove so that its record, download and callbacks are cut
    // before the list destroys it.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        Discard(kind, **it);
        list->Remove(*it);
    }
}

void AppLists::Discard(AppListKind kind, CDeviceIpaItem& row) {
    if (kind == AppListKind::Recommend) {
        // Only recommended rows go through the pipeline's release; rows of the other lists just
        // lose their record.
        pipeline_.ReleaseItem(row);
    }
    row.SetVisible(false);
    // After this the row has no record, so searches, counts and state checks skip it.
    row.TakeRecord();
}

ShelvedRows AppLists::Shelve() {
    ShelvedRows shelf;
    for (AppListKind kind : kKinds) {
        // Rows returns a copy of the pointers, so taking rows out of the list during this loop is
        // fine.
        for (CDeviceIpaItem* row : Rows(kind)) {
            // The control taken out is the row itself.
            shelf.rows[static_cast<size_t>(kind)].emplace_back(
                static_cast<CDeviceIpaItem*>(ListOf(kind)->Take(row).release()));
        }
    }
    // The lists are now empty, so the titles lose their counts and the tip hides.
    UpdateTabTitles();
    UpdateNoMatchTip();
    return shelf;
}

void AppLists::Unshelve(ShelvedRows shelf, const AppClassification& classification) {
    for (AppListKind kind : kKinds) {
        kit::List* list = ListOf(kind);
        for (std::unique_ptr<CDeviceIpaItem>& row : shelf.rows[static_cast<size_t>(kind)]) {
            // Rows go back in their shelved order, with the visibility they had; the Filter below
            // then reapplies the current search to them.
            list->Add(std::move(row));
        }
    }
    UpdatePlaceholders(classification);
    Filter(filter_);
}

void AppLists::Release(ShelvedRows& shelf) {
    for (AppListKind kind : kKinds) {
        std::vector<std::unique_ptr<CDeviceIpaItem>>& rows = shelf.rows[static_cast<size_t>(kind)];
        // Each row is cut off its record and pipeline first; clearing the vector then destroys
        // them.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            Discard(kind, **it);
        }
        rows.clear();
    }
}

bool ShelvedRows::AnyRecommended(const std::function<bool(int32_t)>& predicate) const {
    const auto& recommended = rows[static_cast<size_t>(AppListKind::Recommend)];
    return std::any_of(
        recommended.begin(), recommended.end(),
        [&](const std::unique_ptr<CDeviceIpaItem>& row) { return IsRowInState(*row, predicate); });
}

void AppLists::Filter(const std::u16string& text) {
    // Stored so that Fill and Unshelve reapply the same search to later rows.
    filter_ = text;
    for (AppListKind kind : kKinds) {
        for (CDeviceIpaItem* row : Rows(kind)) {
            const IpaItemInfo* record = row->Record();
            // Disabled or recordless rows keep their visibility; this is how the hidden store app
            // stays hidden.
            if (row->IsEnabled() && record != nullptr) {
                row->SetVisible(SearchMatches(record->displayName, record->pinyin, text));
            }
        }
    }
    UpdateTabTitles();
    UpdateNoMatchTip();
}

int AppLists::SearchableRows(AppListKind kind, int* shown) const {
    int searchable = 0;
    *shown = 0;
    for (CDeviceIpaItem* row : Rows(kind)) {
        if (row->IsEnabled() && row->Record() != nullptr) {  // not the store app
            ++searchable;
            *shown += row->IsVisible() ? 1 : 0;
        }
    }
    return searchable;
}

void AppLists::UpdateTabTitles() {
    for (int i = 0; i < 3; ++i) {
        int shown = 0;
        // With 5 searchable rows of which 2 are visible, the title reads "推荐修复 (2)"; with none
        // searchable, the bare title shows.
        bool any = SearchableRows(kKinds[i], &shown) > 0;
        tabHeaders_[i]->SetText(any ? std::u16string(kTabTitles[i]) + u" (" +
                                          Utf16(std::to_string(shown)) + u")"
                                    : kTabTitles[i]);
    }
}

void AppLists::UpdateNoMatchTip() {
    const int page = static_cast<int>(ShownList());
    int shown = 0;
    bool searchable = SearchableRows(kKinds[page], &shown) > 0;
    std::u16string elsewhere;
    // Counts visible matches in every list, but only the lists other than the shown one are named.
    for (int i = 0; i < 3; ++i) {
        int matches = 0;
        SearchableRows(kKinds[i], &matches);
        if (i != page && matches > 0) {
            elsewhere +=
                (elsewhere.empty() ? u"" : u"、") + std::u16string(u"「") + kTabTitles[i] + u"」";
        }
    }
    noMatchTip_->SetText(elsewhere.empty() ? u"未找到匹配的应用"
                                           : u"未找到匹配的应用，" + elsewhere + u"中有匹配的应用");
    // An empty list shows its placeholders instead, so the tip needs searchable rows that the
    // search has hidden.
    noMatchTip_->SetVisible(searchable && shown == 0);
}
