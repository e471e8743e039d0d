// The gain-reduction meter checked in rendered pixels, and the embedded artwork.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "CVelVuMeter2.h"
#include "GuiTestSupport.h"
#include "QRTResources.h"
#include "VelmoraArtwork.h"
#include "VelmoraArtworkCommand.h"
#include "VelmoraArtworkImages.h"

using guitest::colorDistance;
using guitest::pixelAt;
using guitest::TestEngine;

namespace {
// The face rect is (150, 66)-(250, 109), and 12151 and 12153 are the lit and unlit faces compared
// below. The needle ends expected in NeedleEndsFollowTheAngleLaw lie 3 and 86 points from (200.5,
// 155.5), so the pivot sits below the face.
CVelVuMeter2* makeMeter() {
    return new CVelVuMeter2({150, 66, 250, 109}, Velmora::getArtworkBitmap(12151), Velmora::getArtworkBitmap(12152),
                            Velmora::getArtworkBitmap(12153), {200, 155}, 3.0, 86.0);
}

// Renders the meter at `value` at twice the point resolution.
cairo_surface_t* renderMeter(TestEngine& engine, CVelVuMeter2* meter, double value, bool lit) {
    // Lit state and value are set before invalidating, so the render that follows draws both. The
    // surface is at 2 pixels per point and the caller destroys it.
    meter->setLit(lit);
    meter->setValue(value);
    engine.frame->invalid();
    return qtk::renderFrame(engine.frame, 2.0);
}

// Maps a point to its pixel at the 2x scale; int truncates, so x 200.5 falls on pixel column 401.
QRTColor at(cairo_surface_t* s, double x, double y) { return pixelAt(s, int(x * 2), int(y * 2)); }
}  // namespace

TEST(VuMeter, NeedleEndsFollowTheAngleLaw) {
    CVelVuMeter2* m = makeMeter();
    struct Case {
        double v, ax, ay, bx, by;
    } cases[] = {{0.0, 199.0, 152.902, 157.5, 81.022}, {0.5, 200.5, 152.5, 200.5, 69.5}, {1.0, 202.0, 152.902, 243.5, 81.022}};
    for (const Case& c : cases) {
        QRTPoint a, b;
        m->needleEnds(c.v, a, b);
        EXPECT_NEAR(a.x, c.ax, 1e-3);
        EXPECT_NEAR(a.y, c.ay, 1e-3);
        EXPECT_NEAR(b.x, c.bx, 1e-3);
        EXPECT_NEAR(b.y, c.by, 1e-3);
    }
    EXPECT_EQ(m->getFaceRect(), (QRTRect{150, 66, 250, 109}));
    // The meter only displays: a press on its face is not handled.
    EXPECT_EQ(m->onMouseDown({200, 80}, QRTMouse::kLeft), QRTMouseResult::kNotHandled);
    delete m;
}

TEST(VuMeter, RenderedNeedleSitsWhereTheValuePutsIt) {
    TestEngine engine;
    CVelVuMeter2* meter = makeMeter();
    ASSERT_TRUE(engine.root->addControl(meter));
    const QRTColor lit = kNeedleLitColor;

    cairo_surface_t* s = renderMeter(engine, meter, 0.5, true);
    EXPECT_LT(colorDistance(at(s, 200.5, 75), lit), 12);   // upright
    // The tip is at y 69.5, so y 70 falls on its anti-aliased end and is allowed a looser match
    // than the shaft.
    EXPECT_LT(colorDistance(at(s, 200.5, 70.0), lit), 40);  // up to its tip...
    EXPECT_GT(colorDistance(at(s, 200.5, 67.5), lit), 60);  // ...and no further
    EXPECT_GT(colorDistance(at(s, 190, 90), lit), 60);
    cairo_surface_destroy(s);

    // At 0 the needle leans left through (168.45, 100); at 1 it is the mirror image.
    for (auto [v, x] : {std::pair{0.0, 168.45}, std::pair{1.0, 232.55}}) {
        s = renderMeter(engine, meter, v, true);
        EXPECT_LT(colorDistance(at(s, x, 100), lit), 30) << v;
        // 400 - x lands on the other side of the centre, where the needle must not be at this
        // value.
        EXPECT_GT(colorDistance(at(s, 400 - x + 0.0, 100), lit), 60) << v;
        EXPECT_GT(colorDistance(at(s, 200.5, 80), lit), 60) << v;
        cairo_surface_destroy(s);
    }
    // The needle's root goes under the face's shroud: from its top edge down, the face's
    // own pixels show where the needle runs, at every angle.
    const double shroudTop = 109.0 - Velmora::kMeterShroudHeight;
    auto face = std::make_unique<Vantreel::CQRTBitmapWrapper>(12151);
    QRTBitmapPixelAcces* fp = face->createPixelAccess();
    for (double v : {0.0, 0.5, 1.0}) {
        s = renderMeter(engine, meter, v, true);
        QRTPoint inner, outer;
        meter->needleEnds(v, inner, outer);
        // Where the needle's line crosses two heights: just above the shroud and inside it.
        auto xAt = [&](double y) { return inner.x + (outer.x - inner.x) * (y - inner.y) / (outer.y - inner.y); };
        EXPECT_LT(colorDistance(at(s, xAt(shroudTop - 1.5), shroudTop - 1.5), lit), 40) << v;
        const double y = shroudTop + Velmora::kMeterShroudHeight / 2;
        // Point to face-bitmap pixel is (x - 150) x 2 and (y - 66) x 2, since the face is drawn
        // from the rect's origin at the 2x scale. That is where the 300 and 132 subtracted here
        // come from.
        fp->setPosition(uint32_t(xAt(y) * 2 - 300), uint32_t(y * 2 - 132));
        // Inside the shroud the render must match the face's own pixel, so the needle is hidden
        // under it.
        EXPECT_LT(colorDistance(at(s, xAt(y), y), fp->getColor()), 6) << v;
        cairo_surface_destroy(s);
    }
    fp->forget();
    // Nothing is drawn outside the meter's rect, though the line runs on to the pivot.
    s = renderMeter(engine, meter, 0.5, true);
    // y 120 is below the face's bottom edge at 109, so the pixel stays fully transparent.
    EXPECT_EQ(at(s, 200.5, 120).a, 0);
    cairo_surface_destroy(s);
}

TEST(VuMeter, UnlitFaceAndDarkerNeedleAtTheSameAngle) {
    TestEngine engine;
    CVelVuMeter2* meter = makeMeter();
    ASSERT_TRUE(engine.root->addControl(meter));
    cairo_surface_t* lit = renderMeter(engine, meter, 0.5, true);
    cairo_surface_t* unlit = renderMeter(engine, meter, 0.5, false);
    EXPECT_LT(colorDistance(at(unlit, 200.5, 75), kNeedleUnlitColor), 12);
    EXPECT_GT(colorDistance(at(unlit, 200.5, 75), kNeedleLitColor), 40);
    // The faces differ where nothing but the face is drawn.
    auto litFace = std::make_unique<Vantreel::CQRTBitmapWrapper>(12151);
    auto unlitFace = std::make_unique<Vantreel::CQRTBitmapWrapper>(12153);
    QRTBitmapPixelAcces* pl = litFace->createPixelAccess();
    QRTBitmapPixelAcces* pu = unlitFace->createPixelAccess();
    // Face pixel (70, 40) maps back to point (150 + 35, 66 + 20) = (185, 86). That is away from
    // the upright needle at x 200.5, so each render must equal its face there exactly.
    pl->setPosition(70, 40);
    pu->setPosition(70, 40);
    EXPECT_EQ(at(lit, 185, 86), pl->getColor());
    EXPECT_EQ(at(unlit, 185, 86), pu->getColor());
    EXPECT_GT(colorDistance(pl->getColor(), pu->getColor()), 30);
    pl->forget();
    pu->forget();
    cairo_surface_destroy(lit);
    cairo_surface_destroy(unlit);
}

// Every artwork is checked against its table entry. The frame grid must divide the image evenly:
// rows is frames over columns rounded up, so 21 frames in 5 columns gives (21 + 4) / 5 = 5 rows.
TEST(Artwork, EveryImageDecodesAtItsPixelSizeAndGrid) {
    Velmora::registerArtwork();
    ASSERT_EQ(Velmora::kArtworkCount, 14u);
    for (const Velmora::ArtworkImage& image : Velmora::kArtworkImages) {
        auto* b = new Vantreel::CQRTBitmap(image.id);
        cairo_surface_t* s = b->getSurface();
        ASSERT_NE(s, nullptr) << image.id;
        EXPECT_EQ(cairo_image_surface_get_width(s), image.pixelWidth) << image.id;
        EXPECT_EQ(cairo_image_surface_get_height(s), image.pixelHeight) << image.id;
        const int rows = (image.frames + image.columns - 1) / image.columns;
        EXPECT_EQ(image.pixelWidth % image.columns, 0) << image.id;
        EXPECT_EQ(image.pixelHeight % rows, 0) << image.id;
        b->forget();
    }
}

TEST(Artwork, EveryEmbeddedImageIsAn8BitRgbaPng) {
    Velmora::registerArtwork();
    for (const Velmora::ArtworkImage& image : Velmora::kArtworkImages) {
        const QRTEmbeddedImage* e = QRTFindEmbeddedImage(image.id);
        ASSERT_NE(e, nullptr) << image.id;
        // Signature, then the IHDR chunk: width, height, bit depth, colour type (6 = RGBA).
        ASSERT_GT(e->size, 26u);
        EXPECT_EQ(std::memcmp(e->data, "\x89PNG\r\n\x1a\n", 8), 0) << image.id;
        EXPECT_EQ(std::memcmp(e->data + 12, "IHDR", 4), 0) << image.id;
        EXPECT_EQ(e->data[24], 8) << image.id;
        EXPECT_EQ(e->data[25], 6) << image.id;
    }
}

TEST(Artwork, KnobFramesTurnFromMinimumToMaximum) {
    // The pointer's bright line sits lower left in the first frame and lower right in the
    // last: compare the brightness of the two lower quarters of each frame.
    auto brightness = [](QRTBitmapPixelAcces* p, int x0, int y0, int w, int h) {
        long sum = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                p->setPosition(uint32_t(x), uint32_t(y));
                const QRTColor c = p->getColor();
                sum += (c.r + c.g + c.b) * c.a / 255;
            }
        return sum;
    };
    auto b = std::make_unique<Vantreel::CQRTBitmapWrapper>(12173);  // Time: 21 frames, 5 x 5, 228 px each
    QRTBitmapPixelAcces* p = b->createPixelAccess();
    // The windows are 70 x 70 squares at x 40 and x 118 of a 228-pixel frame, from y 130 down: its
    // lower left and lower right.
    const long firstLeft = brightness(p, 40, 130, 70, 70), firstRight = brightness(p, 118, 130, 70, 70);
    const int lx = 4 * 228, ly = 0;  // frame 20
    const long lastLeft = brightness(p, lx + 40, ly + 130, 70, 70), lastRight = brightness(p, lx + 118, ly + 130, 70, 70);
    EXPECT_GT(firstLeft, firstRight);
    EXPECT_GT(lastRight, lastLeft);
    p->forget();
}

TEST(ArtworkCommand, WritesImagesExactlyAsDecoded) {
    // The directory name carries the process id so that runs in parallel do not share it. It is
    // emptied first in case an earlier run left files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velmora-artwork-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::string d = dir.string();
    const char* all[] = {"artwork", "--all", d.c_str()};
    ASSERT_EQ(runArtworkCommand(3, const_cast<char**>(all)), 0);
    for (const Velmora::ArtworkImage& image : Velmora::kArtworkImages) {
        const std::string path = d + "/" + std::to_string(image.id) + ".png";
        cairo_surface_t* written = cairo_image_surface_create_from_png(path.c_str());
        ASSERT_EQ(cairo_surface_status(written), CAIRO_STATUS_SUCCESS) << path;
        auto* b = new Vantreel::CQRTBitmap(image.id);
        cairo_surface_t* decoded = b->getSurface();
        // Compares h rows at the decoded surface's stride, so the written image must match it byte
        // for byte, padding included.
        ASSERT_EQ(cairo_image_surface_get_width(written), cairo_image_surface_get_width(decoded));
        const int h = cairo_image_surface_get_height(decoded), stride = cairo_image_surface_get_stride(decoded);
        EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(written), cairo_image_surface_get_data(decoded), size_t(h) * stride), 0)
            << image.id;
        cairo_surface_destroy(written);
        b->forget();
    }
    const std::string one = d + "/one.png";
    const char* single[] = {"artwork", "12151", one.c_str()};
    // Exit codes as checked below: 0 on success; 1 for an id with no image or a path that cannot
    // be written; 2 for an id that is not a whole number or for missing arguments.
    EXPECT_EQ(runArtworkCommand(3, const_cast<char**>(single)), 0);
    EXPECT_TRUE(std::filesystem::exists(one));
    const char* unknown[] = {"artwork", "4242", one.c_str()};
    EXPECT_EQ(runArtworkCommand(3, const_cast<char**>(unknown)), 1);
    const char* junk[] = {"artwork", "12151x", one.c_str()};
    EXPECT_EQ(runArtworkCommand(3, const_cast<char**>(junk)), 2);
    const char* missing[] = {"artwork"};
    EXPECT_EQ(runArtworkCommand(1, const_cast<char**>(missing)), 2);
    const std::string noDir = d + "/no/such/dir/x.png";
    const char* unwritable[] = {"artwork", "12151", noDir.c_str()};
    EXPECT_EQ(runArtworkCommand(3, const_cast<char**>(unwritable)), 1);
    std::filesystem::remove_all(dir);
}
