// Frames of the skin's push buttons and check box. Frame numbers follow the strips:
// 0 normal, 1 hot, 2 pushed, 3 disabled.
#pragma once

#include "Paint.h"

#include <string_view>

namespace skinart {

// How a button presents itself: the filled primary action, the outlined secondary action,
// the neutral dismiss action, and the translucent button that sits on the brand blue.
enum class ButtonFamily { Primary, Outline, Neutral, OnBrand };

void drawButtonFrame(cairo_t* cr, Rect box, ButtonFamily family, int frame,
                     std::string_view caption, double fontPx);

// The feedback button: frames 0..3 like any outlined button, frame 4 the quiet
// "already sent" look.
void drawFeedbackFrame(cairo_t* cr, Rect box, int frame);

// The title-bar refresh button: arrow and caption on the brand blue.
void drawRefreshFrame(cairo_t* cr, Rect box, int frame);

// Minimise and close on the title bar: frames normal, hot, pushed.
void drawMinimiseFrame(cairo_t* cr, Rect box, int frame);
void drawCloseFrame(cairo_t* cr, Rect box, int frame);

// The dialogs' small close cross; `frame` 0 normal, 1 hot, 2 pushed.
void drawDialogClose(cairo_t* cr, Rect box, int frame);

// The hidden row "delete" button; `frame` 0 normal, 1 hot, 2 pushed.
void drawAbort(cairo_t* cr, Rect box, int frame);

// Check box frames: 0 normal, 1 hot or pushed, 2 ticked, 3 disabled, 4 ticked and disabled.
void drawCheckboxFrame(cairo_t* cr, Rect box, int frame);

}  // namespace skinart
