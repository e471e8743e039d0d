// The editor as a host shows it, with the real module: open offscreen while the audio
// thread renders (the ThreadSanitizer build runs this), and the aaxhost commands that
// draw the hosted editor or refuse a state.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "RunProgram.h"
#include "aax_test_support.h"

using namespace aaxhost;
using namespace aaxtest;

namespace {

class OffscreenView final : public AAX_IViewContainer, public AAX_IViewSurface {
public:
    int32_t GetType() override { return kOffscreen; }
    void* GetPtr() override { return static_cast<AAX_IViewSurface*>(this); }
    AAX_Result SetViewSize(float, float) override { return AAX_SUCCESS; }
    AAX_Result HandleParameterMouseDown(const char*, uint32_t) override { return AAX_SUCCESS; }
    void Present(const unsigned char* pixels, int32_t w, int32_t h, int32_t stride) override {
        ++pictures;
        last.assign(pixels, pixels + static_cast<size_t>(stride) * static_cast<size_t>(h));
        width = w;
    }
    int pictures = 0;
    int32_t width = 0;
    std::vector<unsigned char> last;
};

std::string scratch(const std::string& name) {
    std::filesystem::create_directories(AAX_TEST_SCRATCH);
    return std::string(AAX_TEST_SCRATCH) + "/" + name;
}

// Width and height from a PNG file's header.
std::pair<uint32_t, uint32_t> pngSize(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    unsigned char h[24] = {};
    f.read(reinterpret_cast<char*>(h), sizeof h);
    if (!f || std::memcmp(h + 1, "PNG", 3) != 0) return {0, 0};
    auto be = [&](int at) {
        return (uint32_t{h[at]} << 24) | (uint32_t{h[at + 1]} << 16) | (uint32_t{h[at + 2]} << 8) | h[at + 3];
    };
    return {be(16), be(20)};
}

}  // namespace

// The main thread runs the host's timer (which polls the meter, draws the editor and
// hands private data to the render side), host edits and a reopening of the view, while
// the audio thread renders: no data race, and the meter value reaches the editor.
TEST(EditorHost, EditorOpenWhileTheAudioThreadRenders) {
    auto inst = makeInstance(kStereo);
    ASSERT_TRUE(inst && inst->gui());
    std::vector<float> loop(48000);
    for (size_t i = 0; i < loop.size(); ++i)
        loop[i] = (i % 12000 < 3000 ? 0.9f : 0.05f) * std::sin(0.05f * static_cast<float>(i));
    std::vector<float> outL(loop.size()), outR(loop.size());
    OffscreenView view;
    ASSERT_EQ(inst->gui()->SetViewContainer(&view), 0);
    inst->hostEdit("5: Compression", 0.9);
    inst->startAudioThread({loop.data(), loop.data()}, {outL.data(), outR.data()},
                           static_cast<int64_t>(loop.size()), 256, true);
    int64_t allowed = 0;
    for (int tick = 0; tick < 40; ++tick) {
        allowed += 8;
        inst->allowBlocks(allowed);
        inst->waitRendered(allowed);
        EXPECT_EQ(inst->timer(), 0);
        if (tick % 10 == 3) inst->hostEdit("4: Time", 0.1 * (tick % 7));
        if (tick % 10 == 6) inst->automationPlayback("2: Ratio", 0.05 * (tick % 13));
        if (tick == 20) {
            inst->gui()->SetViewContainer(nullptr);
            inst->gui()->SetViewContainer(&view);
        }
    }
    inst->stopAudioThread();
    EXPECT_GE(view.pictures, 30);
    EXPECT_EQ(view.width, 400);
    const float custom = inst->meter(3);
    EXPECT_TRUE(custom > 0.1f && custom <= 1.1f) << "a real gain-reduction value on the custom meter: " << custom;
    inst->gui()->SetViewContainer(nullptr);
}

TEST(EditorHost, RenderDrawsTheHostedEditorAtItsZoom) {
    for (int zoom : {1, 2}) {
        const std::string png = scratch("hosted-" + std::to_string(zoom) + ".png");
        std::remove(png.c_str());
        const auto r = test_support::runProgram(
            AAXHOST_EXE,
            {"--module", QRT_AAX_MODULE_PATH, "editor", "--variant", zoom == 1 ? "mono" : "stereo", "--zoom",
             std::to_string(zoom), "--seconds", "0.3", "--render", png},
            AAX_TEST_SCRATCH);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(pngSize(png), (std::pair<uint32_t, uint32_t>{400u * zoom, 327u * zoom})) << r.out;
    }
    const auto bad = test_support::runProgram(AAXHOST_EXE, {"--module", QRT_AAX_MODULE_PATH, "editor", "--zoom", "9"},
                                              AAX_TEST_SCRATCH);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--zoom must lie in 0.7..4"), std::string::npos) << bad.err;
}

TEST(EditorHost, RefusedStateSaysWhyAndWritesNothing) {
    const std::string in = scratch("tone.wav"), out = scratch("never.wav"), state = scratch("foreign.bin");
    {
        // A short stereo WAV through the host itself: render a file of silence first.
        std::vector<unsigned char> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                          16, 0, 0, 0, 1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0, 0xEE, 2, 0, 4, 0, 16, 0,
                                          'd', 'a', 't', 'a', 0, 4, 0, 0};
        wav.resize(wav.size() + 1024, 0);
        const uint32_t riff = static_cast<uint32_t>(wav.size() - 8);
        std::memcpy(wav.data() + 4, &riff, 4);
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()),
                                                  static_cast<std::streamsize>(wav.size()));
        std::ofstream(state, std::ios::binary) << std::string(1233, '\x11');
    }
    std::remove(out.c_str());
    const auto r = test_support::runProgram(
        AAXHOST_EXE, {"--module", QRT_AAX_MODULE_PATH, "render", "--variant", "stereo", in, out, "--load-state", state},
        AAX_TEST_SCRATCH);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("refused the state"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("does not begin like a saved state"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}
