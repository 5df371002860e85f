/*
 * Builds mock-ups of the main window by painting the generated pictures from an ImageShelf at
 * fixed offsets, with captions and sample rows added on top. drawScenes stacks the pieces from top
 * to bottom: the title bar, the list page with six sample rows, the no-device page, then a shaded
 * band with two confirm dialogs above the guide dialog. scenesHeight adds up the same heights and
 * gaps, so the two must change together. Every picture is fetched from the shelf by file name, so
 * a missing file throws from the shelf's get.
 */
#include "Scenes.h"

#include "Paint.h"

#include <string>
#include <vector>

namespace skinart {

namespace {

using namespace palette;

constexpr double kWidth = 980;
constexpr double kSpacing = 16;
constexpr double kTitleHeight = 130;
constexpr double kRowHeight = 60;
constexpr int kRowCount = 6;
// The tab header is 40 pixels high and is followed by six 60-pixel rows, giving 400. This matches
// drawDevicePageScene, which places row i at y + 40 + i × 60.
constexpr double kDevicePageHeight = 40 + kRowHeight * kRowCount;
constexpr double kNoDevicePageHeight = 550;
constexpr double kConfirmRowHeight = 240;
constexpr double kGuideRowHeight = 460;
constexpr Color kDialogBackdrop = Color::argb(0xFFDCE2E8);
constexpr Color kStatusGrey = Color::argb(0xFF585858);

// Paints `name` stretched over `dest` as a nine-part image: the borders keep their size,
// the middle stretches.
void paintNinePart(cairo_t* cr, ImageShelf& shelf, const std::string& name, Rect dest, double left,
                   double top, double right, double bottom) {
    cairo_surface_t* source = shelf.get(name);
    const double sw = cairo_image_surface_get_width(source);
    const double sh = cairo_image_surface_get_height(source);
    // Four edges per axis cut source and destination into three spans each. The borders keep their
    // size and only the middle stretches. For a 20-wide source with left and right 5 stretched to
    // 140, the columns 0–5, 5–15 and 15–20 map to 0–5, 5–135 and 135–140, so the middle is scaled
    // by 13.
    const double sx[] = {0, left, sw - right, sw};
    const double sy[] = {0, top, sh - bottom, sh};
    const double dx[] = {dest.x, dest.x + left, dest.x + dest.w - right, dest.x + dest.w};
    const double dy[] = {dest.y, dest.y + top, dest.y + dest.h - bottom, dest.y + dest.h};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const double sourceW = sx[col + 1] - sx[col];
            const double sourceH = sy[row + 1] - sy[row];
            const double destW = dx[col + 1] - dx[col];
            const double destH = dy[row + 1] - dy[row];
            // Empty spans are skipped. This covers a zero margin, or a destination narrower than
            // both borders together: a 5% progress bar is 7 wide, which leaves its middle at -3.
            if (sourceW <= 0 || sourceH <= 0 || destW <= 0 || destH <= 0) {
                continue;
            }
            cairo_save(cr);
            // The clip keeps each piece inside its cell. The source offset is given in source
            // pixels because it is set after the translate and scale.
            cairo_rectangle(cr, dx[col], dy[row], destW, destH);
            cairo_clip(cr);
            cairo_translate(cr, dx[col], dy[row]);
            cairo_scale(cr, destW / sourceW, destH / sourceH);
            cairo_set_source_surface(cr, source, -sx[col], -sy[row]);
            // Pad extension repeats the edge pixels instead of transparent black, so samples
            // filtered at a cell edge do not fade the seams between pieces.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_paint(cr);
            cairo_restore(cr);
        }
    }
}

void drawTitleBarScene(cairo_t* cr, ImageShelf& shelf, double x, double y) {
    // The brand fill lies under titlebar.png, so transparent parts of that picture show brand
    // blue.
    fillRoundedRect(cr, {x, y, kWidth, kTitleHeight}, 0, kBrand);
    shelf.paintFrame(cr, "titlebar.png", x, y);
    // The strip buttons pass a frame count and an index, so different frames of the strips can be
    // compared in one place.
    shelf.paintFrame(cr, "mix.png", x + 921, y, 3, 0);
    shelf.paintFrame(cr, "close.png", x + 947, y, 3, 1);
    shelf.paintFrame(cr, "search_edit.png", x + 644, y + 94);
    drawText(cr, "搜索全部应用", {x + 654, y + 95, 198, 26}, 12, Color::argb(0xFFA7A6AA),
             Align::Left);
    shelf.paintFrame(cr, "search_btn.png", x + 852, y + 96);
    shelf.paintFrame(cr, "refresh_btn.png", x + 900, y + 94, 4, 0);
    shelf.paintFrame(cr, "iphone_icon.png", x + 840, y + 50);
    drawText(cr, "设备未连接", {x + 862, y + 50, 107, 25}, 12, kWhite, Align::Left);
    drawText(cr,
             "温馨提示：修复过程中请不要拔掉设备，以免出现旧安装包已卸载，新安装包未安装的情况。",
             {x + 21, y + 100, 600, 25}, 12, kWhite, Align::Left);
}

// One sample list row. The frame fields choose which frame of the checkbox and button strips is
// shown, and buttonFrames must match the strip's frame count.
struct RowSample {
    std::string name;
    Color iconColor;
    std::string version;
    bool upgrade;
    std::string size;
    std::string status;
    bool statusBlue;
    int progress;  // negative: bar hidden
    std::string button;
    int buttonFrames;
    int buttonFrame;
    int checkboxFrame;
};

void drawRow(cairo_t* cr, ImageShelf& shelf, double x, double y, const RowSample& row) {
    shelf.paintFrame(cr, "checkbox.png", x + 80, y + 20, 5, row.checkboxFrame);
    const Rect icon{x + 114, y + 5, 50, 50};
    fillVerticalGradient(cr, icon, 11, row.iconColor.mix(kWhite, 0.25), row.iconColor);
    // The caption is the first three bytes of the name. For these names that is exactly one
    // character, because each of these characters takes three bytes in UTF-8.
    drawText(cr, row.name.substr(0, 3), icon, 20, kWhite);
    if (row.upgrade) {
        shelf.paintFrame(cr, "new_icon.png", x + 144, y + 2);
    }
    drawText(cr, row.name, {x + 174, y + 18, 136, 21}, 16, kInk, Align::Left);
    drawText(cr, row.version, {x + 310, y + 18, 140, 21}, 12, kText);
    drawText(cr, row.size, {x + 450, y + 18, 100, 21}, 12, kText);
    drawText(cr, row.status, {x + 550, y + 18, 212, 21}, 12, row.statusBlue ? kBrand : kStatusGrey);
    // Progress 0 shows only the empty track. A value above 0 fills that share of the 140-pixel
    // bar, so 45 fills 63 pixels.
    if (row.progress >= 0) {
        const Rect bar{x + 586, y + 38, 140, 6};
        paintNinePart(cr, shelf, "progress_back.png", bar, 5, 1, 5, 1);
        if (row.progress > 0) {
            paintNinePart(cr, shelf, "progress_fore_blue.png",
                          {bar.x, bar.y, bar.w * row.progress / 100, bar.h}, 5, 1, 5, 1);
        }
    }
    shelf.paintFrame(cr, row.button, x + 828, y + 15, row.buttonFrames, row.buttonFrame);
    // A 1-pixel separator on the last line of the 60-pixel row.
    fillRoundedRect(cr, {x, y + 59, kWidth, 1}, 0, Color::argb(0xFFF0F2F4));
}

void drawDevicePageScene(cairo_t* cr, ImageShelf& shelf, double x, double y) {
    fillRoundedRect(cr, {x, y, kWidth, kDevicePageHeight}, 0, kWhite);
    shelf.paintFrame(cr, "tab_bg.png", x, y);
    shelf.paintFrame(cr, "checkbox.png", x + 80, y + 7, 5, 2);
    shelf.paintFrame(cr, "onekey_repair_btn.png", x + 114, y + 5, 4, 0);
    const char* tabs[] = {"推荐修复", "暂不支持修复", "无需修复"};
    for (int tab = 0; tab < 3; ++tab) {
        // The three tabs sit 224 pixels apart starting at x + 240. Only the first uses the
        // selected-tab picture; the others get a flat grey fill and grey text.
        const Rect option{x + 240 + tab * 224.0, y, 224, 39};
        if (tab == 0) {
            shelf.paintFrame(cr, "tab_header_selected_bg.png", option.x, option.y);
        } else {
            fillRoundedRect(cr, option, 0, Color::argb(0xFFF0F0F0));
        }
        drawText(cr, tabs[tab], option, 12,
                 tab == 0 ? Color::argb(0xFF000000) : Color::argb(0xFF737373));
    }
    // Each sample pairs a status and progress value with a button strip and frame, so the same row
    // appears in several states side by side.
    const std::vector<RowSample> rows = {
        {"天气预报", Color::argb(0xFF2DB7F5), "V8.0.1 → V8.0.2", true, "245.31 MB", "", false, -1,
         "repair_btn.png", 4, 0, 2},
        {"记账本", Color::argb(0xFF2EC27E), "V 10.5.20", false, "318.02 MB", "下载安装包(45%)",
         true, 45, "pause_btn.png", 4, 1, 4},
        {"单词卡片", Color::argb(0xFFFF8A3D), "V 10.31.0", false, "402.77 MB", "下载安装包(62%)",
         true, 62, "resume_btn.png", 4, 0, 2},
        {"地图导航", Color::argb(0xFF3D8BFF), "V 13.06", false, "512.40 MB", "修复中 (40%)", true,
         40, "pause_btn.png", 4, 3, 4},
        {"音乐播放器", Color::argb(0xFFE5484D), "V 9.0.15", false, "199.85 MB", "修复失败", false,
         70, "retry_btn.png", 4, 1, 0},
        {"相册编辑", Color::argb(0xFFA66BFF), "V 7.62.0", false, "287.16 MB", "", false, -1,
         "feedback_btn.png", 5, 4, 0},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The rows start below the 40-pixel tab header.
        drawRow(cr, shelf, x, y + 40 + i * kRowHeight, rows[i]);
    }
}

void drawNoDevicePageScene(cairo_t* cr, ImageShelf& shelf, double x, double y) {
    fillRoundedRect(cr, {x, y, kWidth, kNoDevicePageHeight}, 0, kWhite);
    shelf.paintFrame(cr, "unchecked_device.png", x + 212, y + 98);
    drawText(cr, "请使用数据线连接您的设备", {x + 261, y + 98, 400, 38}, 26, kInk, Align::Left);
    shelf.paintFrame(cr, "iphone_black.png", x + 218, y + 200);
    shelf.paintFrame(cr, "device_disconnect_line.png", x + 288, y + 240);
    shelf.paintFrame(cr, "imac_black.png", x + 477, y + 175);
    drawText(cr, "设备已经连接但无法识别，请", {x + 531, y + 487, 300, 32}, 12, kText,
             Align::Right);
    drawText(cr, "点击这里", {x + 839, y + 487, 55, 32}, 12, kBrand, Align::Left);
}

// A dialog with its shadow, title row and close cross; returns nothing, the caller adds
// the body.
void drawDialogFrame(cairo_t* cr, ImageShelf& shelf, Rect dialog, const std::string& titleIcon,
                     const std::string& title, double titleSize) {
    // The shadow is stretched over a box 6 pixels larger on every side, with a 40-pixel left
    // border and 8 elsewhere. The white body is then filled over it.
    paintNinePart(cr, shelf, "dlgbkshadow.png", dialog.inset(-6), 40, 8, 8, 8);
    fillRoundedRect(cr, dialog, 3, kWhite);
    cairo_surface_t* icon = shelf.get(titleIcon);
    const double iconHeight = cairo_image_surface_get_height(icon);
    const double iconWidth = cairo_image_surface_get_width(icon);
    // The icon is centred in the 36-pixel title row using its own height. The title starts 6
    // pixels past the icon's right edge, at 12 + iconWidth + 6.
    shelf.paintFrame(cr, titleIcon, dialog.x + 12, dialog.y + (36 - iconHeight) / 2);
    drawText(cr, title, {dialog.x + 18 + iconWidth, dialog.y, dialog.w - 80, 36}, titleSize, kInk,
             Align::Left);
    shelf.paintFrame(cr, "dlg_close_btn_n.png", dialog.x + dialog.w - 26, dialog.y + 11);
    // A 1-pixel brand rule under the title row, inset 11 pixels on both sides.
    fillRoundedRect(cr, {dialog.x + 11, dialog.y + 36, dialog.w - 22, 1}, 0, kBrand);
}

void drawConfirmDialog(cairo_t* cr, ImageShelf& shelf, double x, double y, bool question) {
    const Rect dialog{x, y, 360, 200};
    drawDialogFrame(cr, shelf, dialog, "tip_icon.png", "提示", 12);
    // question chooses between the two-button variant and the one-button notice. When OK is alone
    // it takes the cancel button's place at x + 288.
    if (question) {
        shelf.paintFrame(cr, "repair_flag_icon.png", x + 40, y + 62);
        drawText(cr, "修复任务正在进行，现在退出无法", {x + 112, y + 68, 230, 20}, 13, kText,
                 Align::Left);
        drawText(cr, "完成闪退修复！确认关闭吗？", {x + 112, y + 92, 230, 20}, 13, kText,
                 Align::Left);
        shelf.paintFrame(cr, "ok_btn.png", x + 219, y + 159, 3, 1);
        shelf.paintFrame(cr, "cancel_btn.png", x + 288, y + 159, 3, 0);
    } else {
        shelf.paintFrame(cr, "iphone_disconnnect.png", x + 40, y + 62);
        drawText(cr, "您的设备已经断开连接！", {x + 112, y + 80, 230, 20}, 13, kText, Align::Left);
        shelf.paintFrame(cr, "ok_btn.png", x + 288, y + 159, 3, 0);
    }
}

void drawGuideDialog(cairo_t* cr, ImageShelf& shelf, double x, double y) {
    const Rect dialog{x, y, 630, 420};
    drawDialogFrame(cr, shelf, dialog, "unchecked_device.png", "没有检测到您的设备，请尝试以下方法",
                    20);
    const char* methods[][2] = {{"方法1：", "更换其他USB接口"},
                                {"方法2：", "台式机请使用机箱后的USB接口"},
                                {"方法3：", "更换数据线"}};
    for (int i = 0; i < 3; ++i) {
        // Three columns 200 pixels apart, starting at x + 35. The second caption box is 20 pixels
        // wider on each side than the first and keeps the same centre, at gx + 80.
        const double gx = x + 35 + i * 200.0;
        // The pictures are guide1.png to guide3.png, numbered from i + 1.
        shelf.paintFrame(cr, "guide" + std::to_string(i + 1) + ".png", gx, y + 70);
        drawText(cr, methods[i][0], {gx, y + 244, 160, 20}, 14, kBrand);
        drawText(cr, methods[i][1], {gx - 20, y + 266, 200, 20}, 12, kText);
    }
    // The right-aligned text ends at x + 450, five pixels before the left-aligned number at x +
    // 455, so the two read as one line.
    drawText(cr, "我已尝试，仍无法识别。请反馈到QQ群：", {x + 150, y + 380, 300, 24}, 12, kText,
             Align::Right);
    drawText(cr, "731905246", {x + 455, y + 380, 80, 24}, 12, kBrand, Align::Left);
    shelf.paintFrame(cr, "copy_qq_num_tip.png", x + 468, y + 346);
}

}  // namespace

double scenesHeight() {
    // Must match the advances in drawScenes: three 16-pixel gaps, after the list page, the
    // no-device page and the confirm row, and none after the title bar. With these constants the
    // total is 130 + 400 + 550 + 240 + 460 + 48 = 1828.
    return kTitleHeight + kDevicePageHeight + kNoDevicePageHeight + kConfirmRowHeight +
           kGuideRowHeight + 3 * kSpacing;
}

void drawScenes(cairo_t* cr, ImageShelf& shelf, double x, double y) {
    drawTitleBarScene(cr, shelf, x, y);
    // There is no gap here; the list page starts directly below the title bar.
    y += kTitleHeight;
    drawDevicePageScene(cr, shelf, x, y);
    y += kDevicePageHeight + kSpacing;
    drawNoDevicePageScene(cr, shelf, x, y);
    y += kNoDevicePageHeight + kSpacing;

    // One backdrop covers both dialog rows and the gap between them, so the dialogs sit on grey.
    fillRoundedRect(cr, {x, y, kWidth, kConfirmRowHeight + kGuideRowHeight + kSpacing}, 0,
                    kDialogBackdrop);
    // Each dialog sits 20 pixels below the top of its band. The two 360-wide confirm dialogs are
    // placed at 60 and 560; the 630-wide guide dialog at 175 is centred in 980.
    drawConfirmDialog(cr, shelf, x + 60, y + 20, true);
    drawConfirmDialog(cr, shelf, x + 560, y + 20, false);
    y += kConfirmRowHeight + kSpacing;
    drawGuideDialog(cr, shelf, x + 175, y + 20);
}

}  // namespace skinart
