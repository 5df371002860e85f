// Text shaping for the kit: one pango font map with a private fontconfig configuration (the
// face names the layouts use are aliases of the installed CJK face), pixel font sizes, the
// zh-cn language and fixed font options, so the look does not depend on the machine's
// fontconfig setup.
#pragma once

#include <pango/pangocairo.h>

#include <string>

namespace kit {

struct FontSpec {
    std::string family = "微软雅黑";
    int pixelSize = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

class FontSet {
public:
    static FontSet& Instance();

    // A layout for drawing on `cr`; the caller unrefs it.
    PangoLayout* CreateLayout(cairo_t* cr, const FontSpec& font) const;

private:
    FontSet();
    ~FontSet();

    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
};

}  // namespace kit
