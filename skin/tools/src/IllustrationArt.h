// The larger line illustrations: the three methods of the no-device guide and the
// pictures of the empty-list notices. They share a tinted backdrop, brand-blue lines and
// dark device parts.
#pragma once

#include "Paint.h"

namespace skinart {

// Method 1: move the cable to another USB port.
void drawGuideOtherPort(cairo_t* cr, Rect box);
// Method 2: on a desktop, use a port at the back of the case.
void drawGuideRearPort(cairo_t* cr, Rect box);
// Method 3: use another cable.
void drawGuideOtherCable(cairo_t* cr, Rect box);

// The device has no apps at all: an empty, open box.
void drawNoAppsPicture(cairo_t* cr, Rect box);
// Every app is healthy: a shield with a tick.
void drawAllHealthyPicture(cairo_t* cr, Rect box);

}  // namespace skinart
