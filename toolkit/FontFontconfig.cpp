// Fonts on Linux: fontconfig resolves a family name ("Arial") to the file the system
// substitutes for it (Liberation Sans), and Cairo draws it through FreeType.
#include "toolkit/Font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include "toolkit/Geometry.h"

namespace qtk {

FontDesc::FontDesc(const std::string& name, double size, int32_t style) : mName(name), mSize(size), mStyle(style) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, (style & kBoldFace) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, (style & kItalicFace) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return;
    FcChar8* value = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value)
        mResolvedFamily = reinterpret_cast<const char*>(value);
    if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch && value)
        mResolvedFile = reinterpret_cast<const char*>(value);
    mFace = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);  // the face keeps its own reference
    if (cairo_font_face_status(mFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(mFace);
        mFace = nullptr;
    }
}

FontDesc::~FontDesc() {
    if (mFace) cairo_font_face_destroy(mFace);
}

void releaseFontCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace qtk
