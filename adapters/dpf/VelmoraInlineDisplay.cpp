#include "VelmoraInlineDisplay.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Velmora {

namespace {

// The panel's colours: the dark case, the meter's brown face lit from behind, its cream
// scale and digits on the dark strip under it, the bezel, and the amber of the lamp.
struct Rgb {
    double r, g, b;
};
constexpr Rgb kCase{38 / 255.0, 37 / 255.0, 33 / 255.0};
constexpr Rgb kFaceLit{80 / 255.0, 49 / 255.0, 18 / 255.0};
constexpr Rgb kFaceEdge{41 / 255.0, 25 / 255.0, 10 / 255.0};
constexpr Rgb kScale{220 / 255.0, 187 / 255.0, 134 / 255.0};
constexpr Rgb kStrip{31 / 255.0, 30 / 255.0, 29 / 255.0};
constexpr Rgb kBezel{120 / 255.0, 114 / 255.0, 104 / 255.0};
constexpr Rgb kLamp{255 / 255.0, 220 / 255.0, 139 / 255.0};
constexpr Rgb kLampDeep{232 / 255.0, 160 / 255.0, 60 / 255.0};

void setColour(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

struct Mark {
    double db;
    const char* text;
};
constexpr Mark kMarks[] = {{0.0, "0"}, {6.0, "6"}, {12.0, "12"}, {24.0, "24"}};
// Positions of the marks along the bar; straight lines between them.
constexpr double kMarkPositions[] = {0.0, 0.3, 0.55, 1.0};

// The label row's font size for a width, and whether the height leaves room for it.
double fontSize(int width) { return width < 60 ? 8.0 : (width < 80 ? 9.0 : 10.0); }
double labelRow(int width, int height) {
    const double row = fontSize(width) + 3.0;
    return height >= row + 8.0 ? row : 0.0;
}

// The bar's horizontal extent inside the face.
constexpr double kInset = 3.0;

}  // namespace

double InlineDisplay::position(double reductionDb) {
    if (!(reductionDb > 0.0)) return 0.0;  // also NaN
    if (reductionDb >= kRangeDb) return 1.0;
    for (size_t k = 1; k < std::size(kMarks); ++k) {
        if (reductionDb <= kMarks[k].db) {
            const double t = (reductionDb - kMarks[k - 1].db) / (kMarks[k].db - kMarks[k - 1].db);
            return kMarkPositions[k - 1] + t * (kMarkPositions[k] - kMarkPositions[k - 1]);
        }
    }
    return 1.0;
}

int InlineDisplay::height(int width, int maxHeight) const {
    const int wanted = std::clamp(static_cast<int>(std::lround(width * 0.3)) + 10, 22, 36);
    return std::max(1, std::min(wanted, maxHeight));
}

double InlineDisplay::visibleStepDb(int width) const {
    // The steepest stretch (0..6 dB over 0.3 of the bar) moves one pixel per this many dB.
    const double span = std::max(1.0, width - 2.0 * kInset);
    return (kMarks[1].db - kMarks[0].db) / ((kMarkPositions[1] - kMarkPositions[0]) * span);
}

void InlineDisplay::draw(cairo_t* cr, int width, int height, double reductionDb) const {
    const double w = width, h = height;
    const double row = labelRow(width, height);
    const double faceBottom = h - row - 1.0;

    setColour(cr, kCase);
    cairo_paint(cr);

    // The face, brighter in the middle as the panel meter's lamp lights it.
    const double faceTop = 1.0, faceLeft = 1.0, faceRight = w - 1.0;
    cairo_pattern_t* face = cairo_pattern_create_linear(0.0, faceTop, 0.0, faceBottom);
    cairo_pattern_add_color_stop_rgb(face, 0.0, kFaceEdge.r, kFaceEdge.g, kFaceEdge.b);
    cairo_pattern_add_color_stop_rgb(face, 0.5, kFaceLit.r, kFaceLit.g, kFaceLit.b);
    cairo_pattern_add_color_stop_rgb(face, 1.0, kFaceEdge.r, kFaceEdge.g, kFaceEdge.b);
    cairo_rectangle(cr, faceLeft, faceTop, faceRight - faceLeft, faceBottom - faceTop);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    // The bezel: a one-pixel ring round the face.
    setColour(cr, kBezel);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, faceLeft - 0.5, faceTop - 0.5, faceRight - faceLeft + 1.0, faceBottom - faceTop + 1.0);
    cairo_stroke(cr);

    // The bar, from 0 dB at the left.
    const double left = kInset, right = w - kInset, span = right - left;
    const double barTop = faceTop + 2.0, barBottom = faceBottom - 2.0;
    const double length = std::round(position(reductionDb) * span);
    if (length > 0.0 && barBottom > barTop) {
        cairo_pattern_t* lamp = cairo_pattern_create_linear(0.0, barTop, 0.0, barBottom);
        cairo_pattern_add_color_stop_rgb(lamp, 0.0, kLamp.r, kLamp.g, kLamp.b);
        cairo_pattern_add_color_stop_rgb(lamp, 1.0, kLampDeep.r, kLampDeep.g, kLampDeep.b);
        cairo_rectangle(cr, left, barTop, length, barBottom - barTop);
        cairo_set_source(cr, lamp);
        cairo_fill(cr);
        cairo_pattern_destroy(lamp);
    }

    // Scale ticks along the face's top and bottom edges, cream as the panel's scale.
    setColour(cr, kScale);
    for (double p : kMarkPositions) {
        const double x = std::min(right - 0.5, std::floor(left + p * span) + 0.5);
        cairo_move_to(cr, x, faceTop);
        cairo_line_to(cr, x, faceTop + 2.0);
        cairo_move_to(cr, x, faceBottom - 2.0);
        cairo_line_to(cr, x, faceBottom);
    }
    cairo_stroke(cr);

    if (row <= 0.0) return;
    // The digits' strip, as under the panel meter.
    setColour(cr, kStrip);
    cairo_rectangle(cr, 0.0, faceBottom + 1.0, w, h - faceBottom - 1.0);
    cairo_fill(cr);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, fontSize(width));
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    setColour(cr, kScale);
    const double baseline = h - 3.0;
    for (size_t k = 0; k < std::size(kMarks); ++k) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, kMarks[k].text, &e);
        const double at = left + kMarkPositions[k] * span;
        // The ends keep inside the image; the inner labels centre on their ticks.
        double x = k == 0 ? at - e.x_bearing : (k + 1 == std::size(kMarks) ? at - e.x_advance : at - e.x_advance / 2.0);
        // A strip narrower than the label puts it at the left edge.
        x = std::clamp(x, 0.0, std::max(0.0, w - e.x_advance));
        cairo_move_to(cr, std::round(x), baseline);
        cairo_show_text(cr, kMarks[k].text);
    }
}

}  // namespace Velmora
