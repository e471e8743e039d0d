// The process-wide preset library: factory groups, the user folder scan, fetching.
#include <chrono>
#include <cstring>
#include <thread>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "PresetTestSupport.h"
#include "QRTDebugOutput.h"
#include "QRTPresetLibrary.h"
#include "QRTShell.h"
#include "QRTVelmoraState.h"
#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"

using presets_test::TempDir;
using presets_test::writeBytes;

namespace {

// Each test gets its own empty temp folder as the user preset root. preset() writes a single-setup
// container built from a record, factory record 9 by default.
class LibraryFolder : public ::testing::Test {
protected:
    std::string root() const { return dir_.path(); }
    void folder(const std::string& name) { ::mkdir((root() + "/" + name).c_str(), 0777); }
    void preset(const std::string& relative, const QRTPresetRecord& record) {
        writeBytes(root() + "/" + relative, QRTVelmoraState::buildSingleSetup(record, 0, 100));
    }
    void preset(const std::string& relative) { preset(relative, Velmora::makeFactoryRecord(9)); }

    static std::vector<std::string> names(const QRTPresetCategory& category) {
        std::vector<std::string> out;
        for (const auto& e : category.entries) out.push_back(e.name);
        return out;
    }
    static std::vector<std::string> categoryNames(const QRTPresetGroup& group) {
        std::vector<std::string> out;
        for (const auto& c : group.categories) out.push_back(c.name);
        return out;
    }

    TempDir dir_;
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(LibraryFolder, FactoryGroups) {
    // The factory groups come from the built-in bank, whatever the root folder holds.
    QRTPresetLibrary library(root());
    const QRTPresetGroup& app = library.group(QRTPresetLibrary::kApplication);
    EXPECT_EQ(categoryNames(app), (Names{"All", "Bus Compression", "Drums", "Vocals", "Special"}));
    // All lists the whole bank, factory indexes 0 through 32, starting with Default.
    ASSERT_EQ(app.categories[0].entries.size(), 33u);
    EXPECT_EQ(app.categories[0].entries.front().name, "Default");
    EXPECT_EQ(app.categories[0].entries.back().factoryIndex, 32);
    EXPECT_EQ(names(app.categories[3]), (Names{"Pop Rock Vocal", "Vox"}));
    // Within a category, entries keep bank order rather than being sorted by name.
    EXPECT_EQ(app.categories[1].entries.front().factoryIndex, 10);  // bank order

    const QRTPresetGroup& designer = library.group(QRTPresetLibrary::kDesigner);
    EXPECT_EQ(categoryNames(designer), Names{"All"});
    EXPECT_EQ(designer.categories[0].entries.size(), 33u);

    double values[12];
    // Indexes are group, category, entry: category 3 of the application group is Vocals, and its
    // entry 1 is Vox.
    ASSERT_TRUE(library.fetchEntryValues(QRTPresetLibrary::kApplication, 3, 1, values));
    EXPECT_EQ(values[Velmora::Process], 0.5);  // "Vox" is Clear
    EXPECT_EQ(library.entryName(QRTPresetLibrary::kApplication, 3, 1), "Vox");
}

TEST_F(LibraryFolder, EmptyRootListsOnlyAll) {
    QRTPresetLibrary library(root());
    const QRTPresetGroup& user = library.group(QRTPresetLibrary::kMyPresets);
    EXPECT_EQ(categoryNames(user), Names{"All"});
    EXPECT_TRUE(user.categories[0].entries.empty());
}

TEST_F(LibraryFolder, MissingRootListsOnlyAll) {
    // A root that does not exist is treated like an empty one rather than as an error.
    QRTPresetLibrary library(root() + "/not-there");
    EXPECT_EQ(categoryNames(library.group(QRTPresetLibrary::kMyPresets)), Names{"All"});
}

TEST_F(LibraryFolder, ScanRulesAndSorting) {
    // Only one level under the root is scanned. Hidden folders are skipped, a file counts only
    // with a lowercase .qrt ending and at least one character before it, and any visible folder
    // becomes a category, even one named like a preset.
    for (const char* f : {"gamma", "beta", "Alpha", ".hidden", "Drums"}) folder(f);
    preset("Kick.qrt");
    preset("Drums/Kick.qrt");
    preset("Drums/snare.qrt");
    preset("Name.QRT");            // wrong case: not a preset
    preset(".qrt");                // nothing before the extension
    preset("a.qrt");               // five characters: listed as "a"
    preset("notes.qrt.txt");
    preset(".hidden/Secret.qrt");  // hidden folders are not categories
    preset("beta/Zed.qrt");
    preset("beta/apple.qrt");
    folder("Nested.qrt");          // a folder named like a preset is not one
    folder("Alpha/Deeper");
    preset("Alpha/Deeper/Deep.qrt");  // deeper levels are not seen

    QRTPresetLibrary library(root());
    const QRTPresetGroup& user = library.group(QRTPresetLibrary::kMyPresets);
    // Categories after All are sorted with nameLess, ignoring case.
    EXPECT_EQ(categoryNames(user), (Names{"All", "Alpha", "beta", "Drums", "gamma", "Nested.qrt"}));
    // All holds every listed file from the root and the first-level folders, named without the
    // extension.
    EXPECT_EQ(names(user.categories[0]), (Names{"a", "apple", "Kick", "Kick", "snare", "Zed"}));
    // Category 1, Alpha, is listed but left out of these checks, since its only preset lies one
    // level deeper.
    EXPECT_EQ(names(user.categories[2]), (Names{"apple", "Zed"}));
    EXPECT_EQ(names(user.categories[3]), (Names{"Kick", "snare"}));
    // The main folder holds the root's own files in disk order, so they are sorted before
    // comparing.
    Names inRoot = names(library.mainFolder());
    std::sort(inRoot.begin(), inRoot.end());
    EXPECT_EQ(inRoot, (Names{"Kick", "a"}));
    EXPECT_EQ(library.mainFolder().name, "#MAIN FOLDER");

    // Folder numbers follow the sorted categories; the two Kicks lead to their own files.
    const auto& all = user.categories[0].entries;
    std::vector<std::string> paths;
    // The two entries named Kick can only be told apart by their paths.
    for (int32_t i = 0; i < static_cast<int32_t>(all.size()); ++i)
        if (all[i].name == "Kick") paths.push_back(library.entryPath(QRTPresetLibrary::kMyPresets, 0, i));
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (Names{root() + "/Drums/Kick.qrt", root() + "/Kick.qrt"}));
    // Category 3 is Drums, and its entry 1 is snare.
    EXPECT_EQ(library.entryPath(QRTPresetLibrary::kMyPresets, 3, 1), root() + "/Drums/snare.qrt");
    // Whatever order the disk lists them in, "All" has the root's file first, then by folder.
    EXPECT_EQ(library.entryPath(QRTPresetLibrary::kMyPresets, 0, 2), root() + "/Kick.qrt");
    EXPECT_EQ(library.entryPath(QRTPresetLibrary::kMyPresets, 0, 3), root() + "/Drums/Kick.qrt");
}

TEST_F(LibraryFolder, SortIgnoresCaseAndPutsPrefixesFirst) {
    const Names sorted = {"Alpha", "alpha2", "Beta", "beta b", "BETA2", "gamma"};
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        // Case is ignored, and a name sorts before any longer name it begins, so Alpha precedes
        // alpha2. beta b precedes BETA2 because a space sorts before a digit.
        EXPECT_TRUE(QRTPresetLibrary::nameLess(sorted[i], sorted[i + 1])) << sorted[i];
        EXPECT_FALSE(QRTPresetLibrary::nameLess(sorted[i + 1], sorted[i])) << sorted[i];
    }
    // Names that differ only in case are equivalent, so neither is less than the other.
    EXPECT_FALSE(QRTPresetLibrary::nameLess("Kick", "kick"));
    EXPECT_FALSE(QRTPresetLibrary::nameLess("kick", "Kick"));
}

TEST_F(LibraryFolder, AtMost512EntriesPerCategory) {
    // Of 600 files in the root, 512 are kept, both in the main folder and in All.
    for (int i = 0; i < 600; ++i) preset("p" + std::to_string(1000 + i) + ".qrt");
    QRTPresetLibrary library(root());
    EXPECT_EQ(library.mainFolder().entries.size(), 512u);
    EXPECT_EQ(library.group(QRTPresetLibrary::kMyPresets).categories[0].entries.size(), 512u);
}

TEST_F(LibraryFolder, OnlyTheFirst127RootEntriesAreExamined) {
    for (int i = 0; i < 140; ++i) folder("f" + std::to_string(100 + i));
    QRTPresetLibrary library(root());
    // 127 entries, "." and ".." among them: at most 125 folders besides "All".
    const size_t count = library.group(QRTPresetLibrary::kMyPresets).categories.size();
    // Of 140 folders only 127 directory entries are read, and . and .. can take some of those
    // slots, so the test checks a range rather than an exact count.
    EXPECT_LE(count, 126u);
    EXPECT_GE(count, 124u);
}

TEST_F(LibraryFolder, LongNamesAreListedCutButLoadFromTheirOwnFile) {
    const std::string longName(70, 'L');
    folder(std::string(66, 'F'));
    preset(std::string(66, 'F') + "/" + longName + ".qrt", Velmora::makeFactoryRecord(23));
    QRTPresetLibrary library(root());
    const QRTPresetGroup& user = library.group(QRTPresetLibrary::kMyPresets);
    ASSERT_EQ(user.categories.size(), 2u);
    // Folder and file names are cut to 63 characters for display. Fetching still opens the file by
    // its full name, so the values of factory record 23 come back.
    EXPECT_EQ(user.categories[1].name, std::string(63, 'F'));
    ASSERT_EQ(user.categories[1].entries.size(), 1u);
    EXPECT_EQ(user.categories[1].entries[0].name, std::string(63, 'L'));
    double values[12];
    ASSERT_TRUE(library.fetchEntryValues(QRTPresetLibrary::kMyPresets, 1, 0, values));
    EXPECT_EQ(values[Velmora::Process], 0.5);
}

TEST_F(LibraryFolder, FetchingUserFiles) {
    QRTPresetRecord processOnly;
    std::strcpy(processOnly.name, "inside");
    processOnly.values[Velmora::Process] = 0.5f;
    preset("Good.qrt", Velmora::makeFactoryRecord(23));
    writeBytes(root() + "/Garbage.qrt", {1, 2, 3, 4, 5, 6, 7, 8});
    writeBytes(root() + "/Empty.qrt", {});

    // Only a Process record: the others load as 0.
    std::vector<uint8_t> only = QRTVelmoraState::buildSingleSetup(processOnly, 0, 100);
    // Keeps the header, the setup record and one 32-byte parameter record, and writes 2 into the
    // record count at byte 13 to match.
    only.resize(41 + 168 + 32);
    const int32_t two = 2;
    std::memcpy(only.data() + 13, &two, 4);
    writeBytes(root() + "/OnlyProcess.qrt", only);

    // No Process record: a setup record and Ratio only.
    std::vector<uint8_t> noProcess = QRTVelmoraState::buildSingleSetup(Velmora::makeFactoryRecord(5), 0, 100);
    // Removes the first parameter record after the setup record and sets the count at byte 13 to
    // the seven records left.
    noProcess.erase(noProcess.begin() + 41 + 168, noProcess.begin() + 41 + 168 + 32);
    const int32_t seven = 7;
    std::memcpy(noProcess.data() + 13, &seven, 4);
    writeBytes(root() + "/NoProcess.qrt", noProcess);

    QRTPresetLibrary library(root());
    const auto& all = library.group(QRTPresetLibrary::kMyPresets).categories[0].entries;
    // Looks an entry up by name in All, because the scan decides the order.
    auto fetch = [&](const std::string& name, double (&values)[12]) {
        for (int32_t i = 0; i < static_cast<int32_t>(all.size()); ++i)
            if (all[i].name == name) return library.fetchEntryValues(QRTPresetLibrary::kMyPresets, 0, i, values);
        ADD_FAILURE() << name << " not listed";
        return false;
    };
    double values[12];
    ASSERT_TRUE(fetch("Good", values));
    EXPECT_EQ(values[Velmora::Process], 0.5);
    // Values are stored as floats, so Output is compared in float precision.
    EXPECT_FLOAT_EQ(static_cast<float>(values[Velmora::Output]), 0.1f);

    ASSERT_TRUE(fetch("OnlyProcess", values));
    EXPECT_EQ(values[Velmora::Process], 0.5);
    // Parameters with no record in the file come back as 0.
    for (uint32_t id : {2u, 3u, 4u, 5u, 6u, 7u}) EXPECT_EQ(values[id], 0.0) << id;

    // A file without its Process record is refused, as are a garbage file and an empty one.
    EXPECT_FALSE(fetch("NoProcess", values));
    EXPECT_FALSE(fetch("Garbage", values));
    EXPECT_FALSE(fetch("Empty", values));

    ::unlink((root() + "/Good.qrt").c_str());  // deleted after the scan
    // Fetching reads the file again, so a preset deleted after the scan fails to load.
    EXPECT_FALSE(fetch("Good", values));

    // Entry 512 is past the per-category cap, category 128 and entry -1 are out of range, and 7
    // names no group; each is refused.
    EXPECT_FALSE(library.fetchEntryValues(QRTPresetLibrary::kMyPresets, 0, 512, values));
    EXPECT_FALSE(library.fetchEntryValues(QRTPresetLibrary::kMyPresets, 128, 0, values));
    EXPECT_FALSE(library.fetchEntryValues(QRTPresetLibrary::kApplication, 0, -1, values));
    EXPECT_FALSE(library.fetchEntryValues(7, 0, 0, values));
}

TEST_F(LibraryFolder, BigEndianFileLoadsTheSameValues) {
    const QRTPresetRecord record = Velmora::makeFactoryRecord(24);
    std::vector<uint8_t> b = QRTVelmoraState::buildSingleSetup(record, 0, 100);
    // Reverses the four bytes at off, turning one 32-bit field into the other byte order.
    auto swapAt = [&](size_t off) { std::reverse(b.begin() + static_cast<long>(off), b.begin() + static_cast<long>(off) + 4); };
    swapAt(0);
    // Byte 4 is left alone; the header's 4-byte fields after the magic run from byte 5 up to 41.
    for (size_t off = 5; off < 41; off += 4) swapAt(off);
    for (size_t pos = 41; pos < b.size();) {
        int32_t type, length;
        // Type and length are read before swapping, so the walk uses them in the order they were
        // written.
        std::memcpy(&type, &b[pos], 4);
        std::memcpy(&length, &b[pos + 4], 4);
        for (size_t off : {0, 4, 8}) swapAt(pos + off);
        // Type 1 records carry two more 4-byte fields, at 12 and 24, that also need swapping. A
        // record's length counts the bytes after its 12-byte header.
        if (type == 1) {
            swapAt(pos + 12);
            swapAt(pos + 24);
        }
        pos += 12 + static_cast<size_t>(length);
    }
    // The swapped magic must read QVLM before the file is handed to the library.
    ASSERT_EQ(0, std::memcmp(b.data(), "QVLM", 4));
    writeBytes(root() + "/Weeps.qrt", b);

    QRTPresetLibrary library(root());
    double values[12];
    ASSERT_TRUE(library.fetchEntryValues(QRTPresetLibrary::kMyPresets, 0, 0, values));
    for (uint32_t id : {0u, 2u, 3u, 4u, 5u, 6u, 7u}) EXPECT_EQ(values[id], record.values[id]) << id;
}

TEST_F(LibraryFolder, ScanWritesTwoTraceLinesPerFolder) {
    folder("Drums");
    std::vector<std::string> lines;
    QRTDebug::setSink([&](std::string_view text) { lines.emplace_back(text); });
    QRTPresetLibrary library(root());
    QRTDebug::setSink({});
    // Each scanned folder, root first, logs the main preset folder and then the folder being
    // searched, so one subfolder gives four lines.
    EXPECT_EQ(lines, (Names{"\nPlugin's Main Preset Folder:" + root(), "\nLooking for *.qrt files in:" + root(),
                            "\nPlugin's Main Preset Folder:" + root(),
                            "\nLooking for *.qrt files in:" + root() + "/Drums"}));
}

TEST_F(LibraryFolder, SaveRescansAndKeepsTheOldFileOnFailure) {
    QRTPresetLibrary library(root());
    std::string written;
    // Saving through the library normalises the name and rescans, so Mix is listed at once.
    ASSERT_TRUE(library.savePresetFile(root() + "/Mix.qrt.qrt", Velmora::makeFactoryRecord(29), 0, 100, &written));
    EXPECT_EQ(written, root() + "/Mix.qrt");
    EXPECT_EQ(names(library.group(QRTPresetLibrary::kMyPresets).categories[0]), Names{"Mix"});

    // A target inside something that is not a folder cannot be written.
    EXPECT_FALSE(library.savePresetFile(root() + "/Mix.qrt/Inner", Velmora::makeFactoryRecord(29), 0, 100));
    // The failed save leaves the earlier 433-byte file as it was.
    EXPECT_EQ(presets_test::readBytes(root() + "/Mix.qrt").size(), 433u);
}

TEST_F(LibraryFolder, OpeningTheFolderReportsFailureInAMessageBox) {
    QRTPresetLibrary library(root());
    std::vector<std::pair<std::string, std::string>> boxes;
    QRTShell::setMessageBoxPresenter([&](const std::string& text, const std::string& caption) {
        boxes.emplace_back(text, caption);
    });
    // The verdict, and with it the box, comes from the idle tick's dispatch, never from
    // inside the call.
    auto tickUntilSettled = [] {
        // dispatchOpenVerdicts is ticked while it reports pending work, every 5 ms for at most
        // 4000 ticks, about 20 seconds.
        for (int i = 0; i < 4000 && QRTShell::dispatchOpenVerdicts(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // The false program exits with failure, so one box must appear; the later run with true
    // succeeds and adds none.
    QRTShell::setOpenProgram("false");
    EXPECT_TRUE(library.openPresetFolder()) << "the opener started";
    // Right after the call, no box exists yet.
    EXPECT_TRUE(boxes.empty());
    tickUntilSettled();
    EXPECT_EQ(boxes.size(), 1u);
    QRTShell::setOpenProgram("true");
    EXPECT_TRUE(library.openPresetFolder());
    tickUntilSettled();
    QRTShell::setOpenProgram("");
    QRTShell::setMessageBoxPresenter({});
    // Still one box after the successful open.
    ASSERT_EQ(boxes.size(), 1u);
    // The box text is fixed, and its caption is the root that could not be opened.
    EXPECT_EQ(boxes[0].first, "Could not open user's preset folder");
    EXPECT_EQ(boxes[0].second, root());
}

TEST(PresetLibraryRoot, ProfileFolderThenHome) {
    TempDir dir;
    {
        // With USERPROFILE set, the root lies under its Documents folder, and the missing folders
        // are created.
        presets_test::EnvGuard profile("USERPROFILE", dir.path() + "/profile");
        ::mkdir((dir.path() + "/profile").c_str(), 0777);
        const std::string root = QRTPresetLibrary::defaultRoot();
        EXPECT_EQ(root, dir.path() + "/profile/Documents/Vantreel/User Presets/QRT Velmora");
        struct stat info {};
        EXPECT_EQ(::stat(root.c_str(), &info), 0) << "folders are created";
    }
    {
        // An empty USERPROFILE counts as unset, so the root falls back to HOME.
        presets_test::EnvGuard profile("USERPROFILE", "");
        presets_test::EnvGuard home("HOME", dir.path() + "/home");
        ::mkdir((dir.path() + "/home").c_str(), 0777);
        EXPECT_EQ(QRTPresetLibrary::defaultRoot(), dir.path() + "/home/Documents/Vantreel/User Presets/QRT Velmora");
    }
}

TEST_F(LibraryFolder, NamesUpToTheFileNameLimitSaveAndBadNamesDoNot) {
    QRTPresetLibrary library(root());
    // 251 bytes + ".qrt" = 255: the old temporary name pushed such names past the limit.
    for (size_t length : {233u, 245u, 251u}) {
        const std::string name(length, 'p');
        std::string error;
        EXPECT_TRUE(library.savePresetFile(root() + "/" + name, Velmora::makeFactoryRecord(3), 0, 100, nullptr, &error))
            << length << ": " << error;
        EXPECT_EQ(presets_test::readBytes(root() + "/" + name + ".qrt").size(), 433u) << length;
    }
    // Each of these names is refused with an error that mentions control characters.
    for (const char* bad : {"/ .qrt", "/Two\nlines", "/Tab\tbed"}) {
        std::string error;
        EXPECT_FALSE(library.savePresetFile(root() + bad, Velmora::makeFactoryRecord(3), 0, 100, nullptr, &error));
        EXPECT_NE(error.find("control characters"), std::string::npos) << error;
    }
    // Only the three long names were saved, so All holds three entries.
    EXPECT_EQ(library.entryCount(QRTPresetLibrary::kMyPresets, 0), 3);
}

TEST_F(LibraryFolder, AFifoNamedLikeAPresetIsNotListedAndNeverBlocks) {
    preset("Real.qrt");
    // A named pipe ending in .qrt: opening it to read could wait forever, so the scan must leave
    // it out.
    ASSERT_EQ(::mkfifo((root() + "/Pipe.qrt").c_str(), 0600), 0);
    QRTPresetLibrary library(root());
    EXPECT_EQ(names(library.group(QRTPresetLibrary::kMyPresets).categories[0]), Names{"Real"});
    double values[12];
    // Entry 0 is Real, the only listed file.
    EXPECT_TRUE(library.fetchEntryValues(QRTPresetLibrary::kMyPresets, 0, 0, values));
}
