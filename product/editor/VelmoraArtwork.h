#pragma once

#include <cstdint>

#include "QRTGraphics.h"
#include "VelmoraArtworkImages.h"

namespace Velmora {

// Makes the compiled-in artwork known to the graphics engine (done when the module
// loads; calling it again does nothing).
void registerArtwork();

// The process-wide bitmap of an image the editor's views use, or null for any other id.
// These bitmaps live until the module unloads and decode on first use.
QRTBitmap* getArtworkBitmap(int32_t id);

// The maker's web address printed on the about plate (a build setting).
const char* getMakerWebAddress();

}  // namespace Velmora
