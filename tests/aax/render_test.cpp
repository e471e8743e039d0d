// The render path through the loaded module: end to end against the processor
// itself, latency, the hand-over between the main and the audio thread, and no leaks
// when instances come and go.

#include <malloc.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "AAXHostAudioFile.h"
#include "AAXHostTool.h"
#include "VelmoraEffect.h"
#include "VelmoraFactoryBank.h"
#include "aax_test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace aaxhost;
using namespace aaxtest;

namespace {

// This is the system sound-theme directory. The tests that read from it skip when its files are
// absent.
const char* kSounds = "/usr/share/sounds/freedesktop/stereo/";

// The scratch directory is created on every call, so each test can write its outputs without
// setup.
std::filesystem::path scratch(const std::string& name) {
    const auto dir = std::filesystem::path(AAX_TEST_SCRATCH);
    std::filesystem::create_directories(dir);
    return dir / name;
}

// What the render procedure does to the processor, done directly: the first block
// passes the sample rate and the port values of ids 0 and 2..7, later blocks the ids
// whose value changed.
AudioData reference(const AudioData& in, int32_t block, const std::vector<std::pair<int32_t, double>>& before,
                    const std::vector<std::tuple<int64_t, int32_t, double>>& automation) {
    // Values start from factory preset 0 and are then overridden by the settings in `before`. id 1
    // is indexed but never sent.
    Velmora::VelmoraEffect fx;
    double values[12] = {};
    Velmora::getFactoryPreset(0, values, nullptr, nullptr);
    for (const auto& [id, v] : before) values[id] = v;
    float sent[12];
    // NaN compares unequal to every value, so on the first block each of the seven ids is sent
    // once, as the render procedure does.
    for (float& s : sent) s = std::nanf("");
    AudioData out;
    out.sampleRate = in.sampleRate;
    out.channels.assign(in.channels.size(), std::vector<float>(in.frames()));
    fx.setSampleRate(static_cast<float>(in.sampleRate));
    size_t next = 0;
    for (int64_t start = 0; start < static_cast<int64_t>(in.frames()); start += block) {
        // An event applies from the start of the block that contains its frame, not from that
        // exact frame. With block 256, an event at 10000 falls in the block starting at 9984 (39 ×
        // 256) and takes effect there. Events must be in ascending frame order, because next only
        // moves forward.
        for (; next < automation.size() && std::get<0>(automation[next]) < start + block; ++next)
            values[std::get<1>(automation[next])] = std::get<2>(automation[next]);
        for (int32_t id : {0, 2, 3, 4, 5, 6, 7}) {
            const auto v = static_cast<float>(values[id]);
            // Only ids whose float value changed since the last send are passed on, matching what
            // the host does on later blocks.
            if (!(v == sent[id])) {
                sent[id] = v;
                fx.setParameterValue(static_cast<uint32_t>(id), v);
            }
        }
        // The last block is shorter when the frame count is not a multiple of block. For example,
        // 1000 frames at 256 end with a block of 232.
        const auto n = static_cast<int32_t>(std::min<int64_t>(block, static_cast<int64_t>(in.frames()) - start));
        // Channel pointers beyond the input's channel count stay null.
        float* ip[8] = {};
        float* op[8] = {};
        for (size_t c = 0; c < in.channels.size(); ++c) {
            ip[c] = const_cast<float*>(in.channels[c].data()) + start;
            op[c] = out.channels[c].data() + start;
        }
        fx.processFloat(ip, op, n);
    }
    return out;
}

}  // namespace

TEST(Render, EndToEndMatchesTheProcessorSampleForSample) {
    struct Case {
        const char* variant;
        const char* file;
    };
    // The mono and stereo variants each render a real sound file with two fixed settings and three
    // automation events.
    for (const Case& c : {Case{"mono", "audio-channel-front-left.oga"}, Case{"stereo", "complete.oga"}}) {
        const std::string input = std::string(kSounds) + c.file;
        if (!std::filesystem::exists(input)) GTEST_SKIP() << "sound-theme-freedesktop is not installed";
        AudioData in;
        std::string error;
        ASSERT_TRUE(readAudio(input, in, &error)) << error;

        RenderOptions o;
        o.variant = c.variant;
        o.input = input;
        o.output = scratch(std::string(c.variant) + "-out.wav");
        o.block = 256;
        o.settings = {"5: Compression=0.8", "2: Ratio=0.75"};
        // Automation times are given in frames, or in seconds with an "s" suffix. The seconds form
        // is matched at 261 by rounding 0.4 × sample rate to a frame.
        o.automations = {"6: Output=0.3@10000", "0: Process=0.5@0.4s", "4: Time=0.9@20000"};
        std::ostringstream out, err;
        ASSERT_EQ(render(module(), o, out, err), 0) << err.str();
        // The tool's text output must mention the gain-reduction meter.
        EXPECT_NE(out.str().find("meter GainReduction"), std::string::npos);

        const int64_t frames04 = std::llround(0.4 * in.sampleRate);
        const AudioData expected =
            reference(in, 256, {{5, 0.8}, {2, 0.75}}, {{10000, 6, 0.3}, {frames04, 0, 0.5}, {20000, 4, 0.9}});
        AudioData got;
        ASSERT_TRUE(readAudio(o.output, got, &error)) << error;
        ASSERT_EQ(got.channels.size(), expected.channels.size());
        for (size_t ch = 0; ch < got.channels.size(); ++ch) {
            ASSERT_EQ(got.channels[ch].size(), expected.channels[ch].size());
            size_t differing = 0, first = 0;
            // memcmp compares the raw bits, so NaNs and signed zeros must match as well as
            // ordinary values. Any difference at all fails.
            for (size_t i = 0; i < got.channels[ch].size(); ++i)
                if (std::memcmp(&got.channels[ch][i], &expected.channels[ch][i], sizeof(float)) != 0 && !differing++)
                    first = i;
            EXPECT_EQ(differing, 0u) << c.variant << " channel " << ch << ", first at frame " << first;
        }
    }
}

// A state saved after setting Ratio is loaded into a second render that has no settings. Both the
// re-saved state file and the audio must be identical.
TEST(Render, StateFilesRoundTripThroughTheTool) {
    const std::string input = std::string(kSounds) + "audio-channel-front-left.oga";
    if (!std::filesystem::exists(input)) GTEST_SKIP() << "sound-theme-freedesktop is not installed";
    RenderOptions save;
    save.variant = "mono";
    save.input = input;
    save.output = scratch("state-a.wav");
    save.settings = {"2: Ratio=0.25"};
    save.saveState = scratch("state.bin");
    std::ostringstream out, err;
    ASSERT_EQ(render(module(), save, out, err), 0) << err.str();
    // 1233 bytes is the same size as the full-state chunk checked in state_test.
    EXPECT_EQ(std::filesystem::file_size(save.saveState), 1233u);

    RenderOptions load = save;
    load.settings.clear();
    load.saveState = scratch("state-again.bin");
    load.loadState = save.saveState;
    load.output = scratch("state-b.wav");
    ASSERT_EQ(render(module(), load, out, err), 0) << err.str();
    std::vector<unsigned char> first, second;
    ASSERT_TRUE(readFile(save.saveState, first, nullptr));
    ASSERT_TRUE(readFile(load.saveState, second, nullptr));
    EXPECT_EQ(first, second);
    AudioData a, b;
    ASSERT_TRUE(readAudio(save.output, a, nullptr));
    ASSERT_TRUE(readAudio(load.output, b, nullptr));
    EXPECT_EQ(a.channels, b.channels);

    // A broken state file is reported, not applied.
    const std::vector<unsigned char> junk(11, 1);
    ASSERT_TRUE(writeFileAtomically(scratch("junk.bin"), junk, nullptr));
    load.loadState = scratch("junk.bin");
    std::ostringstream err2;
    EXPECT_EQ(render(module(), load, out, err2), 1);
    EXPECT_NE(err2.str().find("-20011"), std::string::npos) << err2.str();
}

// The instance starts with a host latency of 64. The timer reports nothing until a block has
// rendered, and after further timer calls and renders it reports exactly one change, to 0.
TEST(Render, LatencyIsReportedOnce) {
    InstanceOptions options;
    options.initialHostLatency = 64;
    auto inst = makeInstance(kMono, options);
    inst->timer();
    EXPECT_EQ(inst->latencyChanges(), 0) << "nothing is reported before the first block";
    std::vector<float> in(128, 0.1f), out(128);
    const float* ip[1] = {in.data()};
    float* op[1] = {out.data()};
    inst->render(ip, op, 128);
    inst->timer();
    inst->timer();
    inst->render(ip, op, 128);
    inst->timer();
    EXPECT_EQ(inst->latencyChanges(), 1);
    EXPECT_EQ(inst->hostLatency(), 0);
}

TEST(Render, MetersAndBypassThroughTheHost) {
    auto inst = makeInstance(kStereo);
    std::vector<float> left(256), right(256), outL(256), outR(256);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = 0.25f * std::sin(0.05f * static_cast<float>(i));
        right[i] = 0.9f * std::sin(0.05f * static_cast<float>(i));
    }
    const float* ip[2] = {left.data(), right.data()};
    float* op[2] = {outL.data(), outR.data()};
    // With the bypass on, the output equals the input bit for bit.
    inst->hostEdit("MasterBypassID", 1.0);
    inst->render(ip, op, 256);
    EXPECT_EQ(outL, left);
    EXPECT_EQ(outR, right);
    // Both meters follow the left channel, whose peak is about 0.25: 0.05·i reaches π/2 near i =
    // 31, within the 256 frames. The right channel's 0.9 does not show.
    EXPECT_NEAR(inst->meter(0), 0.25f, 1e-3f) << "only the first channel is metered";
    EXPECT_NEAR(inst->meter(1), 0.25f, 1e-3f);
    EXPECT_GE(inst->meter(3), 0.1f);
    EXPECT_LE(inst->meter(3), 1.1f);
    EXPECT_EQ(inst->meter(4), 0.0f) << "the custom meter list has one entry";
    float viaHost = 0.0f;
    // Reading the meter by its four-character id through the host interface gives the same value
    // as meter(3).
    EXPECT_EQ(inst->GetCurrentMeterValue(AAX_FourChar("mtcA"), &viaHost), 0);
    EXPECT_EQ(viaHost, inst->meter(3));
}

TEST(Render, PrivateFieldsAreReleasedWithTheContext) {
    // Each context constructs a processor in its private field; destroying the context
    // must destroy the processor, or its filters leak.
    std::vector<float> in(64, 0.2f), out(64);
    const float* ip[2] = {in.data(), in.data()};
    float* op[2] = {out.data(), out.data()};
    // The loop alternates between stereo and mono instances, and each instance is destroyed at the
    // end of its iteration.
    auto cycle = [&](int count) {
        for (int i = 0; i < count; ++i) {
            auto inst = makeInstance(i % 2 ? kMono : kStereo);
            inst->render(ip, op, 64);
        }
    };
    cycle(4);  // process-wide tables and caches settle here
#if defined(__SANITIZE_ADDRESS__)
    cycle(200);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
    // uordblks is the heap's in-use byte count. A 16 KiB margin over 200 instances allows about 80
    // bytes of growth per instance.
    const size_t before = mallinfo2().uordblks;
    cycle(200);
    const size_t after = mallinfo2().uordblks;
    EXPECT_LT(after, before + 16 * 1024) << "heap grew by " << (after - before) << " bytes over 200 instances";
#endif
}

TEST(Render, ConcurrentMainThreadWorkWhileTheAudioThreadRenders) {
    // Run under ThreadSanitizer to check the hand-over: the main thread keeps changing
    // parameters, queueing values, reading meters, saving and restoring state and waking
    // the timer while the audio thread renders, with no waiting between the two.
    auto inst = makeInstance(kStereo);
    // 48000 frames in blocks of 64.
    const int64_t frames = 48000;
    std::vector<float> left(frames), right(frames), outL(frames), outR(frames);
    for (int64_t i = 0; i < frames; ++i) {
        left[static_cast<size_t>(i)] = 0.5f * std::sin(0.01f * static_cast<float>(i));
        right[static_cast<size_t>(i)] = left[static_cast<size_t>(i)];
    }
    // The main thread loops once per block. After each round it lets the audio thread render one
    // more block through allowBlocks(b + 1), so the two run side by side.
    inst->startAudioThread({left.data(), right.data()}, {outL.data(), outR.data()}, frames, 64);
    const int64_t blocks = inst->blockCount();
    std::vector<uint8_t> state;
    for (int64_t b = 0; b < blocks; ++b) {
        inst->automationPlayback("2: Ratio", static_cast<double>(b % 7) / 6.0);
        if (b % 3 == 0) inst->hostEdit("5: Compression", static_cast<double>(b % 11) / 10.0);
        if (b % 5 == 0) inst->timer();
        // Every 50th block, a full state is saved and immediately restored while audio is running.
        if (b % 50 == 0) {
            ASSERT_EQ(inst->getChunk(kFullState, &state), 0);
            ASSERT_EQ(inst->setChunk(kFullState, state.data(), state.size()), 0);
        }
        float gr = 0.0f;
        inst->GetCurrentMeterValue(AAX_FourChar("mtGR"), &gr);
        inst->allowBlocks(b + 1);
    }
    // The final timer call and the thread stop happen only after every block has rendered. The
    // checks after that see a finished output with every sample finite and a nonzero meter.
    inst->waitRendered(blocks);
    inst->timer();
    inst->stopAudioThread();
    EXPECT_EQ(inst->blocksRendered(), blocks);
    for (float v : outL) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(inst->meter(1), 0.0f);
}
