// The preset side of the `velmora` command line, run as a user runs it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PresetTestSupport.h"
#include "RunProgram.h"
#include "QRTVelmoraState.h"
#include "VelmoraParameters.h"

using presets_test::readBytes;
using presets_test::writeBytes;

namespace {

using test_support::RunResult;

// A short stereo 16-bit WAV whose level swings, so the compressor has work to do.
std::vector<uint8_t> makeWav() {
    // Writes the 44-byte PCM WAV header by hand, least significant byte first, then the samples.
    // 20000 frames of two 2-byte channels make a data chunk of 80000 bytes and a RIFF size of 36 +
    // 80000 = 80036.
    const uint32_t rate = 44100, frames = 20000;
    std::vector<uint8_t> w;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { w.push_back(static_cast<uint8_t>(v)); w.push_back(static_cast<uint8_t>(v >> 8)); };
    auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(t[i])); };
    w.reserve(44 + frames * 4);
    tag("RIFF");
    u32(36 + frames * 4);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    // Format code 1 is integer PCM with 2 channels. The byte rate and block align that follow come
    // from 2 channels × 16 bits = 4 bytes a frame, so 44100 × 4 = 176400 bytes a second.
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    tag("data");
    u32(frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The envelope swings between 0.1 and 0.9 three times a second and starts at 0.5, where
        // the sine is 0.
        const double level = 0.1 + 0.8 * (0.5 + 0.5 * std::sin(2 * 3.14159265358979323846 * 3 * t));
        // Left is 200 Hz and right 300 Hz. The peak, 20000 × 0.9 = 18000, stays inside the int16
        // range, so the cast cannot wrap; the uint16 cast only carries the two's-complement bits
        // to u16.
        for (int c = 0; c < 2; ++c)
            u16(static_cast<uint16_t>(static_cast<int16_t>(20000 * level * std::sin(2 * 3.14159265358979323846 * (200 + 100 * c) * t))));
    }
    return w;
}

// Each test gets a private HOME under base(), so presets the program saves land in the folder
// userFolder() names, and the tests can read them back.
class PresetCli : public presets_test::IsolatedUser {
protected:
    // USERPROFILE is removed so HOME is the only home variable the child process inherits.
    PresetCli() : home_("HOME", base() + "/home") { ::unsetenv("USERPROFILE"); }

    std::string userFolder() const { return base() + "/home/Documents/Vantreel/User Presets/QRT Velmora"; }

    RunResult run(const std::vector<std::string>& args) const {
        return test_support::runProgram(VELMORA_EXE, args, base());
    }

    presets_test::EnvGuard home_;
};

}  // namespace

TEST_F(PresetCli, SavedPresetProcessesLikeItsValues) {
    // 4:1 replaces the Kick preset's ratio; show reports it below as the stored position 0.6667,
    // that is 4/6.
    const RunResult save = run({"presets", "save", "Kick Test.qrt", "--preset", "Kick", "--ratio", "4:1"});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    const std::string file = userFolder() + "/Kick Test.qrt";
    const std::vector<uint8_t> bytes = readBytes(file);
    // A saved single-setup file is 433 bytes here. The setup name sits as a NUL-terminated string
    // 41 + 12 bytes in, without the .qrt extension.
    ASSERT_EQ(bytes.size(), 433u);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 41 + 12), "Kick Test");

    const RunResult show = run({"presets", "show", file});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    EXPECT_NE(show.out.find("34 (single setup)"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("setup      \"Kick Test\""), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("Ratio        0.6667  4:1"), std::string::npos) << show.out;

    // Processing with the file equals processing with its seven values given exactly.
    writeBytes(base() + "/in.wav", makeWav());
    const RunResult fromFile =
        run({"process", base() + "/in.wav", base() + "/a.wav", "--preset-file", file, "--report"});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_NE(fromFile.out.find("preset          Kick Test"), std::string::npos) << fromFile.out;
    std::vector<std::string> explicitArgs = {"process", base() + "/in.wav", base() + "/b.wav"};
    // The seven stored parameters in file order. Their ids skip 1, which the EXPECT_EQ in the loop
    // checks against the parameter table.
    const char* names[] = {"Process", "Ratio", "AttackRatio", "Time", "Compression", "Output", "ValveLevel"};
    const uint32_t ids[] = {0, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 7; ++i) {
        float value;
        // Record i starts at 41 + 168 + 32 × i and keeps its float 24 bytes in, so Ratio (i = 1)
        // is read at offset 265.
        std::memcpy(&value, bytes.data() + 41 + 168 + 32 * i + 24, 4);
        char text[64];
        // %.9g prints enough significant digits for any float to read back as the same float, so
        // the explicit run gets exactly the stored values.
        std::snprintf(text, sizeof text, "%s=%.9g", names[i], static_cast<double>(value));
        explicitArgs.insert(explicitArgs.end(), {"--param", text});
        EXPECT_EQ(ids[i], static_cast<uint32_t>(Velmora::findParameterByName(names[i])));
    }
    const RunResult fromValues = run(explicitArgs);
    ASSERT_EQ(fromValues.exitCode, 0) << fromValues.err;
    // Identical output bytes show that processing with the file uses these seven values and
    // nothing else that changes the audio.
    EXPECT_EQ(readBytes(base() + "/a.wav"), readBytes(base() + "/b.wav"));
}

TEST_F(PresetCli, SaveKeepsExistingFilesAndRefusesPaths) {
    ASSERT_EQ(run({"presets", "save", "Mix"}).exitCode, 0);
    const std::vector<uint8_t> first = readBytes(userFolder() + "/Mix.qrt");
    // "Mix.qrt.qrt" resolves to the same Mix.qrt, as the checks below show, so this save meets the
    // existing file.
    const RunResult again = run({"presets", "save", "Mix.qrt.qrt", "--preset", "Vox"});
    // An existing file gives exit 1, a hint naming --force, and unchanged bytes. Exit 2 is kept
    // for bad names and options.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("--force"), std::string::npos);
    EXPECT_EQ(readBytes(userFolder() + "/Mix.qrt"), first);
    EXPECT_EQ(run({"presets", "save", "Mix.qrt.qrt", "--preset", "Vox", "--force"}).exitCode, 0);
    EXPECT_NE(readBytes(userFolder() + "/Mix.qrt"), first);

    // Names that climb out of the folder, reach into a subfolder, start a hidden file or are empty
    // are usage errors.
    for (const char* bad : {"../Escape", "a/b", ".hidden", ""})
        EXPECT_EQ(run({"presets", "save", bad}).exitCode, 2) << bad;
    EXPECT_EQ(run({"presets", "save", "X", "--ratio", "5:1"}).exitCode, 2);
    EXPECT_EQ(run({"presets", "save", "X", "--frobnicate"}).exitCode, 2);
}

TEST_F(PresetCli, ListShowsUserPresetsByFolder) {
    ASSERT_EQ(run({"presets", "save", "Zed"}).exitCode, 0);
    ASSERT_EQ(run({"presets", "save", "alpha"}).exitCode, 0);
    ::mkdir((userFolder() + "/Drums").c_str(), 0777);
    writeBytes(userFolder() + "/Drums/Kick.qrt", readBytes(userFolder() + "/Zed.qrt"));
    const RunResult list = run({"presets"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const auto at = list.out.find("User presets");
    ASSERT_NE(at, std::string::npos);
    // "All" sorts alpha before Kick and Zed, so ordering ignores case, and it tags subfolder
    // entries with their folder. Each subfolder then gets its own section with its own count.
    EXPECT_EQ(list.out.substr(list.out.find('\n', at) + 1), "All (3)\n  alpha\n  Kick  [Drums]\n  Zed\nDrums (1)\n  Kick\n");
    EXPECT_NE(list.out.find("Glue Things Together"), std::string::npos) << "the factory table stays";
}

TEST_F(PresetCli, UnusablePresetFileIsAnError) {
    writeBytes(base() + "/in.wav", makeWav());
    QRTPresetRecord noProcess;
    // Starts from a well-formed single-setup file, then removes the 32-byte record that the first
    // test's loop reads as Process.
    std::vector<uint8_t> bytes = QRTVelmoraState::buildSingleSetup(noProcess, 0, 100);
    bytes.erase(bytes.begin() + 41 + 168, bytes.begin() + 41 + 200);  // drop the Process record
    const int32_t seven = 7;
    std::memcpy(bytes.data() + 13, &seven, 4);
    writeBytes(base() + "/np.qrt", bytes);
    writeBytes(base() + "/junk.qrt", {'n', 'o', 'p', 'e'});

    // A preset without Process, a file that cannot be parsed and a file that does not exist all
    // give exit 1 and leave no out.wav behind.
    for (const char* preset : {"np.qrt", "junk.qrt", "missing.qrt"}) {
        const RunResult r = run({"process", base() + "/in.wav", base() + "/out.wav", "--preset-file",
                                 base() + "/" + preset});
        EXPECT_EQ(r.exitCode, 1) << preset;
        EXPECT_NE(::access((base() + "/out.wav").c_str(), F_OK), 0) << preset;
    }
    // show fails outright on junk. It still prints np.qrt with exit 0 and reports the load error
    // inside its output.
    EXPECT_EQ(run({"presets", "show", base() + "/junk.qrt"}).exitCode, 1);
    const RunResult show = run({"presets", "show", base() + "/np.qrt"});
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_NE(show.out.find("error loading preset"), std::string::npos) << show.out;
}

TEST_F(PresetCli, ConcurrentSavesOfOneNewNameSaveExactlyOnce) {
    // Saving once first makes the folder chain, so the ten savers below contend only for the file
    // name.
    ASSERT_EQ(run({"presets", "save", "Warmup"}).exitCode, 0) << "creates the folders first";
    constexpr int kSavers = 10;
    std::vector<pid_t> savers;
    for (int i = 0; i < kSavers; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            // Alternating ratios make the competing files differ in content.
            const std::string ratio = i % 2 ? "4:1" : "2:1";
            ::execl(VELMORA_EXE, VELMORA_EXE, "presets", "save", "Race", "--ratio", ratio.c_str(), nullptr);
            ::_exit(127);
        }
        savers.push_back(pid);
    }
    // Exit 0 counts as saved and 1 as refused. Any other status counts as neither and fails one of
    // the checks below.
    int saved = 0, refused = 0;
    for (const pid_t pid : savers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 0) ++saved;
        if (WEXITSTATUS(status) == 1) ++refused;
    }
    // Checking first and renaming over afterwards let several say "saved".
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(refused, kSavers - 1);
    // The surviving file is a whole preset of the usual 433 bytes.
    EXPECT_EQ(readBytes(userFolder() + "/Race.qrt").size(), 433u);
}

TEST_F(PresetCli, NamesAreCutOnACharacterBoundaryAndBlankOrControlNamesRefused) {
    // 11 two-byte letters and a space: 23 bytes would end inside the 12th letter.
    const std::string name = "ÉÉÉÉÉÉÉÉÉÉÉ ÉÉ";
    const RunResult save = run({"presets", "save", name});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    const std::vector<uint8_t> bytes = readBytes(userFolder() + "/" + name + ".qrt");
    ASSERT_EQ(bytes.size(), 433u);
    // The name field is 24 bytes including its terminator (see the memset below). 11 É take 22
    // bytes and the space takes the 23rd, so the 12th É, which needs 2 more, is dropped whole.
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 41 + 12), "ÉÉÉÉÉÉÉÉÉÉÉ ");

    // A name stored cut in mid-character by an older writer loses the broken byte.
    std::vector<uint8_t> broken = bytes;
    // Eleven É followed by a lone 0xC3, the first byte of another É: 23 bytes that end
    // mid-character.
    const std::string cut = "ÉÉÉÉÉÉÉÉÉÉÉ\xC3";
    std::memset(broken.data() + 41 + 12, 0, 24);
    std::memcpy(broken.data() + 41 + 12, cut.data(), cut.size());
    writeBytes(base() + "/broken.qrt", broken);
    const RunResult show = run({"presets", "show", base() + "/broken.qrt"});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    EXPECT_NE(show.out.find("setup      \"ÉÉÉÉÉÉÉÉÉÉÉ\"\n"), std::string::npos) << show.out;

    // These are refused with the same message: blank names, a name left blank once .qrt is taken
    // off, and names holding a tab, newline or bell.
    for (const char* bad : {" ", "   .qrt", "Tab\there", "Two\nlines", "Bell\a"}) {
        const RunResult r = run({"presets", "save", bad});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.err.find("control characters"), std::string::npos) << r.err;
    }

    // A name near the file-name limit saves: the temporary name is short.
    const std::string longName(250, 'L');
    const RunResult longSave = run({"presets", "save", longName});
    EXPECT_EQ(longSave.exitCode, 0) << longSave.err;
    EXPECT_EQ(readBytes(userFolder() + "/" + longName + ".qrt").size(), 433u);

    // Files other programs made with a newline in the name list on one line each.
    writeBytes(userFolder() + "/Two\nlines.qrt", bytes);
    const RunResult list = run({"presets"});
    // The listing shows the newline as '?' so the entry stays on one line.
    EXPECT_NE(list.out.find("\n  Two?lines\n"), std::string::npos) << list.out;
}

TEST_F(PresetCli, SaveStartsFromAUserPresetFile) {
    ASSERT_EQ(run({"presets", "save", "Base", "--preset", "Kick", "--ratio", "4:1"}).exitCode, 0);
    const RunResult save =
        run({"presets", "save", "Derived", "--preset-file", userFolder() + "/Base.qrt", "--output", "6"});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    const RunResult show = run({"presets", "show", userFolder() + "/Derived.qrt"});
    EXPECT_NE(show.out.find("4:1"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("Output 6.00"), std::string::npos) << show.out;
    const RunResult missing = run({"presets", "save", "X", "--preset-file", base() + "/missing.qrt"});
    EXPECT_EQ(missing.exitCode, 1) << missing.err;
    // An option where the file name should be is a usage error, not a file called --force.
    const RunResult optionAsValue = run({"presets", "save", "X", "--preset-file", "--force"});
    EXPECT_EQ(optionAsValue.exitCode, 2) << optionAsValue.err;
}

TEST_F(PresetCli, AUserPresetFolderThatIsAFileOrUnreadableIsNamed) {
    ::mkdir((base() + "/home").c_str(), 0777);
    ::mkdir((base() + "/home/Documents").c_str(), 0777);
    ::mkdir((base() + "/home/Documents/Vantreel").c_str(), 0777);
    ::mkdir((base() + "/home/Documents/Vantreel/User Presets").c_str(), 0777);
    writeBytes(userFolder(), {'x'});
    const RunResult list = run({"presets"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("not a folder"), std::string::npos) << list.out;
    // It is reported as not a folder, not as a folder that was never made, and a warning also goes
    // to stderr.
    EXPECT_EQ(list.out.find("not created yet"), std::string::npos) << list.out;
    EXPECT_NE(list.err.find("is a file, not a folder"), std::string::npos) << list.err;

    // Unreadable: only meaningful for a user the permissions bind (not root).
    ::unlink(userFolder().c_str());
    ::mkdir(userFolder().c_str(), 0);
    if (::geteuid() != 0) {
        const RunResult unreadable = run({"presets"});
        EXPECT_NE(unreadable.err.find("cannot read"), std::string::npos) << unreadable.err;
        // An unreadable folder gets an error, not an empty All (0) section.
        EXPECT_EQ(unreadable.out.find("All (0)"), std::string::npos) << unreadable.out;
    }
    ::chmod(userFolder().c_str(), 0755);
}
