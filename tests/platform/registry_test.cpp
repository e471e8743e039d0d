// The registry stand-in: where values live, what they survive, what reads as absent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "PresetTestSupport.h"
#include "QRTFiles.h"
#include "QRTRegistry.h"

using presets_test::EnvGuard;
using presets_test::TempDir;

// Open reports kNotFound until create has made the key. The key's folder is the config root plus
// the path after the leading SOFTWARE segment, with backslashes turned into slashes, so
// "SOFTWARE\\Vantreel\\QRTVL1" becomes <root>/Vantreel/QRTVL1.
TEST(Registry, KeysLiveUnderTheConfigFolderNamedAfterTheMaker) {
    TempDir dir;
    EnvGuard config("XDG_CONFIG_HOME", dir.path());
    QRTRegistry::Key key;
    EXPECT_EQ(QRTRegistry::Key::open("SOFTWARE\\Vantreel\\QRTVL1", key), QRTRegistry::kNotFound);
    ASSERT_EQ(QRTRegistry::Key::create("SOFTWARE\\Vantreel\\QRTVL1", key), QRTRegistry::kSuccess);
    EXPECT_EQ(key.folder(), dir.path() + "/Vantreel/QRTVL1");
    struct stat info {};
    ASSERT_EQ(::stat(key.folder().c_str(), &info), 0);
    // Only the permission bits are compared, since the file-type bits of st_mode are masked off;
    // 0700 means the owner alone may read, write and enter.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "per-user settings are private";

    ASSERT_EQ(key.setText("ManualPath", "/opt/manual.pdf"), QRTRegistry::kSuccess);
    const uint8_t bytes[] = {0, 1, 2, 255};
    ASSERT_EQ(key.setBinary("MemoA", bytes, sizeof bytes), QRTRegistry::kSuccess);

    // A second Key opened on its own shows the values were stored on disk, not only in the first
    // object.
    QRTRegistry::Key reopened;
    ASSERT_EQ(QRTRegistry::Key::open("SOFTWARE\\Vantreel\\QRTVL1", reopened), QRTRegistry::kSuccess);
    std::string text;
    EXPECT_EQ(reopened.queryText("ManualPath", text), QRTRegistry::kSuccess);
    EXPECT_EQ(text, "/opt/manual.pdf");
    std::vector<uint8_t> data;
    QRTRegistry::ValueType type{};
    // queryValue returns the stored type along with the bytes, so all four bytes come back, the 0
    // and the 255 included.
    EXPECT_EQ(reopened.queryValue("MemoA", &type, data), QRTRegistry::kSuccess);
    EXPECT_EQ(type, QRTRegistry::kBinary);
    EXPECT_EQ(data, std::vector<uint8_t>(bytes, bytes + 4));
    EXPECT_EQ(reopened.queryValue("Missing", &type, data), QRTRegistry::kNotFound);
}

// An empty XDG_CONFIG_HOME counts as unset, so the root falls back to $HOME/.config.
TEST(Registry, HomeConfigWhenXdgIsUnset) {
    TempDir dir;
    EnvGuard config("XDG_CONFIG_HOME", "");
    EnvGuard home("HOME", dir.path());
    EXPECT_EQ(QRTRegistry::storageRoot(), dir.path() + "/.config");
}

TEST(Registry, NamesCannotLeaveTheirFolder) {
    TempDir dir;
    EnvGuard config("XDG_CONFIG_HOME", dir.path() + "/cfg");
    // Each pair is a raw name and the form encodeName must give. A leading dot becomes %2E, a
    // slash %2F, a percent sign %25 and a tab %09. The empty name becomes a lone "%", so it still
    // names a file. Colons and spaces stay as they are.
    const std::pair<const char*, const char*> names[] = {
        {"QRTVL1: 57", "QRTVL1: 57"}, {"../escape", "%2E.%2Fescape"}, {"..", "%2E."},
        {".hidden", "%2Ehidden"},     {"a/b", "a%2Fb"},               {"", "%"},
        {"50%", "50%25"},             {"tab\there", "tab%09here"},
    };
    for (const auto& [name, encoded] : names) EXPECT_EQ(QRTRegistry::encodeName(name), encoded) << name;

    QRTRegistry::Key key;
    // Each backslash-separated segment is encoded on its own, so ".." becomes "%2E." and the key
    // stays inside cfg.
    ASSERT_EQ(QRTRegistry::Key::create("SOFTWARE\\..\\..\\x", key), QRTRegistry::kSuccess);
    EXPECT_EQ(key.folder(), dir.path() + "/cfg/%2E./%2E./x");
    // Value names are encoded the same way, so this write stays inside the key folder.
    ASSERT_EQ(key.setBinary("../../../outside", "x", 1), QRTRegistry::kSuccess);
    struct stat info {};
    EXPECT_NE(::stat((dir.path() + "/outside").c_str(), &info), 0);
    // A path with an empty segment after SOFTWARE is refused instead of naming the root folder.
    EXPECT_EQ(QRTRegistry::Key::create("SOFTWARE\\", key), QRTRegistry::kInvalidParameter);
}

TEST(Registry, OversizedValuesAreRefused) {
    TempDir dir;
    EnvGuard config("XDG_CONFIG_HOME", dir.path());
    QRTRegistry::Key key;
    ASSERT_EQ(QRTRegistry::Key::create("SOFTWARE\\Vantreel\\Big", key), QRTRegistry::kSuccess);
    // One byte over kMaxValueSize is refused; one byte less is exactly the limit, which must be
    // stored and read back whole.
    std::vector<uint8_t> big(QRTRegistry::kMaxValueSize + 1, 7);
    EXPECT_NE(key.setBinary("big", big.data(), big.size()), QRTRegistry::kSuccess);
    big.pop_back();
    EXPECT_EQ(key.setBinary("big", big.data(), big.size()), QRTRegistry::kSuccess);
    std::vector<uint8_t> back;
    // The type out-parameter may be nullptr when only the bytes are wanted.
    EXPECT_EQ(key.queryValue("big", nullptr, back), QRTRegistry::kSuccess);
    EXPECT_EQ(back.size(), big.size());
}

TEST(Files, AtomicWriteReplacesWholeAndCreatesNew) {
    TempDir dir;
    const std::string path = dir.path() + "/value";
    ASSERT_TRUE(QRTFiles::writeAtomically(path, "first", 5));
    // A one-byte write after a five-byte one must leave just "2", not "2irst": the file is
    // replaced whole.
    ASSERT_TRUE(QRTFiles::writeAtomically(path, "2", 1));
    std::vector<uint8_t> back;
    // The third argument is a byte limit, so the one-byte file passes with 100 and fails with 0.
    ASSERT_TRUE(QRTFiles::readWhole(path, back, 100));
    EXPECT_EQ(back, std::vector<uint8_t>{'2'});
    EXPECT_FALSE(QRTFiles::readWhole(path, back, 0)) << "larger than the limit";
    EXPECT_FALSE(QRTFiles::readWhole(dir.path(), back, 100)) << "a folder is not a file";
    std::string error;
    // A missing parent folder fails the write and fills the optional error text.
    EXPECT_FALSE(QRTFiles::writeAtomically(dir.path() + "/no/such/folder/file", "x", 1, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(QRTFiles::writeAtomically(dir.path() + "/", "x", 1));
}
