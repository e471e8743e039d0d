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

// Frees the font caches Cairo and fontconfig keep for the life of the process, so leak
// checkers see a clean exit. Call once no more drawing will happen.
void releaseDrawingCaches();

}  // namespace velmora_cli
