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
    if (fit >= 8 && text.size() >= 5) {
        // Both cuts fall between characters, never inside one.
        const auto inside = [&](size_t at) { return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
        size_t head = fit - 8, tail = text.size() - 5;
        while (head > 0 && inside(head)) --head;
        while (inside(tail)) ++tail;
        return text.substr(0, head) + "..." + text.substr(tail);
    }
    return text;
}

namespace {
// Byte lengths of the UTF-8 characters of `s` (a stray byte counts as one character).
std::vector<size_t> characterStarts(const std::string& s) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}
}  // namespace

std::string fitText(const std::string& text, double width, const Measure& measure, size_t keepEnd) {
    if (text.empty() || measure(text) <= width) return text;
    const std::vector<size_t> starts = characterStarts(text);
    const size_t n = starts.size();
    const auto prefix = [&](size_t k) { return text.substr(0, k < n ? starts[k] : text.size()); };
    keepEnd = std::min(keepEnd, n > 1 ? n - 1 : 0);
    // The longest start that fits with the end kept; with none, shorter ends.
    for (size_t end = keepEnd + 1; end-- > 0;) {
        const std::string tail = end == 0 ? std::string() : text.substr(starts[n - end]);
        size_t lo = 0, hi = n - end;  // characters of the start
        while (lo < hi) {
            const size_t mid = (lo + hi + 1) / 2;
            if (measure(prefix(mid) + kEllipsis + tail) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        if (lo > 0 || end == 0) {
            // Spaces next to the cut only waste room.
            std::string head = prefix(lo);
            while (!head.empty() && head.back() == ' ') head.pop_back();
            return head + kEllipsis + tail;
        }
    }
    return kEllipsis;
}

std::string shortenPath(const std::string& path, double width, const Measure& measure) {
    if (measure(path) <= width) return path;
    const std::vector<size_t> starts = characterStarts(path);
    const size_t n = starts.size();
    // Keep the file name whole when it can be, then as much of the start as fits.
    const size_t slash = path.find_last_of('/');
    size_t keepEnd = slash == std::string::npos ? n / 2 : 0;
    if (slash != std::string::npos)
        for (size_t i = 0; i < n; ++i)
            if (starts[i] >= slash) {
                keepEnd = n - i;
                break;
            }
    if (measure(std::string(kEllipsis) + path.substr(slash == std::string::npos ? 0 : slash)) > width)
        keepEnd = n / 2;  // even the file name is too long: cut it in the middle
    return fitText(path, width, measure, keepEnd);
}

std::vector<std::string> wrapText(const std::string& text, double width, const Measure& measure) {
    // Units: words, and quoted paths kept whole.
    struct Unit {
        std::string text;
        bool path = false;
        bool breakBefore = false;  // a line break in the text
    };
    std::vector<Unit> units;
    bool pendingBreak = false;
    for (size_t i = 0; i < text.size();) {
        const char ch = text[i];
        if (ch == '\n') {
            pendingBreak = true;
            ++i;
            continue;
        }
        if (ch == ' ') {
            ++i;
            continue;
        }
        size_t end = text.find_first_of(" \n", i);
        if (ch == '\'' || ch == '"') {
            const size_t close = text.find(ch, i + 1);
            if (close != std::string::npos && text.find('/', i) < close) {
                end = close + 1;
                // Punctuation stuck to the closing quote stays with it.
                while (end < text.size() && std::strchr(":;,.", text[end])) ++end;
            }
        }
        if (end == std::string::npos) end = text.size();
        Unit u{text.substr(i, end - i), false, pendingBreak};
        u.path = u.text.find('/') != std::string::npos;
        units.push_back(std::move(u));
        pendingBreak = false;
        i = end;
    }

    std::vector<std::string> lines;
    std::string line;
    const auto flush = [&] {
        lines.push_back(line);
        line.clear();
    };
    for (Unit& u : units) {
        if (u.breakBefore && !line.empty()) flush();
        if (measure(u.text) > width) {
            if (u.path) {
                if (!line.empty()) flush();
                line = shortenPath(u.text, width, measure);
                continue;
            }
            // A word longer than a line: as much as fits on each line.
            if (!line.empty()) flush();
            const std::vector<size_t> starts = characterStarts(u.text);
            const size_t n = starts.size();
            const auto piece = [&](size_t from, size_t to) {
                const size_t end = to < n ? starts[to] : u.text.size();
                return u.text.substr(starts[from], end - starts[from]);
            };
            for (size_t from = 0; from < n;) {
                size_t to = from + 1;
                while (to < n && measure(piece(from, to + 1)) <= width) ++to;
                line = piece(from, to);
                from = to;
                if (from < n) flush();
            }
            continue;
        }
        const std::string candidate = line.empty() ? u.text : line + " " + u.text;
        if (!line.empty() && measure(candidate) > width) {
            flush();
            line = u.text;
        } else {
            line = candidate;
        }
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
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
    // Kept to 1/10000: notches added up in binary drift below the percent they name
    // (1 - 3 x 0.05 = 0.8499999...), a window a pixel smaller than the same zoom at open.
    return limitZoom(std::round((zoom + d * (fine ? 0.01 : 0.05)) * 10000.0) / 10000.0);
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
    return std::string(number) + name;
}

std::string versionText(QRTPluginFormat::Format format) {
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
    s += QRTPluginFormat::tag(format);
    s += ".";
    s += "x64";
    return s;
}

std::string versionText() { return versionText(QRTPluginFormat::current()); }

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
