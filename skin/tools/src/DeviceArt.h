// The phone and computer pictures of the connection page, the cable between them, and
// the connection-state marks.
#pragma once

#include "Paint.h"

namespace skinart {

// A dark phone seen from the front, filling `body`.
void drawPhone(cairo_t* cr, Rect body);
// A desktop computer with its stand, filling `box`; its left edge is solid so a cable can
// end behind it.
void drawComputer(cairo_t* cr, Rect box);
// A one-colour phone outline, for icons.
void drawPhoneOutline(cairo_t* cr, Rect body, double width, Color color);

void drawConnectedCable(cairo_t* cr, Rect box);
void drawDisconnectedCable(cairo_t* cr, Rect box);

void drawDeviceChecked(cairo_t* cr, Rect box);
void drawDeviceUnchecked(cairo_t* cr, Rect box);
// The person must act on the phone (unlock it, trust this computer): an amber padlock badge.
void drawDeviceWaiting(cairo_t* cr, Rect box);
// Something failed (the server, the app listing): a red badge with an exclamation mark.
void drawDeviceError(cairo_t* cr, Rect box);
// The status bar's USB plug.
void drawUsbPlug(cairo_t* cr, Rect box);
// The stand-in of an app icon not read yet: a rounded tile with an app grid.
void drawDefaultAppIcon(cairo_t* cr, Rect box);

// The small phone beside the device name on the title bar.
void drawTitlePhoneIcon(cairo_t* cr, Rect box);

}  // namespace skinart
