/*
 * Renders a LevelTrace as a 1200×600 PNG with cairo. The axes come first: time spans the whole
 * trace, the input level is fixed from 0 to -60 dBFS, and the gain-reduction scale ends at a round
 * figure below the deepest reduction. The blocks are then reduced to one Column per pixel, from
 * which a filled input-level area and a gain-reduction line are drawn inside a clip. The PNG is
 * streamed through writeToFile into the AtomicFile, and a write failure caught there is rethrown
 * as IoError afterwards.
 */
#include "plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"

namespace velmora_cli {

namespace {

constexpr int kWidth = 1200, kHeight = 600;
// The plot area is 1200-80-80 = 1040 pixels wide and 600-90-64 = 446 pixels high.
constexpr double kLeft = 80, kRight = 80, kTop = 90, kBottom = 64;
// Input levels below this are clamped to the bottom edge.
constexpr double kLevelFloorDb = -60.0;

struct Rgb {
    double r, g, b;
};
constexpr Rgb kInk{0.17, 0.19, 0.22}, kMuted{0.45, 0.48, 0.52}, kGrid{0.88, 0.89, 0.91};
constexpr Rgb kLevelColour{0.16, 0.45, 0.78}, kGainColour{0.87, 0.38, 0.10};

void setColour(cairo_t* cr, Rgb c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// 1, 2 or 5 times a power of ten, giving at most about `count` steps over `range`.
double niceStep(double range, int count) {
    // For range 10.8 and count 6: raw 1.8, power 1, so the step is 2. For range 37 and count 6:
    // raw 6.17, and the step is 10. Callers keep range positive, as log10 of zero would be
    // -infinity.
    const double raw = range / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) return m * power;
    return 10.0 * power;
}

std::string formatNumber(double v, double step) {
    char text[32];
    // The decimals follow the step: 0.2 gives 1 and 0.05 gives 2. The 1e-9 keeps a step of 0.1 at
    // one decimal when -log10 lands a hair above 1.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

enum class Align { Left, Centre, Right };

void drawText(cairo_t* cr, const std::string& text, double x, double y, Align align, double size,
              bool bold = false) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    // Shifting by the whole or half advance makes the text end at x, or centre on x, for Right and
    // Centre.
    const double dx = align == Align::Left ? 0.0 : align == Align::Centre ? ext.x_advance / 2 : ext.x_advance;
    cairo_move_to(cr, x - dx, y);
    cairo_show_text(cr, text.c_str());
}

void drawRotatedText(cairo_t* cr, const std::string& text, double x, double y, double angle, double size) {
    // Save and restore keep the translation and rotation from leaking into later drawing.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    drawText(cr, text, 0, 0, Align::Centre, size);
    cairo_restore(cr);
}

// Per pixel column: the loudest input and the deepest gain reduction of its blocks, so
// short peaks stay visible however long the file is.
struct Column {
    bool used = false;
    // Starting at -infinity and 0 lets max and min take the first block's values unchanged.
    double level = -INFINITY;
    double gain = 0.0;
};

// Cairo's write callback may not throw: the first failure is kept here and thrown after.
struct PngSink {
    AtomicFile& file;
    std::string failure;
};

// Cairo's write callback is a C callback, so no exception may pass through it; returning
// WRITE_ERROR stops the PNG output.
cairo_status_t writeToFile(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<PngSink*>(closure);
    try {
        sink->file.write(data, length);
        return CAIRO_STATUS_SUCCESS;
    } catch (const std::exception& e) {
        if (sink->failure.empty()) sink->failure = e.what();
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

}  // namespace

void writePlot(const LevelTrace& trace, const PlotTitle& title, AtomicFile& file) {
    // The unique_ptrs free the surface and context on every exit, including the IoError throws
    // below; the context, declared second, is destroyed first.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight), &cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), &cairo_destroy);
    cairo_t* cr = context.get();
    // Cairo reports a failed create through the context's status rather than a null pointer, so
    // one check covers both objects.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) throw IoError("cannot draw the plot: out of memory");

    const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
    // The 1e-3 floor keeps xOf and niceStep from dividing by zero or taking log10(0) when the
    // trace is empty.
    const double duration = std::max(static_cast<double>(trace.frames()) / trace.sampleRate(), 1e-3);
    const double deepest = trace.maxGainReductionDb();
    // Gain reduction axis: 0 at the top, down to a round figure below the deepest point.
    const double gainSpan = std::isfinite(deepest) ? std::max(6.0, -deepest * 1.08) : -kLevelFloorDb;
    const double gainStep = niceStep(gainSpan, 6);
    const double gainFloor = -std::ceil(gainSpan / gainStep - 1e-9) * gainStep;

    auto xOf = [&](double seconds) { return kLeft + seconds / duration * plotW; };
    // 0 dB maps to the top and the floor to the bottom; a -infinity level gives a ratio of
    // +infinity, which is clamped to the bottom.
    auto yLevel = [&](double db) { return kTop + std::clamp(db / kLevelFloorDb, 0.0, 1.0) * plotH; };
    auto yGain = [&](double db) { return kTop + std::clamp(db / gainFloor, 0.0, 1.0) * plotH; };

    // Background and plot area.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.985, 0.987, 0.99);
    cairo_rectangle(cr, kLeft, kTop, plotW, plotH);
    cairo_fill(cr);

    // Title.
    setColour(cr, kInk);
    drawText(cr, "Velmora: " + title.input, kLeft, 34, Align::Left, 20, true);
    setColour(cr, kMuted);
    drawText(cr, title.settings, kLeft, 58, Align::Left, 12.5);

    // Grid and axes: level on the left, gain reduction on the right, time below.
    cairo_set_line_width(cr, 1.0);
    const double levelStep = 10.0;
    // The 1e-9 tolerance keeps the floor line from being lost to rounding as the steps are added
    // up; the same holds for the loops below.
    for (double db = 0.0; db >= kLevelFloorDb - 1e-9; db -= levelStep) {
        // Rounding and adding 0.5 puts a one-pixel line on a pixel centre so that it is drawn
        // sharp.
        const double y = std::round(yLevel(db)) + 0.5;
        setColour(cr, kGrid);
        cairo_move_to(cr, kLeft, y);
        cairo_line_to(cr, kLeft + plotW, y);
        cairo_stroke(cr);
        setColour(cr, kLevelColour);
        drawText(cr, formatNumber(db, levelStep), kLeft - 8, y + 4, Align::Right, 12);
    }
    // Only labels here: the horizontal grid comes from the level axis, so the gain ticks line up
    // with it only when the steps coincide.
    for (double db = 0.0; db >= gainFloor - 1e-9; db -= gainStep) {
        setColour(cr, kGainColour);
        drawText(cr, formatNumber(db, gainStep), kLeft + plotW + 8, yGain(db) + 4, Align::Left, 12);
    }
    const double timeStep = niceStep(duration, 10);
    for (double t = 0.0; t <= duration + 1e-9; t += timeStep) {
        const double x = std::round(xOf(t)) + 0.5;
        setColour(cr, kGrid);
        cairo_move_to(cr, x, kTop);
        cairo_line_to(cr, x, kTop + plotH);
        cairo_stroke(cr);
        setColour(cr, kInk);
        drawText(cr, formatNumber(t, timeStep), x, kTop + plotH + 20, Align::Centre, 12);
    }
    setColour(cr, kInk);
    drawText(cr, "time (s)", kLeft + plotW / 2, kHeight - 14, Align::Centre, 13);
    setColour(cr, kLevelColour);
    drawRotatedText(cr, "input peak level (dBFS)", 24, kTop + plotH / 2, -M_PI / 2, 13);
    setColour(cr, kGainColour);
    drawRotatedText(cr, "gain reduction (dB)", kWidth - 22, kTop + plotH / 2, M_PI / 2, 13);

    // Reduce the blocks to pixel columns.
    std::vector<Column> columns(static_cast<size_t>(plotW));
    double start = 0.0;
    for (const LevelTrace::Block& b : trace.blocks()) {
        // Each block is placed by the midpoint of its time span; start carries the previous
        // block's end, so the first block begins at 0.
        const double mid = (start + b.endSeconds) / 2;
        start = b.endSeconds;
        // A midpoint at exactly the full duration would index 1040; min clamps it to the last
        // column, 1039.
        const auto i =
            std::min(columns.size() - 1, static_cast<size_t>(std::max(0.0, mid / duration * plotW)));
        Column& c = columns[i];
        c.used = true;
        c.level = std::max(c.level, b.inputPeakDb);
        c.gain = std::min(c.gain, b.gainDb);
    }

    // Input level: a filled area under a line.
    cairo_save(cr);
    // The clip cuts the strokes at the plot edge, where the clamped values lie.
    cairo_rectangle(cr, kLeft, kTop, plotW, plotH);
    cairo_clip(cr);
    // Connects only the used columns, bridging empty ones with straight segments; it returns false
    // when no column was used, so nothing is drawn.
    auto tracePath = [&](auto value, auto yOf) {
        bool first = true;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!columns[i].used) continue;
            const double x = kLeft + static_cast<double>(i) + 0.5, y = yOf(value(columns[i]));
            if (first)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
            first = false;
        }
        return !first;
    };
    // A silent block (a -infinity level) and an unreadable gain both go to the bottom of their
    // axes.
    auto level = [](const Column& c) { return std::isfinite(c.level) ? c.level : kLevelFloorDb; };
    auto gain = [gainFloor](const Column& c) { return std::isfinite(c.gain) ? c.gain : gainFloor; };
    if (tracePath(level, yLevel)) {
        // After tracing, the current point is the last used column; the path then drops to the
        // baseline, runs back to the first used column's baseline and closes, enclosing the area
        // under the line.
        double x0 = 0, y0 = 0;
        cairo_get_current_point(cr, &x0, &y0);
        cairo_line_to(cr, x0, kTop + plotH);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].used) {
                cairo_line_to(cr, kLeft + static_cast<double>(i) + 0.5, kTop + plotH);
                break;
            }
        }
        cairo_close_path(cr);
        setColour(cr, kLevelColour, 0.16);
        cairo_fill(cr);
        // cairo_fill consumes the path, so the line is traced again to be stroked on top.
        tracePath(level, yLevel);
        setColour(cr, kLevelColour);
        cairo_set_line_width(cr, 1.4);
        cairo_stroke(cr);
    }
    // Gain reduction: a line hanging from the top, like a meter's needle over time.
    if (tracePath(gain, yGain)) {
        setColour(cr, kGainColour);
        cairo_set_line_width(cr, 2.2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
    // Removes the clip before the frame and legend, which extend past the plot area.
    cairo_restore(cr);

    // Frame and legend.
    setColour(cr, kMuted);
    cairo_set_line_width(cr, 1.0);
    // The 0.5 offset and the 1-pixel reduction keep the frame on pixel centres inside the plot
    // area.
    cairo_rectangle(cr, kLeft + 0.5, kTop + 0.5, plotW - 1, plotH - 1);
    cairo_stroke(cr);
    // The 238×46 legend sits 12 pixels in from the plot's right and bottom edges.
    const double lx = kLeft + plotW - 250, ly = kTop + plotH - 58;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_rectangle(cr, lx, ly, 238, 46);
    // The preserved rectangle is stroked again as the legend's border.
    cairo_fill_preserve(cr);
    setColour(cr, kGrid);
    cairo_stroke(cr);
    const struct {
        Rgb colour;
        double width;
        const char* label;
    } entries[] = {{kLevelColour, 1.4, "input peak level (left axis)"},
                   {kGainColour, 2.2, "gain reduction (right axis)"}};
    for (int i = 0; i < 2; ++i) {
        const double y = ly + 15 + i * 18;
        setColour(cr, entries[i].colour);
        cairo_set_line_width(cr, entries[i].width);
        cairo_move_to(cr, lx + 10, y);
        cairo_line_to(cr, lx + 34, y);
        cairo_stroke(cr);
        setColour(cr, kInk);
        drawText(cr, entries[i].label, lx + 42, y + 4, Align::Left, 12);
    }

    // Pending drawing must reach the image data before it is encoded.
    cairo_surface_flush(surface.get());
    PngSink sink{file, {}};
    // With no failure recorded by the callback, the error came from cairo itself, so only the
    // target is named.
    if (cairo_surface_write_to_png_stream(surface.get(), writeToFile, &sink) != CAIRO_STATUS_SUCCESS)
        throw IoError(sink.failure.empty() ? "cannot write the plot '" + file.target() + "'"
                                           : "the plot: " + sink.failure);
}

}  // namespace velmora_cli
