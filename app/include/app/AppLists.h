// The three app lists of the main window ("推荐修复", "暂不支持修复", "无需修复"): filling
// them with rows for classified records, their empty-list placeholders, the search over the
// visible list, and clearing them when the device goes away.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "repair/AppClassifier.h"

namespace kit {
class Control;
class List;
class PaintManager;
class TabLayout;
}  // namespace kit

class CDeviceIpaItem;
class RepairPipeline;
class MessageTarget;

enum class AppListKind { Recommend, Unsupported, Unneeded };

class AppLists {
public:
    AppLists(kit::PaintManager& manager, RepairPipeline& pipeline, MessageTarget& window);

    // Looks the lists, the tab layout and the placeholders up in the loaded layout.
    void Bind();

    // Fills the three lists from a classification (updating rows of apps already shown) and
    // sets the placeholders. Returns the store app's row when this fill created it (it is
    // never shown), else null.
    CDeviceIpaItem* Fill(const AppClassification& classification);
    // Removes every row; downloads are abandoned keeping their files.
    void ClearAll();
    // Shows the rows of the visible list whose name or pinyin contains `text`; all of them
    // for an empty text. Disabled rows are left alone.
    void Filter(const std::u16string& text);
    // Shows the no-match text when the search hides every row of the visible list.
    void UpdateNoMatchTip();

    std::vector<CDeviceIpaItem*> Rows(AppListKind kind) const;
    // A row of the recommended list is downloading or being repaired.
    bool IsAnyRecommendedRowInState(const std::function<bool(int32_t)>& predicate) const;

private:
    kit::List* ListOf(AppListKind kind) const;
    CDeviceIpaItem* AddOrUpdateItem(AppListKind kind, const IpaItemInfo& record, bool& created);
    void UpdatePlaceholders(const AppClassification& classification);
    void ClearList(AppListKind kind);

    kit::PaintManager& manager_;
    RepairPipeline& pipeline_;
    MessageTarget& window_;
    kit::List* lists_[3] = {};
    kit::TabLayout* tabs_ = nullptr;
    kit::Control* noAppPages_[3] = {};
    kit::Control* noRecommendAppPage_ = nullptr;
    kit::Control* noMatchTip_ = nullptr;
};
