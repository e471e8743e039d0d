/*
 * Draws the bar's flat shapes straight onto a QRTDrawContext, with no artwork. Rounded rectangles
 * and frames share one 20-point polygon path; arrows are filled triangles, and the undo/redo sign
 * is a stroked arc with a triangular head. Each helper sets the colour it uses, and the width or
 * font too, before drawing, so no call depends on what an earlier one left in the context.
 */
#include "QRTPresetBarDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "QRTResources.h"

namespace QRTBarDraw {

namespace {
// Appends 20 points, clockwise on screen (y grows downward). Starting at the top-right corner,
// each corner gets five points 22.5° apart covering its quarter arc, and consecutive corners join
// by straight edges.
void roundPath(std::vector<QRTPoint>& pts, const QRTRect& r, double radius) {
    // Clamped so opposite arcs never cross: a 40×10 rectangle asked for radius 8 gets radius 5,
    // which makes its short sides semicircles.
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    const QRTPoint centres[4] = {{r.right - radius, r.top + radius},
                                 {r.right - radius, r.bottom - radius},
                                 {r.left + radius, r.bottom - radius},
                                 {r.left + radius, r.top + radius}};
    for (int corner = 0; corner < 4; ++corner) {
        // Corner 0 runs from -90°, straight above its centre on the top edge, to 0° on the right
        // edge.
        const double start = -90.0 + 90.0 * corner;
        for (int step = 0; step <= 4; ++step) {
            const double a = (start + step * 22.5) * std::numbers::pi / 180.0;
            pts.push_back({centres[corner].x + radius * std::cos(a), centres[corner].y + radius * std::sin(a)});
        }
    }
}
}  // namespace

void roundRect(QRTDrawContext* c, const QRTRect& r, double radius, const QRTColor& fill) {
    if (r.width() <= 0 || r.height() <= 0) return;
    std::vector<QRTPoint> pts;
    roundPath(pts, r, radius);
    c->setFillColor(fill);
    c->drawPolygon(pts.data(), static_cast<int32_t>(pts.size()), QRTDrawStyle::kFilled);
}

void roundFrame(QRTDrawContext* c, const QRTRect& r, double radius, const QRTColor& frame, double width) {
    if (r.width() <= 0 || r.height() <= 0) return;
    std::vector<QRTPoint> pts;
    // Insetting by half the line width keeps the stroke inside r, so a frame lines up with a
    // roundRect of the same rectangle.
    roundPath(pts, inset(r, width / 2, width / 2), radius);
    // Repeats the first point so the stroked outline draws its closing top edge.
    pts.push_back(pts.front());
    c->setFrameColor(frame);
    c->setLineWidth(width);
    c->drawPolygon(pts.data(), static_cast<int32_t>(pts.size()), QRTDrawStyle::kStroked);
}

void text(QRTDrawContext* c, const char* s, const QRTRect& r, const QRTColor& color, int32_t align, QRTFont* font) {
    // A null font falls back to gFontArial14.
    c->setFont(font ? font : gFontArial14);
    c->setFontColor(color);
    c->drawString(s, r, align);
}

QRTRect inset(const QRTRect& r, double dx, double dy) { return {r.left + dx, r.top + dy, r.right - dx, r.bottom - dy}; }

bool leftButton(int32_t buttons) { return (buttons & QRTMouse::kLeft) != 0; }
QRTPoint middle(const QRTRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

void arrow(QRTDrawContext* c, const QRTPoint& centre, double size, int direction, const QRTColor& color) {
    QRTPoint p[3];
    const double s = size;
    // Any direction other than -1, 1 or -2 draws the down triangle. For size 10 pointing left, the
    // tip is 5 left of centre and the base is 4 right of it, spanning 6 above to 6 below.
    switch (direction) {
        case -1: p[0] = {centre.x - s * 0.5, centre.y}; p[1] = {centre.x + s * 0.4, centre.y - s * 0.6};
                 p[2] = {centre.x + s * 0.4, centre.y + s * 0.6}; break;
        case 1: p[0] = {centre.x + s * 0.5, centre.y}; p[1] = {centre.x - s * 0.4, centre.y - s * 0.6};
                p[2] = {centre.x - s * 0.4, centre.y + s * 0.6}; break;
        case -2: p[0] = {centre.x, centre.y - s * 0.4}; p[1] = {centre.x - s * 0.6, centre.y + s * 0.35};
                 p[2] = {centre.x + s * 0.6, centre.y + s * 0.35}; break;
        default: p[0] = {centre.x, centre.y + s * 0.4}; p[1] = {centre.x - s * 0.6, centre.y - s * 0.35};
                 p[2] = {centre.x + s * 0.6, centre.y - s * 0.35}; break;
    }
    c->setFillColor(color);
    c->drawPolygon(p, 3, QRTDrawStyle::kFilled);
}

void turnArrow(QRTDrawContext* c, const QRTPoint& centre, int direction, const QRTColor& color) {
    // Sized to read at 100 %: about 16 points across, a 2-point stroke.
    c->setFrameColor(color);
    c->setLineWidth(2.0);
    // Eleven points 22° apart sweep 220° from 200°. Multiplying x by -direction makes undo and
    // redo mirror images, and the +1.5 lowers the arc.
    const double r = 6.5;
    std::vector<QRTPoint> pts;
    for (int i = 0; i <= 10; ++i) {
        const double a = (200.0 + i * 22.0) * std::numbers::pi / 180.0;
        pts.push_back({centre.x + direction * r * std::cos(a) * -1.0, centre.y + 1.5 + r * std::sin(a)});
    }
    c->drawPolygon(pts.data(), static_cast<int32_t>(pts.size()), QRTDrawStyle::kStroked);
    // The head sits on the arc's first point, the 200° end.
    const QRTPoint tip = pts.front();
    QRTPoint head[3] = {{tip.x - direction * 5.5, tip.y - 0.5}, {tip.x + direction * 2.0, tip.y - 6.0},
                        {tip.x + direction * 2.5, tip.y + 4.0}};
    c->setFillColor(color);
    c->drawPolygon(head, 3, QRTDrawStyle::kFilled);
}
}  // namespace QRTBarDraw
