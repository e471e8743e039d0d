// Runs the `lv2host` program against the probe plug-in built beside these tests (probe.c),
// which needs what DPF-built plug-ins need and answers NaN when the host breaks a promise.
// The expected output is the probe's formula computed here.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "BlockLoop.h"
#include "RunProgram.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProbe = "urn:qrt:lv2host-probe";
constexpr int kFrames = 5000;

class Lv2HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("lv2host_test_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        input_ = makeInput(2);
        lv2host::writeAudioFloat(path("in.wav"), input_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static lv2host::Audio makeInput(int channels) {
        lv2host::Audio a;
        a.rate = 48000;
        uint32_t seed = 12345;
        a.channels.assign(static_cast<size_t>(channels), std::vector<float>(kFrames));
        for (auto& c : a.channels)
            for (float& s : c) {
                seed = seed * 1664525u + 1013904223u;
                s = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            }
        return a;
    }

    // The probe's output for `in`: y = 0.5 y + gain x, plus the bias, per channel.
    static std::vector<float> expected(const std::vector<float>& in, float gain, float bias, int biasFrom) {
        std::vector<float> out(in.size());
        float y = 0.0f;
        for (size_t i = 0; i < in.size(); ++i) {
            y = 0.5f * y + gain * in[i];
            out[i] = y + (static_cast<int>(i) >= biasFrom ? bias : 0.0f) + 0.0f + 0.0f;
        }
        return out;
    }

    test_support::RunResult lv2host(std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"--bundle", LV2HOST_PROBE_BUNDLE});
        return test_support::runProgram(LV2HOST_EXE, args, dir_.string());
    }

    // Renders and answers the output, failing the test when lv2host fails.
    lv2host::Audio render(std::vector<std::string> extra, const std::string& out = "out.wav") {
        std::vector<std::string> args = {"render", kProbe, path("in.wav"), path(out)};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto r = lv2host(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? lv2host::readAudio(path(out)) : lv2host::Audio{};
    }

    fs::path dir_;
    lv2host::Audio input_;
};

void expectChannel(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << what << ": first difference at frame " << i;
}

// Block boundaries, channel mapping, side-chain and CV silence, atom buffers and the
// declared block bounds: any fault shows as a changed or NaN sample.
TEST_F(Lv2HostTest, EveryBlockPlanRendersTheSameSamples) {
    for (const std::string plan : {"512", "1", "1,7,512,4096", "rand:1-8192:7", "8192"}) {
        const lv2host::Audio out = render({"--block", plan});
        ASSERT_EQ(out.channels.size(), 2u) << plan;
        EXPECT_EQ(out.rate, 48000.0);
        for (size_t c = 0; c < 2; ++c)
            expectChannel(out.channels[c], expected(input_.channels[c], 1.0f, 0.0f, 0), "block " + plan);
    }
}

TEST_F(Lv2HostTest, MonoMaterialFeedsEveryMainInput) {
    lv2host::writeAudioFloat(path("mono.wav"), makeInput(1));
    const auto r = lv2host({"render", kProbe, path("mono.wav"), path("out.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const lv2host::Audio out = lv2host::readAudio(path("out.wav"));
    const auto want = expected(makeInput(1).channels[0], 1.0f, 0.0f, 0);
    for (size_t c = 0; c < 2; ++c) expectChannel(out.channels[c], want, "channel " + std::to_string(c));
}

// The preset writes gain as a Turtle integer, as DPF does; "memo" reaches the plug-in's
// worker, whose answer applies from the second block.
TEST_F(Lv2HostTest, PresetAppliesByLabelOrUriWithIntegerValues) {
    for (const std::string preset : {"Double", "urn:qrt:lv2host-probe#double"}) {
        const lv2host::Audio out = render({"--preset", preset, "--block", "512"});
        ASSERT_EQ(out.channels.size(), 2u);
        expectChannel(out.channels[0], expected(input_.channels[0], 2.0f, 0.25f, 512), preset);
    }
    // A --set after the preset wins over it: settings apply in the order given.
    const lv2host::Audio out = render({"--preset", "Double", "--set", "gain=0.5"});
    expectChannel(out.channels[1], expected(input_.channels[1], 0.5f, 0.25f, 512), "preset then --set");
}

// The bias lives only inside the plug-in's state: a restored render has it from the
// first frame, where setting the control alone gets it only after the worker answered.
TEST_F(Lv2HostTest, StateSavedAfterARenderRestoresInANewInstance) {
    struct Case {
        std::string state, worker;
    };
    for (const Case& c : {Case{"saved", "sync"}, Case{"saved.ttl", "thread"}, Case{"saved", "thread"}}) {
        // memo by its scale point's label: 3
        render({"--set", "memo=three", "--set", "gain=0.5", "--worker", c.worker, "--save-state", path(c.state)});
        const lv2host::Audio out = render({"--state", path(c.state)});
        expectChannel(out.channels[0], expected(input_.channels[0], 0.5f, 0.75f, 0), c.state + " " + c.worker);
    }
    // Saving again over an existing state replaces it whole.
    const auto r = lv2host({"save", kProbe, path("saved"), "--state", path("saved"), "--set", "gain=2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const lv2host::Audio out = render({"--state", path("saved")});
    expectChannel(out.channels[0], expected(input_.channels[0], 2.0f, 0.75f, 0), "saved over");
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".saved"), std::string::npos) << "left behind: " << entry.path();
}

TEST_F(Lv2HostTest, TimeReportsEveryRoundTheMedianAndTheOutputPorts) {
    const auto r =
        lv2host({"time", kProbe, path("in.wav"), "--rounds", "3", "--out", path("timed.wav"), "--show-outputs"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("output: latency=3\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("reports 3 frames of latency"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("round 3: cpu "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rounds=3 frames=5000 blocks=10 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cpu_median_s="), std::string::npos) << r.out;
    // Each round starts from activation, so the last round's output is the first's.
    expectChannel(lv2host::readAudio(path("timed.wav")).channels[0], expected(input_.channels[0], 1.0f, 0.0f, 0),
                  "last round");
}

// Many instances in one process, each with its settings and (with a worker thread) its
// worker: all of them run, and the summary gives each cost.
TEST_F(Lv2HostTest, MixRunsEveryInstanceAndReportsWhatTheyCost) {
    for (const char* worker : {"sync", "thread"}) {
        const auto r = lv2host({"mix", kProbe, path("in.wav"), "--instances", "7", "--block", "64", "--set", "memo=3",
                                "--worker", worker});
        ASSERT_EQ(r.exitCode, 0) << worker << ": " << r.err;
        EXPECT_EQ(r.out.rfind("instances=7 instantiate_s=", 0), 0u) << r.out;
        for (const char* field : {" instantiate_cpu_s=", " first_kib=", " kib_per_instance=", " host_kib_per_instance=",
                                  " running_kib=", " cpu_s=", " audio_s=0.10 ", " load="})
            EXPECT_NE(r.out.find(field), std::string::npos) << field << " in " << r.out;
        EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
    }
}

// Every refusal exits 1 with the reason and leaves no output behind.
TEST_F(Lv2HostTest, RefusalsSayWhyAndWriteNothing) {
    lv2host::Audio three = makeInput(3);
    lv2host::writeAudioFloat(path("three.wav"), three);
    struct Case {
        std::vector<std::string> args;
        std::string message;
        int exitCode;
    };
    const std::string in = path("in.wav"), out = path("out.wav");
    const std::vector<Case> cases = {
        {{"render", "urn:qrt:no-such-plugin", in, out}, "no LV2 plug-in", 1},
        {{"render", kProbe, in, out, "--set", "volume=1"}, "control inputs: gain, memo", 1},
        {{"render", kProbe, in, out, "--set", "latency=1"}, "is an output", 1},
        {{"render", kProbe, in, out, "--set", "gain=loud"}, "neither a number nor a scale point of 'gain' (it has none)", 1},
        {{"render", kProbe, in, out, "--set", "memo=two"}, "(one, three)", 1},
        {{"render", kProbe, in, out, "--preset", "Half"}, "no preset 'Half'", 1},
        {{"render", kProbe, in, out, "--state", path("missing")}, "no state file", 1},
        {{"render", kProbe, in, out, "--block", "0"}, "from 1 to 8192", 1},
        {{"render", kProbe, in, out, "--block", "8193"}, "from 1 to 8192", 1},
        {{"render", kProbe, path("three.wav"), out}, "3 channels", 1},
        {{"render", kProbe, path("absent.wav"), out}, "cannot read", 1},
        {{"render", "urn:qrt:lv2host-probe-fixed", in, out, "--block", "1,512"}, "fixedBlockLength", 1},
        {{"render", kProbe, in}, "usage: lv2host render", 2},
        {{"render", kProbe, in, out, "--inline", "60x40"}, "has no inline display", 1},
        {{"render", kProbe, in, out, "--inline", "60"}, "--inline takes WIDTHxHEIGHT", 2},
        {{"render", kProbe, in, out, "--inline", "0x40"}, "--inline takes WIDTHxHEIGHT", 2},
        {{"render", kProbe, in, out, "--inline-png", path("x.png")}, "--inline-png needs --inline", 2},
        {{"time", kProbe, in, "--inline", "60x40"}, "--inline is an option of render", 2},
        {{"mix", kProbe, in, "--instances", "0"}, "--instances is a number from 1 to 10000", 2},
        {{"mix", kProbe}, "usage: lv2host mix", 2},
    };
    for (const Case& c : cases) {
        const auto r = lv2host(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.message;
    }
    // The fixed-block variant runs when every block has the same size.
    render({"--block", "256"});
    const auto fixed = lv2host({"render", "urn:qrt:lv2host-probe-fixed", in, out, "--block", "256"});
    EXPECT_EQ(fixed.exitCode, 0) << fixed.err;
}

TEST_F(Lv2HostTest, InfoListsPortsPresetsAndFeatures) {
    const auto r = lv2host({"info", kProbe});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* text : {" gain ", "[0 1 4]", " sc ", " cv ", " events ", "urn:qrt:lv2host-probe#double\tDouble",
                             "http://lv2plug.in/ns/ext/worker#schedule"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    const auto list = lv2host({"list"});
    EXPECT_NE(list.out.find("urn:qrt:lv2host-probe\tlv2host probe\n"), std::string::npos) << list.out;
}

}  // namespace
