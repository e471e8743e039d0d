#pragma once

// The preset bar's arithmetic and texts: name fitting, zoom, list layout, item and
// version texts, the manual's messages. Pure functions, checked without a window.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QRTPluginFormat.h"

// Pure rules of the bar, kept apart so they can be checked without a window.
namespace QRTPresetBarRules {
// Estimated width of one character of a preset name, in points.
double charWidth(char c);
// The name as the name field shows it in `width` points: cut to its first n - 8
// characters, "..." and its last 5 when it does not fit (n = characters that fit).
std::string fitName(const std::string& text, double width);

// Text measured with the font it is drawn in (points), for the fitting rules below.
using Measure = std::function<double(const std::string&)>;
// "…" (UTF-8), what every shortened text shows where it was cut.
inline constexpr const char* kEllipsis = "\xE2\x80\xA6";
// `text` as it fits in `width`: whole when it fits, otherwise its first characters,
// "…" and its last `keepEnd` characters (which tell presets of a series apart), the
// start as long as fits; when not even that fits, the end gives way too. Never splits
// a UTF-8 sequence.
std::string fitText(const std::string& text, double width, const Measure& measure, size_t keepEnd = 5);
// A path that fits in `width`: cut in the middle, keeping as much of its start and of
// its end (the file name) as fits, with "…" between.
std::string shortenPath(const std::string& path, double width, const Measure& measure);
// `text` in lines no wider than `width`, broken at spaces and at line breaks. A quoted
// path ('...' or "..." holding a "/") stays on one line, shortened in the middle when it
// is longer than a line; any other word longer than a line is broken where it must be.
// Nothing of the text is dropped but the middle of such a path.
std::vector<std::string> wrapText(const std::string& text, double width, const Measure& measure);

// 0.01 or less means "unset" (1.0); anything else limited to 0.7..4.0.
double limitZoom(double factor);
// The factor the frame gets: the window height truncated to whole points.
double effectiveZoom(double factor, double unzoomedHeight);
// One wheel event on the percentage: +-0.05 a notch, +-0.01 with Shift.
double wheelZoom(double zoom, float distance, bool fine);
// The corner drag's ratio: the larger of the two moves, stretched a little.
double cornerRatio(double rx, double ry);
// "100%"
std::string percentText(double zoom);
// List layout: rows per column for `items` cells in a `width` x `height` list.
int32_t rowsPerColumn(int32_t items, double width, double height);
// "00. Name", the name whole (the list shortens it to its cell when drawn).
std::string presetItemText(int32_t item, const std::string& name);
// "v.2.2.0.0 (sh.6.2.2b) build:07221109aax.x64": the build's format tag before ".x64"
// (aax, lv2, vst3, clap, jack); without an argument, the running module's format.
std::string versionText(QRTPluginFormat::Format format);
std::string versionText();
// The manual's message box for a shell result (0 = nothing to show): text and caption.
bool manualFailureMessage(int32_t shellResult, std::string& text, std::string& caption);
}  // namespace QRTPresetBarRules
