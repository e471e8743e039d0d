// The settings store: numbered settings, the clipboard value, process-wide hints and zoom.
#include <sys/stat.h>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "PresetTestSupport.h"
#include "QRTRegistry.h"
#include "QRTSettingsStore.h"

namespace St = QRTSettingsStore;

namespace {

// Each test runs under an isolated user root from IsolatedUser, and the helpers reach the store's
// files beneath base() so tests can inspect or damage them directly.
class Settings : public presets_test::IsolatedUser {
protected:
    std::string valueFile(int32_t id) const {
        // Path of the file backing one numbered setting, built from the name settingValueName
        // gives and encoded as QRTRegistry stores it, so tests can stat, chmod, replace or read it
        // byte for byte.
        return base() + "/config/Vantreel/QRTVLME1/" + QRTRegistry::encodeName(St::settingValueName(id));
    }
    // Plants raw bytes of any size under the numbered key without going through writeSetting, so
    // tests can store values of the wrong width or out of range; a failed ASSERT here ends only
    // this helper, not the test.
    void storeRaw(int32_t id, const void* bytes, size_t size) {
        QRTRegistry::Key key;
        ASSERT_EQ(QRTRegistry::Key::create(St::kNumberedKey, key), 0);
        ASSERT_EQ(key.setBinary(St::settingValueName(id), bytes, size), 0);
    }
};

}  // namespace

// With nothing stored, zoom is 100 percent and hints are on; a failed readSetting returns nonzero
// and leaves the caller's value as it was, and the clipboard and manual path read as absent.
TEST_F(Settings, DefaultsWithNothingStored) {
    EXPECT_EQ(St::processZoomPercent(), 100);
    EXPECT_EQ(St::processHints(), 1);
    double value = 0.42;
    EXPECT_NE(St::readSetting(St::kZoomSetting, value), 0);
    EXPECT_EQ(value, 0.42);
    std::vector<uint8_t> clip;
    EXPECT_FALSE(St::readClipboard(clip));
    std::string manual;
    EXPECT_FALSE(St::readManualPath(manual));
}

TEST_F(Settings, StoredZoomBecomesAPercentage) {
    // The stored float reads as a thousandth of the percent, held within 70 to 400: 0.5 gives 500,
    // held to 400; 0.05 gives 50, raised to 70; 0.123 gives 123. A stored 0 gives the default 100.
    const std::pair<float, int32_t> cases[] = {{0.5f, 400}, {0.05f, 70}, {0.123f, 123}, {0.1f, 100},
                                               {0.0f, 100}, {0.15f, 150}, {0.4f, 400},  {0.07f, 70}};
    for (const auto& [stored, percent] : cases) {
        storeRaw(St::kZoomSetting, &stored, 4);
        // A stored value takes effect only once loadProcessSettings runs again.
        St::loadProcessSettings();
        EXPECT_EQ(St::processZoomPercent(), percent) << stored;
    }
    // Negative, above 1, NaN or the wrong size: treated as absent.
    const float nan = std::nanf("");
    for (float bad : {-0.2f, 1.5f, nan}) {
        storeRaw(St::kZoomSetting, &bad, 4);
        St::loadProcessSettings();
        EXPECT_EQ(St::processZoomPercent(), 100) << bad;
    }
    // A valid zoom held in 8 bytes is still refused, since only a 4-byte float is accepted.
    const double wide = 0.2;
    storeRaw(St::kZoomSetting, &wide, 8);
    St::loadProcessSettings();
    EXPECT_EQ(St::processZoomPercent(), 100);
}

TEST_F(Settings, ZoomFactorLimits) {
    // A factor becomes factor times 100, held within 70 to 400 (0.5 gives 70, 9.0 gives 400), but
    // factors of 0.01 and below, and negative ones, give the default 100 rather than 70.
    const std::pair<double, int32_t> cases[] = {{1.5, 150}, {0.005, 100}, {0.01, 100}, {0.5, 70},
                                                {9.0, 400}, {-1.0, 100},  {1.234, 123}};
    for (const auto& [factor, percent] : cases) EXPECT_EQ(St::zoomPercentFromFactor(factor), percent) << factor;
    // The reverse mapping divides by 1000: 150 percent stores 0.15, while a percent of 1 stores
    // 0.1, the same as 100 percent.
    EXPECT_NEAR(St::storedFromZoomPercent(150), 0.15, 1e-12);
    EXPECT_NEAR(St::storedFromZoomPercent(1), 0.1, 1e-12);
}

TEST_F(Settings, HintsSwitch) {
    const float hidden = 0.0f;
    storeRaw(St::kHintsSetting, &hidden, 4);
    St::loadProcessSettings();
    EXPECT_EQ(St::processHints(), 0);
    // setProcessHints changes only the in-process value, so readSetting still returns the stored
    // 0.
    St::setProcessHints(1.0);
    EXPECT_EQ(St::processHints(), 1);
    // Toggling is not written until an instance is destroyed.
    double stored = 1.0;
    St::readSetting(St::kHintsSetting, stored);
    EXPECT_EQ(stored, 0.0);
}

TEST_F(Settings, WrittenSettingReadsBack) {
    EXPECT_EQ(St::writeSetting(St::kZoomSetting, 0.15), 0);
    double value = 0.0;
    EXPECT_EQ(St::readSetting(St::kZoomSetting, value), 0);
    // The setting round-trips through a 4-byte float, so 0.15 comes back as 0.15f widened, not as
    // the double 0.15.
    EXPECT_EQ(value, static_cast<double>(0.15f));
    // The value file is 20 bytes for a 4-byte value; the damage test below depends on this size.
    EXPECT_EQ(presets_test::readBytes(valueFile(St::kZoomSetting)).size(), 12u + 4u + 4u);
}

TEST_F(Settings, AValueFileWithNoPermissionsReadsBackAfterTheNextWrite) {
    ASSERT_EQ(St::writeSetting(St::kZoomSetting, 0.2), 0);
    // With every permission bit cleared the file cannot be opened, yet the next write must still
    // succeed and leave the file readable and writable by its owner.
    ASSERT_EQ(::chmod(valueFile(St::kZoomSetting).c_str(), 0), 0);
    ASSERT_EQ(St::writeSetting(St::kZoomSetting, 0.3), 0);
    struct stat st {};
    ASSERT_EQ(::stat(valueFile(St::kZoomSetting).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0600, 0600u);
    double value = 0.1;
    EXPECT_EQ(St::readSetting(St::kZoomSetting, value), 0);
    EXPECT_EQ(value, static_cast<double>(0.3f));
}

TEST_F(Settings, DamagedValueFileReadsAsAbsent) {
    ASSERT_EQ(St::writeSetting(St::kZoomSetting, 0.2), 0);
    const std::vector<uint8_t> good = presets_test::readBytes(valueFile(St::kZoomSetting));
    ASSERT_EQ(good.size(), 20u);

    // Each damaged form must make readSetting fail and leave the value untouched: an empty file, a
    // short one, constant bytes, one changed bit, one byte too many, or a length field raised past
    // the file's size.
    std::vector<std::pair<const char*, std::vector<uint8_t>>> damaged;
    damaged.push_back({"empty", {}});
    damaged.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 15)});
    damaged.push_back({"garbage", std::vector<uint8_t>(20, 0xA5)});
    auto flipped = good;
    flipped[13] ^= 0x40;  // a payload bit
    damaged.push_back({"payload bit flipped", flipped});
    auto longer = good;
    longer.push_back(0);
    damaged.push_back({"trailing byte", longer});
    auto lying = good;
    // Byte 8 begins the length field, so 0xFF there makes it claim more bytes than the 20 held.
    lying[8] = 0xFF;  // length field claims more than there is
    damaged.push_back({"length too large", lying});

    for (const auto& [what, bytes] : damaged) {
        presets_test::writeBytes(valueFile(St::kZoomSetting), bytes);
        double value = 0.1;
        EXPECT_NE(St::readSetting(St::kZoomSetting, value), 0) << what;
        EXPECT_EQ(value, 0.1) << what;
    }
}

TEST_F(Settings, ClipboardAndManualPath) {
    const std::vector<uint8_t> bytes = {'M', 'L', 'V', 'Q', 34, 0, 1, 2};
    EXPECT_EQ(St::writeClipboard(bytes.data(), bytes.size()), 0);
    std::vector<uint8_t> back;
    EXPECT_TRUE(St::readClipboard(back));
    EXPECT_EQ(back, bytes);

    EXPECT_EQ(St::writeManualPath("/usr/share/doc/Velmora Manual.pdf"), 0);
    std::string path;
    EXPECT_TRUE(St::readManualPath(path));
    EXPECT_EQ(path, "/usr/share/doc/Velmora Manual.pdf");
    // A 3000-character path is refused with a nonzero result.
    EXPECT_NE(St::writeManualPath(std::string(3000, 'x')), 0);
}

TEST_F(Settings, TwoProcessesWritingTheSameValueLeaveAReadableValue) {
    // Two writers hammer the same value with different contents while this process
    // reads it: every read sees one writer's complete value, never a mixture.
    const std::vector<uint8_t> a(433, 0xAA), b(433, 0xBB);
    ASSERT_EQ(St::writeClipboard(a.data(), a.size()), 0);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        // The child leaves with _exit so it skips the exit handlers and stdio flushing it
        // inherited from the test process; a failed write shows as exit status 1.
        if (writers[w] == 0) {
            const auto& mine = w == 0 ? a : b;
            for (int i = 0; i < 150; ++i)
                if (St::writeClipboard(mine.data(), mine.size()) != 0) ::_exit(1);
            ::_exit(0);
        }
    }
    int reads = 0;
    bool running = true;
    // Reads go on while either writer runs, at least 50 in all, and stop after 100000 in case a
    // writer never ends.
    while (running || reads < 50) {
        std::vector<uint8_t> seen;
        ASSERT_TRUE(St::readClipboard(seen)) << "read " << reads;
        ASSERT_TRUE(seen == a || seen == b) << "read " << reads;
        ++reads;
        int status = 0;
        // waitpid with WNOHANG returns 0 while that child still runs; after a child is reaped,
        // later calls return -1, so running becomes false only when neither child is still
        // running.
        running = ::waitpid(writers[0], &status, WNOHANG) == 0 || ::waitpid(writers[1], &status, WNOHANG) == 0;
        if (reads > 100000) break;
    }
    for (pid_t writer : writers) {
        int status = 0;
        ::waitpid(writer, &status, 0);
    }
    std::vector<uint8_t> last;
    ASSERT_TRUE(St::readClipboard(last));
    EXPECT_TRUE(last == a || last == b);
}

TEST_F(Settings, AFifoWhereAValueBelongsReadsAsAbsentWithoutBlocking) {
    const float stored = 0.15f;
    // storeRaw creates the key's directory and file so the file can then be swapped for a FIFO at
    // the exact path.
    storeRaw(St::kZoomSetting, &stored, 4);  // makes the key's folder
    ASSERT_EQ(::unlink(valueFile(St::kZoomSetting).c_str()), 0);
    ASSERT_EQ(::mkfifo(valueFile(St::kZoomSetting).c_str(), 0600), 0);
    // Instance creation reads this; opening a FIFO nobody writes used to hang for good.
    St::loadProcessSettings();
    EXPECT_EQ(St::processZoomPercent(), 100);
    // Writing the setting later does not replace the FIFO with a file, nor wait for a reader.
    EXPECT_NE(St::writeSetting(St::kZoomSetting, 0.2), 0);
    struct stat info {};
    ASSERT_EQ(::lstat(valueFile(St::kZoomSetting).c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}
