// The graphics engine over the toolkit: bitmaps and their lazy decoding, draw contexts,
// containers, backing views and the edit path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CVelVuMeter2.h"
#include "GuiTestSupport.h"
#include "QRTResources.h"
#include "VelmoraArtwork.h"

using namespace Vantreel;
using guitest::TestEngine;

// Each case builds a fresh wrapper and checks that nothing is decoded until the first size query.
// The order of the three checks matters: getWidth is what triggers decoding, and getHeight then
// reads the already decoded image. The expected sizes are in points.
TEST(EngineBitmap, MeasuresInPointsAndDecodesOnFirstUse) {
    Velmora::registerArtwork();
    struct Case {
        int32_t id;
        double width, height;
    } cases[] = {{12129, 106.0, 234.0}, {11128, 400.0, 275.0}, {12171, 798.0, 684.0}, {4242, 200.0, 175.0}};
    for (const Case& c : cases) {
        auto w = std::make_unique<CQRTBitmapWrapper>(c.id);
        // The wrapper must hand out the lazily decoding toolkit bitmap; ASSERT ends the test if it
        // does not, so isDecoded is never called on null.
        auto* b = dynamic_cast<CQRTBitmap*>(w->getToolkitBitmap());
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->isDecoded()) << c.id;
        EXPECT_EQ(w->getWidth(), c.width) << c.id;
        EXPECT_TRUE(b->isDecoded());
        EXPECT_EQ(w->getHeight(), c.height) << c.id;
    }
}

TEST(EngineBitmap, ProcessWideBitmapsIgnoreReferenceCounting) {
    QRTBitmap* panel = Velmora::getArtworkBitmap(11128);
    ASSERT_NE(panel, nullptr);
    // Two forget calls would release an ordinary reference-counted bitmap. Reading its width
    // afterwards passes only because bitmaps from getArtworkBitmap stay alive for the whole
    // process.
    panel->forget();
    panel->forget();
    EXPECT_EQ(panel->getWidth(), 400.0);  // still alive
    EXPECT_EQ(Velmora::getArtworkBitmap(12128), nullptr);  // embedded but used by no view
}

TEST(EngineBitmap, PixelAccessReadsTheDecodedArtwork) {
    auto w = std::make_unique<CQRTBitmapWrapper>(12151);
    QRTBitmapPixelAcces* p = w->createPixelAccess();
    ASSERT_NE(p, nullptr);
    // Column 199 is in range and 200 is not, so image 12151 is 200 pixels wide and (199, 85) lies
    // on its right edge.
    EXPECT_TRUE(p->setPosition(199, 85));
    EXPECT_FALSE(p->setPosition(200, 0));
    EXPECT_EQ(p->getColor().a, 255);  // the meter face is opaque
    p->forget();
}

namespace {
// A control that runs a probe inside its draw call.
class ProbeControl : public QRTCustomControl {
public:
    // draw forwards the context to fn, so the probe runs only when the frame renders this control.
    ProbeControl(const QRTRect& r, std::function<void(QRTDrawContext*)> f) : QRTCustomControl(40, r, nullptr), fn(std::move(f)) {}
    void draw(QRTDrawContext* c) override { fn(c); }
    std::function<void(QRTDrawContext*)> fn;
};
}  // namespace

TEST(EngineDrawContext, StringWidthWithoutFontOrOutsideDrawing) {
    TestEngine engine;
    // Both start at values the probe cannot leave in place (99 is not -1, and 0 is not above 20),
    // so a draw that never ran fails the checks below.
    double noFont = 99, withFont = 0;
    auto* control = new ProbeControl({0, 0, 100, 50}, [&](QRTDrawContext* c) {
        noFont = c->getStringWidth("Valve");
        c->setFont(gFontArial12);
        withFont = c->getStringWidth("Valve");
    });
    ASSERT_TRUE(engine.root->addControl(control));
    // Rendering is what runs the probe. The surface it returns belongs to the caller and is
    // destroyed at once, since only the recorded widths matter.
    cairo_surface_destroy(qtk::renderFrame(engine.frame));
    EXPECT_EQ(noFont, -1.0);
    EXPECT_GT(withFont, 20.0);
    EXPECT_LT(withFont, 40.0);
    // The control's engine view is itself a draw context. Used between renders it measures 0,
    // unlike the -1 it gives inside a draw with no font set.
    auto* asContext = dynamic_cast<QRTDrawContext*>(control->getEngineView());
    ASSERT_NE(asContext, nullptr);
    EXPECT_EQ(asContext->getStringWidth("Valve"), 0.0);  // no draw in progress
    asContext->drawRect({0, 0, 10, 10}, 1);               // and drawing does nothing
}

TEST(EngineDrawContext, OffscreenContextNeedsExtentAndFrame) {
    TestEngine engine;
    auto* knob = new QRTKickButton({0, 0, 10, 10}, 14);
    QRTEngineView* detachedView = nullptr;
    {
        // Before it is added the control has no view; once added, it has a frame.
        ASSERT_TRUE(engine.root->addControl(knob));
        detachedView = knob->getEngineView();
    }
    // A width of 0.5 gets no bitmap: the context is still made and must still be forgotten, but
    // getBitmap returns null.
    QRTOffscreenContext* tiny = detachedView->createOffscreenContext(0.5, 10);
    EXPECT_EQ(tiny->getBitmap(), nullptr);
    tiny->forget();
    QRTOffscreenContext* off = detachedView->createOffscreenContext(8, 6);
    off->setFillColor({10, 20, 30, 255});
    off->setOffset({2, 2});
    off->drawRect({0, 0, 2, 2}, 1);  // lands at (2,2)-(4,4)
    QRTBitmap* b = off->getBitmap();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getWidth(), 8.0);
    QRTBitmapPixelAcces* p = b->createPixelAccess();
    // With the offset, pixel (3, 3) lies inside the filled square. Pixel (1, 1) lies outside it
    // and stays fully transparent.
    p->setPosition(3, 3);
    EXPECT_EQ(p->getColor(), (QRTColor{10, 20, 30, 255}));
    p->setPosition(1, 1);
    EXPECT_EQ(p->getColor().a, 0);
    p->forget();
    // Like every bitmap it ignores forget: it lives as long as the context that made it.
    b->forget();
    b->forget();
    EXPECT_EQ(b->getWidth(), 8.0);
    // Forgetting the context is what ends the bitmap's life, so the bitmap is not touched after
    // this.
    off->forget();
}

TEST(EngineContainers, RemovedControlKeepsItsViewWhenAddedAgain) {
    TestEngine engine;
    QRTViewContainer* c = engine.createViewContainer({0, 0, 400, 275});
    engine.attachContainer(c);
    auto* knob = new QRTAnimKnob({50, 50, 120, 120}, 2, nullptr, 7, 1);
    knob->setHint("Controls current compression ratio");
    ASSERT_TRUE(c->addControl(knob));
    QRTEngineView* view = knob->getEngineView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isAttached());
    EXPECT_EQ(dynamic_cast<qtk::View*>(view)->getTooltip(), "Controls current compression ratio");
    // Removal detaches the view instead of destroying it: the same pointer then reports not
    // attached. Adding the knob again reuses that view and leaves the container with one child,
    // not two.
    ASSERT_TRUE(c->removeControl(knob));
    EXPECT_FALSE(view->isAttached());
    EXPECT_FALSE(c->hasControl(knob, false));
    ASSERT_TRUE(c->addControl(knob));
    EXPECT_EQ(knob->getEngineView(), view);
    EXPECT_TRUE(c->hasControl(knob, false));
    EXPECT_EQ(dynamic_cast<qtk::ViewContainer*>(dynamic_cast<CQRTViewContainerWrapper*>(c)->getToolkitContainer())
                  ->getChildren()
                  .size(),
              1u);
    // The knob sits in c, which is attached under root, so only the deep search (true) finds it.
    EXPECT_TRUE(engine.root->hasControl(knob, true));
    EXPECT_FALSE(engine.root->hasControl(knob, false));
}

TEST(EngineContainers, NullAndUnbackedArgumentsAreRefused) {
    TestEngine engine;
    EXPECT_FALSE(engine.root->addControl(nullptr));
    EXPECT_FALSE(engine.root->addContainer(nullptr));
    EXPECT_FALSE(engine.root->hasControl(nullptr, true));
    // A label kind gets no backing view (and so stays with its creator).
    auto* label = new QRTBaseControl(30, {0, 0, 10, 10}, nullptr, 10);
    EXPECT_FALSE(engine.root->addControl(label));
    EXPECT_EQ(label->getEngineView(), nullptr);
    delete label;
    // A wrapper with no toolkit container behind it refuses the control. The button is deleted
    // here since nothing took it.
    CQRTViewContainerWrapper none(nullptr, &engine, &engine);
    auto* orphan = new QRTKickButton({0, 0, 1, 1}, 1);
    EXPECT_FALSE(none.addControl(orphan));
    delete orphan;
}

TEST(EngineContainers, TagAtSearchesNestedContainersOnlyWhenAsked) {
    TestEngine engine;
    QRTViewContainer* outer = engine.createViewContainer({0, 52, 400, 327});
    QRTViewContainer* inner = engine.createViewContainer({100, 100, 300, 200});
    engine.attachContainer(outer);
    ASSERT_TRUE(outer->addContainer(inner));
    ASSERT_TRUE(inner->addControl(new QRTKickButton({10, 10, 50, 50}, 14)));
    ASSERT_TRUE(outer->addControl(new QRTKickButton({0, 0, 40, 40}, 3)));
    // Worked through: (130, 172) minus outer's origin (0, 52) is (130, 120). Minus inner's origin
    // (100, 100) that is (30, 20), which lies in the button at (10, 10)-(50, 50).
    EXPECT_EQ(engine.root->getTagAt({130, 172}, true), 14);   // through both containers
    EXPECT_EQ(engine.root->getTagAt({130, 172}, false), -1);  // a container has no tag
    // (20, 60) is (20, 8) in outer, inside its button at (0, 0)-(40, 40).
    EXPECT_EQ(engine.root->getTagAt({20, 60}, true), 3);
    EXPECT_EQ(engine.root->getTagAt({390, 60}, true), -1);    // empty space in the container
    EXPECT_EQ(engine.root->getTagAt({500, 500}, true), -1);
    EXPECT_TRUE(outer->hasContainer(inner));
    EXPECT_TRUE(engine.isContainerAttached(outer));
    engine.detachContainer(outer);
    EXPECT_FALSE(engine.isContainerAttached(outer));
    EXPECT_FALSE(outer->isAttached());
    // The same point as on root still gives 3, so getTagAt on outer takes the point as root does,
    // not in outer's own coordinates.
    EXPECT_EQ(outer->getTagAt({20, 60}, true), 3);  // detached, not destroyed
}

TEST(EngineEditPath, MouseEditReachesTheListenerAsA32BitFloat) {
    TestEngine engine;
    auto* knob = new QRTAnimKnob({50, 50, 120, 120}, 4, nullptr, 21, 5);
    knob->setValue(0.0);
    ASSERT_TRUE(engine.root->addControl(knob));
    engine.platform->mouseDown({85, 85}, qtk::kLButton);
    engine.platform->mouseMoved({85 + 30, 85}, qtk::kLButton);  // 30 / 300 = 0.1
    engine.platform->mouseUp({85 + 30, 85}, qtk::kLButton);
    ASSERT_FALSE(engine.changes.empty());
    EXPECT_EQ(engine.changes.back().tag, 4);
    // The listener gets the value rounded to float and widened back. 0.1f as a double differs from
    // 0.1, while the knob itself keeps 0.1 to within a few ulps.
    EXPECT_EQ(engine.changes.back().value, static_cast<double>(0.1f));
    EXPECT_NE(engine.changes.back().value, 0.1);
    EXPECT_DOUBLE_EQ(knob->getValue(), 0.1);
    // Every press was reported to the host side with its buttons.
    ASSERT_EQ(engine.mouseDowns.size(), 1u);
    EXPECT_EQ(engine.mouseDowns[0].tag, 4);
    // The press report carries the buttons in its value field, here only the left button.
    EXPECT_EQ(engine.mouseDowns[0].value, double(QRTMouse::kLeft));
}

TEST(EngineEditPath, ResetGestureIsOneReportAndNoCapture) {
    TestEngine engine;
    auto* knob = new QRTAnimKnob({0, 0, 100, 100}, 6, nullptr, 61, 8);
    knob->setDefaultValue(0.0);
    knob->setValue(0.7);
    ASSERT_TRUE(engine.root->addControl(knob));
    engine.platform->mouseDown({50, 50}, qtk::kLButton | qtk::kControl | (1 << 20));  // foreign bit is dropped
    ASSERT_EQ(engine.changes.size(), 1u);
    // Control with the left button resets the knob to its default 0.0 at once, as a single change
    // report.
    EXPECT_EQ(engine.changes[0].value, 0.0);
    EXPECT_EQ(engine.mouseDowns[0].value, double(QRTMouse::kLeft | QRTMouse::kControl));
    engine.platform->mouseMoved({90, 10}, qtk::kLButton);  // not captured: nothing moves
    EXPECT_EQ(engine.changes.size(), 1u);
    EXPECT_EQ(knob->getValue(), 0.0);
}

TEST(EngineEditPath, HostValuesShowWithoutReporting) {
    TestEngine engine;
    auto* knob = new QRTAnimKnob({0, 0, 100, 100}, 5, nullptr, 41, 7);
    ASSERT_TRUE(engine.root->addControl(knob));
    // After an out-of-range value and a NaN from the host, the knob reads 1.0, and its toolkit
    // view shows the same as a float.
    knob->setValue(0.25);
    knob->setValue(7.0);
    knob->setValue(std::nan(""));
    EXPECT_EQ(knob->getValue(), 1.0);
    auto* view = dynamic_cast<qtk::Control*>(knob->getEngineView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getValue(), 1.0f);
    // setValue is the host path, so none of these values reach the change list.
    EXPECT_TRUE(engine.changes.empty());
}

TEST(EngineResources, FontsAndColours) {
    EXPECT_STREQ(gFontArial12->getName(), "Arial");
    EXPECT_EQ(gFontArial14->getSize(), 14.0);
    // Each family name asked for resolves, through the wrapper's font description, to an installed
    // substitute.
    for (auto [font, family] : {std::pair{gFontComic32, "Comic Neue"}, std::pair{gFontArial10, "Liberation Sans"}}) {
        auto* wrapper = dynamic_cast<CQRTFontWrapper*>(font);
        ASSERT_NE(wrapper, nullptr);
        ASSERT_NE(wrapper->getFontDesc(), nullptr);
        EXPECT_EQ(wrapper->getFontDesc()->getResolvedFamily(), family);
    }
    EXPECT_EQ(kFrameColor, (QRTColor{30, 30, 30, 255}));
    // A wrapper made without a face has no font description, and getName still returns a string
    // for it.
    auto* noFace = new CQRTFontWrapper(nullptr, 12, 0);
    EXPECT_EQ(noFace->getFontDesc(), nullptr);
    EXPECT_STREQ(noFace->getName(), "");
    noFace->forget();
}
