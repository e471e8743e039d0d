#pragma once

#include <cairo.h>

#include <string>

#include "toolkit/RefCounted.h"

namespace qtk {

// A font description: face name, size in points and style bits (FontStyle). The face
// is resolved through fontconfig once, when the description is made, so a family name
// like "Arial" maps to whatever the system substitutes for it.
class FontDesc : public RefCounted {
public:
    FontDesc(const std::string& name, double size, int32_t style = 0);
    ~FontDesc() override;

    const std::string& getName() const { return mName; }
    double getSize() const { return mSize; }
    int32_t getStyle() const { return mStyle; }
    // The family and file fontconfig chose (empty when nothing matched).
    const std::string& getResolvedFamily() const { return mResolvedFamily; }
    const std::string& getResolvedFile() const { return mResolvedFile; }
    // Null when nothing matched.
    cairo_font_face_t* getFontFace() const { return mFace; }

private:
    std::string mName;
    double mSize;
    int32_t mStyle;
    std::string mResolvedFamily;
    std::string mResolvedFile;
    cairo_font_face_t* mFace = nullptr;
};

// Frees the font caches Cairo and fontconfig keep for the whole process. Only for
// programs that own their process (tools, tests), once no font is in use any more:
// never from a plug-in, whose host may use fontconfig itself.
void releaseFontCaches();

}  // namespace qtk
