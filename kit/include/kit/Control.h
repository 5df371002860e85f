// The base of every control: identity, geometry, appearance, state, tag and the hooks for
// layout, painting and input. Texts and names are UTF-16; layout attribute values arrive as
// UTF-8 text.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kit/Color.h"
#include "kit/Geometry.h"

namespace kit {

class PaintManager;
class Painter;

// Text placement flags of labels and buttons.
enum TextStyle : unsigned {
    kAlignLeft = 0,
    kAlignCenter = 1u << 0,
    kAlignRight = 1u << 1,
    kVAlignCenter = 1u << 2,
    kVAlignBottom = 1u << 3,
    kSingleLine = 1u << 4,
    kEndEllipsis = 1u << 5,
    kWordBreak = 1u << 6,
};

struct ControlEvent {
    enum class Type {
        MouseEnter,
        MouseLeave,
        MouseMove,
        ButtonDown,
        ButtonUp,
        SetFocus,
        KillFocus,
        KeyDown,
        Char,
        Composition,
        ScrollWheel
    };
    Type type;
    Point point;
    int key = 0;               // KeyDown: virtual key
    unsigned modifiers = 0;    // KeyDown: kModShift, kModCtrl
    char16_t ch = 0;           // Char
    std::u16string_view text;  // Composition: the text an input method is composing
    int wheelSteps = 0;        // ScrollWheel: positive away from the user
    bool handled = false;      // KeyDown: the control used the key
};

class Control {
public:
    Control() = default;
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The kind as the layouts spell it ("Button", "List", ...).
    virtual std::u16string_view GetClass() const { return u"Control"; }

    const std::u16string& GetName() const { return name_; }
    void SetName(std::u16string name) { name_ = std::move(name); }
    PaintManager* GetManager() const { return manager_; }
    Control* GetParent() const { return parent_; }
    virtual void SetManager(PaintManager* manager, Control* parent);

    const std::u16string& GetText() const { return text_; }
    virtual void SetText(std::u16string text);
    const std::u16string& GetToolTip() const { return toolTip_; }
    void SetToolTip(std::u16string text) { toolTip_ = std::move(text); }
    // What the tooltip shows when the mouse rests on the control.
    virtual std::u16string GetShownToolTip() const { return toolTip_; }

    bool IsVisible() const { return visible_; }
    virtual void SetVisible(bool visible);
    // Visible itself and inside visible parents (and, for tab pages, the selected one).
    bool IsShownOnScreen() const;
    bool IsEnabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    bool IsMouseEnabled() const { return mouseEnabled_; }

    // Floating controls sit at their "pos" relative to the parent; others flow in it.
    bool IsFloat() const { return float_; }
    void SetFloat(bool isFloat);
    const Rect& GetFloatPos() const { return floatPos_; }
    void SetFloatPos(const Rect& pos);
    // The rectangle in window coordinates given by the last layout pass.
    const Rect& GetPos() const { return rect_; }
    virtual void SetPos(const Rect& rect);
    int GetFixedWidth() const { return fixedWidth_; }
    void SetFixedWidth(int width);
    int GetFixedHeight() const { return fixedHeight_; }
    void SetFixedHeight(int height);
    int GetMinWidth() const { return minWidth_; }
    int GetMaxWidth() const { return maxWidth_; }
    int GetMinHeight() const { return minHeight_; }
    int GetMaxHeight() const { return maxHeight_; }
    void SetMaxHeight(int height);
    const Rect& GetPadding() const { return padding_; }
    void SetPadding(const Rect& padding);
    // Width and height this control asks for in a flow (0: whatever is left).
    virtual Size EstimateSize(Size available) const;

    Argb GetBkColor() const { return bkColor_; }
    void SetBkColor(Argb color);
    // The background while the mouse is over the control or one of its children.
    void SetHotBkColor(Argb color);
    bool IsMouseOver() const;
    const std::u16string& GetBkImage() const { return bkImage_; }
    void SetBkImage(std::u16string description);
    Argb GetTextColor() const { return textColor_; }
    void SetTextColor(Argb color);
    int GetFont() const { return font_; }
    void SetFont(int index);
    unsigned GetTextStyle() const { return textStyle_; }
    void SetBorderRound(int radius);

    // An opaque value the application attaches (a pointer to its record, a row, ...).
    uintptr_t GetTag() const { return tag_; }
    void SetTag(uintptr_t tag) { tag_ = tag; }

    // Applies one layout attribute; unknown names are ignored.
    virtual void SetAttribute(std::string_view name, std::string_view value);
    // Applies a list written as name="value" pairs (the form of layout defaults).
    void ApplyAttributeList(std::string_view list);

    // This control or a descendant with the name; nullptr when none.
    virtual Control* FindControl(std::u16string_view name);
    // The innermost visible, mouse-enabled control under the point (window coordinates).
    virtual Control* FindControlAt(Point point);
    // Calls `visit` for this control and every descendant, parents first.
    virtual void ForEach(const std::function<void(Control&)>& visit);

    void Paint(Painter& painter);
    // Mouse and keyboard events; a control that uses a KeyDown sets `handled`.
    virtual void DoEvent(ControlEvent& event);
    virtual bool IsKeyboardFocusable() const { return false; }
    bool IsFocused() const;
    // Where the focus ring goes: just outside the control (a row draws it inside itself).
    virtual Rect FocusRingRect() const;

    void Invalidate();
    void NeedLayout();

protected:
    virtual void PaintBackground(Painter& painter);
    virtual void PaintStatusImage(Painter& painter);
    virtual void PaintText(Painter& painter);
    virtual void PaintChildren(Painter& painter);
    void SetTextStyle(unsigned style) { textStyle_ = style; }
    static bool ParseBool(std::string_view value) { return value == "true"; }
    static int ParseInt(std::string_view value);
    static std::u16string Utf16(std::string_view utf8);

    Rect rect_;
    Argb textColor_ = 0xFF000000;
    Argb disabledTextColor_ = 0xFFA7A6AA;
    Rect textPadding_;

private:
    std::u16string name_;
    std::u16string text_;
    std::u16string toolTip_;
    PaintManager* manager_ = nullptr;
    Control* parent_ = nullptr;
    bool visible_ = true;
    bool enabled_ = true;
    bool mouseEnabled_ = true;
    bool float_ = false;
    Rect floatPos_;
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
    int minWidth_ = 0;
    int maxWidth_ = 9999;
    int minHeight_ = 0;
    int maxHeight_ = 9999;
    Rect padding_;
    Argb bkColor_ = 0;
    Argb hotBkColor_ = 0;
    std::u16string bkImage_;
    Argb borderColor_ = 0;
    int borderSize_ = 0;
    int borderRound_ = 0;
    int font_ = -1;
    unsigned textStyle_ = kVAlignCenter | kSingleLine;
    uintptr_t tag_ = 0;
};

}  // namespace kit
