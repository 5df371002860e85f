/*
 * Builds the fixed list of skin pictures, each entry pairing a file name, strip size, frame count,
 * backdrop, frame labels and usage note with a function that draws one frame into a box. Small
 * adapters wrap the art modules' painters into the common three-argument form: single-frame
 * painters drop the frame index, and the dialog close and delete pictures bind a fixed state
 * because each state is its own file. skinImages hands out the list, built on its first call.
 */
#include "Catalogue.h"

#include "ButtonArt.h"
#include "ChromeArt.h"
#include "DeviceArt.h"
#include "DialogArt.h"
#include "IllustrationArt.h"

namespace skinart {

namespace {

using Draw = std::function<void(cairo_t*, Rect, int)>;

// Frame labels shared by the four-frame and three-frame button strips; one-frame entries pass an
// empty string.
constexpr const char* kButtonFrames = "normal, hot, pushed, disabled";
constexpr const char* kPressFrames = "normal, hot, pushed";

// A picture of one frame drawn by `paint`.
Draw single(void (*paint)(cairo_t*, Rect)) {
    // The frame index is dropped because these painters draw a single picture.
    return [paint](cairo_t* cr, Rect box, int) { paint(cr, box); };
}

// The frame index passes straight through for multi-frame strips.
Draw frames(void (*paint)(cairo_t*, Rect, int)) {
    return [paint](cairo_t* cr, Rect box, int frame) { paint(cr, box, frame); };
}

// One of the dialogs' three separate close-cross pictures.
Draw dialogClose(int state) {
    // The state is bound when the entry is built and the frame index passed in is ignored, since
    // each state is its own one-frame file.
    return [state](cairo_t* cr, Rect box, int) { drawDialogClose(cr, box, state); };
}

// Binds a state the same way for the three 16-px delete-button files.
Draw abortButton(int state) {
    return [state](cairo_t* cr, Rect box, int) { drawAbort(cr, box, state); };
}

// The caption is kept as a std::string inside the lambda, so the string_view drawButtonFrame
// receives points at storage that lives as long as the catalogue entry.
Draw button(ButtonFamily family, std::string caption, double fontPx) {
    return [family, caption, fontPx](cairo_t* cr, Rect box, int frame) {
        drawButtonFrame(cr, box, family, frame, caption, fontPx);
    };
}

// The list row's action buttons: 90 × 28 frames with the caption in the picture, because
// the row empties the button's text when it gives the button a role.
SkinImage rowButton(std::string name, ButtonFamily family, std::string caption, std::string usage) {
    // 360 px over 4 frames gives 90-px frames: normal, hot, pushed, disabled.
    return {std::move(name),
            360,
            28,
            4,
            Backdrop::White,
            kButtonFrames,
            std::move(usage),
            button(family, std::move(caption), 13)};
}

// Builds the table once for skinImages; the order of entries is the order callers iterate.
std::vector<SkinImage> makeCatalogue() {
    // Short aliases keep the rows narrow; B marks pictures that sit on the brand colour.
    const auto W = Backdrop::White;
    const auto B = Backdrop::Brand;
    // Each row gives, in SkinImage field order, name, strip width, height, frame count, backdrop,
    // frame labels, usage and painter. Frame width is strip width over frame count: minimise and
    // close 75 / 3 = 25 px, refresh 248 / 4 = 62, dialog ok and cancel 174 / 3 = 58, feedback 450
    // / 5 = 90 to match the row buttons plus a fifth sent frame, and the check box 100 / 5 = 20,
    // one per drawCheckboxFrame state.
    return {
        // Title bar and window frame.
        {"titlebar.png", 979, 130, 1, B, "", "main window title bar", single(drawTitleBar)},
        {"mix.png", 75, 26, 3, B, kPressFrames, "title bar minimise button `minbtn`",
         frames(drawMinimiseFrame)},
        {"close.png", 75, 26, 3, B, kPressFrames, "title bar close button `closebtn`",
         frames(drawCloseFrame)},
        {"iphone_icon.png", 16, 25, 1, B, "", "title bar, left of `DeviceName`",
         single(drawTitlePhoneIcon)},
        {"dlgbkshadow.png", 198, 135, 1, W, "",
         "dialog drop shadow, nine-part with corners 40,8,8,8", single(drawDialogShadow)},
        // Search.
        {"search_edit.png", 238, 28, 1, B, "", "`SearchContainer` background",
         single(drawSearchBox)},
        {"search_btn.png", 22, 22, 1, W, "", "`SearchCancelBtn` while no search is active",
         single(drawSearchButton)},
        {"search_cancel.png", 22, 22, 1, W, "", "`SearchCancelBtn` while a search is active",
         single(drawSearchCancel)},
        // Buttons.
        {"refresh_btn.png", 248, 28, 4, B, kButtonFrames, "title bar `refresh_btn` (刷新)",
         frames(drawRefreshFrame)},
        {"onekey_repair_btn.png", 360, 28, 4, W, kButtonFrames, "tab bar `repair_all` (一键修复)",
         button(ButtonFamily::Primary, "一键修复", 13)},
        rowButton("repair_btn.png", ButtonFamily::Primary, "修复", "row action, repair role"),
        rowButton("pause_btn.png", ButtonFamily::Outline, "暂停", "row action, pause role"),
        rowButton("resume_btn.png", ButtonFamily::Primary, "继续", "row action, resume role"),
        rowButton("retry_btn.png", ButtonFamily::Primary, "重试", "row action, retry role"),
        {"feedback_btn.png", 450, 28, 5, W, "normal, hot, pushed, disabled, feedback sent",
         "row action, feedback role", frames(drawFeedbackFrame)},
        {"ok_btn.png", 174, 28, 3, W, kPressFrames, "dialog `okbtn` (确定)",
         button(ButtonFamily::Primary, "确定", 12)},
        {"cancel_btn.png", 174, 28, 3, W, kPressFrames, "dialog `cancelbtn` (取消)",
         button(ButtonFamily::Neutral, "取消", 12)},
        {"dlg_close_btn_n.png", 14, 14, 1, W, "", "dialog `closebtn`, normal", dialogClose(0)},
        {"dlg_close_btn_h.png", 14, 14, 1, W, "", "dialog `closebtn`, hot", dialogClose(1)},
        {"dlg_close_btn_p.png", 14, 14, 1, W, "", "dialog `closebtn`, pushed", dialogClose(2)},
        // Check box.
        {"checkbox.png", 100, 20, 5, W, "normal, hot/pushed, ticked, disabled, ticked+disabled",
         "`AllItemCheckbox`, `AppItemCheckbox`", frames(drawCheckboxFrame)},
        // Lists and tabs.
        {"tab_bg.png", 980, 40, 1, W, "", "tab bar background", single(drawTabBar)},
        {"tab_header_selected_bg.png", 224, 39, 1, W, "", "selected tab option",
         single(drawSelectedTab)},
        {"list_header_bg.png", 20, 30, 1, W, "", "list header (stretched)", single(drawListHeader)},
        {"list_header_item_bg.png", 20, 30, 1, W, "", "list header column (stretched)",
         single(drawListHeaderItem)},
        {"list_header_sep.png", 1, 30, 1, W, "", "list header column separator",
         single(drawListHeaderSeparator)},
        {"scrollbar_bg.png", 10, 20, 1, W, "", "scroll bar track, corners 2",
         single(drawScrollTrack)},
        {"scrollbar_handle.png", 10, 20, 1, W, "", "scroll bar thumb, corners 2",
         single(drawScrollThumb)},
        {"progress_back.png", 20, 6, 1, W, "", "`AppItemProgress` track, corners 5,1,5,1",
         single(drawProgressBack)},
        {"progress_fore_blue.png", 20, 6, 1, W, "", "`AppItemProgress` fill, corners 5,1,5,1",
         single(drawProgressFill)},
        // List rows.
        {"new_icon.png", 36, 16, 1, W, "", "`AppItemNewIcon`, newer catalogue version",
         single(drawNewBadge)},
        // Device page.
        {"iphone_black.png", 70, 120, 1, W, "", "no-device page, the phone", single(drawPhone)},
        {"imac_black.png", 272, 230, 1, W, "", "no-device page, the computer",
         single(drawComputer)},
        {"device_connect_line.png", 214, 40, 1, W, "", "`device_connect_line`, device attached",
         single(drawConnectedCable)},
        {"device_disconnect_line.png", 214, 40, 1, W, "", "`device_connect_line`, no device",
         single(drawDisconnectedCable)},
        {"checked_device.png", 38, 38, 1, W, "", "`device_connect_flag`, device attached",
         single(drawDeviceChecked)},
        {"unchecked_device.png", 38, 38, 1, W, "",
         "`device_connect_flag`, no device; guide dialog title", single(drawDeviceUnchecked)},
        {"device_waiting.png", 38, 38, 1, W, "",
         "`device_connect_flag`, the phone waits for the person (locked, trust)",
         single(drawDeviceWaiting)},
        {"device_error.png", 38, 38, 1, W, "",
         "`device_connect_flag`, server out of reach or apps not listed", single(drawDeviceError)},
        {"BottomL_usb.png", 16, 16, 1, W, "", "status bar `DeviceUsb`", single(drawUsbPlug)},
        {"default_icon.png", 50, 50, 1, W, "", "`AppItemIcon` until the app's icon is read",
         single(drawDefaultAppIcon)},
        // Empty-list pages.
        {"no_apps_icon.png", 88, 92, 1, W, "", "`no_app_page1..3`, device without apps",
         single(drawNoAppsPicture)},
        {"no_recommend_icon.png", 88, 92, 1, W, "", "`no_recommend_app_page`, nothing to repair",
         single(drawAllHealthyPicture)},
        // Dialogs.
        {"tip_icon.png", 18, 18, 1, W, "", "confirmation dialogs, title row", single(drawTipIcon)},
        {"repair_flag_icon.png", 56, 56, 1, W, "", "quit and one-key repair dialogs, body",
         single(drawRepairFlagIcon)},
        {"iphone_disconnnect.png", 56, 56, 1, W, "", "disconnect notice, body",
         single(drawPhoneDisconnectedIcon)},
        {"guide1.png", 160, 160, 1, W, "", "guide dialog, method 1 (other USB port)",
         single(drawGuideOtherPort)},
        {"guide2.png", 160, 160, 1, W, "", "guide dialog, method 2 (rear USB port)",
         single(drawGuideRearPort)},
        {"guide3.png", 160, 160, 1, W, "", "guide dialog, method 3 (other cable)",
         single(drawGuideOtherCable)},
        {"copy_qq_num_tip.png", 117, 32, 1, W, "", "guide dialog `copy_qq_num_tip` bubble",
         single(drawCopiedBubble)},
        // The hidden row delete button.
        {"abort_n.png", 16, 16, 1, W, "", "`AppItemDelBtn` (hidden), normal", abortButton(0)},
        {"abort_h.png", 16, 16, 1, W, "", "`AppItemDelBtn` (hidden), hot", abortButton(1)},
        {"abort_p.png", 16, 16, 1, W, "", "`AppItemDelBtn` (hidden), pushed", abortButton(2)},
    };
}

}  // namespace

const std::vector<SkinImage>& skinImages() {
    // The function-local static is built on the first call only, with thread-safe initialisation
    // under C++11 rules; every call returns the same vector.
    static const std::vector<SkinImage> images = makeCatalogue();
    return images;
}

}  // namespace skinart
