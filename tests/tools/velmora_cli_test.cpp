// Runs the `velmora` program on files made here and checks what it writes against the
// engine driven directly with the same call sequence.

#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include "RunProgram.h"
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "VelmoraEffect.h"
#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"

namespace fs = std::filesystem;

namespace {

// One decoded file: the SF_INFO libsndfile reported and every readable sample as a float, frames
// interleaved channel by channel.
struct Audio {
    SF_INFO info{};
    std::vector<float> samples;  // interleaved
};

using test_support::RunResult;

std::string readText(const fs::path& path) { return test_support::readText(path.string()); }

// A test signal with a level that swings, so the compressor has something to do:
// different tones on the two channels, the level rising and falling 2.5 times a second.
std::vector<float> makeSignal(int channels, int rate, int64_t frames, double peak) {
    // The level stays between 0.08 and 1 times peak. At t = 0 the sine is 0, so level = peak ×
    // 0.54. Channel c gets 220 + 110 × c Hz.
    std::vector<float> out(static_cast<size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double level = peak * (0.08 + 0.92 * (0.5 + 0.5 * std::sin(2 * M_PI * 2.5 * t)));
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(i * channels + c)] =
                static_cast<float>(level * std::sin(2 * M_PI * (220.0 + 110.0 * c) * t));
    }
    return out;
}

// Writes the samples as floats and lets libsndfile convert them to format; the frame count is the
// sample count divided by channels.
void writeAudio(const fs::path& path, int format, int channels, int rate, const std::vector<float>& samples) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // An ASSERT_* here returns only from this helper, so the calling test carries on but is
    // already marked failed.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
    ASSERT_EQ(sf_writef_float(f, samples.data(), frames), frames);
    sf_close(f);
}

Audio readAudio(const fs::path& path) {
    Audio a;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &a.info);
    EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!f) return a;
    // Sized from the header first, then shrunk to what sf_readf_float actually delivered. A file
    // cut short thus yields only its readable frames, which the cut-file test depends on.
    a.samples.resize(static_cast<size_t>(a.info.frames * a.info.channels));
    a.samples.resize(
        static_cast<size_t>(sf_readf_float(f, a.samples.data(), a.info.frames) * a.info.channels));
    sf_close(f);
    return a;
}

// One parameter change applied after the preset: an engine parameter id and the value to set.
struct Override {
    uint32_t id;
    double value;
};

// What the tool must produce: the engine constructed, the preset's ids 0 and 2..7 set,
// then the overrides, then the sample rate, then 512-frame blocks.
Audio runEngine(const Audio& input, uint32_t preset, const std::vector<Override>& overrides, bool bypass,
                std::vector<double>* meterAfterBlock = nullptr) {
    Velmora::VelmoraEffect effect;
    // getFactoryPreset fills every stored value for the preset, but only ids 0 and 2 to 7 are
    // passed on, as the tool must do.
    double values[Velmora::kStoredParameterCount] = {};
    Velmora::getFactoryPreset(preset, values, nullptr, nullptr);
    for (uint32_t id : {0u, 2u, 3u, 4u, 5u, 6u, 7u}) effect.setParameterValue(id, values[id]);
    for (const Override& o : overrides) effect.setParameterValue(o.id, o.value);
    // The sample rate goes in only after all values, the order the tool must follow; the
    // sample-exact comparison depends on it.
    effect.setSampleRate(input.info.samplerate);

    const int channels = input.info.channels;
    const auto frames = static_cast<int64_t>(input.samples.size()) / channels;
    // out keeps the input's SF_INFO, so frame count, channels and rate match the input.
    Audio out;
    out.info = input.info;
    out.samples.resize(input.samples.size());
    std::vector<float> inL(512), inR(512), outL(512), outR(512);
    // Mono leaves the second pointers null, and the copy loops never reach index 1 then.
    float* const in[2] = {inL.data(), channels == 2 ? inR.data() : nullptr};
    float* const outs[2] = {outL.data(), channels == 2 ? outR.data() : nullptr};
    // Full 512-frame blocks, then one shorter block for what remains; the last n is frames −
    // start.
    for (int64_t start = 0; start < frames; start += 512) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(512, frames - start));
        for (int32_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                in[c][i] = input.samples[static_cast<size_t>((start + i) * channels + c)];
        if (bypass)
            effect.bypassFloat(in, outs, n);
        else
            effect.processFloat(in, outs, n);
        for (int32_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                out.samples[static_cast<size_t>((start + i) * channels + c)] = outs[c][i];
        // One meter reading after each block: the sequence the tool's report summarises.
        if (meterAfterBlock) {
            double v = 0;
            effect.getOutputValue(Velmora::GainReduction, v);
            meterAfterBlock->push_back(v);
        }
    }
    return out;
}

class VelmoraCli : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so each test gets a fresh empty folder and
        // listing() sees only what the test and the program made.
        std::string pattern = (fs::path(::testing::TempDir()) / "velmora-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(dir, ec);
    }

    fs::path file(const std::string& name) const { return dir / name; }

    // Runs the program with its output captured; `fileSizeLimit` > 0 caps the size of
    // any file it writes, so a write fails part-way through.
    RunResult run(const std::vector<std::string>& args, long fileSizeLimit = 0) const {
        // runProgram keeps its .stdout and .stderr files in this folder only while the child runs,
        // so listing() after a run does not show them.
        return test_support::runProgram(VELMORA_EXE, args, dir.string(), fileSizeLimit);
    }

    // Names in the folder, hidden temporary files included.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        // Sorted so the result can be compared with literal vectors.
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A stereo or mono 24-bit WAV made here, about 1.3 s (the last block is partial).
    Audio makeInput(const std::string& name, int channels, int rate = 48000,
                    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_24) {
        // 48000 × 13 / 10 + 7 = 62407 frames: 121 full 512-frame blocks and a last block of 455.
        // The file is read back so tests compare against its quantised samples, not the float
        // signal.
        writeAudio(file(name), format, channels, rate, makeSignal(channels, rate, rate * 13 / 10 + 7, 0.7));
        return readAudio(file(name));
    }

    fs::path dir;
};

// ---------------------------------------------------------------------------------------
// The output equals the engine's, to the sample, for presets, overrides and both routines.

struct EngineCase {
    const char* label;
    int channels;
    int rate;
    std::vector<std::string> options;
    uint32_t preset;
    std::vector<Override> overrides;
    bool bypass;
};

TEST_F(VelmoraCli, FloatOutputEqualsTheEngineSampleForSample) {
    // The panel case maps each unit onto 0..1. 4:1 becomes 4/6. Output 12 of 0 to 30 becomes 0.4.
    // Valve −2 on −3..+3 becomes 1/6. Compression 7.75 becomes 0.775. Time 2.5 becomes 0.25.
    const std::vector<EngineCase> cases = {
        {"stereo default", 2, 48000, {}, 0, {}, false},
        {"mono, preset by name in any case", 1, 48000, {"--preset", "hats SMASHER"}, 11, {}, false},
        {"stereo, preset by index, overrides",
         2,
         48000,
         {"--preset", "23", "--param", "Ratio=1", "--param", "time=0.1"},
         23,
         {{Velmora::Ratio, 1.0}, {Velmora::Time, 0.1}},
         false},
        {"an override given before the preset still wins",
         2,
         44100,
         {"--param=Output=0", "--preset=Kick Fattener"},
         12,
         {{Velmora::Output, 0.0}},
         false},
        {"panel units map onto the control's positions",
         2,
         48000,
         {"--process", "clear", "--ratio", "4:1", "--attack", "x0.25", "--time", "2.5", "--compression",
          "7.75", "--output", "12dB", "--valve", "-2"},
         0,
         {{Velmora::Process, 0.5},
          {Velmora::Ratio, 4.0 / 6},
          {Velmora::AttackRatio, 0.0},
          {Velmora::Time, 0.25},
          {Velmora::Compression, 0.775},
          {Velmora::Output, 0.4},
          {Velmora::ValveLevel, 1.0 / 6}},
         false},
        {"the last of two overrides wins",
         1,
         96000,
         {"--ratio", "10:1", "--param", "Ratio=0"},
         0,
         {{Velmora::Ratio, 0.0}},
         false},
        {"Process off passes through", 2, 48000, {"--process", "off"}, 0, {{Velmora::Process, 0.0}}, false},
        {"bypass", 2, 48000, {"--preset", "Loud Bass", "--bypass"}, 27, {}, true},
        {"a rate below the engine's range", 1, 8000, {"--preset", "FastLim"}, 8, {}, false},
    };
    // Each case rewrites in.wav and out.wav in the same folder.
    for (const EngineCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Audio input = makeInput("in.wav", c.channels, c.rate);
        // --float gives a 32-bit float WAV, checked below, so samples can be compared for exact
        // equality.
        std::vector<std::string> args = {"process", file("in.wav").string(), file("out.wav").string(),
                                         "--float"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Audio got = readAudio(file("out.wav"));
        EXPECT_EQ(got.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ(got.info.channels, c.channels);
        EXPECT_EQ(got.info.samplerate, c.rate);
        const Audio want = runEngine(input, c.preset, c.overrides, c.bypass);
        ASSERT_EQ(got.samples.size(), want.samples.size());
        size_t mismatches = 0;
        // Each unequal pair adds 1, and a NaN on either side also counts as unequal.
        for (size_t i = 0; i < want.samples.size(); ++i) mismatches += got.samples[i] != want.samples[i];
        EXPECT_EQ(mismatches, 0u);
        // A Process value below 0.25 is treated as off here. Off and bypass must return the input
        // bit for bit, and anything else must change it.
        const bool off = std::any_of(c.overrides.begin(), c.overrides.end(), [](const Override& o) {
            return o.id == Velmora::Process && o.value < 0.25;
        });
        if (c.bypass || off)
            EXPECT_EQ(got.samples, input.samples);
        else
            EXPECT_NE(got.samples, input.samples) << "the compressor did nothing";
    }
}

// ---------------------------------------------------------------------------------------
// The output keeps the input's container and sample type.

TEST_F(VelmoraCli, OutputKeepsTheInputFormat) {
    struct FormatCase {
        const char* name;
        int format;
        // One least significant step of the file's integer type. 0 demands exact float equality,
        // and a negative value skips the sample check.
        double tolerance;  // against the engine's float output
    };
    const FormatCase cases[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0 / 32768},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1.0 / 8388608},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0},
        {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1.0 / 32768},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0 / 32768},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.0 / 8388608},
        {"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, -1},  // lossy: only the format is checked
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string ext = fs::path(c.name).extension().string();
        const Audio input = makeInput(c.name, 2, 48000, c.format);
        const fs::path out = file("out" + ext);
        const RunResult r = run({"process", file(c.name).string(), out.string(), "--preset", "Stereo Toms"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Audio got = readAudio(out);
        EXPECT_EQ(got.info.format, c.format);
        EXPECT_EQ(got.info.channels, 2);
        EXPECT_EQ(got.info.samplerate, 48000);
        if (c.tolerance < 0) continue;
        // Index 22 is the preset the tool was given by the name Stereo Toms.
        const Audio want = runEngine(input, 22, {}, false);
        ASSERT_EQ(got.samples.size(), want.samples.size());
        double worst = 0;
        for (size_t i = 0; i < want.samples.size(); ++i)
            worst = std::max(
                worst, std::fabs(double(got.samples[i]) - std::clamp(double(want.samples[i]), -1.0, 1.0)));
        EXPECT_LE(worst, c.tolerance);
        // Each case reuses the out name for its extension, so the file is removed before the next
        // one.
        fs::remove(out);
    }
}

TEST_F(VelmoraCli, OutputContainerFollowsTheExtensionOfOut) {
    struct ContainerCase {
        const char* in;
        int inFormat;
        const char* out;
        int outFormat;
    };
    const int wav24 = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    // The table sets the rules. A known extension, in any case, picks the container and keeps the
    // sample type. An unknown or missing extension keeps the input's container. Float into FLAC
    // and Vorbis into WAV become 24-bit PCM.
    const ContainerCase cases[] = {
        {"in.wav", wav24, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"in.wav", wav24, "out.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"in.wav", wav24, "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"in.wav", wav24, "out.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"in.wav", wav24, "out.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24},
        {"in.wav", wav24, "out.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24},
        {"in.wav", wav24, "out.au", SF_FORMAT_AU | SF_FORMAT_PCM_24},
        {"in.wav", wav24, "out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"in.wav", wav24, "out.unknown", wav24},
        {"in.wav", wav24, "out", wav24},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "out.wav", wav24},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    };
    for (const ContainerCase& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " -> " + c.out);
        makeInput(c.in, 2, 48000, c.inFormat);
        const RunResult r = run({"process", file(c.in).string(), file(c.out).string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readAudio(file(c.out)).info.format, c.outFormat);
        fs::remove(file(c.out));
        // Both files go so the next case starts from an empty folder.
        fs::remove(file(c.in));
    }
}

TEST_F(VelmoraCli, AFailedWriteToStandardOutputIsAnError) {
    // The shell does the redirection. /dev/full fails every write with ENOSPC, so the program must
    // notice that writing its listing failed.
    const std::string command = std::string(VELMORA_EXE) + " presets > /dev/full 2> " + file("err").string();
    // std::system returns a wait status, read with the same W* macros as waitpid.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(readText(file("err")).find("No space left on device"), std::string::npos) << readText(file("err"));
}

TEST_F(VelmoraCli, LoudOutputClipsInIntegerFilesInsteadOfWrappingAround) {
    makeInput("in.wav", 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Maximum Output with compression 0 pushes the 0.7-peak signal well past full scale in a
    // 16-bit file.
    const RunResult r = run({"process", file("in.wav").string(), file("out.wav").string(), "--output", "30",
                             "--compression", "0", "--report"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("clipped"), std::string::npos) << r.out;
    const Audio got = readAudio(file("out.wav"));
    // Wrapped samples would jump between the rails; clipped ones sit at full scale with
    // the waveform's sign.
    const Audio input = readAudio(file("in.wav"));
    size_t atRail = 0;
    for (size_t i = 0; i < got.samples.size(); ++i) {
        // Only clearly loud input samples are checked. Each must keep its sign, and many must sit
        // at full scale.
        if (std::fabs(input.samples[i]) > 0.3f) {
            EXPECT_EQ(std::signbit(got.samples[i]), std::signbit(input.samples[i])) << "sample " << i;
            atRail += std::fabs(got.samples[i]) > 0.999f;
        }
    }
    // More than 100 samples at the rail show the loud passages were really driven into clipping.
    EXPECT_GT(atRail, 100u);
}

TEST_F(VelmoraCli, FloatIsRefusedForFormatsThatCannotHoldIt) {
    makeInput("in.flac", 2, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const RunResult r = run({"process", file("in.flac").string(), file("out.flac").string(), "--float"});
    // Refused as a usage error before any output file is made, so only the input remains.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("float"), std::string::npos) << r.err;
    EXPECT_EQ(listing(), std::vector<std::string>{"in.flac"});
}

// ---------------------------------------------------------------------------------------
// Report and plot.

double numberAfter(const std::string& text, const std::string& key) {
    // Reads the number after key, skipping spaces; for "peak input      -3.10 dBFS" it returns
    // −3.10. The first match of key is used. A missing key gives NaN, which fails any EXPECT_NEAR.
    const auto at = text.find(key);
    if (at == std::string::npos) return NAN;
    const std::string rest = text.substr(at + key.size());
    // A "-inf" reading, printed for silence, becomes −infinity.
    if (rest.find_first_not_of(' ') != std::string::npos &&
        rest.substr(rest.find_first_not_of(' '), 4) == "-inf")
        return -INFINITY;
    return std::strtod(rest.c_str(), nullptr);
}

TEST_F(VelmoraCli, ReportGivesPeaksAndTheMetersReadingsAfterEveryBlock) {
    const Audio input = makeInput("in.wav", 2);
    const RunResult r = run({"process", file("in.wav").string(), file("out.wav").string(), "--float",
                             "--report", "--preset", "Make it Pump"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::vector<double> meter;
    // Index 13 is the preset the tool was given by the name Make it Pump.
    const Audio want = runEngine(input, 13, {}, false, &meter);
    double peakIn = 0, peakOut = 0, deepest = 0, sum = 0;
    for (float s : input.samples) peakIn = std::max(peakIn, std::fabs(double(s)));
    for (float s : want.samples) peakOut = std::max(peakOut, std::fabs(double(s)));
    for (double v : meter) {
        // Each reading v is converted as a gain of 1 − v: v = 0.5 gives 20 × log10(0.5) ≈ −6.02
        // dB, and v = 0 gives 0 dB.
        const double db = 20 * std::log10(1 - v);
        deepest = std::min(deepest, db);
        sum += db;
    }
    // Without real compression, the max and mean checks would pass trivially at 0 dB.
    ASSERT_LT(deepest, -1.0) << "the preset should compress this signal";
    EXPECT_NEAR(numberAfter(r.out, "peak input"), 20 * std::log10(peakIn), 0.006) << r.out;
    EXPECT_NEAR(numberAfter(r.out, "peak output"), 20 * std::log10(peakOut), 0.006) << r.out;
    EXPECT_NEAR(numberAfter(r.out, "gain reduction  max"), deepest, 0.006) << r.out;
    EXPECT_NEAR(numberAfter(r.out, "mean"), sum / double(meter.size()), 0.006) << r.out;
    EXPECT_NE(r.out.find("Make it Pump"), std::string::npos);
    // runProgram sends stderr to a file, so the progress bar must stay off.
    EXPECT_TRUE(r.err.empty()) << "no progress bar when stderr is not a terminal: " << r.err;
}

// A file cut short (its header promises 1 s, the file holds a few blocks' worth) is
// processed as far as it goes, and both standard error and the report say how much was
// expected and how much was read; it had been taken silently as a short file.
TEST_F(VelmoraCli, ACutFileSaysHowMuchWasExpectedAndRead) {
    struct Case {
        const char* name;
        int format;
        int channels;
        uintmax_t keepBytes;
    };
    // Three containers and sample types, in stereo and mono, each cut to a different byte count.
    for (const Case& c : {Case{"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 4000},
                          Case{"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 5000},
                          Case{"cut.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 2, 9000}}) {
        SCOPED_TRACE(c.name);
        writeAudio(file(c.name), c.format, c.channels, 48000, makeSignal(c.channels, 48000, 48000, 0.5));
        // After truncation the header still promises 48000 frames.
        fs::resize_file(file(c.name), c.keepBytes);
        const Audio cut = readAudio(file(c.name));
        // held is the frame count libsndfile can actually read, the number the program must
        // report.
        const auto held = cut.samples.size() / static_cast<size_t>(c.channels);
        ASSERT_GT(held, 0u);
        ASSERT_LT(held, 48000u);
        const RunResult r = run({"process", file(c.name).string(), file("out.wav").string(), "--report", "--float"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string says = "expected 48000 frames (1.00 s), read " + std::to_string(held) + " frames";
        EXPECT_NE(r.err.find("is cut short: " + says), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("cut short       " + says), std::string::npos) << r.out;
        // The output holds exactly the frames that could be read.
        EXPECT_EQ(readAudio(file("out.wav")).samples.size(), held * static_cast<size_t>(c.channels));
    }
    // Whole, it says nothing of the kind.
    writeAudio(file("whole.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, makeSignal(2, 48000, 48000, 0.5));
    const RunResult r = run({"process", file("whole.wav").string(), file("out.wav").string(), "--report"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A whole file leaves stderr completely empty.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("cut short"), std::string::npos) << r.out;
}

TEST_F(VelmoraCli, SilenceReportsAPeakOfMinusInfinity) {
    writeAudio(file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, std::vector<float>(48000, 0.0f));
    const RunResult r = run({"process", file("in.wav").string(), file("out.wav").string(), "--report",
                             "--float", "--process", "clear"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("peak input      -inf dBFS"), std::string::npos) << r.out;
    // The output is only required to be below −140 dBFS, not exactly −inf.
    EXPECT_LT(numberAfter(r.out, "peak output"), -140.0) << r.out;
}

TEST_F(VelmoraCli, PlotIsAPngImage) {
    makeInput("in.wav", 2);
    const RunResult r = run(
        {"process", file("in.wav").string(), file("out.wav").string(), "--plot", file("gr.png").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Decoding the file with cairo proves it is a valid PNG; it must be at least 800 × 400.
    cairo_surface_t* png = cairo_image_surface_create_from_png(file("gr.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_GE(cairo_image_surface_get_width(png), 800);
    EXPECT_GE(cairo_image_surface_get_height(png), 400);
    cairo_surface_destroy(png);
    // No temporary or stray files remain next to the outputs.
    EXPECT_EQ(listing(), (std::vector<std::string>{"gr.png", "in.wav", "out.wav"}));
}

// ---------------------------------------------------------------------------------------
// Failures: one clear message, the right exit code, nothing written.

TEST_F(VelmoraCli, UsageAndInputErrorsWriteNothing) {
    // A three-channel file, a text file and a folder serve as inputs or outputs the program must
    // reject.
    makeInput("in.wav", 2);
    writeAudio(file("three.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 48000,
               makeSignal(3, 48000, 4800, 0.5));
    { std::ofstream(file("notes.txt")) << "not audio\n"; }
    fs::create_directory(file("folder"));
    const std::string in = file("in.wav").string(), out = file("out.wav").string();
    struct ErrorCase {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // Exit 1 marks a file that cannot be read or written, and exit 2 a bad command line. Each
    // message names the offending item.
    const std::vector<ErrorCase> cases = {
        {{"process", file("missing.wav").string(), out}, 1, "missing.wav"},
        {{"process", file("three.wav").string(), out}, 1, "3 channels"},
        {{"process", file("notes.txt").string(), out}, 1, "notes.txt"},
        {{"process", in, file("folder").string()}, 1, "folder"},
        {{"process", in, file("no-such-folder/out.wav").string()}, 1, "no-such-folder"},
        {{"process", in, out, "--preset", "Kick Fatener"}, 2, "unknown preset 'Kick Fatener'"},
        {{"process", in, out, "--preset", "33"}, 2, "0..32"},
        {{"process", in, out, "--param", "Ratio=1.5"}, 2, "Ratio"},
        {{"process", in, out, "--param", "Ratio=-0.1"}, 2, "Ratio"},
        {{"process", in, out, "--param", "Ratio=half"}, 2, "Ratio"},
        {{"process", in, out, "--param", "Ratio=nan"}, 2, "Ratio"},
        {{"process", in, out, "--param", "Ratio"}, 2, "NAME=VALUE"},
        {{"process", in, out, "--param", "Gain Reduction=0.5"}, 2, "unknown parameter"},
        {{"process", in, out, "--ratio", "5:1"}, 2, "1.2:1"},
        {{"process", in, out, "--attack", "x3"}, 2, "x0.25"},
        {{"process", in, out, "--time", "3.3"}, 2, "steps of 0.5"},
        {{"process", in, out, "--compression", "10.25"}, 2, "steps of 0.25"},
        {{"process", in, out, "--output", "-1"}, 2, "0 to 30"},
        {{"process", in, out, "--valve", "4"}, 2, "+3"},
        {{"process", in, out, "--process", "loud"}, 2, "valve"},
        {{"process", in, out, "--ratio"}, 2, "needs a value"},
        {{"process", in, out, "--report=yes"}, 2, "takes no value"},
        {{"process", in, out, "--loud"}, 2, "unknown option '--loud'"},
        {{"process", in}, 2, "output file"},
        {{"process", in, out, "extra.wav"}, 2, "extra.wav"},
        {{"process", in, out, "--plot", in}, 2, "--plot"},
        {{"process", in, out, "--plot", file("nowhere/p.png").string()}, 1, "nowhere"},
        {{"process", in, out, "--plot", "--report"}, 2, "--plot needs a value, not the option '--report'"},
        {{"process", in, out, "--preset", "--float"}, 2, "--preset needs a value, not the option '--float'"},
        {{"process", in, out, "--ratio", "--"}, 2, "--ratio needs a value, not the option '--'"},
        {{"editor", "--render", ""}, 2, "--render needs a file name"},
        {{"editor", "--render", "--about"}, 2, "--render needs a value"},
        {{"editor", "--zoom", "--still"}, 2, "--zoom needs a value"},
        {{"editor", "--render", "x.png", "--format", "vst2"}, 2, "--format takes aax, lv2, vst3, clap or jack: vst2"},
        {{"frobnicate"}, 2, "unknown command"},
        {{}, 2, "no command"},
    };
    // Snapshot taken after setup; every case must leave the folder exactly as it was.
    const std::vector<std::string> before = listing();
    for (const ErrorCase& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Exactly one newline on stderr: a single one-line message.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one message: " << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(listing(), before);
    }
}

// The output is given as the same path, a path through sub/.., a symbolic link and a hard link.
// Every spelling must be recognised as the input.
TEST_F(VelmoraCli, TheInputIsNeverTheOutput) {
    makeInput("in.wav", 2);
    fs::create_directory(file("sub"));
    fs::create_symlink(file("in.wav"), file("link.wav"));
    fs::create_hard_link(file("in.wav"), file("hard.wav"));
    const std::string original = readText(file("in.wav"));
    const std::string in = file("in.wav").string();
    for (const std::string& out : {in, (dir / "sub" / ".." / "in.wav").string(), file("link.wav").string(),
                                   file("hard.wav").string()}) {
        SCOPED_TRACE(out);
        const RunResult r = run({"process", in, out});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("input file"), std::string::npos) << r.err;
        EXPECT_EQ(readText(file("in.wav")), original);
    }
    EXPECT_EQ(listing(), (std::vector<std::string>{"hard.wav", "in.wav", "link.wav", "sub"}));
}

TEST_F(VelmoraCli, AFailedWriteLeavesTheOldOutputAndNoTemporaryFile) {
    makeInput("in.wav", 2);
    { std::ofstream(file("out.wav")) << "previous result"; }
    // Files may grow to 64 KiB only: the 1.3 s output cannot be completed.
    const RunResult r = run({"process", file("in.wav").string(), file("out.wav").string()}, 64 * 1024);
    // The 64 KiB cap is far below the 62407 × 2 × 3 = 374442 bytes of audio, so the write fails
    // part-way.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("out.wav"), std::string::npos) << r.err;
    // The old output stays untouched, and no temporary file remains beside it.
    EXPECT_EQ(readText(file("out.wav")), "previous result");
    EXPECT_EQ(listing(), (std::vector<std::string>{"in.wav", "out.wav"}));

    // Without the limit the same command replaces the old file.
    const RunResult ok = run({"process", file("in.wav").string(), file("out.wav").string()});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(readAudio(file("out.wav")).info.channels, 2);
    EXPECT_EQ(listing(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

TEST_F(VelmoraCli, OutputGoesThroughLinksIntoDevicesAndNeverOverAReadOnlyFile) {
    makeInput("in.wav", 1);
    const std::string in = file("in.wav").string();
    fs::create_directory(file("real"));
    { std::ofstream(file("real/out.wav")) << "old"; }
    // A relative link, resolved from the folder it sits in.
    fs::create_symlink("real/out.wav", file("link.wav"));
    RunResult r = run({"process", in, file("link.wav").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(file("link.wav"))) << "the link stays a link";
    // The write goes through to the target instead of replacing the link.
    EXPECT_EQ(readAudio(file("real/out.wav")).info.channels, 1) << "its target holds the output";

    // Run as root this used to replace the system's /dev/null with a plain file.
    r = run({"process", in, "/dev/null"});
    // Writing into a device is allowed and exits 0.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // /dev/null must still be a character device after being used as output.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    { std::ofstream(file("locked.wav")) << "keep"; }
    // Read permission only, for owner, group and others.
    fs::permissions(file("locked.wav"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    r = run({"process", in, file("locked.wav").string()});
    EXPECT_EQ(r.exitCode, 1);
    // A read-only output is refused with exit 1 and keeps its content.
    EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
    EXPECT_EQ(readText(file("locked.wav")), "keep");

    // A name near the file-name limit: the temporary name must not push it over.
    const std::string longName = std::string(251, 'n') + ".wav";
    // 251 + 4 = 255 bytes for both names, the common maximum length of one name.
    r = run({"process", in, file(longName).string(), "--plot", file(std::string(251, 'p') + ".png").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readAudio(file(longName)).info.channels, 1);
    EXPECT_EQ(listing().size(), 6u) << "in, link, locked, real, the long output and its plot";
}

TEST_F(VelmoraCli, StopSignalsRemoveThePartialOutputAndExitWith128PlusTheSignal) {
    // Ten minutes of mono audio: long enough to be stopped half-way.
    writeAudio(file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, makeSignal(1, 22050, 22050 * 600, 0.5));
    // 600 s at 22050 Hz is 13,230,000 frames, long enough for each signal to land mid-run.
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(signal);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::execl(VELMORA_EXE, VELMORA_EXE, "process", file("in.wav").c_str(), file("out.wav").c_str(), nullptr);
            ::_exit(127);
        }
        // Wait for the hidden temporary output to appear, then hold the run there (so a
        // busy machine cannot let it finish first) and send the signal.
        for (int i = 0; i < 20000 && listing().size() < 2; ++i) ::usleep(1000);
        ::kill(pid, SIGSTOP);
        int status = 0;
        // The loop above polls every 1 ms, for up to 20 s, until a second folder entry, the
        // temporary output, appears. WUNTRACED then makes waitpid report the stop, so the child is
        // known to be frozen before its partial output is counted.
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the run ended before it could be stopped: " << status;
        EXPECT_EQ(listing().size(), 2u) << "a partial output exists";
        ::kill(pid, signal);
        ::kill(pid, SIGCONT);
        ::waitpid(pid, &status, 0);
        // The signal stays pending while the child is stopped and is delivered when SIGCONT
        // resumes it. A normal exit with 128 + signal shows the program caught it and cleaned up
        // by itself.
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        // Only the input remains; the temporary output was removed.
        EXPECT_EQ(listing(), std::vector<std::string>{"in.wav"}) << "no partial file left";
    }
}

// ---------------------------------------------------------------------------------------
// Listing, help, version.

TEST_F(VelmoraCli, PresetsListsTheFactoryBankWithPanelTexts) {
    const RunResult r = run({"presets"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The factory table comes first; the user presets follow it.
    ASSERT_GE(lines.size(), 1 + Velmora::kFactoryPresetCount);
    auto words = [](const std::string& line) {
        std::vector<std::string> w;
        std::istringstream s(line);
        for (std::string x; s >> x;) w.push_back(x);
        return w;
    };
    // Splitting on whitespace makes the check independent of column widths; multi-word names
    // become several words.
    EXPECT_EQ(words(lines[1 + 23]), (std::vector<std::string>{"23", "Vox", "Vocals", "Clear", "3:1", "x1",
                                                              "3.50", "5.00", "3.00", "0"}));
    EXPECT_EQ(words(lines[1 + 11]), (std::vector<std::string>{"11", "Hats", "Smasher", "Drums", "Valve",
                                                              "10:1", "x1", "0.00", "7.75", "13.00", "0"}));
    // Preset 32 is Default, with "-" in the column after its name.
    EXPECT_EQ(words(lines[1 + 32])[1], "Default");
    EXPECT_EQ(words(lines[1 + 32])[2], "-");
}

TEST_F(VelmoraCli, HelpAndVersion) {
    const RunResult version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("2.2.0.0"), std::string::npos);
    const RunResult help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("process"), std::string::npos);
    EXPECT_NE(help.out.find("presets"), std::string::npos);
    // Help for one command lists that command's own options.
    const RunResult processHelp = run({"process", "--help"});
    EXPECT_EQ(processHelp.exitCode, 0);
    EXPECT_NE(processHelp.out.find("--compression"), std::string::npos);
}

}  // namespace
