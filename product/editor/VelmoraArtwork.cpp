/*
 * Keeps one process-wide set of artwork bitmaps, one for each id in kViewImages. The set is built
 * by the function-local static in artwork(), which a namespace-scope reference forces at module
 * load. Building it registers the embedded image table with the graphics engine before wrapping
 * each id. getArtworkBitmap finds ids by linear scan.
 */
#include "VelmoraArtwork.h"

#include <memory>

#include "CQRTWrappers.h"
#include "QRTResources.h"
#include "VelmoraMakerSettings.h"

extern const QRTEmbeddedImage kVelmoraArtworkImages[];
extern const size_t kVelmoraArtworkImageCount;

namespace Velmora {

namespace {
// The ids some view uses (the second panel copy is embedded but never requested).
constexpr int32_t kViewImages[] = {11128, 12129, 12130, 12139, 12151, 12152, 12153,
                                   12171, 12173, 12177, 12181, 12200, 90001};
constexpr size_t kViewImageCount = sizeof(kViewImages) / sizeof(kViewImages[0]);

struct ArtworkBitmaps {
    std::unique_ptr<Vantreel::CQRTBitmapWrapper> bitmaps[kViewImageCount];
    ArtworkBitmaps() {
        // Registration comes before the wrappers are created from these ids.
        QRTRegisterEmbeddedImages(kVelmoraArtworkImages, kVelmoraArtworkImageCount);
        for (size_t i = 0; i < kViewImageCount; ++i)
            bitmaps[i] = std::make_unique<Vantreel::CQRTBitmapWrapper>(kViewImages[i]);
    }
};

ArtworkBitmaps& artwork() {
    // The static is constructed once, with thread-safe initialisation, so registerArtwork and
    // every lookup share the same set.
    static ArtworkBitmaps instance;
    return instance;
}

// Built when the module loads, before any editor exists.
[[maybe_unused]] const ArtworkBitmaps& gLoadTimeArtwork = artwork();
}  // namespace

void registerArtwork() { artwork(); }

QRTBitmap* getArtworkBitmap(int32_t id) {
    ArtworkBitmaps& a = artwork();
    for (size_t i = 0; i < kViewImageCount; ++i)
        if (kViewImages[i] == id) return a.bitmaps[i].get();
    // Ids outside kViewImages give null even when embedded, for example 12128.
    return nullptr;
}

const char* getMakerWebAddress() { return kMakerWebAddress; }

}  // namespace Velmora
