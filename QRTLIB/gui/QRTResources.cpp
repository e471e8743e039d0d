/*
 * Holds the process-wide GUI resources: a registry of embedded-image tables searched by id, five
 * fonts made during static initialisation, and fixed colours. The fonts belong to an anonymous
 * holder that releases them with forget, either when the module unloads or earlier through
 * QRTReleaseGuiResources.
 */
#include "QRTResources.h"

#include <memory>
#include <vector>

#include "CQRTWrappers.h"

namespace {
struct ImageTable {
    const QRTEmbeddedImage* table;
    size_t count;
};

// Construct-on-first-use, so the vector exists even when a table is registered during another
// file's static initialisation.
std::vector<ImageTable>& imageTables() {
    static std::vector<ImageTable> tables;
    return tables;
}

// The fonts live until the module unloads.
struct FontHolder {
    std::vector<std::unique_ptr<QRTFont, void (*)(QRTFont*)>> fonts;
    QRTFont* make(const char* face, double size) {
        // The deleter releases each font through forget, not delete.
        fonts.emplace_back(new Vantreel::CQRTFontWrapper(face, size, 0), [](QRTFont* f) { f->forget(); });
        return fonts.back().get();
    }
};
// Defined above the font pointers, so within this file the holder is built before any make call.
FontHolder gFontHolder;
}  // namespace

void QRTRegisterEmbeddedImages(const QRTEmbeddedImage* table, size_t count) {
    // A null table or zero count is ignored, and duplicates are not checked.
    if (table && count) imageTables().push_back({table, count});
}

const QRTEmbeddedImage* QRTFindEmbeddedImage(int32_t id) {
    // Tables are searched in registration order, so the first table holding an id shadows later
    // ones.
    for (const ImageTable& t : imageTables())
        for (size_t i = 0; i < t.count; ++i)
            if (t.table[i].id == id) return &t.table[i];
    return nullptr;
}

void QRTReleaseGuiResources() {
    // The globals are nulled before the fonts are released, so none is left pointing at a freed
    // font.
    for (QRTFont** f : {&gFontArial12, &gFontArial10, &gFontArial14, &gFontArial10Menu, &gFontComic32}) *f = nullptr;
    gFontHolder.fonts.clear();
    qtk::releaseFontCaches();
}

QRTFont* gFontArial12 = gFontHolder.make("Arial", 12.0);
QRTFont* gFontArial10 = gFontHolder.make("Arial", 10.0);
QRTFont* gFontArial14 = gFontHolder.make("Arial", 14.0);
QRTFont* gFontArial10Menu = gFontHolder.make("Arial", 10.0);
QRTFont* gFontComic32 = gFontHolder.make("Comic Sans MS", 32.0);

QRTColor kFrameColor{30, 30, 30, 255};
QRTColor kNeedleLitColor{170, 165, 160, 255};
QRTColor kNeedleUnlitColor{140, 135, 130, 255};
QRTColor kLinkColor{54, 151, 206, 255};
QRTColor kInfoTextColor{200, 200, 200, 255};
