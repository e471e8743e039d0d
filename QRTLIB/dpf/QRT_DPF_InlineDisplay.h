#pragma once

// What a product draws inside a host's own window: Ardour shows it in the mixer strip
// (LV2's inline display). The adapter owns the image and decides when to ask the host for
// a redraw; the product only says how tall the image is and what is in it.
//
// Who calls what, on which thread, in which order (all through QRT_DPF::Plugin):
//  - per host render (the host's drawing thread, never the audio thread; Ardour's GUI
//    thread): height(width, maxHeight), then draw() into a cleared image of that size,
//    then visibleStepDb(width), which the audio thread uses from then on;
//  - the audio thread calls nothing here: after each block it compares the reading with
//    the one it last asked to show, and asks for a redraw when they differ by at least
//    the step and the last request is at least 1/30 s old.
// Draw only from the arguments: the same instance serves every plug-in instance and
// may be called from several host threads at once.

#include <cairo.h>

class QRT_DPF_InlineDisplay {
public:
    virtual ~QRT_DPF_InlineDisplay() = default;

    // The image's height in pixels for `width`, at most `maxHeight` (both at least 1).
    virtual int height(int width, int maxHeight) const = 0;
    // Draws the gain reduction `reductionDb` (0: none, positive: dB of reduction) into
    // `cr`, an ARGB32 image `width` x `height` pixels, cleared to transparent.
    virtual void draw(cairo_t* cr, int width, int height, double reductionDb) const = 0;
    // The smallest change of the reduction, in dB, that changes the image at `width`.
    virtual double visibleStepDb(int width) const = 0;
    // The reduction, in dB, at which the display is full: more changes nothing.
    virtual double rangeDb() const = 0;
};
