// The gain-reduction strip a host draws in its mixer, at any size a host may ask for: a
// strip narrower than a scale label is drawn all the same (the label bounds must not cross).
#include <gtest/gtest.h>

#include <cairo.h>

#include "GuiTestSupport.h"
#include "VelmoraInlineDisplay.h"

TEST(InlineStrip, EveryWidthAHostMayAskForIsDrawn) {
    const Velmora::InlineDisplay display;
    for (int width : {1, 2, 3, 5, 7, 8, 12, 40, 300}) {
        for (int maxHeight : {1, 18, 80}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(maxHeight));
            const int height = display.height(width, maxHeight);
            ASSERT_GE(height, 1);
            ASSERT_LE(height, maxHeight);
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_t* cr = cairo_create(s);
            display.draw(cr, width, height, 30.0);
            EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
            cairo_surface_flush(s);
            EXPECT_EQ(guitest::pixelAt(s, 0, 0).a, 255) << "the strip covers its image";
            cairo_destroy(cr);
            cairo_surface_destroy(s);
        }
    }
}
