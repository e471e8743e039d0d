#pragma once

#include <string>

#include "audio_io.h"
#include "level_trace.h"

namespace velmora_cli {

struct PlotTitle {
    std::string input;     // file name shown in the title
    std::string settings;  // preset and controls, shown under it
};

// Draws input level and gain reduction over time as a PNG into `file` (not committed).
// Throws IoError when the image cannot be made or written.
void writePlot(const LevelTrace& trace, const PlotTitle& title, AtomicFile& file);

}  // namespace velmora_cli
