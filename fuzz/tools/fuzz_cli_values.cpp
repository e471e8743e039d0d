// The command-line value parsers of both tools: velmora's numbers, presets, --param and the
// panel options, and aaxhost's whole command line (one argument per input line). Whatever
// they accept must be in range; whatever they refuse must be refused with a message.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "AAXHostTool.h"
#include "../FuzzChecks.h"
#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"
#include "cli.h"
#include "settings.h"

namespace {

void checkOverride(const velmora_cli::Override& o) {
    FUZZ_CHECK(o.id < static_cast<uint32_t>(Velmora::kStoredParameterCount));
    FUZZ_CHECK(o.value >= 0.0 && o.value <= 1.0);
}

// Splits on '\n' and keeps empty pieces, so the result is never empty. For example, "" gives {""},
// and "a\n\nb" gives {"a", "", "b"}.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// `which` is the first input byte with its top bit clear (0..127). `which % 6` picks the parser,
// and case 3 uses `(which / 6) % 7` for the option. For example, 9 gives case 3 with "ratio". A
// refusal must be a `UsageError` with a message; any other exception escapes the target.
void velmoraValue(uint8_t which, std::string_view text) {
    using namespace velmora_cli;
    static const char* const kPanel[] = {"process", "ratio", "attack", "time", "compression", "output", "valve"};
    try {
        switch (which % 6) {
            case 0:
                if (const auto v = parseNumber(text)) FUZZ_CHECK(std::isfinite(*v));
                // The index is discarded; only a return or a `UsageError` is wanted from it.
                parseIndex(text);
                break;
            case 1: FUZZ_CHECK(resolveFactoryPreset(text) < Velmora::kFactoryPresetCount); break;
            case 2: checkOverride(parseParamOverride(text)); break;
            case 3: {
                const std::string_view option = kPanel[(which / 6) % 7];
                FUZZ_CHECK(isPanelOption(option));
                checkOverride(parsePanelOption(option, text));
                break;
            }
            case 4: {
                // Every line is one argument. `optionValue` must consume exactly one following
                // argument, leaving `i` on it, and never hand back another option; the loop's own
                // increment then moves past it.
                const std::vector<std::string> args = lines(text);
                for (size_t i = 0; i < args.size(); ++i) {
                    const size_t before = i;
                    const std::string& value = optionValue(args, i, "--x");
                    FUZZ_CHECK(i == before + 1 && !value.starts_with("--"));
                }
                break;
            }
            default: {
                // The panel text of a value read back through its own scale.
                ControlSettings settings;
                // Any preset the byte selects, then the parsed override on top, must still
                // describe as non-empty text.
                settings.loadFactoryPreset(which % Velmora::kFactoryPresetCount);
                settings.overrides.push_back(parseParamOverride(text));
                FUZZ_CHECK(!describeControls(settings).empty());
                break;
            }
        }
    } catch (const UsageError& e) {
        FUZZ_CHECK(e.what()[0] != '\0');
    }
}

// A refused command line must come with an error message. Only `render` has its options checked
// further.
void aaxhostLine(std::string_view text) {
    aaxhost::CommandLine line;
    std::string error;
    if (!aaxhost::parseCommandLine(lines(text), line, error)) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    if (line.command != "render") return;
    const aaxhost::RenderOptions& o = line.render;
    FUZZ_CHECK(o.block >= 1 && o.block <= aaxhost::kMaxBlock);
    FUZZ_CHECK(o.variant == "mono" || o.variant == "stereo");
    for (const std::string& s : o.settings) {
        aaxhost::ParameterChange c;
        FUZZ_CHECK(aaxhost::parseSetting(s, c) && c.value >= 0.0 && c.value <= 1.0);
    }
    // Each automation is tried at three sample rates. An accepted frame must lie in 0..2^53, the
    // range in which a double holds every integer exactly.
    for (const std::string& s : o.automations)
        for (int rate : {1, 44100, 768000}) {
            aaxhost::ParameterChange c;
            if (aaxhost::parseAutomation(s, rate, c)) FUZZ_CHECK(c.frame >= 0 && c.frame <= (int64_t{1} << 53));
        }
}

}  // namespace

// The first byte is the selector and the rest is the text, so empty input has nothing to test. A
// set top bit sends the text to aaxhost; otherwise the byte picks a velmora parser.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 0x80)
        aaxhostLine(text);
    else
        velmoraValue(data[0], text);
    return 0;
}
