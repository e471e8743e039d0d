#pragma once

// The look shared by the bar, the browser, the configuration menu and the message box:
// the palette and the flat shapes they are drawn with (no artwork), and two small mouse
// helpers.

#include <cstdint>

#include "QRTControls.h"

// Shared drawing helpers.
namespace QRTBarDraw {
void roundRect(QRTDrawContext* c, const QRTRect& r, double radius, const QRTColor& fill);
void roundFrame(QRTDrawContext* c, const QRTRect& r, double radius, const QRTColor& frame, double width = 1.0);
void text(QRTDrawContext* c, const char* s, const QRTRect& r, const QRTColor& color, int32_t align = 1,
          QRTFont* font = nullptr);
QRTRect inset(const QRTRect& r, double dx, double dy);
// A filled triangle pointing left (-1), right (1), up (-2) or down (2).
void arrow(QRTDrawContext* c, const QRTPoint& centre, double size, int direction, const QRTColor& color);
// A curved undo (-1) or redo (1) arrow.
void turnArrow(QRTDrawContext* c, const QRTPoint& centre, int direction, const QRTColor& color);
bool leftButton(int32_t buttons);
QRTPoint middle(const QRTRect& r);
}  // namespace QRTBarDraw

// Bar palette.
namespace QRTBarColors {
inline constexpr QRTColor kBar{30, 30, 30, 255};
inline constexpr QRTColor kFace{44, 44, 47, 255};
inline constexpr QRTColor kHover{101, 101, 107, 100};
inline constexpr QRTColor kText{184, 184, 184, 255};
inline constexpr QRTColor kTextHover{219, 219, 219, 255};
inline constexpr QRTColor kTextPressed{250, 250, 250, 255};
inline constexpr QRTColor kTextBright{245, 246, 249, 255};
inline constexpr QRTColor kNameField{223, 223, 223, 255};
inline constexpr QRTColor kNameModified{100, 60, 60, 255};
// The panel's warm accent (the lamp glow of the meter) for what is active.
inline constexpr QRTColor kAccent{232, 168, 76, 255};
inline constexpr QRTColor kAccentUser{120, 176, 226, 255};
// Behind lists and menu rows: nearly opaque, so the panel's knobs and labels under the
// overlays do not show through the texts.
inline constexpr QRTColor kListBacking{20, 20, 22, 250};
inline constexpr QRTColor kRowBacking{34, 34, 37, 250};
}  // namespace QRTBarColors
