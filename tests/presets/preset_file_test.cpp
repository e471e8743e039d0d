// File rules, paste rules, and saving preset files.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <signal.h>
#include <sys/resource.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "PresetTestSupport.h"
#include "QRTPresetFile.h"
#include "QRTVelmoraState.h"
#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"

namespace S = QRTVelmoraState;
using presets_test::readBytes;
using presets_test::TempDir;
using presets_test::writeBytes;

namespace {

// Byte offset of the value of the parameter record for `id` in a single setup.
size_t valueOffset(uint32_t id) {
    // The records start after the header and the 168-byte setup record, and each id below `id`
    // that isRecordedParameter accepts adds one 32-byte parameter record; if ids 0 and 1 are both
    // recorded, id 2's record starts at kHeaderSize + 168 + 64.
    size_t pos = S::kHeaderSize + 168;
    for (uint32_t i = 0; i < id; ++i)
        if (S::isRecordedParameter(i)) pos += 32;
    // The float value sits 24 bytes into its parameter record.
    return pos + 24;
}

// Takes the container by value, so each case patches a fresh copy of the same base bytes.
std::vector<uint8_t> withValue(std::vector<uint8_t> b, uint32_t id, float value) {
    std::memcpy(b.data() + valueOffset(id), &value, 4);
    return b;
}

// The name and values are ones no reader would produce here, so comparing with a second marked()
// record shows whether a read wrote anything.
QRTPresetRecord marked() {
    QRTPresetRecord r;
    std::strcpy(r.name, "before");
    for (float& v : r.values) v = 0.25f;
    return r;
}

}  // namespace

TEST(PresetFileRules, ValuesOutOfRangeOrNaN) {
    const std::vector<uint8_t> base = S::buildSingleSetup(Velmora::makeFactoryRecord(10), 0, 100);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float written;
        float fileRules;   // what the file rules store for Ratio (default 0.5)
        bool pasteAccepts;
        float pasted;      // what the paste rules store when they accept
    };
    // File rules accept every case and put Ratio back to its 0.5 default when the value is outside
    // 0..1 or not finite. Paste rules reject the whole container for such values, except NaN,
    // which they accept and store as 0.
    const Case cases[] = {
        {"in range", 0.75f, 0.75f, true, 0.75f},
        {"bounds", 1.0f, 1.0f, true, 1.0f},
        {"above 1", 1.5f, 0.5f, false, 0},
        {"below 0", -0.001f, 0.5f, false, 0},
        {"NaN", nan, 0.5f, true, 0.0f},
        {"infinity", std::numeric_limits<float>::infinity(), 0.5f, false, 0},
    };
    for (const Case& c : cases) {
        // Only Ratio differs between cases; the name and every other value stay those of factory
        // record 10.
        const std::vector<uint8_t> bytes = withValue(base, Velmora::Ratio, c.written);

        QRTPresetRecord fromFile = marked();
        ASSERT_TRUE(QRTPresetFile::readFileRules(bytes.data(), bytes.size(), fromFile)) << c.what;
        EXPECT_EQ(fromFile.values[Velmora::Ratio], c.fileRules) << c.what;
        EXPECT_STREQ(fromFile.name, "Glue Things Together") << c.what;

        QRTPresetRecord pasted = marked();
        const auto outcome = QRTPresetFile::readPasteRules(bytes.data(), bytes.size(), pasted);
        if (c.pasteAccepts) {
            EXPECT_EQ(outcome, QRTPresetFile::PasteOutcome::Read) << c.what;
            EXPECT_EQ(pasted.values[Velmora::Ratio], c.pasted) << c.what;
            EXPECT_STREQ(pasted.name, "Glue Things Together") << c.what;
        } else {
            EXPECT_EQ(outcome, QRTPresetFile::PasteOutcome::Rejected) << c.what;
            // A rejected paste must leave every byte of the target untouched, the name included.
            const QRTPresetRecord before = marked();
            EXPECT_EQ(0, std::memcmp(&pasted, &before, sizeof before)) << c.what;
        }
    }
}

TEST(PresetFileRules, WhatIsNotASingleSetup) {
    const std::vector<uint8_t> good = S::buildSingleSetup(Velmora::makeFactoryRecord(1), 0, 100);
    const QRTPresetRecord programs[3] = {};
    // A full state has the container shape but another marker, which paste rules report as
    // OtherMarker rather than NotAContainer.
    const std::vector<uint8_t> full = S::buildFullState(programs, 0, 100);
    std::vector<uint8_t> foreign = good;
    // Changing the first magic byte makes the data fail the container check altogether.
    foreign[0] = 'X';
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool fileAccepts;
        QRTPresetFile::PasteOutcome paste;
    };
    // Thirty bytes falls short of the header, so both readers refuse. Forty-one bytes is the whole
    // header with no records; file rules accept it, while paste rules call it Incomplete, as they
    // do a cut at byte 300.
    const Case cases[] = {
        {"empty", {}, false, QRTPresetFile::PasteOutcome::NotAContainer},
        {"four bytes", {'M', 'L', 'V', 'Q'}, false, QRTPresetFile::PasteOutcome::NotAContainer},
        {"foreign magic", foreign, false, QRTPresetFile::PasteOutcome::NotAContainer},
        {"full state", full, false, QRTPresetFile::PasteOutcome::OtherMarker},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 30), false,
         QRTPresetFile::PasteOutcome::Incomplete},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 41), true,
         QRTPresetFile::PasteOutcome::Incomplete},
        {"cut inside the records", std::vector<uint8_t>(good.begin(), good.begin() + 300), true,
         QRTPresetFile::PasteOutcome::Incomplete},
    };
    for (const Case& c : cases) {
        QRTPresetRecord r = marked();
        EXPECT_EQ(QRTPresetFile::readFileRules(c.bytes.data(), c.bytes.size(), r), c.fileAccepts) << c.what;
        QRTPresetRecord p = marked();
        EXPECT_EQ(QRTPresetFile::readPasteRules(c.bytes.data(), c.bytes.size(), p), c.paste) << c.what;
        // Every outcome other than Read must leave the target exactly as marked() made it.
        if (c.paste != QRTPresetFile::PasteOutcome::Read) {
            const QRTPresetRecord before = marked();
            EXPECT_EQ(0, std::memcmp(&p, &before, sizeof before)) << c.what;
        }
    }
}

TEST(PresetFileRules, FileRulesStopAtTheDeclaredRecordsLength) {
    // A records length that covers only the setup record: the parameters after it are
    // not part of the file's records and must not be read.
    std::vector<uint8_t> bytes = S::buildSingleSetup(Velmora::makeFactoryRecord(11), 0, 100);
    const int32_t setupOnly = 168;
    // Byte 21 holds the records length. Setting it to 168 leaves the parameter records outside it,
    // so Ratio keeps the marked 0.25 while the setup record still supplies the name.
    std::memcpy(bytes.data() + 21, &setupOnly, 4);
    QRTPresetRecord r = marked();
    ASSERT_TRUE(QRTPresetFile::readFileRules(bytes.data(), bytes.size(), r));
    EXPECT_STREQ(r.name, "Hats Smasher");
    EXPECT_EQ(r.values[Velmora::Ratio], 0.25f);
}

TEST(PresetFile, NormalisesTheExtension) {
    // Only an exact lowercase .qrt ending counts. Repeated endings collapse to one, .QRT or .qrtx
    // get .qrt appended, and the folder part is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"Mix", "Mix.qrt"},           {"Mix.qrt", "Mix.qrt"},         {"Mix.qrt.qrt", "Mix.qrt"},
        {"Mix.QRT", "Mix.QRT.qrt"},   {"/a/b/Mix.qrt.qrt", "/a/b/Mix.qrt"}, {"Mix.qrtx", "Mix.qrtx.qrt"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(QRTPresetFile::normaliseExtension(in), out) << in;
}

TEST(PresetFile, SaveWritesTheSingleSetupUnderTheNormalisedName) {
    TempDir dir;
    const QRTPresetRecord record = Velmora::makeFactoryRecord(12);
    std::string written;
    // The doubled name is normalised before writing, and `written` reports the path actually used.
    ASSERT_TRUE(QRTPresetFile::save(dir.path() + "/Mix.qrt.qrt", record, 3, 120, &written));
    EXPECT_EQ(written, dir.path() + "/Mix.qrt");
    EXPECT_EQ(readBytes(written), S::buildSingleSetup(record, 3, 120));
    struct stat info {};
    // No file may appear under the name that was passed in.
    EXPECT_NE(::stat((dir.path() + "/Mix.qrt.qrt").c_str(), &info), 0);
}

namespace {

// Lets writes of at most `bytes` succeed in this process until destroyed, like a disk
// that fills up mid-file.
class FileSizeLimit {
public:
    // Only the soft limit is lowered, and SIGXFSZ is ignored so an oversize write fails with an
    // error instead of ending the test process; the destructor restores both.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    sighandler_t oldHandler_;
};

// Returns the folder's entries other than . and .. in readdir order, or nothing if the folder
// cannot be opened.
std::vector<std::string> folderListing(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

}  // namespace

TEST(PresetFile, FailedSaveLeavesTheExistingFileIntact) {
    TempDir dir;
    const std::string target = dir.path() + "/Kick.qrt";
    const std::vector<uint8_t> old = S::buildSingleSetup(Velmora::makeFactoryRecord(15), 0, 100);
    writeBytes(target, old);

    {
        // 433 bytes is the 41-byte header, the 168-byte setup record and seven 32-byte parameter
        // records, so a 100-byte limit stops the write partway.
        FileSizeLimit full(100);  // the 433-byte container cannot be written whole
        std::string error;
        EXPECT_FALSE(QRTPresetFile::save(target, Velmora::makeFactoryRecord(25), 0, 100, nullptr, &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(readBytes(target), old);
    // Besides the old bytes surviving, the folder must hold only the target, so any partial write
    // has to be removed.
    EXPECT_EQ(folderListing(dir.path()), std::vector<std::string>{"Kick.qrt"}) << "no temporary left behind";
}

TEST(PresetFile, SaveIntoAFolderThatCannotBeWrittenFails) {
    TempDir dir;
    const std::string folder = dir.path() + "/locked";
    ::mkdir(folder.c_str(), 0777);
    const std::string target = folder + "/Kick.qrt";
    const std::vector<uint8_t> old = S::buildSingleSetup(Velmora::makeFactoryRecord(15), 0, 100);
    writeBytes(target, old);
    ::chmod(folder.c_str(), 0555);
    ::chmod(target.c_str(), 0666);

    // Root writes anywhere, so as root the save runs in a child that has become an
    // ordinary user.
    bool saved = true;
    if (::geteuid() != 0) {
        saved = QRTPresetFile::save(target, Velmora::makeFactoryRecord(25), 0, 100);
    } else {
        ::chmod(dir.path().c_str(), 0755);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Exit code 2 marks a failed privilege drop; otherwise 1 means the save succeeded and
            // 0 that it failed.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            ::_exit(QRTPresetFile::save(target, Velmora::makeFactoryRecord(25), 0, 100) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "could not drop privileges";
        saved = WEXITSTATUS(status) == 1;
    }
    EXPECT_FALSE(saved);
    ::chmod(folder.c_str(), 0777);
    EXPECT_EQ(readBytes(target), old);
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"Kick.qrt"});
}

TEST(PresetFile, SaveKeepsThePermissionsOfTheFileItReplaces) {
    TempDir dir;
    const std::string target = dir.path() + "/Shared.qrt";
    writeBytes(target, {1, 2, 3});
    ::chmod(target.c_str(), 0640);
    // The file being replaced holds three bytes; the save must replace them with a full 433-byte
    // container yet keep mode 0640.
    ASSERT_TRUE(QRTPresetFile::save(target, Velmora::makeFactoryRecord(3), 0, 100));
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(readBytes(target).size(), 433u);
}
