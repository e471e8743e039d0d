#pragma once

// The two jobs of the aaxhost program, as library functions the tests call too.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "AAX.h"

namespace aaxhost {

class Module;

// Prints what the module describes; checks that each resource file sits beside the
// module. Returns the registration result.
AAX_Result describe(Module& module, std::ostream& out);

struct ParameterChange {
    std::string id;      // "2: Ratio", "MasterBypassID"
    double value = 0.0;  // normalised
    int64_t frame = 0;   // automation: the change applies from the block holding this frame
};

// "2: Ratio=0.5" -> id and value. False on a malformed text.
bool parseSetting(const std::string& text, ParameterChange& change);
// "2: Ratio=0.5@44100" or "...@1.5s" -> id, value and frame (seconds need the rate).
bool parseAutomation(const std::string& text, int sampleRate, ParameterChange& change);

struct RenderOptions {
    std::string variant = "stereo";  // "mono" or "stereo"
    std::string input, output;
    std::vector<std::string> settings;     // --set
    std::vector<std::string> automations;  // --automate
    std::string saveState, loadState;
    bool bypass = false;
    int32_t block = 512;
    // Main-thread timer wake-ups: one every this many blocks (0: only before and after).
    int32_t timerEvery = 4;
};

// Renders a file through the module on a real audio thread. Returns 0 on success and
// writes a report (meters, latency) to `out`; errors go to `err` with exit code 1.
int render(Module& module, const RenderOptions& options, std::ostream& out, std::ostream& err);

}  // namespace aaxhost
