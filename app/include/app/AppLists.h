// The three app lists of the main window ("推荐修复", "暂不支持修复", "无需修复"): filling
// them with rows for classified records, their empty-list placeholders, the search over the
// visible list, and clearing them when the device goes away.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "repair/AppClassifier.h"

namespace kit {
class Control;
class List;
class Option;
class PaintManager;
class TabLayout;
}  // namespace kit

class CDeviceIpaItem;
class RepairPipeline;
class MessageTarget;

enum class AppListKind { Recommend, Unsupported, Unneeded };

// The tab headers of the three lists, in list order.
inline constexpr const char16_t* kTabHeaderNames[] = {u"recommend_repair", u"not_surport_rapair",
                                                      u"neednt_repair"};

// The rows of a device that is not shown, taken out of the lists whole: their downloads and
// device commands go on, their messages still reach them, and they come back as they are.
struct ShelvedRows {
    std::array<std::vector<std::unique_ptr<CDeviceIpaItem>>, 3> rows;  // in list order

    // A row of the recommended list is in a state the predicate accepts.
    bool AnyRecommended(const std::function<bool(int32_t)>& predicate) const;
};

class AppLists {
public:
    AppLists(kit::PaintManager& manager, RepairPipeline& pipeline, MessageTarget& window);

    // Looks the lists, the tabs and the placeholders up in the loaded layout; throws
    // kit::MissingControl naming the first one it lacks.
    void Bind();
    // Shows that list's tab, its header selected and marked.
    void ShowList(AppListKind kind);
    AppListKind ShownList() const;

    // Fills the three lists from a classification (updating rows of apps already shown) and
    // sets the placeholders. Returns the store app's row when this fill created it (it is
    // never shown), else null.
    CDeviceIpaItem* Fill(const AppClassification& classification);
    // Removes every row; downloads are abandoned keeping their files.
    void ClearAll();
    // Takes every row out of the lists, to be shown again later with Unshelve.
    ShelvedRows Shelve();
    // Puts shelved rows back into the empty lists, with the placeholders of their
    // classification and the search in force.
    void Unshelve(ShelvedRows shelf, const AppClassification& classification);
    // Ends the rows of a device that has left while not shown, as ClearAll does.
    void Release(ShelvedRows& shelf);
    // Shows the rows of all three lists whose name or pinyin contains `text`; all of them for
    // an empty text. Disabled rows are left alone. Rows added later follow the same search.
    // Each tab's title counts the rows it shows.
    void Filter(const std::u16string& text);
    // Shows the no-match text when the search hides every row of the visible list, naming the
    // tabs that do hold matches.
    void UpdateNoMatchTip();

    std::vector<CDeviceIpaItem*> Rows(AppListKind kind) const;
    // A row of the recommended list is downloading or being repaired.
    bool IsAnyRecommendedRowInState(const std::function<bool(int32_t)>& predicate) const;
    // The names of the recommended apps whose device steps are running or were cut by the
    // device's leaving, each in
    // 「」 and joined by "、"; empty when there are none.
    std::u16string NamesOfRepairsOnDevice() const;

private:
    kit::List* ListOf(AppListKind kind) const;
    CDeviceIpaItem* AddOrUpdateItem(AppListKind kind, const IpaItemInfo& record, bool& created);
    void UpdatePlaceholders(const AppClassification& classification);
    void ClearList(AppListKind kind);
    // Cuts a row off its record, its download and its callbacks before it is destroyed.
    void Discard(AppListKind kind, CDeviceIpaItem& row);
    // The rows of a list a search can show or hide (not the store app's); `shown` counts the
    // ones shown now.
    int SearchableRows(AppListKind kind, int* shown) const;
    void UpdateTabTitles();

    kit::PaintManager& manager_;
    RepairPipeline& pipeline_;
    MessageTarget& window_;
    kit::List* lists_[3] = {};
    kit::TabLayout* tabs_ = nullptr;
    kit::Control* noAppPages_[3] = {};
    kit::Control* noRecommendAppPage_ = nullptr;
    kit::Control* noMatchTip_ = nullptr;
    kit::Option* tabHeaders_[3] = {};
    std::u16string filter_;
};
