// Readers that cannot be made to block, and writers that write where the user meant:
// through links, into devices and FIFOs, never over what the user may not write.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "PresetTestSupport.h"
#include "QRTFiles.h"

using presets_test::TempDir;

namespace {

// Lists a folder's entries without "." and "..", sorted so comparisons do not depend on readdir
// order; a folder that cannot be opened gives an empty list.
std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* item = ::readdir(dir)) {
            const std::string name = item->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Reads at most 1 << 20 = 1048576 bytes; a failed read answers "(unreadable)", which differs from
// every text the tests expect.
std::string contentOf(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!QRTFiles::readWhole(path, bytes, 1 << 20)) return "(unreadable)";
    return std::string(bytes.begin(), bytes.end());
}

// Passes the text's bytes and length unchanged; error may be null when the caller ignores the
// reason.
bool write(const std::string& path, const std::string& text, std::string* error = nullptr) {
    return QRTFiles::writeAtomically(path, text.data(), text.size(), error);
}

// Uses lstat, so a symbolic link reports its own mode, not its target's, which lets the tests see
// that a link stayed a link; a missing path gives 0, which matches no S_IS test.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Sets the process umask for one scope and puts the previous mask back on destruction, so a later
// test sees the umask it started with.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(old_); }

private:
    mode_t old_;
};

}  // namespace

// The FIFO has no writer and /dev/zero never ends: both must read as absent, return false at once,
// and leave bytes empty.
TEST(FileReaders, AFifoOrDeviceReadsAsAbsentWithoutBlocking) {
    TempDir dir;
    const std::string fifo = dir.path() + "/zoom";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<uint8_t> bytes;
    // Opening a FIFO that nobody writes used to wait here for good.
    EXPECT_FALSE(QRTFiles::readWhole(fifo, bytes, 100));
    EXPECT_FALSE(QRTFiles::readWhole("/dev/zero", bytes, 100));
    EXPECT_FALSE(QRTFiles::isRegularFile(fifo));
    EXPECT_TRUE(bytes.empty());
}

TEST(FileWriters, ALinkIsFollowedAndItsTargetReplacedInItsOwnFolder) {
    TempDir dir;
    ASSERT_TRUE(QRTFiles::makeDirectory(dir.path() + "/real"));
    ASSERT_TRUE(QRTFiles::makeDirectory(dir.path() + "/links"));
    ASSERT_TRUE(write(dir.path() + "/real/out.wav", "old"));
    // links/out.wav points into real by a relative path, and again.wav points at out.wav, so
    // writing through again.wav follows two links.
    ASSERT_EQ(::symlink("../real/out.wav", (dir.path() + "/links/out.wav").c_str()), 0);
    ASSERT_EQ(::symlink("out.wav", (dir.path() + "/links/again.wav").c_str()), 0);

    // The final target gets the new text while both links stay links, and real holds only out.wav
    // afterwards.
    ASSERT_TRUE(write(dir.path() + "/links/again.wav", "new"));
    EXPECT_TRUE(S_ISLNK(modeOf(dir.path() + "/links/out.wav"))) << "the link stays a link";
    EXPECT_TRUE(S_ISLNK(modeOf(dir.path() + "/links/again.wav")));
    EXPECT_EQ(contentOf(dir.path() + "/real/out.wav"), "new");
    EXPECT_EQ(folderNames(dir.path() + "/real"), std::vector<std::string>{"out.wav"}) << "no temporary left";

    // A dangling link makes its target.
    ASSERT_EQ(::symlink("../real/fresh.wav", (dir.path() + "/links/fresh.wav").c_str()), 0);
    ASSERT_TRUE(write(dir.path() + "/links/fresh.wav", "made"));
    EXPECT_EQ(contentOf(dir.path() + "/real/fresh.wav"), "made");
    EXPECT_TRUE(S_ISLNK(modeOf(dir.path() + "/links/fresh.wav")));
}

TEST(FileWriters, DevicesAndFifosAreWrittenIntoNotReplaced) {
    TempDir dir;
    // The write must succeed and leave the character device in place, not put a regular file in
    // its place.
    ASSERT_TRUE(write("/dev/null", "gone"));
    EXPECT_TRUE(S_ISCHR(modeOf("/dev/null"))) << "/dev/null is still the device";

    const std::string fifo = dir.path() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    // With no reader open, the write must fail with a reason containing "nobody reads" instead of
    // waiting.
    EXPECT_FALSE(write(fifo, "nobody listens", &error)) << "no reader: refused, not blocked";
    EXPECT_NE(error.find("nobody reads"), std::string::npos) << error;

    std::string received;
    std::atomic<bool> reading{false};
    std::thread reader([&] {
        // O_NONBLOCK keeps this open from waiting for a writer; reading is set even when the open
        // fails, so the main thread's spin below still ends.
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        reading = true;
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, 0);
        char buffer[64];
        ssize_t n;
        // Wait for the writer to connect, then read to its end.
        while ((n = ::read(fd, buffer, sizeof buffer)) >= 0) {
            // Until some data has arrived, a zero-byte read means the writer has not connected
            // yet; after that it means the writer closed, so the loop stops.
            if (n == 0 && !received.empty()) break;
            if (n == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            received.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
    });
    while (!reading) std::this_thread::yield();
    EXPECT_TRUE(write(fifo, "through the pipe", &error)) << error;
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
    // The FIFO is still a FIFO and nothing else appeared beside it.
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"pipe"});
}

TEST(FileWriters, FilesTheUserMayNotWriteAndFoldersAreRefused) {
    TempDir dir;
    const std::string locked = dir.path() + "/locked.wav";
    ASSERT_TRUE(write(locked, "keep me"));
    // 0444 gives no write permission to anyone.
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    std::string error;
    // Refused for root too: nobody may write the file, even though the folder allows a rename.
    EXPECT_FALSE(write(locked, "overwritten", &error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(contentOf(locked), "keep me");
    // The folder itself as the target must be refused with a reason that names a folder.
    EXPECT_FALSE(write(dir.path(), "x", &error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"locked.wav"});
}

TEST(FileWriters, NewFilesFollowTheUmaskAndReplacedOnesKeepTheirMode) {
    TempDir dir;
    {
        // The expected modes below mean a new file gets 0666 minus the umask: 0666 & ~022 = 0644
        // and 0666 & ~077 = 0600.
        UmaskGuard mask(022);
        ASSERT_TRUE(write(dir.path() + "/a", "a"));
    }
    {
        UmaskGuard mask(077);
        ASSERT_TRUE(write(dir.path() + "/b", "b"));
    }
    EXPECT_EQ(modeOf(dir.path() + "/a") & 07777, 0644u);
    EXPECT_EQ(modeOf(dir.path() + "/b") & 07777, 0600u);
    // A replaced file keeps the 0640 set here instead of taking the umask mode again.
    ASSERT_EQ(::chmod((dir.path() + "/a").c_str(), 0640), 0);
    ASSERT_TRUE(write(dir.path() + "/a", "again"));
    EXPECT_EQ(modeOf(dir.path() + "/a") & 07777, 0640u);
}

TEST(FileWriters, NamesUpToTheFileNameLimitSave) {
    TempDir dir;
    // 255 bytes is the usual single-name limit on Linux file systems; names up to it must save,
    // and 256 must fail.
    for (size_t length : {233u, 240u, 255u}) {
        const std::string path = dir.path() + "/" + std::string(length, 'n');
        std::string error;
        EXPECT_TRUE(write(path, "long", &error)) << length << ": " << error;
        EXPECT_EQ(contentOf(path), "long") << length;
    }
    EXPECT_FALSE(write(dir.path() + "/" + std::string(256, 'n'), "too long"));
    // Three entries, one per saved name, show the failed write left nothing behind.
    EXPECT_EQ(folderNames(dir.path()).size(), 3u) << "no temporary left by the failure";
}

TEST(FileWriters, KeepExistingRefusesToReplaceEvenWhenRacing) {
    TempDir dir;
    const std::string path = dir.path() + "/Mix.qrt";
    // Ten threads race to create one path with Existing::Keep: exactly one commit may succeed, and
    // every other writer must see that the file existed.
    constexpr int kWriters = 10;
    std::atomic<int> saved{0}, refused{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i)
        writers.emplace_back([&, i] {
            QRTFiles::OutputFile file;
            const std::string text = "writer " + std::to_string(i);
            // A failed open or write returns without counting, which would leave the totals short
            // of 1 and 9.
            if (!file.open(path, nullptr, QRTFiles::OutputFile::Existing::Keep) ||
                !file.write(text.data(), text.size()))
                return;
            if (file.commit())
                ++saved;
            else if (file.existed())
                ++refused;
        });
    for (auto& t : writers) t.join();
    EXPECT_EQ(saved.load(), 1);
    EXPECT_EQ(refused.load(), kWriters - 1);
    // rfind with position 0 is a prefix test: the file holds whichever writer won, and no other
    // file remains beside it.
    EXPECT_EQ(contentOf(path).rfind("writer ", 0), 0u);
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"Mix.qrt"});
}

TEST(FileWriters, TemporariesCanBeRemovedFromASignalHandler) {
    TempDir dir;
    QRTFiles::OutputFile file;
    // Before commit the written data sits in one uncommitted entry in the folder.
    ASSERT_TRUE(file.open(dir.path() + "/big.wav"));
    ASSERT_TRUE(file.write("partial", 7));
    ASSERT_EQ(folderNames(dir.path()).size(), 1u);
    // The clean-up removes that uncommitted entry and leaves the folder empty.
    QRTFiles::removeTemporaryFiles();
    EXPECT_TRUE(folderNames(dir.path()).empty());
    // A file committed afterwards is not touched by a later clean-up.
    QRTFiles::OutputFile other;
    ASSERT_TRUE(other.open(dir.path() + "/done.wav") && other.write("x", 1) && other.commit());
    // A second clean-up after a commit leaves done.wav in place.
    QRTFiles::removeTemporaryFiles();
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"done.wav"});
}
