// Draws the editor's artwork with Cairo and writes it as PNG files plus a C++ source
// that embeds them. Run at build time: artwork_gen OUT_DIR OUT.cpp MAKER_URL
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "QRTFiles.h"
#include "VelmoraArtworkImages.h"
#include "VelmoraParameters.h"

namespace {

using Velmora::ArtworkImage;
using Velmora::LayoutRect;
constexpr double kPi = std::numbers::pi;

// ------------------------------------------------------------------ small helpers

struct RGB {
    double r, g, b;
};

void set(cairo_t* cr, RGB c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Splits a 0xRRGGBB value into three channels scaled to 0..1; bits above the low 24 are ignored.
// Example: 0xFF8000 gives {1.0, 128/255 ≈ 0.502, 0}.
RGB hex(uint32_t v) { return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0}; }

// Deterministic noise so every build draws the same pixels.
struct Lcg {
    // Generator state; the seed given in brace initialisation fixes the whole sequence.
    uint32_t s;
    double next() {
        // Linear congruential step modulo 2^32, relying on unsigned wraparound.
        s = s * 1664525u + 1013904223u;
        // Keeps the top 24 bits of the state and divides by 2^24, so results lie in [0, 1) at
        // 24-bit resolution. Example: state 0x80000000 gives 0x800000 / 16777216 = 0.5.
        return (s >> 8) / 16777216.0;
    }
};

// Selects a face through Cairo's toy font API. Later measuring and drawing calls use whatever was
// selected last, so each drawing site sets the font before it measures.
void font(cairo_t* cr, const char* family, double size, bool bold = false) {
    cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// Splits UTF-8 text into its characters.
std::vector<std::string> characters(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Byte count comes from the lead byte alone: below 0x80 one byte, 110xxxxx two, 1110xxxx
        // three, anything else four. Example: a lead byte 0xC3 gives 0xC3 >> 5 == 6, so two bytes.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// Cairo's advance for the whole string, plus `spacing` once between each adjacent pair of
// characters. Characters are counted as UTF-8 sequences, not bytes. Example: "ABC" with spacing
// 1.1 adds 2 × 1.1 = 2.2 points.
double textWidth(cairo_t* cr, const std::string& s, double spacing = 0.0) {
    cairo_text_extents_t te;
    cairo_text_extents(cr, s.c_str(), &te);
    const size_t n = characters(s).size();
    return te.x_advance + spacing * (n > 0 ? static_cast<double>(n - 1) : 0.0);
}

// Every text the artwork prints, in editor points, so the generator can check the
// drawing before it embeds it: sizes, collisions, borders, the Process labels' click
// zones and the meter's needle.
enum class TextRole { Plain, ProcessLabel, MeterFace };
// One recorded text: its ink box in editor points, its font size and its role, as checkTexts tests
// them.
struct TextBox {
    std::string text;
    double left, top, right, bottom;
    double size;  // points
    TextRole role;
    int index;  // Process label: its switch position
};
// Recorder that record() appends to. Drawing code flips `shadow`, `role` and `index` around single
// calls, so these fields describe whichever text is drawn next and must be reset afterwards.
struct TextLog {
    // True only inside a RecordTexts scope; outside it, record() drops every box.
    bool on = false;
    bool shadow = false;  // the shadow pass of printed text is not a text of its own
    TextRole role = TextRole::Plain;
    int index = 0;
    std::vector<TextBox> boxes;
} gTexts;

// The texts of one image, recorded while it is drawn.
struct RecordTexts {
    // Drops the boxes of any earlier image, then turns recording on. Both constructor and
    // destructor act on the one global, so only one recording can be meaningful at a time.
    RecordTexts() {
        gTexts = TextLog{};
        gTexts.on = true;
    }
    // Turns recording off but leaves the boxes in place; render() copies them out before this
    // runs.
    ~RecordTexts() { gTexts.on = false; }
};

void record(cairo_t* cr, const std::string& s, double left, double top, double right, double bottom) {
    // Shadow passes are skipped so each printed text is logged once, from its ink pass.
    if (!gTexts.on || gTexts.shadow) return;
    // Device pixels are half points (artwork is drawn at twice the point resolution).
    double x0 = left, y0 = top, x1 = right, y1 = bottom;
    // Both corners go through the full current transform, so translations such as the meter crop
    // in render() are part of the recorded position.
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    cairo_matrix_t fm;
    // The font size is the yy entry of the font matrix, mapped as a distance (translation
    // ignored), and its length comes from hypot. Under render()'s 2× scale, a 7-point font maps to
    // 14 device units and is recorded as 7.
    cairo_get_font_matrix(cr, &fm);
    double dx = 0, dy = fm.yy;
    cairo_user_to_device_distance(cr, &dx, &dy);
    // min and max keep the box ordered even if the transform flips an axis; the divisions by 2
    // undo the 2× device scale.
    gTexts.boxes.push_back({s, std::min(x0, x1) / 2, std::min(y0, y1) / 2, std::max(x0, x1) / 2, std::max(y0, y1) / 2,
                            std::hypot(dx, dy) / 2, gTexts.role, gTexts.index});
}

// Text centred on (x, y) (y = visual middle of capitals), optional letter spacing.
void centred(cairo_t* cr, const std::string& s, double x, double y, double spacing = 0.0) {
    cairo_text_extents_t cap;
    // A capital H supplies the cap height, so vertical centring does not depend on the string's
    // own ink. Strings with and without descenders then share one baseline.
    cairo_text_extents(cr, "H", &cap);
    double w = textWidth(cr, s, spacing);
    double px = x - w / 2;
    // The y_bearing of H is negative (its top lies above the baseline), so the baseline lands half
    // the cap height below y. Example: cap height 5 puts the baseline at y + 2.5.
    const double baseline = y - cap.y_bearing / 2;
    cairo_text_extents_t ink;
    cairo_text_extents(cr, s.c_str(), &ink);
    // The recorded box runs from the pen start or the ink's left edge, whichever is further left,
    // to the advance or the ink's right edge, whichever is further right. This covers both letter
    // spacing and overhanging glyphs.
    record(cr, s, px + std::min(0.0, ink.x_bearing), baseline + ink.y_bearing, px + std::max(w, ink.x_bearing + ink.width),
           baseline + ink.y_bearing + ink.height);
    // Without spacing, the string is shown in one call and Cairo's own advances place the glyphs.
    if (spacing == 0.0) {
        cairo_move_to(cr, px, baseline);
        cairo_show_text(cr, s.c_str());
        return;
    }
    // With spacing, each character is placed on its own and the pen advances by its width plus the
    // spacing. This is the same sum textWidth uses, so the drawn width equals w and the text stays
    // centred.
    for (const std::string& ch : characters(s)) {
        cairo_move_to(cr, px, baseline);
        cairo_show_text(cr, ch.c_str());
        px += textWidth(cr, ch) + spacing;
    }
}

// Width and cap height of a text in the current font.
struct TextSize {
    double w, h;
};
// h is the cap height of H in the current font, not the string's own height, so every label of a
// scale gets the same vertical extent.
TextSize measure(cairo_t* cr, const std::string& s, double spacing = 0.0) {
    cairo_text_extents_t cap;
    cairo_text_extents(cr, "H", &cap);
    return {textWidth(cr, s, spacing), -cap.y_bearing};
}

// Silk-screened text: a faint dark shadow under light ink.
void printed(cairo_t* cr, const std::string& s, double x, double y, RGB ink, double spacing = 0.0, double alpha = 1.0) {
    set(cr, {0, 0, 0}, 0.55 * alpha);
    // The shadow pass sits 0.25/0.35 points down-right at 55% of the ink's alpha. The flag keeps
    // record() from logging it, so only the ink pass below is checked.
    gTexts.shadow = true;
    centred(cr, s, x + 0.25, y + 0.35, spacing);
    gTexts.shadow = false;
    set(cr, ink, alpha);
    centred(cr, s, x, y, spacing);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Starting a new sub-path stops Cairo from drawing a line from the current point to the first
    // corner arc. The corners are then traced clockwise from the top right.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 1.5 * kPi);
    cairo_close_path(cr);
}

// Direction of a knob pointer at value v: degrees clockwise from 12 o'clock.
double knobDegrees(double v) { return Velmora::kKnobStartDegrees + Velmora::kKnobSweepDegrees * v; }
// Unit direction for an angle measured clockwise from 12 o'clock in Cairo's y-down space: 0° gives
// (0, −1), straight up; 90° gives (1, 0), to the right.
double knobDx(double deg) { return std::sin(deg * kPi / 180.0); }
double knobDy(double deg) { return -std::cos(deg * kPi / 180.0); }

std::string displayText(uint32_t id, double v) {
    // The plug-in's own formatter fills the buffer, so scale numerals match the parameter's
    // display text. The zeroed buffer yields an empty string if nothing is written.
    char text[64] = {};
    Velmora::getParameterDisplay(id, v, text);
    return text;
}

// Removes a trailing ".00" / ".50" → ".5" from a numeric display text for the scale.
std::string shortNumber(std::string s) {
    // Example: "4.00" ends in ".00" and becomes "4".
    if (s.size() > 3 && s.compare(s.size() - 3, 3, ".00") == 0) return s.substr(0, s.size() - 3);
    // Otherwise a single trailing zero after a decimal point is dropped. Example: "2.50" becomes
    // "2.5", while "10" has no point and stays as it is.
    if (s.size() > 1 && s.back() == '0' && s.find('.') != std::string::npos) s.pop_back();
    return s;
}

// Palette shared by the panel, scales and captions; kInkDim is used for minor ticks, the scale arc
// and secondary text.
const RGB kInk = hex(0xE9DFC8);      // warm ivory silk-screen
const RGB kInkDim = hex(0xB9AE96);
const RGB kBrass = hex(0xC9A45C);
const RGB kPanelTop = hex(0x34312D);
const RGB kPanelBottom = hex(0x24221F);

// ------------------------------------------------------------------ the panel

void brushedPanel(cairo_t* cr, double w, double h, uint32_t seed) {
    // Vertical gradient from kPanelTop at y = 0 to kPanelBottom at y = h.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, kPanelTop.r, kPanelTop.g, kPanelTop.b);
    cairo_pattern_add_color_stop_rgb(g, 1, kPanelBottom.r, kPanelBottom.g, kPanelBottom.b);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // Horizontal brushing: many faint long strokes.
    Lcg rnd{seed};
    cairo_set_line_width(cr, 0.35);
    // Each stroke consumes six next() calls in a fixed order: y, x, length, light or dark, alpha
    // and end jitter. A given seed therefore always draws the same brushing, and reordering the
    // calls changes every stroke.
    for (int i = 0; i < 900; ++i) {
        const double y = rnd.next() * h;
        // Strokes may start up to 40 points left of the panel, so the left edge is brushed too.
        const double x = rnd.next() * w - 40;
        // Stroke lengths run from 40 to 200 points.
        const double len = 40 + rnd.next() * 160;
        const bool light = rnd.next() > 0.5;
        set(cr, light ? RGB{1, 1, 1} : RGB{0, 0, 0}, 0.018 + rnd.next() * 0.03);
        cairo_move_to(cr, x, y);
        // The end point drifts at most ±0.2 points vertically, keeping each stroke nearly
        // horizontal.
        cairo_line_to(cr, x + len, y + (rnd.next() - 0.5) * 0.4);
        cairo_stroke(cr);
    }
    // Soft vignette.
    cairo_pattern_t* v = cairo_pattern_create_radial(w / 2, h / 2, h * 0.3, w / 2, h / 2, w * 0.75);
    cairo_pattern_add_color_stop_rgba(v, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(v, 1, 0, 0, 0, 0.35);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, v);
    cairo_fill(cr);
    cairo_pattern_destroy(v);
}

void screw(cairo_t* cr, double x, double y, double r, double slotDegrees) {
    // The head is lit from the upper left; its gradient starts 0.3·r up and left of the centre.
    cairo_pattern_t* g = cairo_pattern_create_radial(x - r * 0.3, y - r * 0.3, r * 0.1, x, y, r);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.86, 0.85, 0.82);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.38, 0.37, 0.35);
    set(cr, {0, 0, 0}, 0.5);
    // The drop shadow is offset down-right and is 0.3 points wider than the head.
    cairo_arc(cr, x + 0.3, y + 0.4, r + 0.3, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // The slot angle is measured from the x-axis, so in Cairo's y-down space it turns clockwise;
    // each corner screw passes its own angle.
    const double a = slotDegrees * kPi / 180;
    cairo_set_line_width(cr, r * 0.28);
    set(cr, {0.12, 0.12, 0.12}, 0.9);
    // The slot spans ±0.75·r through the centre, 1.5·r in all.
    cairo_move_to(cr, x - std::cos(a) * r * 0.75, y - std::sin(a) * r * 0.75);
    cairo_line_to(cr, x + std::cos(a) * r * 0.75, y + std::sin(a) * r * 0.75);
    cairo_stroke(cr);
}

struct Centre {
    double x, y;
};
// Centre of a layout rectangle, used as the pivot of knob scales and captions.
Centre centreOf(const LayoutRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The smallest text the artwork prints, in points: legible at zoom 1 (a point is a
// pixel there). Texts that do not fit at this size are shortened or dropped instead.
constexpr double kMinTextPoints = 7.0;
// Face used for knob scale numerals and meter numerals.
const char* const kScaleFont = "Liberation Sans";

// A label just outside radius `r` from `c` in direction `deg`: the box's nearest side,
// not its centre, keeps the distance, so wide labels clear their ticks too.
void radialLabel(cairo_t* cr, Centre c, double deg, double r, const std::string& text, RGB ink = kInk) {
    const TextSize t = measure(cr, text);
    const double dx = knobDx(deg), dy = knobDy(deg);
    // Pushes the label's centre out by half the box's extent along the direction, so its nearest
    // side sits at r. Example: at 90° (dx = 1, dy = 0), a 12-point-wide label with r = 30 is
    // centred at 36, its left edge at 30. At 0°, half the cap height is used instead.
    const double reach = r + std::fabs(dx) * t.w / 2 + std::fabs(dy) * t.h / 2;
    printed(cr, text, c.x + dx * reach, c.y + dy * reach, ink);
}

// Ticks and labels around a knob, at the angles its pointer takes. `label` may answer
// an empty text to leave a major tick without a numeral.
void knobScale(cairo_t* cr, Centre c, int steps, double r1, double r2, double minorR2, int labelEvery,
               const std::function<std::string(int)>& label, double labelGap, double fontSize, int majorEvery = 1) {
    for (int i = 0; i < steps; ++i) {
        // Steps are spread evenly over the pointer's sweep; with 7 steps, step i sits at value
        // i/6. A single step is placed at the start instead of dividing by zero.
        const double v = steps > 1 ? static_cast<double>(i) / (steps - 1) : 0.0;
        const double d = knobDegrees(v);
        // Every majorEvery-th tick, and always the last one, is long and bright. Example: 41 steps
        // with majorEvery 4 give majors at 0, 4, …, 40.
        const bool major = (i % majorEvery) == 0 || i == steps - 1;
        const double outer = major ? r2 : minorR2;
        cairo_set_line_width(cr, major ? 0.9 : 0.5);
        set(cr, major ? kInk : kInkDim, major ? 0.95 : 0.7);
        cairo_move_to(cr, c.x + knobDx(d) * r1, c.y + knobDy(d) * r1);
        cairo_line_to(cr, c.x + knobDx(d) * outer, c.y + knobDy(d) * outer);
        cairo_stroke(cr);
        // Labels follow labelEvery independently of majorEvery, again forcing the last step. The
        // three big knobs pass equal values so their numerals sit on major ticks.
        if (labelEvery > 0 && (i % labelEvery == 0 || i == steps - 1)) {
            const std::string text = label(i);
            // An empty label keeps its tick; `continue` only skips the numeral.
            if (text.empty()) continue;
            // The font is set per label, so the scale's numerals do not depend on what the caller
            // selected before.
            font(cr, kScaleFont, fontSize, true);
            radialLabel(cr, c, d, r2 + labelGap, text);
        }
    }
}

// A thin arc joining the scale ends.
void scaleArc(cairo_t* cr, Centre c, double r) {
    cairo_set_line_width(cr, 0.5);
    set(cr, kInkDim, 0.55);
    // Subtracting 90° converts clockwise-from-12 into Cairo's angle from 3 o'clock. cairo_arc runs
    // with increasing angle, which is clockwise on screen, matching the knob's sweep from value 0
    // to 1.
    const double a0 = (knobDegrees(0) - 90) * kPi / 180, a1 = (knobDegrees(1) - 90) * kPi / 180;
    cairo_new_sub_path(cr);
    cairo_arc(cr, c.x, c.y, r, a0, a1);
    cairo_stroke(cr);
}

// Bold, letter-spaced printed ink. The default 7 points equals kMinTextPoints, the smallest size
// checkTexts accepts.
void caption(cairo_t* cr, const std::string& s, double x, double y, double size = 7.0) {
    font(cr, "Liberation Sans", size, true);
    printed(cr, s, x, y, kInk, 1.1);
}

// The Process lever, in switch-local points: its pivot sits under the middle third, and
// its three directions point at the three labels, each centred over its own third of
// the switch (the thirds are where a click selects that position).
constexpr double kLeverX = 53.0, kLeverY = 53.0, kLeverLength = 22.0;
constexpr double kProcessLabelY = 15.5;  // centre line of the labels
// Centre of third `position` across the switch width. Example: a 90-point-wide switch gives 15, 45
// and 75 for positions 0, 1 and 2.
double processLabelX(int position) {
    const double w = Velmora::kProcessSwitchRect.right - Velmora::kProcessSwitchRect.left;
    return w * (position + 0.5) / 3.0;
}
// Degrees clockwise from 12 o'clock toward label `position` (Valve, Clear, Off).
double leverDegrees(int position) {
    // atan2 of the horizontal offset over the height above the pivot gives the clockwise angle
    // from straight up toward the label's centre. Labels left of the pivot give negative angles.
    // Example: with the 90-point switch above, position 0 at x 15 gives atan2(−38, 37.5) ≈ −45.4°.
    return std::atan2(processLabelX(position) - kLeverX, kLeverY - kProcessLabelY) * 180.0 / kPi;
}

// Draws the whole 400×275-point panel: background, frame, name plate, meter bezel and every scale
// and caption. Knobs, lever and meter face are separate images laid over it, as writePreview
// composes them.
void drawMainPanel(cairo_t* cr) {
    const double W = 400, H = 275;
    // A fixed seed, so the full panel and its meter crop, which redraws the whole panel, get
    // identical brushing.
    brushedPanel(cr, W, H, 0x5eed);

    // Brass pinstripe frame and rack screws.
    cairo_set_line_width(cr, 0.8);
    set(cr, kBrass, 0.55);
    // The frame's centre line sits 4.5 points in, the same value checkTexts uses as this panel's
    // border.
    roundedRect(cr, 4.5, 4.5, W - 9, H - 9, 6);
    cairo_stroke(cr);
    screw(cr, 12, 12, 4.2, 30);
    screw(cr, W - 12, 12, 4.2, 110);
    screw(cr, 12, H - 12, 4.2, 75);
    screw(cr, W - 12, H - 12, 4.2, 160);

    // Name plate in the title band (the about opener).
    {
        // The plate is inset 8 points sideways and 3 points vertically within the about-opener
        // rect.
        const LayoutRect& t = Velmora::kAboutOpenerRect;
        const double x = t.left + 8, y = t.top + 3, w = (t.right - t.left) - 16, h = (t.bottom - t.top) - 6;
        set(cr, {0, 0, 0}, 0.45);
        // The dark shadow is offset 0.6/0.9 points down-right under the plate.
        roundedRect(cr, x + 0.6, y + 0.9, w, h, 4);
        cairo_fill(cr);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + h);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.16, 0.15, 0.14);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.09, 0.085, 0.08);
        roundedRect(cr, x, y, w, h, 4);
        cairo_set_source(cr, g);
        // fill_preserve keeps the outline so the brass stroke below traces exactly the filled
        // shape.
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(g);
        cairo_set_line_width(cr, 0.8);
        set(cr, kBrass, 0.85);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 0.4);
        set(cr, kBrass, 0.4);
        roundedRect(cr, x + 2.2, y + 2.2, w - 4.4, h - 4.4, 2.6);
        cairo_stroke(cr);
        font(cr, "Liberation Serif", 16.0, true);
        set(cr, {0, 0, 0}, 0.6);
        // Shadow pass of the name, excluded from the text log.
        gTexts.shadow = true;
        centred(cr, "VELMORA", (t.left + t.right) / 2 + 0.4, y + 12.4, 3.2);
        gTexts.shadow = false;
        // The gold gradient spans roughly the name's height, from y + 6 to y + 19.
        cairo_pattern_t* gold = cairo_pattern_create_linear(0, y + 6, 0, y + 19);
        cairo_pattern_add_color_stop_rgb(gold, 0, 0.98, 0.88, 0.62);
        cairo_pattern_add_color_stop_rgb(gold, 1, 0.72, 0.55, 0.28);
        cairo_set_source(cr, gold);
        // The ink is a gradient rather than an RGB, so printed() cannot be used; only this pass is
        // recorded.
        centred(cr, "VELMORA", (t.left + t.right) / 2, y + 12.0, 3.2);
        cairo_pattern_destroy(gold);
        // Set to the minimum legal size so the subtitle fits the plate.
        font(cr, "Liberation Sans", kMinTextPoints, true);
        printed(cr, "QRT  \xC2\xB7  OPTO COMPRESSOR", (t.left + t.right) / 2, y + 26.0, hex(0xCFC4AA), 1.3);
    }

    // Meter bezel.
    {
        const LayoutRect& m = Velmora::kMeterRect;
        const double pad = 5;
        // The bezel extends 5 points beyond the meter rect on every side.
        const double x = m.left - pad, y = m.top - pad, w = (m.right - m.left) + 2 * pad, h = (m.bottom - m.top) + 2 * pad;
        set(cr, {0, 0, 0}, 0.5);
        roundedRect(cr, x + 0.8, y + 1.2, w, h, 5);
        cairo_fill(cr);
        cairo_pattern_t* g = cairo_pattern_create_linear(x, y, x, y + h);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.78, 0.77, 0.74);
        cairo_pattern_add_color_stop_rgb(g, 0.5, 0.42, 0.41, 0.39);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.70, 0.69, 0.66);
        roundedRect(cr, x, y, w, h, 5);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        set(cr, {0.05, 0.05, 0.05});
        // A black well 1.5 points larger than the meter rect, so a dark edge remains around the
        // face image drawn into the rect.
        roundedRect(cr, m.left - 1.5, m.top - 1.5, (m.right - m.left) + 3, (m.bottom - m.top) + 3, 2.5);
        cairo_fill(cr);
        caption(cr, "GAIN REDUCTION", (m.left + m.right) / 2, m.bottom + 12.5);
    }

    // Ratio.
    {
        // Seven ticks, each labelled with the plug-in's display text for Ratio at i/6.
        const Centre c = centreOf(Velmora::kRatioKnobRect);
        knobScale(cr, c, 7, 24.5, 27.5, 27.5, 1, [](int i) { return displayText(Velmora::Ratio, i / 6.0); }, 1.8,
                  kMinTextPoints);
        caption(cr, "RATIO", c.x, Velmora::kRatioKnobRect.bottom + 6.0);
    }
    // AttackRatio: a small knob tucked into the Time knob's upper left; its name stands
    // to its left, inside the panel's border, in the narrow face so it fits.
    {
        const LayoutRect& r = Velmora::kAttackRatioKnobRect;
        const Centre c = centreOf(r);
        // With labelEvery 3, only steps 0, 3 and 6 get numerals; every tick is major (majorEvery
        // defaults to 1).
        knobScale(cr, c, 7, 12.0, 14.5, 14.5, 3, [](int i) { return displayText(Velmora::AttackRatio, i / 6.0); }, 1.2,
                  kMinTextPoints);
        font(cr, "Liberation Sans Narrow", kMinTextPoints, true);
        // Centres the two-line name halfway between 5.5 points (just inside the frame at 4.5) and
        // half a point right of the knob's left edge.
        const double x = (5.5 + r.left + 0.5) / 2;
        printed(cr, "ATTACK", x, c.y - 4.5, kInk, 0.2);
        printed(cr, "RATIO", x, c.y + 4.5, kInk, 0.2);
    }
    // Process switch labels (the lever is in the switch strip), each over its third.
    {
        const LayoutRect& s = Velmora::kProcessSwitchRect;
        const char* names[3] = {"VALVE", "CLEAR", "OFF"};
        for (int i = 0; i < 3; ++i) {
            const double d = leverDegrees(i);
            const double lx = s.left + processLabelX(i), ly = s.top + kProcessLabelY;
            font(cr, "Liberation Sans", kMinTextPoints, true);
            // Role and index apply to the ink pass, the only pass recorded, so checkTexts can test
            // each label against its own third.
            gTexts.role = TextRole::ProcessLabel;
            gTexts.index = i;
            printed(cr, names[i], lx, ly, kInk, 0.4);
            // Reset so later texts are logged as Plain.
            gTexts.role = TextRole::Plain;
            // A short index mark on the lever's path, under the label.
            cairo_set_line_width(cr, 0.8);
            set(cr, kInkDim, 0.8);
            // The mark runs from 5.5 to 10 points beyond the lever's length along the same
            // direction, between the ball tip and the label.
            const double px = s.left + kLeverX, py = s.top + kLeverY;
            cairo_move_to(cr, px + knobDx(d) * (kLeverLength + 5.5), py + knobDy(d) * (kLeverLength + 5.5));
            cairo_line_to(cr, px + knobDx(d) * (kLeverLength + 10.0), py + knobDy(d) * (kLeverLength + 10.0));
            cairo_stroke(cr);
        }
        // The caption sits over the middle third, above the labels.
        caption(cr, "PROCESS", s.left + processLabelX(1), s.top + 5.0);
    }
    // ValveLevel.
    {
        const Centre c = centreOf(Velmora::kValveLevelKnobRect);
        // Same small-knob scale as AttackRatio: seven ticks with numerals at steps 0, 3 and 6.
        knobScale(cr, c, 7, 12.0, 14.5, 14.5, 3, [](int i) { return displayText(Velmora::ValveLevel, i / 6.0); }, 1.2,
                  kMinTextPoints);
        caption(cr, "VALVE LEVEL", c.x, Velmora::kValveLevelKnobRect.bottom + 12.5);
    }
    // The three big knobs.
    {
        const Centre c = centreOf(Velmora::kTimeKnobRect);
        // The arc sits at the ticks' inner radius, joining their bases.
        scaleArc(cr, c, 38.5);
        // The AttackRatio knob covers the place of the "4": its tick stays, unnumbered.
        knobScale(cr, c, 21, 38.5, 43.0, 41.0, 2,
                  [](int i) { return i == 8 ? std::string() : shortNumber(displayText(Velmora::Time, i / 20.0)); }, 1.8,
                  kMinTextPoints, 2);
        caption(cr, "TIME", c.x, Velmora::kTimeKnobRect.bottom + 8.5);
    }
    {
        const Centre c = centreOf(Velmora::kCompressionKnobRect);
        scaleArc(cr, c, 38.5);
        // 41 steps, numerals every fourth step: 11 numerals at values i/40.
        knobScale(cr, c, 41, 38.5, 43.0, 40.8, 4,
                  [](int i) { return shortNumber(displayText(Velmora::Compression, i / 40.0)); }, 1.8, kMinTextPoints, 4);
        caption(cr, "COMPRESSION", c.x, Velmora::kCompressionKnobRect.bottom + 8.5);
    }
    {
        const Centre c = centreOf(Velmora::kOutputKnobRect);
        scaleArc(cr, c, 38.5);
        // 61 steps, numerals every tenth step: 7 numerals at values i/60.
        knobScale(cr, c, 61, 38.5, 43.0, 40.4, 10,
                  [](int i) { return shortNumber(displayText(Velmora::Output, i / 60.0)); }, 1.8, kMinTextPoints, 10);
        caption(cr, "OUTPUT  dB", c.x, Velmora::kOutputKnobRect.bottom + 8.5);
    }
}

// ------------------------------------------------------------------ knobs

enum class KnobStyle { Large, Medium, Small };

// One knob at (cx, cy) with outer radius R, pointer at `deg` (clockwise from 12).
void drawKnob(cairo_t* cr, double cx, double cy, double R, double deg, KnobStyle style) {
    // Angle in radians, used both for the pointer and to turn the knurl with the knob.
    const double a = deg * kPi / 180.0;
    // Shadow on the panel.
    cairo_pattern_t* sh = cairo_pattern_create_radial(cx + R * 0.1, cy + R * 0.16, R * 0.6, cx + R * 0.1, cy + R * 0.16, R * 1.12);
    cairo_pattern_add_color_stop_rgba(sh, 0, 0, 0, 0, 0.6);
    cairo_pattern_add_color_stop_rgba(sh, 1, 0, 0, 0, 0);
    cairo_arc(cr, cx + R * 0.1, cy + R * 0.16, R * 1.12, 0, 2 * kPi);
    cairo_set_source(cr, sh);
    cairo_fill(cr);
    cairo_pattern_destroy(sh);

    // Skirt: black with knurled edge that turns with the knob.
    cairo_pattern_t* skirt = cairo_pattern_create_linear(cx - R, cy - R, cx + R, cy + R);
    cairo_pattern_add_color_stop_rgb(skirt, 0, 0.23, 0.22, 0.21);
    cairo_pattern_add_color_stop_rgb(skirt, 1, 0.03, 0.03, 0.03);
    cairo_arc(cr, cx, cy, R, 0, 2 * kPi);
    cairo_set_source(cr, skirt);
    cairo_fill(cr);
    cairo_pattern_destroy(skirt);
    // Grooves are placed relative to the pointer angle a, so they rotate from frame to frame with
    // the knob.
    const int grooves = style == KnobStyle::Small ? 18 : 36;
    cairo_set_line_width(cr, R * (style == KnobStyle::Small ? 0.05 : 0.03));
    for (int i = 0; i < grooves; ++i) {
        const double g = a + i * 2 * kPi / grooves;
        // Brightness depends on each groove's absolute angle, so the light stays fixed while the
        // grooves move. The peak is at −135° from 12 o'clock, the upper left; the opposite side is
        // darkest.
        const double light = 0.5 + 0.5 * std::cos(g + kPi * 0.75);
        cairo_set_source_rgba(cr, light * 0.35, light * 0.34, light * 0.32, 0.9);
        cairo_move_to(cr, cx + std::sin(g) * R * 0.86, cy - std::cos(g) * R * 0.86);
        cairo_line_to(cr, cx + std::sin(g) * R * 0.995, cy - std::cos(g) * R * 0.995);
        cairo_stroke(cr);
    }

    // Pointer line on the skirt.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, R * (style == KnobStyle::Small ? 0.13 : 0.075));
    set(cr, hex(0xF4ECD8));
    cairo_move_to(cr, cx + std::sin(a) * R * 0.70, cy - std::cos(a) * R * 0.70);
    cairo_line_to(cr, cx + std::sin(a) * R * 0.97, cy - std::cos(a) * R * 0.97);
    cairo_stroke(cr);

    // Top: stepped bakelite cap, or an aluminium cap on the small knobs.
    const double top = R * 0.74;
    cairo_set_line_width(cr, R * 0.02);
    set(cr, {0, 0, 0}, 0.6);
    cairo_arc(cr, cx, cy + R * 0.02, top + R * 0.01, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_t* cap = cairo_pattern_create_linear(cx - top, cy - top, cx + top, cy + top);
    // Small and Medium knobs get the aluminium gradient; Large knobs get the dark bakelite one.
    if (style == KnobStyle::Small || style == KnobStyle::Medium) {
        cairo_pattern_add_color_stop_rgb(cap, 0, 0.93, 0.92, 0.89);
        cairo_pattern_add_color_stop_rgb(cap, 0.55, 0.62, 0.61, 0.58);
        cairo_pattern_add_color_stop_rgb(cap, 1, 0.40, 0.39, 0.37);
    } else {
        cairo_pattern_add_color_stop_rgb(cap, 0, 0.30, 0.29, 0.28);
        cairo_pattern_add_color_stop_rgb(cap, 0.6, 0.08, 0.08, 0.08);
        cairo_pattern_add_color_stop_rgb(cap, 1, 0.02, 0.02, 0.02);
    }
    cairo_arc(cr, cx, cy, top, 0, 2 * kPi);
    cairo_set_source(cr, cap);
    cairo_fill(cr);
    cairo_pattern_destroy(cap);
    if (style != KnobStyle::Large) {
        // Brushed rings on the aluminium.
        cairo_set_line_width(cr, 0.12);
        // Rings from 0.15·top in steps of 0.09·top while below top, which gives ten rings.
        for (double rr = top * 0.15; rr < top; rr += top * 0.09) {
            set(cr, {1, 1, 1}, 0.10);
            cairo_arc(cr, cx, cy, rr, 0, 2 * kPi);
            cairo_stroke(cr);
        }
    }
    // Index line on the cap.
    cairo_set_line_width(cr, R * (style == KnobStyle::Small ? 0.12 : 0.06));
    set(cr, style == KnobStyle::Large ? hex(0xF4ECD8) : hex(0x1A1816));
    cairo_move_to(cr, cx + std::sin(a) * top * 0.18, cy - std::cos(a) * top * 0.18);
    cairo_line_to(cr, cx + std::sin(a) * top * 0.92, cy - std::cos(a) * top * 0.92);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // Fixed highlight (the light does not turn with the knob).
    cairo_pattern_t* hl = cairo_pattern_create_radial(cx - top * 0.35, cy - top * 0.45, 0, cx - top * 0.35, cy - top * 0.45, top * 0.9);
    // The highlight is fainter on the dark Large cap (0.22) than on aluminium (0.35).
    cairo_pattern_add_color_stop_rgba(hl, 0, 1, 1, 1, style == KnobStyle::Large ? 0.22 : 0.35);
    cairo_pattern_add_color_stop_rgba(hl, 1, 1, 1, 1, 0);
    cairo_arc(cr, cx, cy, top, 0, 2 * kPi);
    cairo_set_source(cr, hl);
    cairo_fill(cr);
    cairo_pattern_destroy(hl);
    // Rim of the cap.
    cairo_set_line_width(cr, R * 0.025);
    set(cr, {1, 1, 1}, 0.18);
    // The rim runs from 9 o'clock over the top to just past 12 o'clock, the side facing the light.
    cairo_arc(cr, cx, cy, top, kPi * 1.0, kPi * 1.6);
    cairo_stroke(cr);
}

// Fills a frame grid column by column: frame n at column n / rows, row n % rows.
void drawKnobStrip(cairo_t* cr, const ArtworkImage& s, double frameSize, double radius, KnobStyle style) {
    // rows = ceil(frames / columns). Example: 61 frames in 2 columns give 31 rows, so frame 40
    // lands in column 1, row 9.
    const int rows = (s.frames + s.columns - 1) / s.columns;
    for (int n = 0; n < s.frames; ++n) {
        // Frame n shows value n/(frames − 1), so the first and last frames are the scale's two
        // ends.
        const double v = s.frames > 1 ? static_cast<double>(n) / (s.frames - 1) : 0.0;
        const double x = (n / rows) * frameSize, y = (n % rows) * frameSize;
        // The clip keeps each knob's shadow inside its own frame; save/restore drops the clip
        // before the next frame.
        cairo_save(cr);
        cairo_rectangle(cr, x, y, frameSize, frameSize);
        cairo_clip(cr);
        drawKnob(cr, x + frameSize / 2, y + frameSize / 2, radius, knobDegrees(v), style);
        cairo_restore(cr);
    }
}

// ------------------------------------------------------------------ the Process lever

void drawLeverFrame(cairo_t* cr, double ox, double oy, int position) {
    // Draws one switch position, offset by (ox, oy); render() stacks three positions 78 points
    // apart.
    const double px = ox + kLeverX, py = oy + kLeverY;
    const double a = leverDegrees(position) * kPi / 180.0;
    // Escutcheon plate and nut.
    set(cr, {0, 0, 0}, 0.45);
    // Shadow of the escutcheon, offset down-right.
    cairo_arc(cr, px + 0.6, py + 1.0, 9.5, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_t* g = cairo_pattern_create_radial(px - 3, py - 3, 1, px, py, 9.5);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.95, 0.94, 0.92);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.45, 0.44, 0.42);
    // After new_path, the first line_to acts as a move_to, so the loop needs no separate start
    // point.
    cairo_new_path(cr);
    for (int i = 0; i < 6; ++i) {
        // Six vertices at 30° plus multiples of 60°, radius 9, so the nut's corners point straight
        // up and down.
        const double h = kPi / 6 + i * kPi / 3;
        cairo_line_to(cr, px + std::cos(h) * 9.0, py + std::sin(h) * 9.0);
    }
    cairo_close_path(cr);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    set(cr, {0.08, 0.08, 0.08});
    cairo_arc(cr, px, py, 4.2, 0, 2 * kPi);
    cairo_fill(cr);
    // Bat handle: tapered chrome from the pivot toward its label, ball tip.
    const double ux = std::sin(a), uy = -std::cos(a), nx = -uy, ny = ux;
    const double L = kLeverLength;
    set(cr, {0, 0, 0}, 0.35);
    // The handle's shadow is the same shape offset (1.5, 2.5), slightly wider at the tip.
    cairo_move_to(cr, px + nx * 2.6 + 1.5, py + ny * 2.6 + 2.5);
    cairo_line_to(cr, px + ux * L + nx * 1.6 + 1.5, py + uy * L + ny * 1.6 + 2.5);
    cairo_line_to(cr, px + ux * L - nx * 1.6 + 1.5, py + uy * L - ny * 1.6 + 2.5);
    cairo_line_to(cr, px - nx * 2.6 + 1.5, py - ny * 2.6 + 2.5);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The gradient runs across the handle's width, so the bright band runs along its length
    // whatever the angle.
    cairo_pattern_t* chrome = cairo_pattern_create_linear(px + nx * 3, py + ny * 3, px - nx * 3, py - ny * 3);
    cairo_pattern_add_color_stop_rgb(chrome, 0, 0.35, 0.35, 0.36);
    cairo_pattern_add_color_stop_rgb(chrome, 0.45, 0.98, 0.98, 0.97);
    cairo_pattern_add_color_stop_rgb(chrome, 1, 0.45, 0.45, 0.46);
    cairo_move_to(cr, px + nx * 2.6, py + ny * 2.6);
    cairo_line_to(cr, px + ux * L + nx * 1.5, py + uy * L + ny * 1.5);
    cairo_line_to(cr, px + ux * L - nx * 1.5, py + uy * L - ny * 1.5);
    cairo_line_to(cr, px - nx * 2.6, py - ny * 2.6);
    cairo_close_path(cr);
    cairo_set_source(cr, chrome);
    cairo_fill(cr);
    cairo_pattern_destroy(chrome);
    const double tx = px + ux * L, ty = py + uy * L;
    cairo_pattern_t* ball = cairo_pattern_create_radial(tx - 1.2, ty - 1.2, 0.3, tx, ty, 3.4);
    cairo_pattern_add_color_stop_rgb(ball, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(ball, 1, 0.42, 0.42, 0.43);
    cairo_arc(cr, tx, ty, 3.4, 0, 2 * kPi);
    cairo_set_source(cr, ball);
    cairo_fill(cr);
    cairo_pattern_destroy(ball);
    // Pilot jewel: glows amber while processing (Valve, Clear), dark when Off.
    const double jx = ox + 96, jy = oy + 67;
    // Positions 0 and 1 light the jewel, position 2 leaves it dark.
    const bool lit = position != 2;
    set(cr, {0.7, 0.69, 0.66});
    cairo_arc(cr, jx, jy, 5.0, 0, 2 * kPi);
    cairo_fill(cr);
    if (lit) {
        cairo_pattern_t* glow = cairo_pattern_create_radial(jx, jy, 1, jx, jy, 9);
        cairo_pattern_add_color_stop_rgba(glow, 0, 1.0, 0.62, 0.15, 0.55);
        cairo_pattern_add_color_stop_rgba(glow, 1, 1.0, 0.5, 0.1, 0);
        cairo_arc(cr, jx, jy, 9, 0, 2 * kPi);
        cairo_set_source(cr, glow);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
    }
    cairo_pattern_t* jewel = cairo_pattern_create_radial(jx - 1.2, jy - 1.2, 0.3, jx, jy, 3.8);
    if (lit) {
        cairo_pattern_add_color_stop_rgb(jewel, 0, 1.0, 0.95, 0.7);
        cairo_pattern_add_color_stop_rgb(jewel, 0.5, 1.0, 0.62, 0.12);
        cairo_pattern_add_color_stop_rgb(jewel, 1, 0.65, 0.25, 0.02);
    } else {
        cairo_pattern_add_color_stop_rgb(jewel, 0, 0.55, 0.38, 0.25);
        cairo_pattern_add_color_stop_rgb(jewel, 1, 0.18, 0.09, 0.03);
    }
    cairo_arc(cr, jx, jy, 3.8, 0, 2 * kPi);
    cairo_set_source(cr, jewel);
    cairo_fill(cr);
    cairo_pattern_destroy(jewel);
}

// ------------------------------------------------------------------ the meter face

// Needle angle (degrees, counter-clockwise from 3 o'clock) for a meter value.
double needleDegrees(double v) { return 120.0 - 60.0 * v; }

// Draws the 100×43-point face in face-local coordinates, with the pivot taken from the layout
// constants. `lit` selects the amber or the dark palette.
void drawMeterFace(cairo_t* cr, bool lit) {
    const double W = 100, H = 43;
    // Pivot relative to the face.
    const double px = Velmora::kMeterPivotX - Velmora::kMeterRect.left;
    const double py = Velmora::kMeterPivotY - Velmora::kMeterRect.top;
    const double shroudTop = H - Velmora::kMeterShroudHeight;
    // The radial background is brightest near the bottom centre.
    cairo_pattern_t* bg = cairo_pattern_create_radial(W / 2, H * 0.95, 4, W / 2, H * 0.6, 70);
    if (lit) {
        cairo_pattern_add_color_stop_rgb(bg, 0, 0.36, 0.22, 0.08);
        cairo_pattern_add_color_stop_rgb(bg, 1, 0.10, 0.06, 0.03);
    } else {
        cairo_pattern_add_color_stop_rgb(bg, 0, 0.11, 0.10, 0.09);
        cairo_pattern_add_color_stop_rgb(bg, 1, 0.05, 0.05, 0.045);
    }
    cairo_rectangle(cr, 0, 0, W, H);
    cairo_set_source(cr, bg);
    cairo_fill(cr);
    cairo_pattern_destroy(bg);
    const RGB ink = lit ? hex(0xFFD89A) : hex(0x8C8372);
    const RGB inkMinor = lit ? hex(0xE0B071) : hex(0x6E665A);
    // The needle's tip passes just over the scale, as on a moving-coil meter.
    const double rArc = 76.0;
    cairo_set_line_width(cr, 0.7);
    set(cr, ink, 0.95);
    cairo_new_sub_path(cr);
    // The angles are negated because Cairo's angles grow clockwise on screen, while needleDegrees
    // grows counter-clockwise. The arc therefore runs from −120° (value 0) to −60° (value 1),
    // passing through the top.
    cairo_arc(cr, px, py, rArc, -needleDegrees(0) * kPi / 180, -needleDegrees(1) * kPi / 180);
    cairo_stroke(cr);
    // Maps a reduction in dB to an angle via v = 1 − 10^(dB/20). Example: 0 dB gives v = 0 and
    // 120°; −6 dB gives v ≈ 0.499, about 90°, straight up.
    auto angle = [](double db) { return needleDegrees(1.0 - std::pow(10.0, db / 20.0)) * kPi / 180; };
    auto at = [&](double db, double r) {
        const double t = angle(db);
        // y is subtracted because the angle is counter-clockwise while the space is y-down.
        return std::pair<double, double>{px + r * std::cos(t), py - r * std::sin(t)};
    };
    // Minor ticks run from the arc 2.6 points outward.
    const double minor[] = {-1, -2, -4, -5, -8, -10, -15, -18, -20};
    for (double db : minor) {
        auto [x1, y1] = at(db, rArc);
        auto [x2, y2] = at(db, rArc + 2.6);
        cairo_set_line_width(cr, 0.5);
        set(cr, inkMinor, 0.9);
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
        cairo_stroke(cr);
    }
    const double major[] = {0, -3, -6, -12, -24};
    const char* labels[] = {"0", "3", "6", "12", "24"};
    for (double db : major) {
        // Major ticks start 1 point inside the arc and reach 4.2 points beyond it, longer than the
        // minors.
        auto [x1, y1] = at(db, rArc - 1.0);
        auto [x2, y2] = at(db, rArc + 4.2);
        cairo_set_line_width(cr, 1.0);
        set(cr, ink);
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
        cairo_stroke(cr);
    }
    // Full-reduction end of the scale.
    {
        // Tick at value 1 (60°), closing the scale where the arc ends; it is slightly fainter than
        // the major ticks.
        auto t = needleDegrees(1.0) * kPi / 180;
        cairo_set_line_width(cr, 1.0);
        set(cr, ink, 0.8);
        cairo_move_to(cr, px + (rArc - 1) * std::cos(t), py - (rArc - 1) * std::sin(t));
        cairo_line_to(cr, px + (rArc + 4.2) * std::cos(t), py - (rArc + 4.2) * std::sin(t));
        cairo_stroke(cr);
    }
    // Glass: an inner shadow at the top and a faint reflection.
    cairo_pattern_t* glass = cairo_pattern_create_linear(0, 0, 0, H);
    cairo_pattern_add_color_stop_rgba(glass, 0, 0, 0, 0, 0.45);
    cairo_pattern_add_color_stop_rgba(glass, 0.12, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(glass, 0.13, 1, 1, 1, 0.05);
    cairo_pattern_add_color_stop_rgba(glass, 0.4, 1, 1, 1, 0.0);
    cairo_rectangle(cr, 0, 0, W, H);
    cairo_set_source(cr, glass);
    cairo_fill(cr);
    cairo_pattern_destroy(glass);

    // The shroud: a dark strip with a lit edge, hiding the needle's root (the meter
    // draws it again over the needle). The numerals sit on it where each mark's radial
    // meets it, so the needle rises from under the number it points at and never
    // covers one.
    cairo_pattern_t* sh = cairo_pattern_create_linear(0, shroudTop, 0, H);
    cairo_pattern_add_color_stop_rgb(sh, 0, 0.20, 0.19, 0.18);
    cairo_pattern_add_color_stop_rgb(sh, 1, 0.06, 0.06, 0.06);
    cairo_rectangle(cr, 0, shroudTop, W, H - shroudTop);
    cairo_set_source(cr, sh);
    cairo_fill(cr);
    cairo_pattern_destroy(sh);
    cairo_set_line_width(cr, 0.5);
    set(cr, {1, 1, 1}, 0.22);
    cairo_move_to(cr, 0, shroudTop + 0.25);
    cairo_line_to(cr, W, shroudTop + 0.25);
    cairo_stroke(cr);
    // The numerals' centre line: the middle of the shroud strip, nudged 0.3 points down.
    const double numeralY = (shroudTop + H) / 2 + 0.3;
    // Logged as MeterFace, so checkTexts tests these texts against the needle's reach and the
    // shroud.
    gTexts.role = TextRole::MeterFace;
    font(cr, kScaleFont, kMinTextPoints + 0.5, true);
    for (int i = 0; i < 5; ++i) {
        const double t = angle(major[i]);
        set(cr, ink);
        // The numeral's x is where the mark's radial line crosses numeralY: rising (py − numeralY)
        // along angle t moves x by that amount over tan t. Example: at 0 dB, t = 120° and tan t =
        // −√3, so the numeral sits (py − numeralY)/1.732 left of the pivot.
        centred(cr, labels[i], px + (py - numeralY) / std::tan(t), numeralY);
    }
    font(cr, kScaleFont, kMinTextPoints + 0.5, true);
    set(cr, ink, 0.75);
    // The unit label sits at a fixed x near the right edge, on the same line as the numerals and
    // fainter.
    centred(cr, "\xE2\x88\x92" "dB", 91.0, numeralY);
    // Reset so later texts are logged as Plain.
    gTexts.role = TextRole::Plain;
}

// ------------------------------------------------------------------ logo and about plate

void drawLogo(cairo_t* cr, double size) {
    const double c = size / 2;
    // Cream badge.
    cairo_pattern_t* g = cairo_pattern_create_radial(c * 0.8, c * 0.7, 4, c, c, c);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.98, 0.95, 0.88);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.86, 0.80, 0.68);
    // Radius c − 2 keeps the 2.2-point brass stroke inside the `size` square.
    cairo_arc(cr, c, c, c - 2, 0, 2 * kPi);
    cairo_set_source(cr, g);
    // fill_preserve leaves the circle as the path for the brass ring.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    cairo_set_line_width(cr, 2.2);
    set(cr, kBrass);
    cairo_stroke(cr);
    const RGB line = hex(0x2A2622);
    set(cr, line);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Everything after the scale is in grid units, line widths included, so the whole drawing
    // scales with size.
    const double s = size / 120.0;  // drawn on a 120-unit grid
    cairo_save(cr);
    cairo_scale(cr, s, s);
    cairo_set_line_width(cr, 2.6);
    // Face outline.
    cairo_move_to(cr, 42, 52);
    cairo_curve_to(cr, 40, 76, 48, 92, 60, 95);
    cairo_curve_to(cr, 72, 92, 80, 76, 78, 52);
    cairo_stroke(cr);
    // Hair: a swoop across the brow.
    cairo_move_to(cr, 41, 54);
    cairo_curve_to(cr, 40, 36, 52, 28, 62, 29);
    cairo_curve_to(cr, 74, 30, 81, 38, 79, 55);
    cairo_stroke(cr);
    cairo_move_to(cr, 47, 44);
    cairo_curve_to(cr, 55, 47, 66, 40, 72, 36);
    cairo_stroke(cr);
    // Closed, listening eyes.
    cairo_set_line_width(cr, 2.2);
    cairo_move_to(cr, 49, 62);
    cairo_curve_to(cr, 51, 65, 55, 65, 57, 62);
    cairo_stroke(cr);
    cairo_move_to(cr, 63, 62);
    cairo_curve_to(cr, 65, 65, 69, 65, 71, 62);
    cairo_stroke(cr);
    // Nose and smile.
    cairo_move_to(cr, 60, 66);
    cairo_curve_to(cr, 59, 71, 58, 73, 61, 74);
    cairo_stroke(cr);
    cairo_move_to(cr, 53, 80);
    cairo_curve_to(cr, 57, 84, 64, 84, 67, 80);
    cairo_stroke(cr);
    // Headband over the head.
    cairo_set_line_width(cr, 4.2);
    cairo_move_to(cr, 35, 60);
    cairo_curve_to(cr, 30, 20, 90, 20, 85, 60);
    cairo_stroke(cr);
    // Ear cups.
    cairo_set_line_width(cr, 2.6);
    // Each cup is an outlined rounded rectangle plus a filled pad on the side facing the head:
    // right of centre for the left cup, left of centre for the right one.
    auto cup = [cr](double x, double y, bool left) {
        roundedRect(cr, x - 7, y - 12, 14, 24, 6);
        cairo_stroke(cr);
        roundedRect(cr, left ? x + 3 : x - 7, y - 8, 4, 16, 2);
        cairo_fill(cr);
    };
    cup(35, 64, true);
    cup(85, 64, false);
    // A cable and two notes drifting away.
    cairo_set_line_width(cr, 1.8);
    cairo_move_to(cr, 35, 76);
    cairo_curve_to(cr, 33, 92, 44, 100, 40, 110);
    cairo_stroke(cr);
    // A filled note head with a stem and a short flag.
    auto note = [cr](double x, double y) {
        cairo_arc(cr, x, y, 3.0, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_move_to(cr, x + 2.8, y);
        cairo_line_to(cr, x + 2.8, y - 11);
        cairo_line_to(cr, x + 7.5, y - 8);
        cairo_stroke(cr);
    };
    note(95, 36);
    note(102, 50);
    // Undoes the grid scale; the caller's transform is restored.
    cairo_restore(cr);
}

void drawAboutPlate(cairo_t* cr, const std::string& url) {
    const double W = 400, H = 275;
    // A different seed from the main panel, so the about plate's brushing differs.
    brushedPanel(cr, W, H, 0xab07u);
    set(cr, {0, 0, 0}, 0.35);
    cairo_rectangle(cr, 0, 0, W, H);
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.8);
    set(cr, kBrass, 0.7);
    roundedRect(cr, 10.5, 10.5, W - 21, H - 21, 8);
    cairo_stroke(cr);
    set(cr, kBrass, 0.3);
    roundedRect(cr, 13.5, 13.5, W - 27, H - 27, 6);
    cairo_stroke(cr);
    screw(cr, 22, 22, 4, 20);
    screw(cr, W - 22, 22, 4, 100);
    screw(cr, 22, H - 22, 4, 60);
    screw(cr, W - 22, H - 22, 4, 140);

    // Logo medallion, left.
    cairo_save(cr);
    // The 52-point logo is placed with its top-left at (34, 40).
    cairo_translate(cr, 34, 40);
    drawLogo(cr, 52);
    cairo_restore(cr);

    font(cr, "Liberation Sans", 7.5, true);
    printed(cr, "QRT", W / 2, 42, kInkDim, 4.0);
    // Sized to end well before the version text the panel prints at its right.
    font(cr, "Liberation Serif", 24.0, true);
    set(cr, {0, 0, 0}, 0.6);
    gTexts.shadow = true;
    // Shadow pass of the name, excluded from the text log; the gold pass below is recorded.
    centred(cr, "VELMORA", W / 2 + 0.6, 70.8, 4.0);
    gTexts.shadow = false;
    cairo_pattern_t* gold = cairo_pattern_create_linear(0, 60, 0, 80);
    cairo_pattern_add_color_stop_rgb(gold, 0, 0.99, 0.90, 0.64);
    cairo_pattern_add_color_stop_rgb(gold, 1, 0.70, 0.52, 0.26);
    cairo_set_source(cr, gold);
    centred(cr, "VELMORA", W / 2, 70, 4.0);
    cairo_pattern_destroy(gold);
    font(cr, "Liberation Sans", 8.5, true);
    printed(cr, "OPTO  COMPRESSOR", W / 2, 94, kInk, 2.2);
    cairo_set_line_width(cr, 0.6);
    set(cr, kBrass, 0.7);
    cairo_move_to(cr, 120, 104);
    cairo_line_to(cr, 280, 104);
    cairo_stroke(cr);
    font(cr, "Liberation Sans", 8.0, false);
    printed(cr, "designed and built by Vantreel", W / 2, 116, kInkDim, 0.3);
    // The web address fills the clickable line: as wide as the link area allows (up to
    // a size that still looks like a line of text), standing on the line the hover
    // underline draws.
    {
        const LayoutRect& link = Velmora::kAboutLinkRect;
        const double underline = link.bottom - 4.0;
        const double room = (link.right - link.left) - 4.0;
        font(cr, "Liberation Sans", 10.0, true);
        // Measured at 10 points, then scaled in proportion: 10·room/width makes the url fill the
        // room, capped at 16. Example: a url 200 points wide at 10 points with 150 points of room
        // gives 7.5 points.
        const double size = std::min(16.0, 10.0 * room / measure(cr, url, 0.3).w);
        font(cr, "Liberation Sans", size, true);
        const TextSize t = measure(cr, url, 0.3);
        // The centre is set so the cap height ends 2 points above the underline line.
        printed(cr, url, (link.left + link.right) / 2, underline - 2.0 - t.h / 2, hex(0x7FC4EA), 0.3);
    }
    font(cr, "Liberation Sans", 7.5, false);
    printed(cr, "Optical gain cell  \xC2\xB7  program-dependent release  \xC2\xB7  valve output stage", W / 2, 178,
            kInkDim, 0.2);
    font(cr, "Liberation Sans", kMinTextPoints, true);
    // Printed at 90% alpha.
    printed(cr, "CLICK ANYWHERE TO CLOSE", W / 2, 245, kInkDim, 1.2, 0.9);
}

// ------------------------------------------------------------------ output

// Every embedded image is an 8-bit RGBA PNG, opaque ones included (Cairo's own writer
// drops the alpha channel of an opaque surface). libpng's simplified writer takes
// straight alpha; Cairo keeps premultiplied native-endian ARGB.
std::vector<unsigned char> toPNG(cairo_surface_t* s) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        // Each row starts at y·stride, which may exceed 4·w. Pixels are read as native 32-bit
        // words, so the shifts yield A, R, G and B on either byte order.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const unsigned a = p >> 24;
            unsigned char* o = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            // Rounded division undoes the premultiplication. Example: a = 128 with stored red 64
            // gives (64·255 + 64)/128 = 128. Fully transparent pixels become black.
            auto unpremultiply = [a](unsigned c) { return static_cast<unsigned char>(a ? (c * 255 + a / 2) / a : 0); };
            o[0] = unpremultiply((p >> 16) & 0xFF);
            o[1] = unpremultiply((p >> 8) & 0xFF);
            o[2] = unpremultiply(p & 0xFF);
            o[3] = static_cast<unsigned char>(a);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call, with a null buffer, only reports the size needed; the second writes into a
    // buffer of that size. An empty result tells main that encoding failed.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
    std::vector<unsigned char> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    // Trims to the length the second call actually wrote.
    out.resize(size);
    return out;
}

// ------------------------------------------------------------------ checks

// The texts the about panel prints at run time over its plate (font, rect, alignment
// as the panel draws them), so the plate's own texts keep clear of them.
void addPanelTexts(std::vector<TextBox>& texts) {
    // A 1×1 scratch surface, used only to query font metrics; nothing is drawn on it.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    auto add = [&](const char* text, double size, double left, double top, double right, double bottom, bool centre) {
        font(cr, "Liberation Sans", size);
        cairo_font_extents_t fe;
        cairo_font_extents(cr, &fe);
        cairo_text_extents_t te;
        cairo_text_extents(cr, text, &te);
        // Centred texts are placed by their advance within the rect; the others start at its left
        // edge.
        const double x = centre ? left + ((right - left) - te.x_advance) / 2 : left;
        // The baseline is chosen so the font's ascent-to-descent band is centred in the rect's
        // height.
        const double baseline = top + ((bottom - top) + fe.ascent - fe.descent) / 2;
        // The surface is unscaled, so these boxes are already in plate points, like the ones
        // record() logs.
        texts.push_back({text, x + te.x_bearing, baseline + te.y_bearing, x + te.x_bearing + te.width,
                         baseline + te.y_bearing + te.height, size, TextRole::Plain, 0});
    };
    add("v.2.2.0.0", 12.0, 296, 69, 396, 79, false);
    add("AAX Native by Avid Technology", 10.0, 0, 208, 400, 218, true);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

// Fails the build when a text is too small, touches another, crosses the panel's
// border, sits off its Process click zone or lies where the meter's needle reaches.
bool checkTexts(int32_t id, const std::vector<TextBox>& texts) {
    bool ok = true;
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "artwork_gen: image %d: %s\n", id, what.c_str());
        ok = false;
    };
    for (const TextBox& t : texts)
        if (t.size < kMinTextPoints - 1e-6) fail("\"" + t.text + "\" is " + std::to_string(t.size) + " pt, below the minimum");
    // Boxes are compared pairwise, each grown by kGap. Example: one box ending at x 100 and
    // another starting at 100.4 count as touching, if they also overlap vertically within the gap.
    constexpr double kGap = 0.5;
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const TextBox &a = texts[i], &b = texts[j];
            if (a.left < b.right + kGap && b.left < a.right + kGap && a.top < b.bottom + kGap && b.top < a.bottom + kGap)
                fail("\"" + a.text + "\" and \"" + b.text + "\" touch");
        }
    // The brass border line (its centre and half its width) with a little air.
    const double border = id == 12200 ? 10.5 : id == 11128 ? 4.5 : -1.0;
    if (border > 0) {
        // The inset is the line's centre plus half its 0.8-point width plus 0.5 of air: 5.4 points
        // for the main panel, 11.4 for the about plate.
        const double inset = border + 0.4 + 0.5, W = 400, H = 275;
        for (const TextBox& t : texts)
            if (t.left < inset || t.top < inset || t.right > W - inset || t.bottom > H - inset)
                fail("\"" + t.text + "\" crosses the border");
    }
    for (const TextBox& t : texts) {
        if (t.role == TextRole::ProcessLabel) {
            const LayoutRect& s = Velmora::kProcessSwitchRect;
            const double third = (s.right - s.left) / 3.0;
            // The box's horizontal centre, relative to the switch's left edge, must lie within the
            // third of the label's own position.
            const double centre = (t.left + t.right) / 2 - s.left;
            if (centre < third * t.index || centre > third * (t.index + 1)) fail("\"" + t.text + "\" lies off its click third");
        }
        if (t.role == TextRole::MeterFace) {
            const double px = Velmora::kMeterPivotX - Velmora::kMeterRect.left;
            const double py = Velmora::kMeterPivotY - Velmora::kMeterRect.top;
            const double faceH = Velmora::kMeterRect.bottom - Velmora::kMeterRect.top;
            // A box counts as under the shroud when its top lies at least 0.3 points below the
            // shroud's upper edge.
            const bool underShroud = t.top >= faceH - Velmora::kMeterShroudHeight + 0.3;
            // The box's point nearest the pivot.
            const double nearest = std::hypot(std::clamp(px, t.left, t.right) - px, std::clamp(py, t.top, t.bottom) - py);
            // Beyond reach means more than 1.5 points past the needle's length.
            const bool beyondReach = nearest > Velmora::kMeterNeedleLength + 1.5;
            if (!underShroud && !beyondReach) fail("\"" + t.text + "\" lies where the needle reaches");
        }
    }
    return ok;
}

cairo_surface_t* render(const ArtworkImage& image, const std::string& url, std::vector<TextBox>* texts = nullptr) {
    std::unique_ptr<RecordTexts> recording;
    // Only a caller that wants the texts gets a recorder, and creating it wipes the previous
    // image's boxes.
    if (texts) recording = std::make_unique<RecordTexts>();
    // The pixel size comes from the image table; the drawing below works in points at twice that
    // density.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.pixelWidth, image.pixelHeight);
    cairo_t* cr = cairo_create(s);
    cairo_font_options_t* fo = cairo_font_options_create();
    // Gray antialiasing without hinting or metric rounding keeps glyph metrics independent of the
    // pixel grid, so measured widths scale linearly with size.
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, fo);
    cairo_font_options_destroy(fo);
    cairo_scale(cr, 2.0, 2.0);  // draw in editor points
    switch (image.id) {
        case 11128:
        case 12128:
            drawMainPanel(cr);
            break;
        case 12152: {
            // The panel around and below the meter face, as the meter's rect sees it.
            cairo_translate(cr, -(Velmora::kMeterRect.left - 6.5), -(Velmora::kMeterRect.top - 1.5));
            drawMainPanel(cr);
            break;
        }
        case 12129:
            // Three positions stacked 78 points apart; writePreview picks a frame by the same
            // 78-point offset.
            for (int i = 0; i < 3; ++i) drawLeverFrame(cr, 0, i * 78.0, i);
            break;
        case 12130:
        case 12139:
            // Frame size and knob radius per style: 31/10.2 small, 70/20.5 medium, 114/33 large.
            drawKnobStrip(cr, image, 31.0, 10.2, KnobStyle::Small);
            break;
        case 12181:
            drawKnobStrip(cr, image, 70.0, 20.5, KnobStyle::Medium);
            break;
        case 12171:
        case 12173:
        case 12177:
            drawKnobStrip(cr, image, 114.0, 33.0, KnobStyle::Large);
            break;
        case 12151:
            drawMeterFace(cr, true);
            break;
        case 12153:
            drawMeterFace(cr, false);
            break;
        case 12200:
            drawAboutPlate(cr, url);
            break;
        case 90001:
            drawLogo(cr, 120.0);
            break;
        // Unknown ids leave the surface transparent.
        default:
            break;
    }
    // Cairo's error status is sticky, so one check after all the drawing catches a failure
    // anywhere in it.
    const cairo_status_t status = cairo_status(cr);
    // The boxes are copied while the recorder is still alive.
    if (texts) *texts = gTexts.boxes;
    cairo_destroy(cr);
    // Flush before toPNG reads the surface's data directly.
    cairo_surface_flush(s);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "artwork_gen: drawing %d failed: %s\n", image.id, cairo_status_to_string(status));
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

bool writeFile(const std::string& path, const std::string& text) {
    // Returns false on failure; main reports it and exits with 1.
    return QRTFiles::writeAtomically(path, text.data(), text.size());
}

// A look at the whole editor: panel, every control at a sample value, the meter needle.
void writePreview(const std::string& dir, const std::string& url, double sample) {
    // Each call renders a fresh surface; blit takes ownership and destroys it.
    auto get = [&url](int32_t id) {
        const ArtworkImage* image = Velmora::findArtworkImage(id);
        return image ? render(*image, url) : nullptr;
    };
    // 800×550 pixels is the 400×275-point editor at 2×.
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 550);
    cairo_t* cr = cairo_create(out);
    cairo_scale(cr, 2, 2);
    // Clips to r, then places the image so that its point (ox, oy), in points, lands at r's
    // top-left. The 0.5 scale turns the image's pixels back into points.
    auto blit = [cr](cairo_surface_t* img, const LayoutRect& r, double ox, double oy) {
        if (!img) return;
        cairo_save(cr);
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_clip(cr);
        cairo_translate(cr, r.left - ox, r.top - oy);
        cairo_scale(cr, 0.5, 0.5);
        cairo_set_source_surface(cr, img, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(img);
    };
    blit(get(11128), {0, 0, 400, 275}, 0, 0);
    auto knob = [&](int32_t id, const LayoutRect& r, double v) {
        const ArtworkImage* found = Velmora::findArtworkImage(id);
        if (!found) return;
        const ArtworkImage& img = *found;
        const int rows = (img.frames + img.columns - 1) / img.columns;
        // Nearest frame for value v. Example: 61 frames at v = 0.5 give n = int(30 + 0.5) = 30.
        const int n = static_cast<int>((img.frames - 1) * v + 0.5);
        const double size = r.right - r.left;
        // The frame's origin is column·size, row·size, taking the frames as squares of the rect's
        // width.
        blit(get(id), r, (n / rows) * size, (n % rows) * size);
    };
    // Maps the sample to a switch position: 0 gives 0, 0.35 and 0.5 give 1, and 1.0 gives 2.
    const int position = static_cast<int>(sample * 2.99);
    blit(get(12129), Velmora::kProcessSwitchRect, 0, position * 78.0);
    knob(12173, Velmora::kTimeKnobRect, sample);
    // Some controls take 1 − sample, so one preview shows knobs at different angles.
    knob(12171, Velmora::kCompressionKnobRect, 1 - sample);
    knob(12177, Velmora::kOutputKnobRect, sample * 0.7);
    knob(12181, Velmora::kRatioKnobRect, sample);
    knob(12130, Velmora::kAttackRatioKnobRect, 1 - sample);
    knob(12139, Velmora::kValveLevelKnobRect, sample);
    // Position 2 uses the dark face, matching the unlit jewel of the lever frame.
    const int32_t face = position == 2 ? 12153 : 12151;
    blit(get(face), Velmora::kMeterRect, 0, 0);
    cairo_save(cr);
    cairo_rectangle(cr, 150, 66, 100, 43);
    cairo_clip(cr);
    // Same angle as needleDegrees, with the sample standing for the meter value.
    const double t = (120.0 - 60.0 * sample) * kPi / 180;
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgb(cr, 170 / 255.0, 165 / 255.0, 160 / 255.0);
    cairo_move_to(cr, 200.5 + 3 * std::cos(t), 155.5 - 3 * std::sin(t));
    cairo_line_to(cr, 200.5 + 86 * std::cos(t), 155.5 - 86 * std::sin(t));
    cairo_stroke(cr);
    cairo_restore(cr);
    // The shroud strip of the face again, over the needle's root, as the meter draws it.
    const LayoutRect& m = Velmora::kMeterRect;
    const double shroud = Velmora::kMeterShroudHeight;
    // Only the bottom strip of the face is blitted again, offset so the strip's own rows land at
    // the bottom of the meter rect.
    blit(get(face), {m.left, m.bottom - shroud, m.right, m.bottom}, 0, (m.bottom - m.top) - shroud);
    cairo_destroy(cr);
    char name[64];
    // The file is named from the sample in hundredths; 0.5 gives "/preview-050.png".
    std::snprintf(name, sizeof name, "/preview-%03d.png", static_cast<int>(sample * 100));
    cairo_surface_write_to_png(out, (dir + name).c_str());
    cairo_surface_destroy(out);
}

}  // namespace

int main(int argc, char** argv) {
    // Preview mode writes four previews and then carries on with the normal generation.
    if (argc == 5 && std::strcmp(argv[4], "--preview") == 0) {
        for (double v : {0.0, 0.35, 0.5, 1.0}) writePreview(argv[1], argv[3], v);
    }
    // Wrong argument counts exit with 2.
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: artwork_gen OUT_DIR OUT.cpp MAKER_URL\n");
        return 2;
    }
    const std::string dir = argv[1], cppPath = argv[2], url = argv[3];
    std::string cpp;
    cpp += "// Generated by tools/artwork-gen: the editor's artwork as PNG bytes.\n";
    cpp += "#include <cstddef>\n\n#include \"QRTResources.h\"\n\nnamespace {\n";
    bool checked = true;
    // Each image is rendered, checked if it carries text checks, encoded, written as a PNG file
    // and appended to the source as a byte array.
    for (const ArtworkImage& image : Velmora::kArtworkImages) {
        std::vector<TextBox> texts;
        cairo_surface_t* s = render(image, url, &texts);
        if (!s) return 1;
        if (image.id == 11128 || image.id == 12151 || image.id == 12153 || image.id == 12200) {
            // The about plate also gets the texts the panel prints over it at run time, so its own
            // texts are checked against them.
            if (image.id == 12200) addPanelTexts(texts);
            // checkTexts is called before `&& checked`, so every checked image reports all its
            // failures even after an earlier one failed.
            checked = checkTexts(image.id, texts) && checked;
        }
        const std::vector<unsigned char> png = toPNG(s);
        cairo_surface_destroy(s);
        if (png.empty()) {
            std::fprintf(stderr, "artwork_gen: could not encode %d\n", image.id);
            return 1;
        }
        std::string pngText(png.begin(), png.end());
        if (!writeFile(dir + "/" + std::to_string(image.id) + ".png", pngText)) {
            std::fprintf(stderr, "artwork_gen: could not write %s/%d.png\n", dir.c_str(), image.id);
            return 1;
        }
        // 16-byte alignment for each embedded array.
        cpp += "alignas(16) const unsigned char kImage" + std::to_string(image.id) + "[] = {";
        char buf[8];
        for (size_t i = 0; i < png.size(); ++i) {
            // Twenty-four byte values per line of the generated source.
            if (i % 24 == 0) cpp += "\n";
            std::snprintf(buf, sizeof buf, "%u,", png[i]);
            cpp += buf;
        }
        cpp += "};\n";
    }
    // Text failures end the run only after every PNG has been written, so one run reports all of
    // them; the source file is then not written.
    if (!checked) return 1;
    cpp += "}  // namespace\n\nextern const QRTEmbeddedImage kVelmoraArtworkImages[] = {\n";
    for (const ArtworkImage& image : Velmora::kArtworkImages) {
        const std::string id = std::to_string(image.id);
        cpp += "    {" + id + ", kImage" + id + ", sizeof(kImage" + id + ")},\n";
    }
    // The count written is the artwork table's own count constant, not the number of entries the
    // loop above emitted.
    cpp += "};\nextern const size_t kVelmoraArtworkImageCount = " + std::to_string(Velmora::kArtworkCount) + ";\n";
    if (!writeFile(cppPath, cpp)) {
        std::fprintf(stderr, "artwork_gen: could not write %s\n", cppPath.c_str());
        return 1;
    }
    // Leave no font caches behind for leak checkers.
    cairo_debug_reset_static_data();
    // Releases fontconfig's global state after Cairo's static data has been reset.
    FcFini();
    return 0;
}
