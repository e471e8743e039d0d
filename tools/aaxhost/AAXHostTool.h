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

// "2: Ratio=0.5" -> id and value. False on a malformed text or a value outside 0..1.
bool parseSetting(const std::string& text, ParameterChange& change);
// "2: Ratio=0.5@44100" or "...@1.5s" -> id, value and frame (seconds need the rate).
// False on a malformed text or a position no file reaches (beyond 2^53 frames).
bool parseAutomation(const std::string& text, int sampleRate, ParameterChange& change);

// The largest block the host renders.
inline constexpr int32_t kMaxBlock = 8192;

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

// Exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // a file, the module or the plug-in failed
inline constexpr int kExitUsage = 2;    // a mistake on the command line

// Renders a file through the module on a real audio thread, streaming it block by block.
// Returns 0 on success and writes a report (meters, latency) to `out`; errors go to
// `err` with exit code 1, or 2 for options the file or the module shows to be wrong (a
// parameter it lacks, an automation position past the end of the file).
int render(Module& module, const RenderOptions& options, std::ostream& out, std::ostream& err);

// The whole command line, parsed and checked in one place.
struct CommandLine {
    std::string modulePath;  // --module, else defaultModulePath()
    std::string command;     // "describe", "render", "editor", "help" or "editor-help"
    RenderOptions render;
    std::vector<std::string> editorArgs;  // everything after "editor", parsed by the editor
};
// Fills `line` from the arguments after the program name; false (and the reason, for
// "aaxhost: ...") on a usage error.
bool parseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error);
// The usage text.
const char* usageText();

}  // namespace aaxhost
