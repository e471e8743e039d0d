#pragma once

#include <cstddef>
#include <cstdint>

#include "QRTGraphics.h"

// Process-wide GUI resources built when the module loads: fonts and fixed colours, and
// the table of images compiled into the module.

// One embedded PNG image.
struct QRTEmbeddedImage {
    int32_t id;
    const unsigned char* data;
    size_t size;
};

// Makes a table of embedded images known to the bitmaps (the product registers its
// artwork). The table must outlive every bitmap; a later table adds to earlier ones.
void QRTRegisterEmbeddedImages(const QRTEmbeddedImage* table, size_t count);
// The image of that id, or null.
const QRTEmbeddedImage* QRTFindEmbeddedImage(int32_t id);

// Releases the process-wide fonts and the font caches under them (the pointers below
// become null). For programs that own their process — tools and tests — at their end,
// so leak checkers see a clean exit; a plug-in keeps its fonts until unload.
void QRTReleaseGuiResources();

extern QRTFont* gFontArial12;
extern QRTFont* gFontArial10;
extern QRTFont* gFontArial14;
extern QRTFont* gFontArial10Menu;
extern QRTFont* gFontComic32;

extern QRTColor kFrameColor;
extern QRTColor kNeedleLitColor;
extern QRTColor kNeedleUnlitColor;
extern QRTColor kLinkColor;
extern QRTColor kInfoTextColor;
