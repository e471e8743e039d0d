// Windows stand-in for toolkit/Font.cpp (fontconfig): cairo's own face lookup, which the
// win32 font backend answers. The real layer must match Linux's look (WINDOWS-TODO.md).
#include <cairo.h>

#include "toolkit/Font.h"
#include "toolkit/Geometry.h"

namespace qtk {

FontDesc::FontDesc(const std::string& name, double size, int32_t style) : mName(name), mSize(size), mStyle(style) {
    mFace = cairo_toy_font_face_create(name.c_str(),
                                       (style & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                       (style & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    mResolvedFamily = name;
    if (cairo_font_face_status(mFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(mFace);
        mFace = nullptr;
    }
}

FontDesc::~FontDesc() {
    if (mFace) cairo_font_face_destroy(mFace);
}

void releaseFontCaches() { cairo_debug_reset_static_data(); }

}  // namespace qtk
