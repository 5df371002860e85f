// A vertically scrolling list of rows (ListContainerElement or any control). The header is
// kept apart from the rows; a vertical scroll bar appears when the rows overflow. The wheel,
// clicks on the track (a page) and dragging the thumb scroll it; the arrow keys move the focus
// between rows that take the keyboard.
#pragma once

#include "kit/Container.h"

namespace kit {

class List : public Container {
public:
    std::u16string_view GetClass() const override { return u"List"; }

    Container* GetHeader() const { return header_.get(); }
    void SetHeader(std::unique_ptr<Container> header);
    int GetScrollPos() const { return scrollPos_; }
    int GetScrollRange() const;
    void SetScrollPos(int pos);
    // Scrolls the least amount that shows the row whole.
    void EnsureVisible(const Control* row);
    // Scrolls every list that holds the control so that its row shows (the manager lays the
    // window out again).
    static void ScrollIntoView(Control& control);

    void SetManager(PaintManager* manager, Control* parent) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    Control* FindControl(std::u16string_view name) override;
    Control* FindControlAt(Point point) override;
    void DoEvent(ControlEvent& event) override;

protected:
    void LayoutFlow(const Rect& area) override;
    void PaintChildren(Painter& painter) override;

private:
    // Up, Down, Home and End move the focus between the rows that take the keyboard; false
    // for other keys or when no such row holds the focus.
    bool MoveRowFocus(int key);
    Rect ScrollBarRect() const;
    Rect ThumbRect() const;
    void ApplyScrollBarStyle(std::string_view list);

    std::unique_ptr<Container> header_;
    bool scrollBarEnabled_ = false;
    int scrollBarWidth_ = 10;
    std::u16string thumbImage_;
    std::u16string trackImage_;
    int scrollPos_ = 0;
    int contentHeight_ = 0;
    int thumbGrab_ = -1;  // while the thumb is dragged: where it was grabbed, from its top
};

}  // namespace kit
