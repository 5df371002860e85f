// Pictures of the dialogs: the drop shadow behind every dialog, the title and body icons,
// and the "copied" bubble of the guide dialog.
#pragma once

#include "Paint.h"

namespace skinart {

// Width of the shadow band around a dialog; the shadow window is this much larger on
// every side.
inline constexpr double kShadowBand = 6;

// A soft shadow: fully transparent at the outer edge, densest at the dialog's border,
// clear in the middle so the picture stretches as a nine-part image.
void drawDialogShadow(cairo_t* cr, Rect box);

void drawTipIcon(cairo_t* cr, Rect box);
void drawRepairFlagIcon(cairo_t* cr, Rect box);
void drawPhoneDisconnectedIcon(cairo_t* cr, Rect box);
void drawCopiedBubble(cairo_t* cr, Rect box);

}  // namespace skinart
