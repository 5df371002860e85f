// A control that owns children. The plain container stacks its in-flow children on top of
// each other over its whole area; the layouts below arrange them in a row or a column.
#pragma once

#include <memory>
#include <vector>

#include "kit/Control.h"

namespace kit {

class Container : public Control {
public:
    std::u16string_view GetClass() const override { return u"Container"; }

    // Takes ownership; returns the added control.
    Control* Add(std::unique_ptr<Control> control);
    Control* AddAt(std::unique_ptr<Control> control, int index);
    // Destroys the control; false when it is not a child.
    bool Remove(Control* control);
    // Takes the control out without destroying it (null when it is not a child); it stays
    // with the paint manager, so it may be changed and added again later.
    std::unique_ptr<Control> Take(Control* control);
    bool RemoveAt(int index);
    void RemoveAll();
    int GetCount() const { return static_cast<int>(children_.size()); }
    Control* GetItemAt(int index) const;
    int GetItemIndex(const Control* control) const;

    const Rect& GetInset() const { return inset_; }
    void SetInset(const Rect& inset);
    int GetChildPadding() const { return childPadding_; }
    // Whether the child takes part in layout, painting and hit tests.
    virtual bool IsChildShown(const Control& child) const { return child.IsVisible(); }

    void SetManager(PaintManager* manager, Control* parent) override;
    void SetPos(const Rect& rect) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    Control* FindControl(std::u16string_view name) override;
    Control* FindControlAt(Point point) override;
    void ForEach(const std::function<void(Control&)>& visit) override;

protected:
    void PaintChildren(Painter& painter) override;
    // Places the in-flow children inside `area`; floating ones are placed by SetPos.
    virtual void LayoutFlow(const Rect& area);
    void PlaceFloating(const Rect& area);
    Rect InnerArea() const;

    std::vector<std::unique_ptr<Control>> children_;

private:
    Rect inset_;
    int childPadding_ = 0;
};

}  // namespace kit
