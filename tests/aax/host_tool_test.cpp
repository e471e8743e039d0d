// The aaxhost program's own faults: the packet queue between the main and the audio
// thread, files it must not trust (a header's frame count, a state "file" that is a
// folder, a FIFO or huge), and its command line.

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AAXHostAudioFile.h"
#include "AAXHostTool.h"
#include "aax_test_support.h"

using namespace aaxhost;
using namespace aaxtest;

namespace {

// Every file goes into a host-tool subfolder, created on each call; only the folder is made, never
// the file.
std::filesystem::path scratch(const std::string& name) {
    const auto dir = std::filesystem::path(AAX_TEST_SCRATCH) / "host-tool";
    std::filesystem::create_directories(dir);
    return dir / name;
}

// A short 16-bit sine file in the format the name's extension asks for.
void writeSine(const std::filesystem::path& path, int channels, int frames, int format) {
    // The struct is zeroed first so that libsndfile sees no stray fields; the rate is fixed at
    // 48000 Hz.
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // The buffer is interleaved, frames × channels samples; i / channels is the frame index, so
    // every channel of a frame gets the same value.
    std::vector<float> data(static_cast<size_t>(frames * channels));
    for (size_t i = 0; i < data.size(); ++i) data[i] = 0.5f * std::sin(0.01f * static_cast<float>(i / channels));
    sf_writef_float(f, data.data(), frames);
    sf_close(f);
}

}  // namespace

// --- the packet queue ---------------------------------------------------------------

TEST(HostQueue, AnIdleAudioThreadKeepsTakingPacketsAndARestartDoesNotStall) {
    // 512 frames in blocks of 64 make 8 blocks per job.
    auto inst = makeInstance(kStereo);
    const int64_t frames = 64 * 8;
    std::vector<float> in(frames, 0.25f), outL(frames), outR(frames);
    inst->startAudioThread({in.data(), in.data()}, {outL.data(), outR.data()}, frames, 64);
    // Lets every block run and waits for all of them, so the thread then sits idle.
    inst->allowBlocks(inst->blockCount());
    inst->waitRendered(inst->blockCount());
    // The job is done but the thread is not stopped: every edit posts packets tagged with
    // a block it never renders. More edits than the queue holds must not block.
    for (int i = 0; i < 5000; ++i) inst->hostEdit("2: Ratio", (i % 7) / 6.0);
    // A timer tick after the flood must also return without stalling.
    inst->timer();

    // Halfway through a second job, with packets queued for blocks the first job
    // counted, stop and start again: the new job must run to its end.
    inst->stopAudioThread();
    inst->startAudioThread({in.data(), in.data()}, {outL.data(), outR.data()}, frames, 64);
    // Only 4 of the 8 blocks are allowed before the edits and the stop, so this job is cut off
    // halfway.
    inst->allowBlocks(4);
    for (int i = 0; i < 3000; ++i) inst->hostEdit("5: Compression", (i % 11) / 10.0);
    inst->stopAudioThread();
    inst->startAudioThread({in.data(), in.data()}, {outL.data(), outR.data()}, frames, 64);
    // The edits come before any block is allowed, so the new job starts with a full queue.
    for (int i = 0; i < 5000; ++i) inst->hostEdit("2: Ratio", (i % 5) / 4.0);
    inst->allowBlocks(inst->blockCount());
    inst->waitRendered(inst->blockCount());
    inst->stopAudioThread();
    // The job that follows the restarts must render all of its blocks.
    EXPECT_EQ(inst->blocksRendered(), inst->blockCount());
}

// --- files it must not trust --------------------------------------------------------

TEST(HostFiles, AFlacHeaderClaimingBillionsOfFramesRendersWhatIsThere) {
    const auto input = scratch("liar.flac");
    // 2400 stereo frames, 16-bit, in a real FLAC file for patching.
    writeSine(input, 2, 2400, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // STREAMINFO's 36-bit total sample count: the low nibble of byte 21 and bytes 22..25.
    std::fstream f(input, std::ios::in | std::ios::out | std::ios::binary);
    // One stream shares the read and write position; seekp after get switches it from reading to
    // writing.
    char b21 = 0;
    f.seekg(21);
    f.get(b21);
    f.seekp(21);
    // The high nibble is kept and every count bit is set, so the header claims 2^36 − 1, about
    // 68.7 billion frames.
    f.put(static_cast<char>((b21 & 0xF0) | 0x0F));
    for (int i = 0; i < 4; ++i) f.put(static_cast<char>(0xFF));
    f.close();
    SF_INFO info{};
    SNDFILE* check = sf_open(input.c_str(), SFM_READ, &info);
    ASSERT_NE(check, nullptr);
    sf_close(check);
    // 2^35 is half the patched count, so passing this check shows that libsndfile read the patched
    // header.
    ASSERT_GT(info.frames, int64_t{1} << 35) << "the header patch did not take";

    RenderOptions o;
    o.input = input;
    o.output = scratch("liar-out.wav");
    std::ostringstream out, err;
    // The render must stop at the 2400 frames that decode, not at the header's count.
    ASSERT_EQ(render(module(), o, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("rendered 2400 frames"), std::string::npos) << out.str();
    AudioData got;
    ASSERT_TRUE(readAudio(o.output, got, nullptr));
    EXPECT_EQ(got.frames(), 2400u);
}

TEST(HostFiles, LoadStateTakesOnlyRegularFilesOfAStateSize) {
    const auto input = scratch("short.wav");
    writeSine(input, 1, 1000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto folder = scratch("state-folder");
    std::filesystem::create_directories(folder);
    const auto fifo = scratch("state-fifo");
    std::filesystem::remove(fifo);
    // mkfifo fails on an existing path, which is why the old one is removed first; since nothing
    // writes to it, a blocking read would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto huge = scratch("state-huge.bin");
    { std::ofstream(huge).put('x'); }
    // One byte past the limit, the smallest size that must be refused.
    std::filesystem::resize_file(huge, kStateFileLimit + 1);  // sparse: costs no disk

    struct Case {
        std::filesystem::path path;
        const char* why;
    };
    for (const Case& c : {Case{folder, "it is a folder"}, Case{fifo, "not a regular file"},
                          Case{huge, "too large"}, Case{scratch("missing.bin"), "No such file"}}) {
        RenderOptions o;
        o.variant = "mono";
        o.input = input;
        o.output = scratch("state-out.wav");
        std::filesystem::remove(o.output);
        o.loadState = c.path;
        std::ostringstream out, err;
        // Result 1 marks a refused state, as opposed to the 2 of a usage error, and no output file
        // may appear.
        EXPECT_EQ(render(module(), o, out, err), 1) << c.path;
        EXPECT_NE(err.str().find(c.why), std::string::npos) << err.str();
        EXPECT_FALSE(std::filesystem::exists(o.output)) << c.path;
    }
}

// --- the command line ---------------------------------------------------------------

TEST(HostCommandLine, RejectsBadValuesAsUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<std::string> r = {"render", "in.wav", "out.wav"};
    // Each case is a valid render line with its extra option placed after the file names, so
    // options there are parsed too.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = r;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    const Case cases[] = {
        {with({"--block", "0"}), "--block must be a whole number from 1 to 8192"},
        {with({"--block", "-1"}), "--block must be"},
        {with({"--block", "abc"}), "--block must be"},
        {with({"--block", "100000"}), "--block must be"},
        {with({"--block", "12x"}), "--block must be"},
        {with({"--set", "2: Ratio=1.5"}), "bad --set"},
        {with({"--set", "2: Ratio=1e308"}), "bad --set"},
        {with({"--set", "2: Ratio=-0.1"}), "bad --set"},
        {with({"--set", "2: Ratio=nan"}), "bad --set"},
        {with({"--set", "2: Ratio"}), "bad --set"},
        {with({"--automate", "2: Ratio=1@1e300"}), "bad --automate"},
        {with({"--automate", "2: Ratio=1@1e300s"}), "bad --automate"},
        {with({"--automate", "2: Ratio=1@-5"}), "bad --automate"},
        {with({"--automate", "2: Ratio=1@99999999999999999999"}), "bad --automate"},
        {with({"--automate", "2: Ratio=2@10"}), "bad --automate"},
        {with({"--variant", "surround"}), "--variant must be mono or stereo"},
        {with({"--variant"}), "--variant needs a value"},
        {with({"--load-state", "--bypass"}), "--load-state needs a value (got the option --bypass"},
        {with({"--bypass=yes"}), "--bypass takes no value"},
        {with({"--frobnicate"}), "unknown option --frobnicate"},
        {{"render", "in.wav"}, "needs an input file and an output file"},
        {{"render", "a", "b", "c"}, "too many file names"},
        {{"describe", "extra"}, "describe takes no arguments"},
        {{"--module"}, "--module needs a path"},
        {{"--module", "x.so"}, "no command given"},
        {{}, "no command given"},
        {{"play"}, "unknown command"},
    };
    for (const Case& c : cases) {
        CommandLine line;
        std::string error;
        EXPECT_FALSE(parseCommandLine(c.args, line, error)) << c.message;
        // The expected message only needs to appear somewhere in the error text.
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
    }
}

TEST(HostCommandLine, AcceptsWhatTheUsageDescribes) {
    CommandLine line;
    std::string error;
    // Here --variant=mono shows the '=' form, 8192 shows the top of the block range, and after
    // "--" names starting with dashes are file names.
    ASSERT_TRUE(parseCommandLine({"--module", "m.aaxplugin", "render", "--variant=mono", "--block", "8192",
                                  "--set", "2: Ratio=1", "--automate", "0: Process=0.5@1.5s", "--bypass", "--",
                                  "-in.wav", "--out.wav"},
                                 line, error))
        << error;
    EXPECT_EQ(line.modulePath, "m.aaxplugin");
    EXPECT_EQ(line.command, "render");
    EXPECT_EQ(line.render.variant, "mono");
    EXPECT_EQ(line.render.block, 8192);
    EXPECT_TRUE(line.render.bypass);
    EXPECT_EQ(line.render.input, "-in.wav");
    EXPECT_EQ(line.render.output, "--out.wav");
    // --help anywhere turns the command into help, even with a complete render line before it.
    ASSERT_TRUE(parseCommandLine({"render", "a.wav", "b.wav", "--help"}, line, error));
    EXPECT_EQ(line.command, "help");
}

TEST(HostCommandLine, AutomationPastTheEndOrOnAMissingParameterIsAUsageError) {
    const auto input = scratch("auto.wav");
    // 1000 frames at 48000 Hz, indices 0 to 999.
    writeSine(input, 1, 1000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    struct Case {
        std::vector<std::string> automations, settings;
        const char* message;
    };
    // "@1000" is one frame past the end, and "@1s" at 48000 Hz is frame 48000; an unknown
    // parameter fails in both automation and settings.
    for (const Case& c : {Case{{"2: Ratio=1@1000"}, {}, "past the end"},
                          Case{{"2: Ratio=1@1s"}, {}, "past the end"},
                          Case{{"9: Nothing=1@0"}, {}, "no such parameter"},
                          Case{{}, {"9: Nothing=1"}, "no such parameter"}}) {
        RenderOptions o;
        o.variant = "mono";
        o.input = input;
        o.output = scratch("auto-out.wav");
        std::filesystem::remove(o.output);
        o.automations = c.automations;
        o.settings = c.settings;
        std::ostringstream out, err;
        // Usage errors found while rendering return 2 and leave no output.
        EXPECT_EQ(render(module(), o, out, err), 2) << c.message;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_FALSE(std::filesystem::exists(o.output));
    }
    // The last frame itself is inside.
    RenderOptions o;
    o.variant = "mono";
    o.input = input;
    o.output = scratch("auto-out.wav");
    o.automations = {"2: Ratio=1@999"};
    std::ostringstream out, err;
    EXPECT_EQ(render(module(), o, out, err), 0) << err.str();
}

TEST(HostModule, FoundFromItsPackageFolderAndBesideTheProgram) {
    const std::filesystem::path file = QRT_AAX_MODULE_PATH;
    // Three levels up from the module file is the package folder.
    const auto bundle = file.parent_path().parent_path().parent_path();  // .../QRTVelmora.aaxplugin
    // The package folder, the same folder with a trailing slash and the module file itself all
    // resolve to the module file.
    EXPECT_EQ(resolveModulePath(bundle.string()), file.string());
    EXPECT_EQ(resolveModulePath(bundle.string() + "/"), file.string());
    EXPECT_EQ(resolveModulePath(file.string()), file.string());
    std::string error;
    EXPECT_NE(Module::load(resolveModulePath(bundle.string()), &error), nullptr) << error;

    // Without the variable, the package next to the build tree's programs.
    const char* saved = std::getenv("QRT_AAX_MODULE");
    // Copied before unsetenv, which may invalidate the pointer getenv returned.
    const std::string keep = saved ? saved : "";
    unsetenv("QRT_AAX_MODULE");
    // weakly_canonical normalises both paths even if parts of them do not exist, so different
    // spellings of one place compare equal.
    EXPECT_EQ(std::filesystem::weakly_canonical(defaultModulePath()), std::filesystem::weakly_canonical(file));
    // Restored only if it was set; otherwise it stays unset, as it was before.
    if (saved) setenv("QRT_AAX_MODULE", keep.c_str(), 1);
}
