// The adapter in-process: the render procedure against a recording processor, the
// controller wrapper's codes, the direct-data transfer and the private-field rules.

#include <bit>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AAXHostInstance.h"
#include "AAXHostModule.h"
#include "QRTBaseParametersController.h"
#include "QRT_AAX_Registration.h"
#include "QRT_AAX_Render.h"
#include "QRT_QVLM_2200_AAX_Parameters_Wrapper.h"
#include "VelmoraEffect.h"

using namespace aaxhost;

namespace {

// Records what the render procedure asks of a processor.
class SpyProcessor final : public QRTBaseAudioProcessor {
public:
    // Logs "process" and halves each input channel into its output, stopping after two channels or
    // at the first null input; the meter test expects 0.15 from the 0.3 left input because of this
    // halving.
    void processFloat(QRT::ChannelBuffers<float> in, QRT::ChannelBuffers<float> out, int32_t n) override {
        calls.push_back("process");
        for (int c = 0; c < 2 && in[c]; ++c)
            for (int32_t i = 0; i < n; ++i) out[c][i] = in[c][i] * 0.5f;
    }
    void processDouble(QRT::ChannelBuffers<double>, QRT::ChannelBuffers<double>, int32_t) override {}
    // Copies input to output unchanged, so the bypass test can compare outL with left exactly.
    void bypassFloat(QRT::ChannelBuffers<float> in, QRT::ChannelBuffers<float> out, int32_t n) override {
        calls.push_back("bypass");
        for (int c = 0; c < 2 && in[c]; ++c)
            for (int32_t i = 0; i < n; ++i) out[c][i] = in[c][i];
    }
    void bypassDouble(QRT::ChannelBuffers<double>, QRT::ChannelBuffers<double>, int32_t) override {}
    int32_t getLatencySamples() override { return latency; }
    int32_t getLatencySamplesDouble() override { return latency; }
    // Logs the integer part of the rate, as in "rate 44100", so tests see each time a rate is
    // passed.
    bool setSampleRate(double rate) override {
        calls.push_back("rate " + std::to_string(static_cast<int>(rate)));
        return true;
    }
    void reset() override {}
    bool canProcessFloat() override { return true; }
    bool canProcessDouble() override { return true; }
    // Logs id and value to three decimals, for example id 2 with 0.75 as "set 2 0.750"; the render
    // tests compare these strings exactly.
    void setParameterValue(uint32_t id, double v) override {
        char text[64];
        std::snprintf(text, sizeof text, "set %u %.3f", id, v);
        calls.push_back(text);
    }
    // Answers only id 13, and only while hasGainReduction is set; the meter test clears it to see
    // what the gain-reduction tap gets then.
    bool getOutputValue(uint32_t id, double& value) override {
        if (id != 13 || !hasGainReduction) return false;
        value = gainReduction;
        return true;
    }

    std::vector<std::string> calls;
    int32_t latency = 0;
    bool hasGainReduction = true;
    double gainReduction = 0.25;
};

// Serves transport answers from its public fields; as a MIDI node it hands out itself as the
// transport.
class StubTransport final : public AAX_ITransport, public AAX_IMIDINode {
public:
    // Each getter writes the field through the pointer, then the comma operator yields the success
    // code.
    AAX_Result GetCurrentTempo(double* bpm) const override { return *bpm = tempo, AAX_SUCCESS; }
    AAX_Result IsTransportPlaying(bool* p) const override { return *p = playing, AAX_SUCCESS; }
    AAX_Result GetCurrentNativeSampleLocation(int64_t* s) const override { return *s = sample, AAX_SUCCESS; }
    AAX_Result GetCurrentTickPosition(int64_t* t) const override { return *t = tick, AAX_SUCCESS; }
    AAX_ITransport* GetTransport() override { return this; }
    double tempo = 90.0;
    bool playing = false;
    int64_t sample = 0, tick = 0;
};

// A render context laid out by hand around a SpyProcessor.
struct Harness {
    // Points every context field at a member of the harness, so a test changes a member and the
    // next run reads it. All twelve ports start at 0.5.
    Harness() {
        int32_t zeroFloat = 0;
        (void)zeroFloat;
        for (float& p : ports) p = 0.5f;
        ctx.bypass = &bypass;
        for (int i = 0; i < 12; ++i) ctx.ports[i] = &ports[i];
        ctx.audioIn = in;
        ctx.audioOut = out;
        ctx.bufferLength = &n;
        ctx.sampleRate = &rate;
        // Each of the 67 meter taps gets its own float, one per meter the description declares.
        for (int k = 0; k < 67; ++k) tapPtrs[k] = &taps[k];
        ctx.meters = tapPtrs;
        ctx.transport = &transport;
        ctx.block = &block;
        ctx.latency = &latency;
        ctx.lastSampleRate = &lastRate;
        ctx.effect = &spy;
        // The adapter initialises the private fields it owns.
        EXPECT_EQ(parameters.ResetFieldData(21, &block, sizeof block), 0);
        EXPECT_EQ(parameters.ResetFieldData(22, &latency, 4), 0);
        EXPECT_EQ(parameters.ResetFieldData(23, &lastRate, 4), 0);
        // Two sine waves over 64 samples that peak near 0.3 and 0.8; the different levels let the
        // meter tests tell which channel was measured.
        for (size_t i = 0; i < left.size(); ++i) {
            left[i] = 0.3f * std::sin(0.1f * static_cast<float>(i));
            right[i] = 0.8f * std::sin(0.1f * static_cast<float>(i));
        }
        in[0] = left.data();
        in[1] = right.data();
        out[0] = outL.data();
        out[1] = outR.data();
    }
    // Two channels go through the exported stereo entry; any other count uses the mono template
    // with SpyProcessor.
    void run(int channels) {
        spy.calls.clear();
        // A range of one context makes the procedure render a single instance.
        void* contexts[1] = {&ctx};
        if (channels == 2)
            QRT_AAX_RenderStereo(contexts, contexts + 1);
        else
            QRT_AAX::renderProcedure<SpyProcessor, 1>(contexts, contexts + 1);
    }
    // Both channel counts use the template with SpyProcessor.
    void runSpy(int channels) {
        spy.calls.clear();
        void* contexts[1] = {&ctx};
        if (channels == 2)
            QRT_AAX::renderProcedure<SpyProcessor, 2>(contexts, contexts + 1);
        else
            QRT_AAX::renderProcedure<SpyProcessor, 1>(contexts, contexts + 1);
    }

    QRT_QVLM_2200_AAX_Parameters_Wrapper parameters;
    SpyProcessor spy;
    StubTransport transport;
    QRT_AAX_RenderContext ctx{};
    int32_t bypass = 0;
    float ports[12];
    // Buffers of 64 samples, the same as n.
    std::vector<float> left = std::vector<float>(64), right = std::vector<float>(64);
    std::vector<float> outL = std::vector<float>(64), outR = std::vector<float>(64);
    float* in[8] = {};
    float* out[8] = {};
    int32_t n = 64;
    float rate = 44100.0f;
    // Zeroed taps, so the first block's peaks are what the tests read.
    float taps[67] = {};
    float* tapPtrs[67] = {};
    alignas(16) QRT_AAX_RenderBlock block;
    alignas(16) int32_t latency = 0;
    alignas(16) float lastRate = 0.0f;
};

}  // namespace

TEST(RenderProcedure, FirstBlockPassesRateAndPortValuesOnce) {
    Harness h;
    h.ports[1] = 0.9f;  // id 1 has no port in use
    // Port 8 is not among the values passed either, so its 0.9 never shows up in the log.
    h.ports[8] = 0.9f;
    h.runSpy(2);
    EXPECT_EQ(h.spy.calls, (std::vector<std::string>{"rate 44100", "set 0 0.500", "set 2 0.500", "set 3 0.500",
                                                     "set 4 0.500", "set 5 0.500", "set 6 0.500", "set 7 0.500",
                                                     "process"}));
    EXPECT_EQ(h.latency, 0);
    EXPECT_EQ(h.spy.hostInfo, &h.block.master);
    // A second block with nothing changed logs only the processing call.
    h.runSpy(2);
    EXPECT_EQ(h.spy.calls, std::vector<std::string>{"process"}) << "unchanged values are not passed again";
    h.ports[2] = 0.75f;
    h.rate = 48000.0f;
    h.runSpy(2);
    // A changed rate and a changed port are each passed once, the rate first.
    EXPECT_EQ(h.spy.calls, (std::vector<std::string>{"rate 48000", "set 2 0.750", "process"}));
}

// A value written to the render block's cache at index 13 reaches the processor once; the slot is
// then set to -1, so the next block passes nothing.
TEST(RenderProcedure, QueuedValueReachesTheProcessorOnce) {
    Harness h;
    h.runSpy(1);
    h.block.cache[13] = 0.4f;
    h.runSpy(1);
    EXPECT_EQ(h.spy.calls, (std::vector<std::string>{"set 13 0.400", "process"}));
    EXPECT_EQ(h.block.cache[13], -1.0f);
    h.runSpy(1);
    EXPECT_EQ(h.spy.calls, std::vector<std::string>{"process"});
}

TEST(RenderProcedure, BypassAndMeters) {
    Harness h;
    h.bypass = 1;
    h.taps[0] = 0.5f;  // the host has not reset the input peak: the larger value stays
    h.runSpy(2);
    // With bypass set the processor's bypass path runs instead of process.
    EXPECT_EQ(h.spy.calls.back(), "bypass");
    EXPECT_EQ(h.outL, h.left);
    EXPECT_FLOAT_EQ(h.taps[0], 0.5f);
    EXPECT_NEAR(h.taps[1], 0.3f, 0.01f) << "first output channel only, after the bypass";
    // Tap 2 receives the spy's gain reduction of 0.25.
    EXPECT_FLOAT_EQ(h.taps[2], 0.25f);
    EXPECT_FLOAT_EQ(h.taps[3], 0.35f);
    EXPECT_EQ(h.taps[4], 0.0f) << "the custom meter list ends after one entry";

    h.bypass = 0;
    // Zeroes input and output taps, so this run's peaks are not hidden by the bypass run's.
    h.taps[0] = h.taps[1] = 0.0f;
    // Without a gain-reduction value, tap 2 is expected to read 0.
    h.spy.hasGainReduction = false;
    h.runSpy(2);
    EXPECT_EQ(h.spy.calls.back(), "process");
    EXPECT_NEAR(h.taps[0], 0.3f, 0.01f) << "the louder second channel is not metered";
    // Half of the left channel's 0.3 peak, from the spy's halving.
    EXPECT_NEAR(h.taps[1], 0.15f, 0.01f);
    EXPECT_EQ(h.taps[2], 0.0f);
    EXPECT_FLOAT_EQ(h.taps[3], 1.2345679f);
}

// Tick 0 reports only a valid tempo. A nonzero tick adds a musical position, and a change of
// playing state sets kPlayStateChanged.
TEST(RenderProcedure, TransportFlags) {
    Harness h;
    QRTHostInfo& info = h.block.master.hostInfo;
    h.transport.tick = 0;
    h.runSpy(1);
    EXPECT_EQ(info.flags, QRTHostInfo::kTempoValid);
    EXPECT_EQ(info.tempo, 90.0);
    h.transport.tick = 1920000;
    h.transport.sample = 12345;
    h.transport.playing = true;
    h.runSpy(1);
    EXPECT_EQ(info.flags, QRTHostInfo::kTempoValid | QRTHostInfo::kMusicalPositionValid | QRTHostInfo::kPlaying |
                              QRTHostInfo::kPlayStateChanged);
    // Tick 1920000 expected as position 2.0 means 960000 ticks per unit of musical position.
    EXPECT_EQ(info.musicalPosition, 2.0);
    EXPECT_EQ(info.samplePosition, 12345.0);
    h.transport.playing = false;
    h.transport.tick = 0;
    h.runSpy(1);
    // Stopping is also reported as a change while kPlaying is dropped; tick 0 drops the musical
    // position again.
    EXPECT_EQ(info.flags, QRTHostInfo::kTempoValid | QRTHostInfo::kPlayStateChanged);
    // Without a transport the record keeps what it had.
    h.ctx.transport = nullptr;
    h.transport.tempo = 200.0;
    h.runSpy(1);
    EXPECT_EQ(info.tempo, 90.0);
}

// Field 24 is refused with -20016 for a short size or a null pointer, and nothing is built in the
// storage; fields 21 to 23 are refused for a wrong size or a null pointer as well.
TEST(PrivateFields, ResetRules) {
    QRT_QVLM_2200_AAX_Parameters_Wrapper p;
    alignas(16) unsigned char storage[sizeof(Velmora::VelmoraEffect) + 16] = {};
    EXPECT_EQ(p.ResetFieldData(24, storage, sizeof(Velmora::VelmoraEffect) - 8), -20016);
    EXPECT_EQ(std::count(storage, storage + sizeof storage, 0), static_cast<std::ptrdiff_t>(sizeof storage))
        << "nothing constructed";
    EXPECT_EQ(p.ResetFieldData(24, nullptr, sizeof(Velmora::VelmoraEffect)), -20016);
    EXPECT_EQ(p.ResetFieldData(21, storage, 4), -20016);
    EXPECT_EQ(p.ResetFieldData(22, nullptr, 4), -20016);
    EXPECT_EQ(p.ResetFieldData(23, storage, 8), -20016);
    alignas(16) int32_t latency = 7;
    alignas(16) float rate = 0.0f;
    EXPECT_EQ(p.ResetFieldData(22, &latency, 4), 0);
    // An accepted reset sets the latency field to -1, not 0.
    EXPECT_EQ(latency, -1);
    EXPECT_EQ(p.ResetFieldData(23, &rate, 4), 0);
    EXPECT_EQ(std::bit_cast<uint32_t>(rate), 0xBFD53F7Du);
    unsigned char other[5] = {1, 2, 3, 4, 5};
    // Any other field index is zero-filled over the size given.
    EXPECT_EQ(p.ResetFieldData(19, other, 5), 0);
    EXPECT_EQ(std::count(other, other + 5, 0), 5);

    // With the full size the effect is built in the storage at 44100 Hz, then released through
    // ReleaseFieldData.
    ASSERT_EQ(p.ResetFieldData(24, storage, sizeof(Velmora::VelmoraEffect)), 0);
    EXPECT_EQ(reinterpret_cast<Velmora::VelmoraEffect*>(storage)->getSampleRate(), 44100.0);
    EXPECT_EQ(p.ReleaseFieldData(24, storage, sizeof(Velmora::VelmoraEffect)), 0);
}

namespace {

// The controller wrapper's editor link, recording what reaches it.
struct FakeEditor final : QRT_AAX_EditorLink {
    // Records each tag and value the controller wrapper sends to the editor, in order.
    void updateParameter(int32_t tag, double value) override { seen.emplace_back(tag, value); }
    std::vector<std::pair<int32_t, double>> seen;
};

// Builds the module from the adapter's entry functions linked into the test, not loaded from a
// path, and registers it.
std::unique_ptr<Module> inProcessModule() {
    EntryPoints e;
    e.registerPlugin = &QRT_AAX_RegisterPlugin;
    e.startup = &QRT_AAX_Startup;
    e.shutdown = &QRT_AAX_Shutdown;
    auto m = Module::inProcess(e);
    EXPECT_EQ(m->startupAndRegister(), 0);
    return m;
}

}  // namespace

class ControllerWrapperTest : public ::testing::Test {
protected:
    // Each test gets a fresh stereo instance with the fake editor attached and an empty automation
    // log, so only its own calls are seen.
    void SetUp() override {
        module_ = inProcessModule();
        std::string error;
        inst_ = Instance::create(module_->description(), AAX_FourChar("VLMs"), {}, &error);
        ASSERT_TRUE(inst_) << error;
        wrapper_ = dynamic_cast<QRT_QVLM_2200_AAX_Parameters_Wrapper*>(&inst_->parameters());
        ASSERT_TRUE(wrapper_);
        controller().setEditor(&editor_);
        inst_->automationLog.clear();
    }
    void TearDown() override {
        // The instance is released before the module it was created from.
        inst_.reset();
        module_.reset();
    }
    QRT_AAX_ControllerWrapper& controller() { return wrapper_->controllerWrapper(); }

    std::unique_ptr<Module> module_;
    std::unique_ptr<Instance> inst_;
    QRT_QVLM_2200_AAX_Parameters_Wrapper* wrapper_ = nullptr;
    FakeEditor editor_;
};

// Id 13 has no host parameter: setParameter caches it, queues it as pending and echoes it to the
// editor, with no automation. The timer moves the queue into the render block's cache, and the
// next render consumes it.
TEST_F(ControllerWrapperTest, FurtherValueIsQueuedAndReachesTheRenderBlockAfterATimerCall) {
    controller().setParameter(13, 0.4);
    EXPECT_EQ(controller().cachedValue(13), 0.4);
    EXPECT_EQ(controller().pendingValue(13), 0.4);
    EXPECT_TRUE(controller().hasPending());
    EXPECT_EQ(editor_.seen, (std::vector<std::pair<int32_t, double>>{{13, 0.4}}));
    EXPECT_TRUE(inst_->automationLog.empty());

    auto* block = static_cast<QRT_AAX_RenderBlock*>(inst_->privateField(21));
    EXPECT_LT(block->cache[13], 0.0f) << "nothing before the timer";
    ASSERT_EQ(inst_->timer(), 0);
    EXPECT_FALSE(controller().hasPending());
    // -1 marks an empty pending slot after the timer drained it.
    EXPECT_EQ(controller().pendingValue(13), -1.0);
    EXPECT_FLOAT_EQ(block->cache[13], 0.4f);
    std::vector<float> buffer(32, 0.0f);
    const float* ip[2] = {buffer.data(), buffer.data()};
    float* op[2] = {buffer.data(), buffer.data()};
    inst_->render(ip, op, 32);
    EXPECT_EQ(block->cache[13], -1.0f) << "consumed by the block";
}

// Codes 29, 59, 70 and 71 reach only the editor: nothing is queued and nothing is automated.
TEST_F(ControllerWrapperTest, ControlCodesOnlyReachTheEditor) {
    for (int32_t code : {29, 59, 70, 71}) {
        controller().setParameter(code, 2.5);
        EXPECT_FALSE(controller().hasPending()) << code;
    }
    EXPECT_EQ(editor_.seen.size(), 4u);
    EXPECT_TRUE(inst_->automationLog.empty());
}

// Id 2 is written to the host as touch, set and release, with the host log showing 1.000000, while
// the controller's cache keeps 1.7; nothing reaches the editor.
TEST_F(ControllerWrapperTest, StoredParameterIsWrittenToTheHostAndTheManager) {
    controller().setParameter(2, 1.7);
    EXPECT_EQ(inst_->automationLog,
              (std::vector<std::string>{"touch 2: Ratio", "set 2: Ratio 1.000000", "release 2: Ratio"}));
    EXPECT_EQ(controller().cachedValue(2), 1.7);
    EXPECT_TRUE(editor_.seen.empty());
    // After idle the parameter manager holds the normalised 1.0.
    inst_->idle();
    double ratio = 0.0;
    inst_->parameters().GetParameterNormalizedValue("2: Ratio", &ratio);
    EXPECT_EQ(ratio, 1.0);
    // An id without a host parameter: the writes fail and nothing else happens.
    controller().setParameter(1, 0.3);
    EXPECT_EQ(inst_->automationLog.size(), 3u);
    // The editor's own edits go to the host but not back to the editor.
    controller().editorParameter(5, 0.2);
    EXPECT_EQ(inst_->automationLog.back(), "release 5: Compression");
    // cachedValue(5) stays at 0.5 rather than the edited 0.2.
    EXPECT_EQ(controller().cachedValue(5), 0.5);
    // Code 90 has no host parameter, and this editor edit is echoed back to the editor.
    controller().editorParameter(90, 1.0);
    EXPECT_EQ(editor_.seen, (std::vector<std::pair<int32_t, double>>{{90, 1.0}}));
}

// setState with no data re-announces each parameter of the active setup (ids 0 and 2 to 7) and
// sends no control code to the editor.
TEST_F(ControllerWrapperTest, SetStateWithoutDataAnnouncesTheActiveSetup) {
    controller().getParametersController()->setState(nullptr, 0);
    std::vector<std::string> sets;
    for (const auto& line : inst_->automationLog)
        if (line.rfind("set ", 0) == 0) sets.push_back(line.substr(4, line.find(' ', 4) + 1 - 4));
    EXPECT_EQ(sets, (std::vector<std::string>{"0: ", "2: ", "3: ", "4: ", "5: ", "6: ", "7: "}));
    EXPECT_TRUE(editor_.seen.empty()) << "neither code 29 nor code 59";
}
