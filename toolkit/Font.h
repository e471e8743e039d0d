#pragma once

#include <cairo.h>

#include <string>

#include "toolkit/RefCounted.h"

namespace qtk {

// A font description: face name, size in points and style bits (FontStyle). The face
// is resolved once, when the description is made, so a family name like "Arial" maps to
// whatever the system substitutes for it: through fontconfig on Linux
// (FontFontconfig.cpp); on Windows (FontWindows.cpp) to the same font files, shipped
// with the plug-in and drawn through FreeType with the same rendering settings.
class FontDesc : public RefCounted {
public:
    FontDesc(const std::string& name, double size, int32_t style = 0);
    ~FontDesc() override;

    const std::string& getName() const { return mName; }
    double getSize() const { return mSize; }
    int32_t getStyle() const { return mStyle; }
    // The family and file chosen (empty when nothing matched).
    const std::string& getResolvedFamily() const { return mResolvedFamily; }
    const std::string& getResolvedFile() const { return mResolvedFile; }
    // Null when nothing matched.
    cairo_font_face_t* getFontFace() const { return mFace; }
    // Options to set on the context with the face, or null when the face carries its
    // own (fontconfig's faces do; a face made from a file's bytes does not).
    const cairo_font_options_t* getFontOptions() const { return mOptions; }

private:
    std::string mName;
    double mSize;
    int32_t mStyle;
    std::string mResolvedFamily;
    std::string mResolvedFile;
    cairo_font_face_t* mFace = nullptr;
    const cairo_font_options_t* mOptions = nullptr;
};

// A Cairo face for the font file's bytes (a TrueType or OpenType file); the bytes are
// kept for the face's life. Null when FreeType cannot read them. Drawn with
// fileFontOptions() set on the context, it gives the pixels Debian's fontconfig defaults
// give on Linux (grey antialiasing, slight hinting). Used by the Windows font lookup;
// built on every system, so its look can be compared with fontconfig's.
cairo_font_face_t* createFontFaceFromBytes(std::string bytes);
const cairo_font_options_t* fileFontOptions();

// Frees the font caches Cairo and fontconfig keep for the whole process. Only for
// programs that own their process (tools, tests), once no font is in use any more:
// never from a plug-in, whose host may use fontconfig itself.
void releaseFontCaches();

}  // namespace qtk
