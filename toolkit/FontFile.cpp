// A Cairo face from a font file's bytes, without fontconfig: FreeType reads the bytes
// from memory (so a path in any script never passes through a narrow C call), and the
// load flags are those Debian's fontconfig gives Cairo by default, so glyphs come out
// with the same pixels as on Linux.
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <mutex>

#include "toolkit/Font.h"

namespace qtk {

namespace {

// One FreeType library for the process; faces made from it live until unload (as the
// editor's fonts do), so it is never freed.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return lib;
}

struct FaceData {
    ~FaceData() {
        if (face) FT_Done_Face(face);
    }
    std::string bytes;
    FT_Face face = nullptr;
};

const cairo_user_data_key_t kFaceDataKey{};

void destroyFaceData(void* p) { delete static_cast<FaceData*>(p); }

}  // namespace

cairo_font_face_t* createFontFaceFromBytes(std::string bytes) {
    FT_Library lib = library();
    if (!lib || bytes.empty()) return nullptr;
    auto data = std::make_unique<FaceData>();
    data->bytes = std::move(bytes);
    if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(data->bytes.data()),
                           static_cast<FT_Long>(data->bytes.size()), 0, &data->face) != 0)
        return nullptr;
    // The rendering itself follows fileFontOptions(); no load flags of our own.
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(data->face, FT_LOAD_DEFAULT);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        return nullptr;
    }
    // Cairo may keep the face in its caches after the last user: the FreeType face and
    // its bytes go with Cairo's face, not before.
    FaceData* raw = data.release();
    if (cairo_font_face_set_user_data(face, &kFaceDataKey, raw, &destroyFaceData) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        destroyFaceData(raw);
        return nullptr;
    }
    return face;
}

const cairo_font_options_t* fileFontOptions() {
    // What Debian's fontconfig gives Cairo by default: hint style slight, grey
    // antialiasing (no subpixel order is configured). Measured equal, pixel for pixel.
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        return o;
    }();
    return options;
}

}  // namespace qtk
