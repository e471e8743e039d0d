// The toolkit on its own: fonts, PNG decoding, pixel access, drawing styles, mouse
// routing through the frame, zoom, tooltips and timers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GuiTestSupport.h"
#include "QRTFiles.h"
#include "QRTResources.h"
#include "toolkit/PixelAccess.h"
#include "toolkit/Timer.h"

using namespace qtk;
using guitest::pixelAt;

TEST(ToolkitFonts, FamiliesResolveToTheInstalledSubstitutes) {
    struct Case {
        const char* asked;
        const char* expected;
    } cases[] = {{"Arial", "Liberation Sans"}, {"Comic Sans MS", "Comic Neue"}};
    for (const Case& c : cases) {
        auto* f = new FontDesc(c.asked, 12.0);
        EXPECT_EQ(f->getResolvedFamily(), c.expected) << c.asked;
        EXPECT_NE(f->getFontFace(), nullptr) << c.asked;
        f->forget();
    }
}

namespace {
// The editor's texts at the sizes it uses, drawn with `face` into a grey image.
std::vector<unsigned char> drawTexts(cairo_font_face_t* face, const cairo_font_options_t* options) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 420, 130);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.22);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.95, 0.9, 0.8);
    cairo_set_font_face(cr, face);
    if (options) cairo_set_font_options(cr, options);
    double y = 14;
    for (double size : {10.0, 12.0, 14.0, 32.0}) {
        cairo_set_font_size(cr, size);
        cairo_move_to(cr, 4.3, y);
        cairo_show_text(cr, "Bus Comp 2 \u2013 Ratio 4:1, 0.123 dB Wg");
        y += size + 8;
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<unsigned char> pixels(data, data + cairo_image_surface_get_stride(s) * 130);
    cairo_surface_destroy(s);
    return pixels;
}

std::string fileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    QRTFiles::readWhole(path, bytes, 64u << 20);
    return {bytes.begin(), bytes.end()};
}
}  // namespace

// The Windows build has no fontconfig: it loads the same font files from memory with
// fixed rendering settings. Those settings must give fontconfig's pixels exactly, or the
// editor would look different there.
TEST(ToolkitFonts, AFontFileLoadedWithoutFontconfigDrawsTheSamePixels) {
    for (const char* family : {"Arial", "Comic Sans MS"}) {
        auto* f = new FontDesc(family, 12.0);
        ASSERT_FALSE(f->getResolvedFile().empty()) << family;
        cairo_font_face_t* fromFile = createFontFaceFromBytes(fileBytes(f->getResolvedFile()));
        ASSERT_NE(fromFile, nullptr) << f->getResolvedFile();
        EXPECT_EQ(f->getFontOptions(), nullptr) << "fontconfig's face carries its options";
        EXPECT_TRUE(drawTexts(f->getFontFace(), nullptr) == drawTexts(fromFile, fileFontOptions()))
            << family << ": " << f->getResolvedFile();
        cairo_font_face_destroy(fromFile);
        f->forget();
    }
    EXPECT_EQ(createFontFaceFromBytes("not a font"), nullptr);
}

namespace {
std::vector<unsigned char> smallPNG() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
    std::vector<unsigned char> out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* c, const unsigned char* d, unsigned int n) {
            static_cast<std::vector<unsigned char>*>(c)->insert(static_cast<std::vector<unsigned char>*>(c)->end(), d, d + n);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}
}  // namespace

TEST(ToolkitBitmap, BrokenPNGDataDecodesToNothing) {
    std::vector<unsigned char> good = smallPNG();
    cairo_surface_t* ok = decodePNG(good.data(), good.size());
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(ok), 3);
    cairo_surface_destroy(ok);

    std::vector<unsigned char> badSignature = good;
    badSignature[1] ^= 0xFF;
    std::vector<unsigned char> badChecksum = good;
    badChecksum[good.size() - 20] ^= 0x55;
    EXPECT_EQ(decodePNG(nullptr, 0), nullptr);
    EXPECT_EQ(decodePNG(good.data(), good.size() / 2), nullptr);
    EXPECT_EQ(decodePNG(badSignature.data(), badSignature.size()), nullptr);
    EXPECT_EQ(decodePNG(badChecksum.data(), badChecksum.size()), nullptr);

    // A bitmap without pixels measures nothing and draws nothing.
    auto* empty = new Bitmap();
    EXPECT_EQ(empty->getWidth(), 0.0);
    EXPECT_EQ(BitmapPixelAccess::create(empty), nullptr);
    empty->forget();
}

TEST(ToolkitPixelAccess, WalksRowsAndKeepsColours) {
    auto* b = new Bitmap(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2), 2.0);
    EXPECT_EQ(b->getWidth(), 1.5);
    BitmapPixelAccess* p = BitmapPixelAccess::create(b);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->setPosition(3, 0));
    EXPECT_FALSE(p->setPosition(0, 2));
    ASSERT_TRUE(p->setPosition(2, 0));
    ASSERT_TRUE(p->next());  // end of row 0 wraps to the start of row 1
    EXPECT_EQ(p->getX(), 0u);
    EXPECT_EQ(p->getY(), 1u);
    ASSERT_TRUE(p->previous());  // and back to the end of row 0
    EXPECT_EQ(p->getX(), 2u);
    EXPECT_EQ(p->getY(), 0u);
    ASSERT_TRUE(p->setPosition(2, 1));
    EXPECT_FALSE(p->next());  // the very last pixel stays put
    EXPECT_EQ(p->getX(), 2u);
    EXPECT_EQ(p->getY(), 1u);
    ASSERT_TRUE(p->setPosition(0, 0));
    EXPECT_FALSE(p->previous());

    p->setColor(Color{200, 100, 50, 128});
    const Color c = p->getColor();
    EXPECT_NEAR(c.r, 200, 2);
    EXPECT_NEAR(c.g, 100, 2);
    EXPECT_NEAR(c.b, 50, 2);
    EXPECT_EQ(c.a, 128);
    p->forget();
    b->forget();
}

TEST(ToolkitDrawContext, UnknownStyleDrawsNothingAndClipStaysInsideTheView) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
    cairo_t* cr = cairo_create(s);
    {
        DrawContext ctx(cr);
        ctx.setFillColor({255, 0, 0, 255});
        ctx.setFrameColor({255, 0, 0, 255});
        ctx.drawRect(Rect(0, 0, 20, 20), 3);
        ctx.drawEllipse(Rect(0, 0, 20, 20), -1);
        ctx.endDraw();
        EXPECT_EQ(pixelAt(s, 10, 10).a, 0);

        ctx.pushView(5, 5, 1.0, Rect(0, 0, 5, 5));  // a view at (5,5) granted 5 x 5
        ctx.setClipRect(Rect(-100, -100, 100, 100));
        const Rect clip = ctx.getClipRect();
        EXPECT_EQ(clip, Rect(0, 0, 5, 5));
        ctx.drawRect(Rect(-5, -5, 15, 15), kDrawFilled);
        ctx.popView();
        ctx.endDraw();
    }
    EXPECT_EQ(pixelAt(s, 7, 7).r, 255);
    EXPECT_EQ(pixelAt(s, 4, 4).a, 0);
    EXPECT_EQ(pixelAt(s, 10, 10).a, 0);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

// Cairo stops drawing on a context for good after text that is not UTF-8. Names cut in
// the middle of a character, or file names of any bytes, must still leave the context
// drawing, and be drawn and measured (the bad bytes as '?').
TEST(ToolkitDrawContext, TextThatIsNotUtf8IsDrawnAndDrawingGoesOn) {
    const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // three characters, 9 bytes
    const std::string cases[] = {
        "Bad\xffName",
        japanese.substr(0, 8),                      // the last character cut
        std::string("Caf\xc3\xa9").substr(0, 4),    // "é" cut after its first byte
        std::string("\xf0\x9f\x8e\xb8").substr(0, 3),  // an emoji cut
        "\xc0\xaf overlong",
        "\xed\xa0\x80 surrogate",
    };
    for (const std::string& text : cases) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 20);
        cairo_t* cr = cairo_create(s);
        {
            DrawContext ctx(cr);
            auto* font = new FontDesc("Arial", 12.0);
            ctx.setFont(font);
            font->forget();  // the context holds its own reference
            ctx.setFontColor({0, 0, 0, 255});
            EXPECT_GT(ctx.getStringWidth(text.c_str()), 0.0);
            ctx.drawString(text.c_str(), Rect(0, 0, 40, 20), kAlignLeft);
            ctx.drawStringAt(text.c_str(), Point(0, 15));
            ctx.setFillColor({255, 0, 0, 255});
            ctx.drawRect(Rect(50, 0, 60, 20), kDrawFilled);
            ctx.endDraw();
        }
        EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS) << text;
        EXPECT_EQ(pixelAt(s, 55, 10).r, 255) << text << ": drawing stopped after the text";
        int inked = 0;
        for (int x = 0; x < 40; ++x)
            for (int y = 0; y < 20; ++y) inked += pixelAt(s, x, y).a > 0;
        EXPECT_GT(inked, 0) << text << ": the text itself is drawn";
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
}

namespace {
// A view that records its mouse events and answers with a chosen result.
class Probe : public Control {
public:
    Probe(const Rect& r, int32_t tag, MouseResult result) : Control(r, nullptr, tag), answer(result) {}
    MouseResult onMouseDown(Point& p, Buttons) override {
        log.push_back("down");
        last = p;
        return answer;
    }
    MouseResult onMouseMoved(Point& p, Buttons) override {
        log.push_back("moved");
        last = p;
        return kMouseHandled;
    }
    MouseResult onMouseUp(Point&, Buttons) override {
        log.push_back("up");
        return kMouseHandled;
    }
    MouseResult onMouseEntered(Point&, Buttons) override {
        log.push_back("enter");
        return kMouseHandled;
    }
    MouseResult onMouseExited(Point&, Buttons) override {
        log.push_back("exit");
        return kMouseHandled;
    }
    MouseResult answer;
    Point last;
    std::vector<std::string> log;
};

struct FrameFixture {
    Frame* frame = new Frame(Rect(0, 0, 200, 100));
    HeadlessPlatformFrame* platform = openHeadless(frame);
    ~FrameFixture() {
        frame->close();
        frame->forget();
    }
};
}  // namespace

TEST(ToolkitFrame, HandledPressCapturesMovesAndReleaseInNestedLocalCoordinates) {
    FrameFixture f;
    auto* inner = new ViewContainer(Rect(20, 10, 120, 90));
    f.frame->addView(inner);
    auto* probe = new Probe(Rect(10, 10, 30, 30), 7, kMouseHandled);
    inner->addView(probe);

    EXPECT_EQ(f.platform->mouseDown(Point(35, 25), kLButton), kMouseHandled);
    EXPECT_EQ(probe->last, Point(15, 15));  // in the inner container's coordinates
    f.platform->mouseMoved(Point(190, 95), kLButton);  // far outside, still captured
    EXPECT_EQ(probe->last, Point(170, 85));
    f.platform->mouseUp(Point(190, 95), kLButton);
    probe->log.erase(std::remove(probe->log.begin(), probe->log.end(), "enter"), probe->log.end());
    probe->log.erase(std::remove(probe->log.begin(), probe->log.end(), "exit"), probe->log.end());
    EXPECT_EQ(probe->log, (std::vector<std::string>{"down", "moved", "up"}));
}

TEST(ToolkitFrame, PressHandledWithNothingMoreEndsTheGesture) {
    FrameFixture f;
    auto* probe = new Probe(Rect(0, 0, 50, 50), 1, kMouseHandledDone);
    f.frame->addView(probe);
    EXPECT_EQ(f.platform->mouseDown(Point(10, 10), kLButton), kMouseHandledDone);
    probe->log.clear();
    f.platform->mouseMoved(Point(20, 20), kLButton);
    f.platform->mouseUp(Point(20, 20), kLButton);
    EXPECT_EQ(std::count(probe->log.begin(), probe->log.end(), "up"), 0);
    EXPECT_EQ(f.frame->getMouseDownView(), nullptr);
}

TEST(ToolkitFrame, TopmostViewWinsAndEnterExitFollowThePointer) {
    FrameFixture f;
    auto* below = new Probe(Rect(0, 0, 100, 100), 1, kMouseHandled);
    auto* above = new Probe(Rect(50, 50, 100, 100), 2, kMouseHandled);
    f.frame->addView(below);
    f.frame->addView(above);
    f.platform->mouseDown(Point(60, 60), kLButton);
    f.platform->mouseUp(Point(60, 60), kLButton);
    EXPECT_EQ(std::count(below->log.begin(), below->log.end(), "down"), 0);
    EXPECT_EQ(std::count(above->log.begin(), above->log.end(), "down"), 1);

    above->log.clear();
    below->log.clear();
    f.platform->mouseMoved(Point(10, 10), 0);
    EXPECT_EQ(std::count(above->log.begin(), above->log.end(), "exit"), 1);
    EXPECT_EQ(std::count(below->log.begin(), below->log.end(), "enter"), 1);
    f.platform->mouseExited();
    EXPECT_EQ(std::count(below->log.begin(), below->log.end(), "exit"), 1);
}

TEST(ToolkitFrame, RemovingAViewUnderTheMouseDropsItFromTracking) {
    FrameFixture f;
    auto* probe = new Probe(Rect(0, 0, 50, 50), 1, kMouseHandled);
    f.frame->addView(probe);
    f.platform->mouseMoved(Point(10, 10), 0);
    ASSERT_EQ(f.frame->getMouseViews().size(), 1u);
    f.frame->removeView(probe);  // destroyed here
    EXPECT_TRUE(f.frame->getMouseViews().empty());
    f.platform->mouseMoved(Point(12, 12), 0);  // must not touch the dead view
    f.platform->mouseExited();
}

TEST(ToolkitFrame, ModalViewTakesEveryPress) {
    FrameFixture f;
    auto* normal = new Probe(Rect(0, 0, 200, 100), 1, kMouseHandled);
    auto* modal = new Probe(Rect(100, 0, 200, 50), 2, kMouseHandled);
    f.frame->addView(normal);
    f.frame->addView(modal);
    f.frame->pushModalView(modal);
    f.platform->mouseDown(Point(10, 90), kLButton);  // outside the modal view
    f.platform->mouseUp(Point(10, 90), kLButton);
    EXPECT_EQ(std::count(normal->log.begin(), normal->log.end(), "down"), 0);
    EXPECT_EQ(std::count(modal->log.begin(), modal->log.end(), "down"), 1);
    f.frame->popModalView();
    f.platform->mouseDown(Point(10, 90), kLButton);
    EXPECT_EQ(std::count(normal->log.begin(), normal->log.end(), "down"), 1);
}

TEST(ToolkitFrame, ZoomScalesDrawingAndMapsEventsBack) {
    FrameFixture f;
    f.frame->setBackgroundColor({0, 0, 255, 255});
    auto* probe = new Probe(Rect(10, 10, 20, 20), 1, kMouseHandled);
    f.frame->addView(probe);
    f.frame->setZoom(2.0);
    f.platform->mouseDown(Point(30, 30), kLButton);  // window point (30, 30) = frame (15, 15)
    EXPECT_EQ(probe->last, Point(15, 15));
    cairo_surface_t* s = renderFrame(f.frame);
    EXPECT_EQ(cairo_image_surface_get_width(s), 400);
    EXPECT_EQ(pixelAt(s, 399, 199).b, 255);
    cairo_surface_destroy(s);
}

TEST(ToolkitFrame, TooltipIsDrawnAtItsRectAndHiddenByAPress) {
    FrameFixture f;
    f.frame->setBackgroundColor({0, 0, 0, 255});
    f.frame->showTooltip(Rect(20, 20, 45, 35), "Sets up the time");
    cairo_surface_t* s = renderFrame(f.frame);
    // The box sits just below the rect, in a light colour.
    EXPECT_GT(pixelAt(s, 24, 45).r, 200);
    cairo_surface_destroy(s);
    f.platform->mouseDown(Point(150, 80), kLButton);
    EXPECT_FALSE(f.frame->isTooltipShown());
    s = renderFrame(f.frame);
    EXPECT_EQ(pixelAt(s, 24, 45).r, 0);
    cairo_surface_destroy(s);
}

TEST(ToolkitTimer, FiresOnItsIntervalAndStopsFromItsOwnCallback) {
    int ticks = 0;
    Timer* self = nullptr;
    Timer t(
        [&] {
            if (++ticks == 3) self->stop();
        },
        33);
    self = &t;
    runTimers(1000);  // starts the clock
    runTimers(1032);
    EXPECT_EQ(ticks, 0);
    runTimers(1033);
    EXPECT_EQ(ticks, 1);
    runTimers(1066);
    runTimers(1099);
    runTimers(1132);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(t.isRunning());
}

TEST(ToolkitTimer, PolledAtItsOwnRateItTicksOnEveryPoll) {
    // A window timer of 33 ms polls a 33 ms timer; the polls come a few ms early or late
    // (the platform's timers jitter). A strict "due yet?" check would let a poll that
    // comes 1 ms early pass, and the tick would wait a whole period for the next one.
    int ticks = 0;
    Timer t([&] { ++ticks; }, 33);
    const int jitter[] = {-3, 2, -1, 0, 3, -2, 1, -3};
    uint64_t now = 50000;
    runTimers(now, 33);  // starts the clock
    const int polls = 29;
    for (int i = 1; i <= polls; ++i) runTimers(now + static_cast<uint64_t>(33 * i + jitter[i % 8]), 33);
    EXPECT_EQ(ticks, polls) << "29 ticks, and so a hint, after about 0.96 s of rest";

    // Without the poll interval the old rule stands: a tick only once it is due.
    ticks = 0;
    t.stop();
    t.start();
    runTimers(90000);
    runTimers(90032);
    EXPECT_EQ(ticks, 0);
    runTimers(90033);
    EXPECT_EQ(ticks, 1);
}

namespace {
// After the last test: free the process-wide fonts and font caches for the leak check.
class ReleaseGuiResources : public ::testing::Environment {
public:
    void TearDown() override { QRTReleaseGuiResources(); }
};
[[maybe_unused]] ::testing::Environment* const gRelease = ::testing::AddGlobalTestEnvironment(new ReleaseGuiResources);
}  // namespace
