// Window chrome: the title bar, the search box, tabs, list headers, scroll bars, progress
// bars and the small badges of the list rows.
#pragma once

#include "Paint.h"

namespace skinart {

void drawTitleBar(cairo_t* cr, Rect box);
// The product mark: a white tile with the brand wrench, `size` pixels square.
void drawLogoTile(cairo_t* cr, double x, double y, double size);

void drawSearchBox(cairo_t* cr, Rect box);
void drawSearchButton(cairo_t* cr, Rect box);
void drawSearchCancel(cairo_t* cr, Rect box);

void drawTabBar(cairo_t* cr, Rect box);
void drawSelectedTab(cairo_t* cr, Rect box);

void drawListHeader(cairo_t* cr, Rect box);
void drawListHeaderItem(cairo_t* cr, Rect box);
void drawListHeaderSeparator(cairo_t* cr, Rect box);

void drawScrollTrack(cairo_t* cr, Rect box);
void drawScrollThumb(cairo_t* cr, Rect box);

void drawProgressBack(cairo_t* cr, Rect box);
void drawProgressFill(cairo_t* cr, Rect box);

void drawNewBadge(cairo_t* cr, Rect box);

}  // namespace skinart
