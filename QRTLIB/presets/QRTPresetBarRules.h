#pragma once

// The preset bar's arithmetic and texts: name fitting, zoom, list layout, item and
// version texts, the manual's messages. Pure functions, checked without a window.

#include <cstdint>
#include <string>

// Pure rules of the bar, kept apart so they can be checked without a window.
namespace QRTPresetBarRules {
// Estimated width of one character of a preset name, in points.
double charWidth(char c);
// The name as the name field shows it in `width` points: cut to its first n - 8
// characters, "..." and its last 5 when it does not fit (n = characters that fit).
std::string fitName(const std::string& text, double width);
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
// "00. Name" (at most 32 characters of the name).
std::string presetItemText(int32_t item, const std::string& name);
// "v.2.2.0.0 (sh.6.2.2b) build:07221109aax.x64"
std::string versionText();
// The manual's message box for a shell result (0 = nothing to show): text and caption.
bool manualFailureMessage(int32_t shellResult, std::string& text, std::string& caption);
}  // namespace QRTPresetBarRules
