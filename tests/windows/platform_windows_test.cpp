// The Windows platform layer, run under Wine in CI: files through the wide Win32 calls,
// settings in the current user's registry hive, the Documents known folder, the shell,
// and the preset library on top of them with names and folders outside ASCII.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "QRTFiles.h"
#include "QRTPresetLibrary.h"
#include "QRTRegistry.h"
#include "QRTSettingsStore.h"
#include "QRTShell.h"
#include "QRTVelmoraState.h"
#include "QRTWideText.h"
#include "VelmoraFactoryBank.h"

using QRTWideText::narrow;
using QRTWideText::widen;

namespace {

// Latin, Greek, Cyrillic, CJK and a character outside the BMP (a surrogate pair in UTF-16).
const std::string kForeign = "J\u00FCrgen \u03A9\u03BC\u03AD\u03B3\u03B1 \u0414\u043E\u043A \u97F3\u697D \U0001F3B8";

// A fresh folder with a non-ASCII name under the system's temp folder, removed with
// everything in it.
class ForeignFolder {
public:
    // Each folder name joins the foreign text, the process id and a per-process counter, so
    // parallel test processes and several folders within one test never collide.
    ForeignFolder() {
        wchar_t temp[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH + 1, temp);
        path_ = narrow(temp);
        std::replace(path_.begin(), path_.end(), '\\', '/');
        // GetTempPathW's result normally ends in a backslash, which becomes a slash after the
        // replace; the slash is added only when neither is there.
        if (path_.back() != '/') path_ += '/';
        path_ += kForeign + " " + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter_++);
        EXPECT_TRUE(QRTFiles::makeDirectories(path_)) << path_;
    }
    // The wide path is passed so deletion goes through the same UTF-16 names the folder was
    // created with.
    ~ForeignFolder() { removeTree(widen(path_)); }
    ForeignFolder(const ForeignFolder&) = delete;
    ForeignFolder& operator=(const ForeignFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    // Depth first: RemoveDirectoryW only removes an empty folder, so every file and subfolder is
    // deleted before the folder itself.
    static void removeTree(const std::wstring& folder) {
        WIN32_FIND_DATAW item{};
        // The "\\*" pattern matches every entry, including "." and "..", which are skipped so the
        // walk never recurses into the folder itself or its parent.
        const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &item);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = item.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring full = folder + L"\\" + name;
                // The read-only attribute is cleared before DeleteFileW because DeleteFileW
                // refuses read-only files, and one test leaves its file read-only.
                if (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    removeTree(full);
                } else {
                    ::SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                    ::DeleteFileW(full.c_str());
                }
            } while (::FindNextFileW(find, &item));
            ::FindClose(find);
        }
        ::RemoveDirectoryW(folder.c_str());
    }
    // Shared by every instance in the process; it is incremented on each construction, so
    // consecutive folders get suffixes 0, 1, 2 and so on.
    static inline int counter_ = 0;
    std::string path_;
};

// Reads at most 1 << 20 bytes (1,048,576). A failed read returns a marker text instead of an empty
// string, so a failure never matches an expected empty file and shows up in the assertion message.
std::string readText(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!QRTFiles::readWhole(path, bytes, 1 << 20)) return "<unreadable>";
    return {bytes.begin(), bytes.end()};
}

// Returns only whether writeAtomically reported success.
bool write(const std::string& path, const std::string& text) {
    return QRTFiles::writeAtomically(path, text.data(), text.size());
}

// Sorted so comparisons do not depend on the order the system enumerates entries. Sorting is by
// UTF-8 bytes, so any ASCII name comes before one starting with a letter like "Ä", whose first
// byte is 0xC3. "." and ".." are dropped in case listFolder reports them.
std::vector<std::pair<std::string, QRTFiles::EntryKind>> listing(const std::string& folder) {
    std::vector<std::pair<std::string, QRTFiles::EntryKind>> out;
    QRTFiles::listFolder(folder, [&](const std::string& name, QRTFiles::EntryKind kind) {
        if (name != "." && name != "..") out.emplace_back(name, kind);
        return true;
    });
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// Checks that a file with a foreign name is replaced as a whole, so the longer second text fully
// replaces the first and nothing else appears in the folder.
TEST(WindowsFiles, WritesReplaceWholeAndLeaveNoTemporaryInAForeignFolder) {
    ForeignFolder dir;
    const std::string target = dir.path() + "/" + kForeign + ".qrt";
    ASSERT_TRUE(write(target, "first"));
    EXPECT_EQ(readText(target), "first");
    ASSERT_TRUE(write(target, "second, longer"));
    EXPECT_EQ(readText(target), "second, longer");
    // The name is stored as its UTF-16 form, not as the ANSI code page's guess.
    EXPECT_NE(::GetFileAttributesW(widen(target).c_str()), INVALID_FILE_ATTRIBUTES);

    // An output file dropped before commit leaves the target as it was and no temporary.
    {
        // The file goes out of scope without commit(), so the target must keep its old text.
        QRTFiles::OutputFile file;
        ASSERT_TRUE(file.open(target));
        ASSERT_TRUE(file.write("partial", 7));
    }
    EXPECT_EQ(readText(target), "second, longer");
    using Kind = QRTFiles::EntryKind;
    // A single entry proves neither the dropped output nor the two earlier writes left a temporary
    // file behind.
    EXPECT_EQ(listing(dir.path()), (std::vector<std::pair<std::string, Kind>>{{kForeign + ".qrt", Kind::File}}));
}

TEST(WindowsFiles, KeepNeverReplacesAndReadOnlyFilesAndFoldersAreRefused) {
    ForeignFolder dir;
    const std::string target = dir.path() + "/taken.qrt";
    ASSERT_TRUE(write(target, "mine"));

    QRTFiles::OutputFile file;
    std::string error;
    // With Existing::Keep, open and write succeed on a name that is already taken; the refusal
    // comes only at commit.
    ASSERT_TRUE(file.open(target, &error, QRTFiles::OutputFile::Existing::Keep)) << error;
    ASSERT_TRUE(file.write("theirs", 6));
    EXPECT_FALSE(file.commit(&error));
    // existed() tells the caller that commit failed because the name was taken, not because of
    // some other error.
    EXPECT_TRUE(file.existed()) << error;
    EXPECT_EQ(readText(target), "mine");

    // A new name is created by the same no-clobber call.
    QRTFiles::OutputFile fresh;
    ASSERT_TRUE(fresh.open(dir.path() + "/new.qrt", &error, QRTFiles::OutputFile::Existing::Keep));
    ASSERT_TRUE(fresh.write("new", 3));
    EXPECT_TRUE(fresh.commit(&error)) << error;
    EXPECT_EQ(readText(dir.path() + "/new.qrt"), "new");

    // After this the target stays read-only for the rest of the test. The error text is checked
    // for "read-only", and the old content must survive.
    ASSERT_TRUE(::SetFileAttributesW(widen(target).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(QRTFiles::writeAtomically(target, "x", 1, &error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(readText(target), "mine");

    // The folder itself as a target must be refused with a message naming it a folder.
    EXPECT_FALSE(QRTFiles::writeAtomically(dir.path(), "x", 1, &error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
    // writeAtomically does not create missing parent folders; the path under "missing" has to
    // fail.
    EXPECT_FALSE(QRTFiles::writeAtomically(dir.path() + "/missing/x.qrt", "x", 1, &error));
    EXPECT_NE(error.find("cannot create a file"), std::string::npos) << error;
}

// The limit is inclusive: ten bytes pass with a limit of 10 and fail with 9, and a failed read
// leaves the vector empty rather than partly filled.
TEST(WindowsFiles, ReadsOnlyWholeDiskFilesWithinTheLimit) {
    ForeignFolder dir;
    ASSERT_TRUE(write(dir.path() + "/ten", "0123456789"));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(QRTFiles::readWhole(dir.path() + "/ten", bytes, 10));
    EXPECT_EQ(bytes.size(), 10u);
    EXPECT_FALSE(QRTFiles::readWhole(dir.path() + "/ten", bytes, 9));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(QRTFiles::readWhole(dir.path(), bytes, 100)) << "a folder";
    EXPECT_FALSE(QRTFiles::readWhole(dir.path() + "/none", bytes, 100));
    // Device names are refused as well as folders and missing files, so nothing that is not a
    // regular disk file is ever read.
    EXPECT_FALSE(QRTFiles::readWhole("NUL", bytes, 100)) << "a device";
    EXPECT_FALSE(QRTFiles::readWhole("CONIN$", bytes, 100)) << "the console would wait for a key";
}

TEST(WindowsFiles, FoldersListRenameAndNest) {
    ForeignFolder dir;
    // Either separator, created level by level from the drive letter.
    std::string nested = dir.path() + "/\u00C4\\\u0411/\u00E9";
    // Only the first three characters are touched, turning a leading "C:/" into "C:\", so the path
    // mixes both separators before the nested part.
    std::replace(nested.begin(), nested.begin() + 3, '/', '\\');
    ASSERT_TRUE(QRTFiles::makeDirectories(nested));
    EXPECT_TRUE(QRTFiles::isDirectory(dir.path() + "/\u00C4/\u0411/\u00E9"));
    // A second call on a path that already exists must still report success.
    EXPECT_TRUE(QRTFiles::makeDirectories(nested)) << "existing levels are fine";

    ASSERT_TRUE(write(dir.path() + "/Gr\u00FC\u00DFe.qrt", "a"));
    ASSERT_TRUE(write(dir.path() + "/other.qrt", "b"));
    using Kind = QRTFiles::EntryKind;
    // The expected order follows the byte sort in listing(): the two ASCII-led names come first
    // and the folder "Ä" comes last.
    EXPECT_EQ(listing(dir.path()), (std::vector<std::pair<std::string, Kind>>{
                                       {"Gr\u00FC\u00DFe.qrt", Kind::File}, {"other.qrt", Kind::File},
                                       {"\u00C4", Kind::Folder}}));
    EXPECT_FALSE(QRTFiles::listFolder(dir.path() + "/none", [](const std::string&, Kind) { return true; }));

    std::string reason;
    bool exists = false;
    // With replace false, renaming onto an existing name fails, sets exists, and leaves both files
    // as they were.
    EXPECT_FALSE(QRTFiles::renameFile(dir.path() + "/other.qrt", dir.path() + "/Gr\u00FC\u00DFe.qrt", false, &reason,
                                      &exists));
    EXPECT_TRUE(exists) << reason;
    EXPECT_EQ(readText(dir.path() + "/Gr\u00FC\u00DFe.qrt"), "a");
    EXPECT_EQ(readText(dir.path() + "/other.qrt"), "b");
    // With replace true, the same rename overwrites the target, and the source name no longer
    // exists afterward.
    EXPECT_TRUE(QRTFiles::renameFile(dir.path() + "/other.qrt", dir.path() + "/Gr\u00FC\u00DFe.qrt", true, &reason,
                                     &exists))
        << reason;
    EXPECT_EQ(readText(dir.path() + "/Gr\u00FC\u00DFe.qrt"), "b");
    EXPECT_TRUE(QRTFiles::pathExists(dir.path() + "/Gr\u00FC\u00DFe.qrt"));
    EXPECT_FALSE(QRTFiles::pathExists(dir.path() + "/other.qrt"));
}

TEST(WindowsFiles, UserPresetsLiveInTheDocumentsKnownFolder) {
    PWSTR known = nullptr;
    // The expected value comes straight from the shell. The buffer it returns is freed with
    // CoTaskMemFree as the API requires, and the path is converted to forward slashes, the form
    // documentsFolder returns.
    ASSERT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &known)));
    std::string expected = narrow(known);
    ::CoTaskMemFree(known);
    std::replace(expected.begin(), expected.end(), '\\', '/');
    EXPECT_EQ(QRTFiles::documentsFolder(), expected);

    // Passing true asks for the folders to be created, which the isDirectory check below confirms.
    const std::string root = QRTPresetLibrary::defaultRoot(true);
    EXPECT_EQ(root, expected + "/Vantreel/User Presets/QRT Velmora");
    EXPECT_TRUE(QRTFiles::isDirectory(root)) << "folders are created";
}

namespace {

// The settings keys in the current user's hive, emptied before and after each test.
class Hive : public ::testing::Test {
protected:
    // The key tree is deleted both at construction and at destruction, so each test starts from an
    // empty hive and leaves nothing for the next one.
    Hive() { clear(); }
    ~Hive() override { clear(); }
    static void clear() { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Vantreel"); }

    // ASSERT macros in a void helper only return from the helper; the failure is still recorded
    // against the running test.
    static void setRaw(const wchar_t* key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
        HKEY h = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr), 0);
        ASSERT_EQ(::RegSetValueExW(h, name, 0, type, static_cast<const BYTE*>(data), size), 0);
        ::RegCloseKey(h);
    }
    // Reads up to 4096 bytes of any value type. A missing value or any other failure gives an
    // empty vector, and on success the vector is trimmed to the size the registry reports.
    static std::vector<uint8_t> getRaw(const wchar_t* key, const wchar_t* name, DWORD* type) {
        std::vector<uint8_t> bytes(4096);
        DWORD size = static_cast<DWORD>(bytes.size());
        if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, type, bytes.data(), &size) != 0) return {};
        bytes.resize(size);
        return bytes;
    }
};

// Numbered settings live under this key, while the clipboard block and the manual path live under
// kProduct.
constexpr const wchar_t* kNumbered = L"SOFTWARE\\Vantreel\\QRTVLME1";
constexpr const wchar_t* kProduct = L"SOFTWARE\\Vantreel\\QRTVL1";

}  // namespace

TEST_F(Hive, NumberedSettingsAreFourByteFloatsUnderTheMakersKey) {
    // writeSetting returns 0 on success. The double 0.15 is narrowed to a four-byte float, so it
    // is compared against 0.15f, not 0.15.
    ASSERT_EQ(QRTSettingsStore::writeSetting(59, 0.15), 0);
    DWORD type = 0;
    const auto bytes = getRaw(kNumbered, L"QRTVL1: 59", &type);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    ASSERT_EQ(bytes.size(), 4u);
    float stored;
    std::memcpy(&stored, bytes.data(), 4);
    EXPECT_EQ(stored, 0.15f);

    // What another writer left is read back, within the rules.
    struct Case {
        std::vector<uint8_t> bytes;
        double expected;
    };
    const auto asBytes = [](float f) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &f, 4);
        return b;
    };
    // The seed value 0.5 shows which cases are rejected: 1.5 and -0.1 fall outside 0 to 1, and
    // eight bytes or zero bytes are not one float. Each of these leaves the caller's value
    // untouched, while 0.123f is taken.
    for (const Case& c : {Case{asBytes(0.123f), 0.123f}, Case{asBytes(1.5f), 0.5}, Case{asBytes(-0.1f), 0.5},
                          Case{{1, 2, 3, 4, 5, 6, 7, 8}, 0.5}, Case{{}, 0.5}}) {
        setRaw(kNumbered, L"QRTVL1: 57", REG_BINARY, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        double value = 0.5;
        QRTSettingsStore::readSetting(57, value);
        // The byte count is printed so a failing case can be identified.
        EXPECT_EQ(value, c.expected) << c.bytes.size();
    }

    setRaw(kNumbered, L"QRTVL1: 59", REG_BINARY, asBytes(0.123f).data(), 4);
    setRaw(kNumbered, L"QRTVL1: 57", REG_BINARY, asBytes(0.0f).data(), 4);
    // Worked numbers: 0.123 stored for 59 loads as a zoom of 123 percent, and 0.0 for 57 loads as
    // hints 0. With the keys cleared, loadProcessSettings falls back to 100 percent and hints 1.
    QRTSettingsStore::loadProcessSettings();
    EXPECT_EQ(QRTSettingsStore::processZoomPercent(), 123);
    EXPECT_EQ(QRTSettingsStore::processHints(), 0);
    clear();
    QRTSettingsStore::loadProcessSettings();
    EXPECT_EQ(QRTSettingsStore::processZoomPercent(), 100);
    EXPECT_EQ(QRTSettingsStore::processHints(), 1);
}

TEST_F(Hive, ClipboardIsBinaryAndTheInstallersManualPathIsReadAsUtf16) {
    // The block is stored byte for byte as REG_BINARY under MemoA, and readClipboard returns
    // exactly the bytes that were written.
    const auto block = QRTVelmoraState::buildSingleSetup(Velmora::makeFactoryRecord(5), 0, 100);
    ASSERT_EQ(QRTSettingsStore::writeClipboard(block.data(), block.size()), 0);
    DWORD type = 0;
    EXPECT_EQ(getRaw(kProduct, L"MemoA", &type), block);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    std::vector<uint8_t> back;
    ASSERT_TRUE(QRTSettingsStore::readClipboard(back));
    EXPECT_EQ(back, block);

    std::string path;
    EXPECT_FALSE(QRTSettingsStore::readManualPath(path)) << "absent";
    // As an installer writes it: REG_SZ, UTF-16, with its terminator.
    const std::wstring manual = widen("C:\\Program Files\\" + kForeign + "\\Manual.pdf");
    // The size counts the terminator in bytes: (characters + 1) × 2, because wchar_t is two bytes
    // on Windows.
    setRaw(kProduct, L"ManualPath", REG_SZ, manual.c_str(), static_cast<DWORD>((manual.size() + 1) * 2));
    ASSERT_TRUE(QRTSettingsStore::readManualPath(path));
    EXPECT_EQ(path, "C:\\Program Files\\" + kForeign + "\\Manual.pdf");

    // Our own writer stores the same form.
    ASSERT_EQ(QRTSettingsStore::writeManualPath("D:\\" + kForeign + ".pdf"), 0);
    const auto raw = getRaw(kProduct, L"ManualPath", &type);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    const std::wstring expected = widen("D:\\" + kForeign + ".pdf");
    // The stored size must include the two-byte terminator, and the bytes must match the UTF-16
    // form, terminator included.
    ASSERT_EQ(raw.size(), (expected.size() + 1) * 2);
    EXPECT_EQ(std::memcmp(raw.data(), expected.c_str(), raw.size()), 0);
}

TEST(WindowsPresets, SavedPresetLoadsFromAFolderWithForeignLetters) {
    ForeignFolder dir;
    const std::string root = dir.path() + "/Vantreel/User Presets/QRT Velmora";
    ASSERT_TRUE(QRTFiles::makeDirectories(root + "/\u0413\u0438\u0442\u0430\u0440\u044B"));
    QRTPresetLibrary library(root);
    const std::string name = "Caf\u00E9 Vocal \u266B";
    const QRTPresetRecord record = Velmora::makeFactoryRecord(17);
    std::string written, error;
    // The name is passed without an extension; written reports the final path with ".qrt"
    // appended.
    ASSERT_TRUE(library.savePresetFile(root + "/\u0413\u0438\u0442\u0430\u0440\u044B/" + name, record, 0, 100,
                                       &written, &error))
        << error;
    EXPECT_EQ(written, root + "/\u0413\u0438\u0442\u0430\u0440\u044B/" + name + ".qrt");

    // A new library (a new process) finds it under its folder and loads its values.
    QRTPresetLibrary again(root);
    const QRTPresetGroup& mine = again.group(QRTPresetLibrary::kMyPresets);
    // The new Cyrillic category is expected second of two.
    ASSERT_EQ(mine.categories.size(), 2u);
    EXPECT_EQ(mine.categories[1].name, "\u0413\u0438\u0442\u0430\u0440\u044B");
    ASSERT_EQ(mine.categories[1].entries.size(), 1u);
    EXPECT_EQ(mine.categories[1].entries[0].name, name);
    double values[12];
    // Loading uses the group, category and entry indices from the fresh scan. All twelve doubles
    // must match the saved record exactly.
    ASSERT_TRUE(again.fetchEntryValues(QRTPresetLibrary::kMyPresets, 1, 0, values));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(values[i], record.values[i]) << i;

    // Renaming keeps an existing preset unless the user says so.
    ASSERT_TRUE(again.savePresetFile(root + "/\u0413\u0438\u0442\u0430\u0440\u044B/\u00C9t\u00E9", record, 0, 100));
    bool exists = false;
    const int32_t first = 0;  // "Café…" sorts before "Été"
    // Renaming onto an existing name with replace false returns -1, sets exists, and leaves both
    // presets in place.
    EXPECT_EQ(again.renamePresetFile(QRTPresetLibrary::kMyPresets, 1, first, "\u00C9t\u00E9", false, &error, &exists),
              -1);
    EXPECT_TRUE(exists) << error;
    // A rename to a free name returns a non-negative result, creates the new ".qrt" file and
    // removes the original.
    EXPECT_GE(again.renamePresetFile(QRTPresetLibrary::kMyPresets, 1, first, "\u65E5\u672C", false, &error, &exists), 0)
        << error;
    EXPECT_TRUE(QRTFiles::isRegularFile(root + "/\u0413\u0438\u0442\u0430\u0440\u044B/\u65E5\u672C.qrt"));
    EXPECT_FALSE(QRTFiles::pathExists(written));
}

TEST(WindowsShell, TheVerdictComesOnALaterTick) {
    ForeignFolder dir;
    std::vector<QRTShell::OpenResult> verdicts;
    const auto record = [&](QRTShell::OpenResult r) { verdicts.push_back(r); };
    // Both calls return false, one for a missing file and one for an extension with no associated
    // program.
    EXPECT_FALSE(QRTShell::open(dir.path() + "/missing.pdf", record));
    ASSERT_TRUE(write(dir.path() + "/odd.unknown-kind-of-file", "x"));
    EXPECT_FALSE(QRTShell::open(dir.path() + "/odd.unknown-kind-of-file", record));
    EXPECT_TRUE(verdicts.empty()) << "never from inside open()";
    // Pending verdicts are delivered only here, in call order, so the missing file reports Failed
    // and the unknown type reports NoAssociatedProgram.
    EXPECT_FALSE(QRTShell::dispatchOpenVerdicts());
    ASSERT_EQ(verdicts.size(), 2u);
    EXPECT_EQ(verdicts[0], QRTShell::OpenResult::Failed);
    EXPECT_EQ(verdicts[1], QRTShell::OpenResult::NoAssociatedProgram);
}
