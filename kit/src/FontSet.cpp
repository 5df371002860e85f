/*
 * Sets up the fonts for all text drawing in the process. A private fontconfig configuration,
 * loaded from the embedded string, maps the family names the layouts use onto one bundled CJK
 * face. That configuration feeds a Pango cairo font map and one shared Pango context. CreateLayout
 * makes Pango layouts on that context for a FontSpec. The singleton is built on first use and
 * lives until the program exits.
 */
#include "kit/FontSet.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include "common/Trace.h"

namespace kit {

namespace {

// Only the CJK face the layouts are drawn with; the names the layouts use are its aliases.
constexpr const char* kFontConfig = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/wqy</dir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <alias binding="same"><family>微软雅黑</family><prefer><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="same"><family>Microsoft YaHei</family><prefer><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="same"><family>sans-serif</family><prefer><family>WenQuanYi Micro Hei</family></prefer></alias>
</fontconfig>
)";

}  // namespace

FontSet& FontSet::Instance() {
    // A function-local static, so construction runs once, on the first call, and is thread-safe
    // under C++11 rules.
    static FontSet fonts;
    return fonts;
}

FontSet::FontSet() {
    FcConfig* config = FcConfigCreate();
    // A failed parse or font build is only traced, and construction goes on with the same
    // configuration.
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontConfig),
                                        FcTrue) ||
        !FcConfigBuildFonts(config)) {
        DebugTrace("%s[%d] the private font configuration did not load\n", __func__, __LINE__);
    }
    fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    // The font map takes its own reference on the configuration, so the local reference can be
    // released right after.
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config);
    FcConfigDestroy(config);
    context_ = pango_font_map_create_context(fontMap_);
    pango_context_set_language(context_, pango_language_from_string("zh-cn"));
    cairo_font_options_t* options = cairo_font_options_create();
    // Grayscale antialiasing, slight hinting and hinted metrics are set once on the shared
    // context, so every layout created from it uses them.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
}

FontSet::~FontSet() {
    // The context is released before the font map it was created from.
    g_object_unref(context_);
    g_object_unref(fontMap_);
}

PangoLayout* FontSet::CreateLayout(cairo_t* cr, const FontSpec& font) const {
    // The shared context is first updated from the target cairo context to pick up its transform
    // and surface font options. Layouts for different surfaces therefore share this one context
    // and rewrite it each time.
    pango_cairo_update_context(cr, context_);
    PangoLayout* layout = pango_layout_new(context_);
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.family.c_str());
    // pixelSize is an absolute size in device units, scaled by PANGO_SCALE.
    pango_font_description_set_absolute_size(description, font.pixelSize * PANGO_SCALE);
    pango_font_description_set_weight(description,
                                      font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description,
                                     font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    // A new underline attribute spans the whole text by default, so the entire layout is
    // underlined.
    if (font.underline) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }
    // The caller owns the returned layout and must release it with g_object_unref.
    return layout;
}

}  // namespace kit
