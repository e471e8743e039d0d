#include "QRTPresetBarRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace QRTPresetBarRules {

double charWidth(char c) {
    if (std::strchr("!,.1Iifjlt", c) && c != '\0') return 3.0;
    if ((c >= 'a' && c <= 'z') || c == ' ' || c == '_') return 8.0;
    return 13.0;
}

std::string fitName(const std::string& text, double width) {
    const size_t counted = std::min<size_t>(text.size(), 63);
    double used = 0.0;
    size_t fit = 0;
    for (size_t i = 0; i < counted; ++i) {
        used += charWidth(text[i]);
        if (used > width) break;
        ++fit;
    }
    if (fit >= counted) return text;
    // Too long: keep the start and the end, which tell presets of a series apart.
    if (fit >= 8 && text.size() >= 5) return text.substr(0, fit - 8) + "..." + text.substr(text.size() - 5);
    return text;
}

double limitZoom(double factor) {
    if (!(factor > 0.01)) return 1.0;
    return std::clamp(factor, 0.7, 4.0);
}

double effectiveZoom(double factor, double unzoomedHeight) {
    const double f = limitZoom(factor);
    if (unzoomedHeight <= 0) return f;
    return limitZoom(std::trunc(unzoomedHeight * f) / unzoomedHeight);
}

double wheelZoom(double zoom, float distance, bool fine) {
    double d = distance;
    if (d > 0.1)
        d = 1.0;
    else if (d < -0.1)
        d = -1.0;
    return limitZoom(zoom + d * (fine ? 0.01 : 0.05));
}

double cornerRatio(double rx, double ry) {
    double r = std::fabs(rx - 1.0) > std::fabs(ry - 1.0) ? rx : ry;
    // A little more than the pointer's move when growing and a little less when
    // shrinking, so the corner stays under the pointer.
    if (r > 1.0)
        r = 1.0 + (r - 1.0) * 1.02;
    else if (r < 1.0)
        r = 1.0 + (r - 1.0) * 0.9;
    return r;
}

std::string percentText(double zoom) {
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(zoom * 100.0 + 0.5));
    return text;
}

int32_t rowsPerColumn(int32_t items, double width, double height) {
    const int32_t columns = std::max(1, static_cast<int32_t>(width / 200.0));
    const int32_t rows = std::max(1, static_cast<int32_t>(height / 20.0));
    const int32_t needed = (items + columns - 1) / columns;
    return std::max(needed, rows - 1);
}

std::string presetItemText(int32_t item, const std::string& name) {
    char number[16];
    std::snprintf(number, sizeof number, item < 10 ? "0%d. " : "%d. ", item);
    return std::string(number) + name.substr(0, std::min<size_t>(name.size(), 32));
}

std::string versionText() {
    char text[128];
    std::snprintf(text, sizeof text, "v.%s", "2.2.0.0");
    std::string s = text;
    s += " (sh.";
    s += "6.2.2b";
    s += ")";
    std::string build = " build:MMDDHHMM";
    const char* stamp = "07221109";
    build.replace(build.size() - 8, 8, stamp);
    s += build;
    s += "aax";
    s += ".";
    s += "x64";
    return s;
}

bool manualFailureMessage(int32_t shellResult, std::string& text, std::string& caption) {
    if (shellResult == 31) {
        text = "Make sure Acrobat Reader is installed";
        caption = "Could not open manual file";
        return true;
    }
    if (shellResult <= 32) {
        text = "Could not open user manual";
        caption.clear();
        return true;
    }
    return false;
}

}  // namespace QRTPresetBarRules
