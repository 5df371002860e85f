/*
 * Applies Label's text attributes to its style bits and padding, and paints its text while
 * recording whether the text was cut off.
 */
#include "kit/Label.h"

#include "kit/Painter.h"

namespace kit {

void Label::SetAttribute(std::string_view name, std::string_view value) {
    // Each text attribute edits a copy of the style bits, which is stored once at the end. Other
    // names go to Control::SetAttribute and return before the style is set or the label
    // invalidated.
    unsigned style = GetTextStyle();
    if (name == "align") {
        style &= ~(kAlignCenter | kAlignRight);
        // Any value other than center or right means left.
        style |= value == "center" ? kAlignCenter : value == "right" ? kAlignRight : kAlignLeft;
    } else if (name == "valign") {
        style &= ~(kVAlignCenter | kVAlignBottom);
        // Clears both vertical alignment bits first; an unknown value leaves neither bit set.
        style |= value == "vcenter" || value == "center" ? kVAlignCenter
                 : value == "bottom"                     ? kVAlignBottom
                                                         : 0u;
    } else if (name == "endellipsis") {
        style = ParseBool(value) ? (style | kEndEllipsis) : (style & ~kEndEllipsis);
    } else if (name == "wordbreak" || name == "multiline") {
        // wordbreak and multiline are one switch: on allows wrapping and clears single-line mode,
        // off does the reverse.
        style = ParseBool(value) ? ((style | kWordBreak) & ~kSingleLine)
                                 : ((style & ~kWordBreak) | kSingleLine);
    } else if (name == "textpadding") {
        textPadding_ = ParseRect(value).value_or(Rect{});
    } else {
        Control::SetAttribute(name, value);
        return;
    }
    SetTextStyle(style);
    Invalidate();
}

std::u16string Label::GetShownToolTip() const {
    // Without an explicit tooltip, the full text serves as the tooltip while the last paint found
    // it cut off.
    return GetToolTip().empty() && cut_ ? GetText() : GetToolTip();
}

void Label::PaintText(Painter& painter) {
    Rect box{rect_.left + textPadding_.left, rect_.top + textPadding_.top,
             rect_.right - textPadding_.right, rect_.bottom - textPadding_.bottom};
    // cut_ is recomputed on every paint, so it reflects the size the label was last drawn at.
    cut_ = (GetTextStyle() & kEndEllipsis) != 0 && !GetText().empty() &&
           painter.TextWidth(GetText(), GetFont()) > box.Width();
    painter.DrawText(box, GetText(), GetFont(), IsEnabled() ? textColor_ : disabledTextColor_,
                     GetTextStyle());
}

}  // namespace kit
