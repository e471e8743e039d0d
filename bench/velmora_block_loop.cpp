// velmora_block_loop: times the bare processor with lv2host's own block loop, so its figures
// stand beside a plug-in's from `lv2host time`: the same file in memory, the same block
// sizes, the same CPU clock around the same loop, the same summary line. The peer benchmark
// uses it for the product until the product's LV2 bundle is built.
//
//   velmora_block_loop IN [--rounds N] [--block PLAN] [--preset NAME|INDEX]
//                         [--set NAME=TEXT]... [--out FILE]
//   velmora_block_loop --dispatch-level     (prints the level the engine runs at here)
//
// --set takes a user control's name and its panel text (Process=Valve, Ratio=6:1,
// AttackRatio=x0.25), applied after the preset as `velmora process` applies its options.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BlockLoop.h"
#include "VelmoraEffect.h"
#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"

namespace {

using lv2host::Error;

class ProductProcessor final : public lv2host::BlockProcessor {
public:
    ProductProcessor(double rate, uint32_t channels, std::vector<std::pair<uint32_t, double>> values)
        : rate_(rate), channels_(channels), values_(std::move(values)) {}

    // A fresh processor each pass, set up in the order `velmora process` uses: controls,
    // then the sample rate.
    void begin() override {
        effect_.emplace();
        for (const auto& [id, v] : values_) effect_->setParameterValue(id, v);
        effect_->setSampleRate(rate_);
    }
    void process(const float* const* in, float* const* out, uint32_t frames) override {
        float* i[2] = {const_cast<float*>(in[0]), channels_ > 1 ? const_cast<float*>(in[1]) : nullptr};
        float* o[2] = {out[0], channels_ > 1 ? out[1] : nullptr};
        effect_->processFloat(i, o, static_cast<int32_t>(frames));
    }
    uint32_t outputChannels() const override { return channels_; }

private:
    double rate_;
    uint32_t channels_;
    std::vector<std::pair<uint32_t, double>> values_;
    std::optional<Velmora::VelmoraEffect> effect_;
};

// The normalised value whose panel text is `text`, searched on a fine grid.
double valueForText(uint32_t id, const std::string& text) {
    for (int k = 0; k <= 100000; ++k) {
        const double v = k / 100000.0;
        char shown[Velmora::kParameterTextSize] = "";
        Velmora::getParameterDisplay(id, v, shown);
        if (text == shown) return v;
    }
    throw Error("no value of control " + std::to_string(id) + " shows '" + text + "'");
}

int run(int argc, char** argv) {
    std::string inPath, outPath;
    lv2host::BlockPlan plan(512);
    int rounds = 5;
    uint32_t preset = 0;
    std::vector<std::pair<std::string, std::string>> sets;
    if (argc == 2 && std::strcmp(argv[1], "--dispatch-level") == 0) {
        std::printf("%s\n", Velmora::BlockMath::levelName(Velmora::VelmoraEffect::dispatchLevel()));
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw Error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--rounds") rounds = std::atoi(value().c_str());
        else if (arg == "--block") plan = lv2host::BlockPlan::parse(value());
        else if (arg == "--out") outPath = value();
        else if (arg == "--preset") {
            const std::string p = value();
            const int32_t found = Velmora::findFactoryPreset(p.c_str());
            char* end = nullptr;
            const long index = std::strtol(p.c_str(), &end, 10);
            if (found >= 0) preset = static_cast<uint32_t>(found);
            else if (!p.empty() && !*end && index >= 0 && index < static_cast<long>(Velmora::kFactoryPresetCount))
                preset = static_cast<uint32_t>(index);
            else throw Error("no factory preset '" + p + "'");
        } else if (arg == "--set") {
            const std::string s = value();
            const size_t eq = s.find('=');
            if (eq == std::string::npos) throw Error("--set takes NAME=TEXT");
            sets.emplace_back(s.substr(0, eq), s.substr(eq + 1));
        } else if (inPath.empty() && arg.rfind("--", 0) != 0) inPath = arg;
        else throw Error("unexpected argument '" + arg + "'");
    }
    if (inPath.empty() || rounds < 1) throw Error("usage: velmora_block_loop IN [--rounds N] [--block PLAN] ...");

    double preset_values[Velmora::kStoredParameterCount] = {};
    Velmora::getFactoryPreset(preset, preset_values, nullptr, nullptr);
    std::vector<std::pair<uint32_t, double>> values;
    for (uint32_t id : Velmora::kUserControls) values.emplace_back(id, preset_values[id]);
    for (const auto& [name, text] : sets) {
        const int32_t id = Velmora::findParameterByName(name.c_str());
        if (id < 0) throw Error("no control named '" + name + "'");
        values.emplace_back(static_cast<uint32_t>(id), valueForText(static_cast<uint32_t>(id), text));
    }

    const lv2host::Audio in = lv2host::readAudio(inPath);
    if (in.channels.size() > 2) throw Error("mono and stereo files only");
    ProductProcessor processor(in.rate, static_cast<uint32_t>(in.channels.size()), values);
    const lv2host::Audio out = lv2host::timeRounds(processor, in, plan, rounds);
    if (!outPath.empty()) lv2host::writeAudioFloat(outPath, out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora_block_loop: %s\n", e.what());
        return 1;
    }
}
