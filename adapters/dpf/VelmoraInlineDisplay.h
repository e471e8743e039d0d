#pragma once

// The gain-reduction strip hosts draw inside their own window (Ardour's mixer strip): the
// panel meter's face, an amber bar growing from 0 dB to the right and a 0/6/12/24 dB scale
// under it. Drawn with Cairo alone (the toy text API through fontconfig), so it needs no
// editor, no artwork and no window.
#include "QRT_DPF_InlineDisplay.h"

namespace Velmora {

class InlineDisplay final : public QRT_DPF_InlineDisplay {
public:
    static constexpr double kRangeDb = 24.0;

    int height(int width, int maxHeight) const override;
    void draw(cairo_t* cr, int width, int height, double reductionDb) const override;
    double visibleStepDb(int width) const override;
    double rangeDb() const override { return kRangeDb; }

    // Where `reductionDb` lies along the bar, 0..1: 0, 6, 12 and 24 dB at 0, 0.3, 0.55
    // and 1, straight between them (the small reductions a compressor mostly shows get a
    // third of the bar, and the labels stay apart at 40 pixels).
    static double position(double reductionDb);
};

}  // namespace Velmora
