#pragma once

#include <cstddef>
#include <cstdint>

// The images compiled into the editor: id, pixel size (artwork is drawn at twice the
// point resolution) and, for knobs and switches, the frame grid (filled column by
// column). Shared by the generator that draws them and the code that uses them.
namespace Velmora {

struct ArtworkImage {
    int32_t id;
    int32_t pixelWidth;
    int32_t pixelHeight;
    int32_t frames;   // 1 for plain images
    int32_t columns;  // frame grid width
    const char* what;
};

inline constexpr ArtworkImage kArtworkImages[] = {
    {11128, 800, 550, 1, 1, "main panel"},
    {12128, 800, 550, 1, 1, "main panel (second copy)"},
    {12129, 212, 468, 3, 1, "Process switch: Valve, Clear, Off"},
    {12130, 62, 434, 7, 1, "AttackRatio knob"},
    {12139, 62, 434, 7, 1, "ValveLevel knob"},
    {12151, 200, 86, 1, 1, "gain-reduction meter face, lit"},
    {12152, 226, 92, 1, 1, "panel patch below the meter face"},
    {12153, 200, 86, 1, 1, "gain-reduction meter face, unlit"},
    {12171, 1596, 1368, 41, 7, "Compression knob"},
    {12173, 1140, 1140, 21, 5, "Time knob"},
    {12177, 1824, 1824, 61, 8, "Output knob"},
    {12181, 140, 980, 7, 1, "Ratio knob"},
    {12200, 800, 550, 1, 1, "about plate"},
    {90001, 240, 240, 1, 1, "logo: a face wearing headphones"},
};
inline constexpr size_t kArtworkCount = sizeof(kArtworkImages) / sizeof(kArtworkImages[0]);

inline const ArtworkImage* findArtworkImage(int32_t id) {
    for (const ArtworkImage& s : kArtworkImages)
        if (s.id == id) return &s;
    return nullptr;
}

// Where the editor's controls sit (editor points) — the artwork prints their scales
// and names around these rects.
struct LayoutRect {
    double left, top, right, bottom;
};
inline constexpr LayoutRect kProcessSwitchRect{262, 46, 368, 124};
inline constexpr LayoutRect kTimeKnobRect{28, 143, 142, 257};
inline constexpr LayoutRect kCompressionKnobRect{143, 143, 257, 257};
inline constexpr LayoutRect kOutputKnobRect{258, 143, 372, 257};
inline constexpr LayoutRect kRatioKnobRect{50, 50, 120, 120};
inline constexpr LayoutRect kAttackRatioKnobRect{31, 123, 62, 154};
inline constexpr LayoutRect kValveLevelKnobRect{267, 92, 298, 123};
inline constexpr LayoutRect kMeterRect{150, 66, 250, 109};
inline constexpr LayoutRect kAboutOpenerRect{85, 5, 313, 45};
// The web-address line of the about plate (clickable).
inline constexpr LayoutRect kAboutLinkRect{110, 130, 290, 154};
// The meter's needle pivot, in editor points, and how far its line reaches.
inline constexpr double kMeterPivotX = 200.0;
inline constexpr double kMeterPivotY = 155.0;
inline constexpr double kMeterNeedleLength = 86.0;
// The shroud across the bottom of the meter face (points): the meter draws this strip
// of its face again over the needle, so the needle's root disappears under it. The
// scale's numerals are printed on it, where the needle never covers them.
inline constexpr double kMeterShroudHeight = 8.0;

// Knob pointers sweep 270 degrees: value 0 points to 7:30, 1 to 4:30 (degrees
// clockwise from 12 o'clock).
inline constexpr double kKnobStartDegrees = -135.0;
inline constexpr double kKnobSweepDegrees = 270.0;

}  // namespace Velmora
