// The presets as CLAP hosts' preset browsers see them: the factory bank with the browser's
// categories, user files with their folder, and a load by location that is a choice in
// the preset bar's browser (one undoable step, the setup named after the preset); a
// location that names no preset changes nothing and says why.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <cstring>
#include <set>

#include "PresetTestSupport.h"
#include "QRTPresetFile.h"
#include "QRTPresetLibrary.h"
#include "QRTPresetManager.h"
#include "QRTVelmoraState.h"
#include "QRT_DPF_PresetCatalogue.h"
#include "VelmoraFactoryBank.h"

namespace {

using QRT_DPF::PresetLocation;

// Each test starts with two user presets that share one record: Drums/Mine.qrt with every value at
// 0.25, and Top.qrt at the root, which differs only in value 3 (0.75). A load can be told apart by
// that value.
class PresetCatalogue : public presets_test::IsolatedUser {
protected:
    PresetCatalogue() {
        // controller_ is declared before manager_, so it is built first and handed to manager_.
        // The back-link to manager_ can only be set here, in the body.
        controller_.manager = &manager_;
        QRTPresetRecord record;
        qrtSetRecordName(record, "Mine");
        for (int i = 0; i < QRTPresetRecord::kValueCount; ++i) record.values[i] = 0.25f;
        ::mkdir((presetRoot() + "/Drums").c_str(), 0777);
        EXPECT_TRUE(QRTPresetFile::save(presetRoot() + "/Drums/Mine.qrt", record, 0, 100));
        record.values[3] = 0.75f;
        EXPECT_TRUE(QRTPresetFile::save(presetRoot() + "/Top.qrt", record, 0, 100));
        // Rescan so that the library's listing includes the two files just written.
        manager_.library()->rescanUserPresets();
    }

    // Wraps QRT_DPF::loadPreset. An empty location is passed as a null pointer, so a test can
    // express "no location". osError starts at -1 and error starts empty, so the caller sees
    // whatever loadPreset wrote. why and os are optional outputs.
    bool load(PresetLocation where, const std::string& location, const char* key, std::string* why = nullptr,
              int32_t* os = nullptr) {
        int32_t osError = -1;
        std::string error;
        const bool ok = QRT_DPF::loadPreset(manager_, where, location.empty() ? nullptr : location.c_str(), key,
                                            osError, error);
        if (why) *why = error;
        if (os) *os = osError;
        return ok;
    }

    presets_test::RecordingController controller_;
    QRTPresetManager manager_{&controller_};
};

// Checks each catalogued entry against the bank itself: the same order and name, and the load key
// "factory:<n>". There is exactly one category when the grouping's category index lies in
// 0..kFactoryCategoryCount-1, and none otherwise.
TEST_F(PresetCatalogue, FactoryBankListsEveryPresetWithTheBrowsersCategory) {
    const std::vector<QRT_DPF::CataloguedPreset> presets = QRT_DPF::factoryPresets();
    ASSERT_EQ(presets.size(), Velmora::kFactoryPresetCount);
    std::set<std::string> keys;
    for (uint32_t n = 0; n < presets.size(); ++n) {
        SCOPED_TRACE(n);
        char name[QRTPresetRecord::kNameSize + 1] = {};
        Velmora::PresetGrouping grouping;
        Velmora::getFactoryPreset(n, nullptr, name, &grouping);
        EXPECT_EQ(presets[n].name, name);
        EXPECT_EQ(presets[n].loadKey, "factory:" + std::to_string(n));
        keys.insert(presets[n].loadKey);
        if (grouping.category >= 0 && grouping.category < Velmora::kFactoryCategoryCount) {
            ASSERT_EQ(presets[n].categories.size(), 1u);
            EXPECT_EQ(presets[n].categories[0], Velmora::getFactoryCategoryName(grouping.category));
        } else {
            EXPECT_TRUE(presets[n].categories.empty());
        }
    }
    // A set of keys as large as the list shows that no two presets share a load key.
    EXPECT_EQ(keys.size(), presets.size());
}

TEST_F(PresetCatalogue, UserFilesAreNamedAndFiledByTheirFolder) {
    struct Case {
        std::string path, name, category;
    };
    // The third path reaches Top.qrt through Drums/.., so the folder must come from where the file
    // really lies, not from the path's text. It gets no category.
    for (const Case& c : {Case{presetRoot() + "/Drums/Mine.qrt", "Mine", "Drums"}, Case{presetRoot() + "/Top.qrt", "Top", ""},
                          Case{presetRoot() + "/Drums/../Top.qrt", "Top", ""}}) {
        SCOPED_TRACE(c.path);
        QRT_DPF::CataloguedPreset p;
        int32_t os = -1;
        std::string error;
        ASSERT_TRUE(QRT_DPF::userPresetInfo(c.path, p, os, error)) << error;
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.categories, c.category.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.category});
        // User presets carry no load key; they are loaded by file location with a null key.
        EXPECT_TRUE(p.loadKey.empty());
    }
}

// Loads factory preset 23, then a user file, and undoes both in turn. Each load is its own undo
// step, and the second undo returns the starting setup exactly.
TEST_F(PresetCatalogue, ALoadIsAnUndoableBrowserChoiceThatNamesTheSetup) {
    const QRTPresetRecord before = manager_.current();
    ASSERT_TRUE(load(PresetLocation::Plugin, "", "factory:23"));
    EXPECT_STREQ(manager_.current().name, "Vox");
    EXPECT_FALSE(manager_.currentModified());
    // Filed where the browser shows it: the Vocals column of the factory group.
    EXPECT_EQ(manager_.group(), QRTPresetLibrary::kApplication);
    // The entry the manager has selected is the factory preset with index 23.
    EXPECT_EQ(manager_.library()->entry(manager_.group(), manager_.category(), manager_.index())->factoryIndex, 23);
    ASSERT_TRUE(manager_.canUndo());

    ASSERT_TRUE(load(PresetLocation::File, presetRoot() + "/Drums/Mine.qrt", nullptr));
    EXPECT_STREQ(manager_.current().name, "Mine");
    EXPECT_EQ(manager_.group(), QRTPresetLibrary::kMyPresets);
    // The value is 0.25, not 0.75, so Drums/Mine.qrt loaded and not Top.qrt.
    EXPECT_FLOAT_EQ(manager_.current().values[3], 0.25f);

    manager_.undo();
    EXPECT_STREQ(manager_.current().name, "Vox");
    manager_.undo();
    EXPECT_STREQ(manager_.current().name, before.name);
    // Byte comparison of all values: undo restores them exactly, not just the name.
    EXPECT_EQ(std::memcmp(manager_.current().values, before.values, sizeof before.values), 0);
}

// Fresh.qrt is written after the fixture's rescan, and nothing rescans before the load. A load by
// location must therefore succeed for a file the library has not listed yet.
TEST_F(PresetCatalogue, AFileSavedAfterTheLastScanLoads) {
    QRTPresetRecord record;
    qrtSetRecordName(record, "Fresh");
    record.values[3] = 0.5f;
    ASSERT_TRUE(QRTPresetFile::save(presetRoot() + "/Drums/Fresh.qrt", record, 0, 100));
    ASSERT_TRUE(load(PresetLocation::File, presetRoot() + "/Drums/Fresh.qrt", nullptr));
    EXPECT_STREQ(manager_.current().name, "Fresh");
}

TEST_F(PresetCatalogue, ALocationThatNamesNoPresetChangesNothing) {
    presets_test::writeBytes(presetRoot() + "/Broken.qrt", {1, 2, 3});
    presets_test::TempDir elsewhere;
    // A valid preset copied outside the preset root, so its refusal can only come from where it
    // lies.
    ASSERT_TRUE(::system(("cp '" + presetRoot() + "/Top.qrt' '" + elsewhere.path() + "/Top.qrt'").c_str()) == 0);
    struct Case {
        PresetLocation where;
        std::string location;
        const char* key;
        int32_t os;
        const char* says;
    };
    // Each case gives the OS error expected (0 when the refusal is not an OS failure) and a phrase
    // the reason must contain. The key cases cover an index with no preset, trailing junk after
    // the number, an empty number and no key at all. The last case uses a location kind outside
    // the enum.
    const Case cases[] = {
        {PresetLocation::File, presetRoot() + "/Gone.qrt", nullptr, ENOENT, "no preset file"},
        {PresetLocation::File, presetRoot() + "/Broken.qrt", nullptr, 0, "not a preset file"},
        {PresetLocation::File, elsewhere.path() + "/Top.qrt", nullptr, 0, "is outside the user preset folder"},
        {PresetLocation::File, presetRoot(), nullptr, 0, "is a folder, not a preset file"},
        {PresetLocation::File, "", nullptr, 0, "unknown preset location"},
        {PresetLocation::Plugin, "", "factory:33", 0, "no factory preset"},
        {PresetLocation::Plugin, "", "factory:1x", 0, "no factory preset"},
        {PresetLocation::Plugin, "", "factory:", 0, "no factory preset"},
        {PresetLocation::Plugin, "", nullptr, 0, "no factory preset"},
        {static_cast<PresetLocation>(7), "", "factory:1", 0, "unknown preset location"},
    };
    // A snapshot taken once. After every refused load, the setup must be byte-identical and undo
    // availability unchanged, so a refusal leaves no trace in the setup or the history.
    const QRTPresetRecord before = manager_.current();
    const bool couldUndo = manager_.canUndo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location + " " + (c.key ? c.key : "(no key)"));
        std::string why;
        int32_t os = -1;
        EXPECT_FALSE(load(c.where, c.location, c.key, &why, &os));
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        EXPECT_EQ(os, c.os);
        EXPECT_EQ(std::memcmp(&manager_.current(), &before, sizeof before), 0);
        EXPECT_EQ(manager_.canUndo(), couldUndo);
    }
}

// The host's crawl finds every .qrt file at any depth: what discovery offers must be what
// a load takes, and what it refuses it refuses with the true reason.
TEST_F(PresetCatalogue, DiscoveryOffersExactlyWhatLoads) {
    const std::string root = presetRoot();
    QRTPresetRecord record;
    qrtSetRecordName(record, "x");
    for (float& v : record.values) v = 0.5f;
    const auto save = [&](const std::string& path) { EXPECT_TRUE(QRTPresetFile::save(path, record, 0, 100)) << path; };
    presets_test::TempDir elsewhere;
    // The tree holds a file two folder levels deep, one in a hidden folder, and a folder whose
    // name starts with byte 0x01. Together with the links, the FIFO and the huge file below, these
    // are the kinds a host's crawl can meet.
    std::system(("mkdir -p '" + root + "/deep/d1' '" + root + "/.hidden' '" + root + "/Many' '" + root +
                  "/\x01" "Ctl' '" + elsewhere.path() + "/folder'").c_str());
    save(root + "/deep/d1/level2.qrt");
    save(root + "/.hidden/h.qrt");
    save(root + "/Bad\xffName.qrt");
    save(root +  "/\x01" "Ctl/In.qrt");
    save(elsewhere.path() + "/Out.qrt");
    save(elsewhere.path() + "/folder/Linked.qrt");
    // OutLink points out of the root, InLink points at Top.qrt inside it, and LinkedFolder makes
    // an outside folder look like a first-level folder.
    ASSERT_EQ(::symlink((elsewhere.path() + "/Out.qrt").c_str(), (root + "/OutLink.qrt").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/Top.qrt").c_str(), (root + "/InLink.qrt").c_str()), 0);
    ASSERT_EQ(::symlink((elsewhere.path() + "/folder").c_str(), (root + "/LinkedFolder").c_str()), 0);
    ASSERT_EQ(::mkfifo((root + "/Pipe.qrt").c_str(), 0644), 0);
    {
        // A 2 GB file (sparse: it costs no disk).
        const int fd = ::open((root + "/Huge.qrt").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // 2LL << 30 is 2 147 483 648 bytes. The 64-bit literal keeps the shift from overflowing
        // int.
        ASSERT_EQ(::ftruncate(fd, 2LL << 30), 0);
        ::close(fd);
    }
    // More files in one folder than the browser lists: exactly the listed ones load.
    const std::vector<uint8_t> block = QRTVelmoraState::buildSingleSetup(record, 0, 100);
    // Eight more files than kMaxEntries in one folder. The count below expects exactly kMaxEntries
    // of them offered.
    for (int i = 0; i < QRTPresetLibrary::kMaxEntries + 8; ++i)
        presets_test::writeBytes(root + "/Many/p" + std::to_string(i) + ".qrt", block);
    // Rescan after every file exists, so the listing reflects the whole tree.
    manager_.library()->rescanUserPresets();

    // name and category are what hosts get, where a byte such as 0xff or 0x01 shows as '?'. setup
    // holds the stored setup name when it keeps the original bytes, as for Bad\xffName.
    struct Case {
        std::string path;
        bool loads;
        const char* says;  // the reason when refused
        int32_t os;
        const char* name = "";
        const char* category = "";
        const char* setup = nullptr;  // the setup's name when it is not the name hosts get
    };
    const std::vector<Case> cases = {
        {root + "/Top.qrt", true, "", 0, "Top"},
        {root + "/Drums/Mine.qrt", true, "", 0, "Mine", "Drums"},
        {root + "/InLink.qrt", true, "", 0, "InLink"},
        {root + "/Bad\xffName.qrt", true, "", 0, "Bad?Name", "", "Bad\xffName"},
        {root +  "/\x01" "Ctl/In.qrt", true, "", 0, "In", "?Ctl"},
        {root + "/deep/d1/level2.qrt", false, "deeper than the first level of folders", 0},
        {root + "/.hidden/h.qrt", false, "hidden folder", 0},
        {root + "/OutLink.qrt", false, "link to a file outside the user preset folder", 0},
        {root + "/LinkedFolder/Linked.qrt", false, "outside the user preset folder", 0},
        {root + "/Pipe.qrt", false, "is not a file but a FIFO", 0},
        {root + "/Huge.qrt", false, "larger than any preset file", EFBIG},
    };
    // Asks both the catalogue and a load about one path. They must agree on whether the path is
    // taken; when it is refused, both give a reason with the same phrase and report the same OS
    // error.
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.path);
        QRT_DPF::CataloguedPreset p;
        int32_t os = -1;
        std::string offerError;
        const bool offered = QRT_DPF::userPresetInfo(c.path, p, os, offerError);
        std::string loadError;
        int32_t loadOs = -1;
        // The load is tried even when the offer failed, so a file that loads without being offered
        // also fails the test.
        const bool loaded = load(PresetLocation::File, c.path, nullptr, &loadError, &loadOs);
        EXPECT_EQ(offered, c.loads) << offerError;
        EXPECT_EQ(loaded, c.loads) << loadError;
        if (c.loads) {
            EXPECT_EQ(p.name, c.name);
            EXPECT_EQ(p.categories, *c.category ? std::vector<std::string>{c.category} : std::vector<std::string>{});
            EXPECT_EQ(std::string(manager_.current().name), std::string(c.setup ? c.setup : c.name));
        } else {
            EXPECT_NE(offerError.find(c.says), std::string::npos) << offerError;
            EXPECT_NE(loadError.find(c.says), std::string::npos) << loadError;
            EXPECT_EQ(os, c.os);
            EXPECT_EQ(loadOs, c.os);
        }
    };
    for (const Case& c : cases) check(c);

    int listed = 0, offered = 0;
    for (int i = 0; i < QRTPresetLibrary::kMaxEntries + 8; ++i) {
        const std::string path = root + "/Many/p" + std::to_string(i) + ".qrt";
        QRT_DPF::CataloguedPreset p;
        int32_t os = 0;
        std::string error;
        const bool offers = QRT_DPF::userPresetInfo(path, p, os, error);
        offered += offers;
        if (!offers) {
            EXPECT_NE(error.find("beyond the 512 presets"), std::string::npos) << error;
        }
        // listed counts paths where the load's outcome matches the offer. It must reach every
        // file, not just kMaxEntries.
        listed += load(PresetLocation::File, path, nullptr) == offers;
    }
    EXPECT_EQ(offered, QRTPresetLibrary::kMaxEntries);
    EXPECT_EQ(listed, QRTPresetLibrary::kMaxEntries + 8) << "a file offered and not loaded, or the other way";

    // A folder that cannot be read says so (root reads every folder: not tried there).
    if (::geteuid() != 0) {
        ::chmod((root + "/Drums").c_str(), 0);
        // With the folder at mode 0, its file cannot be opened and the error is EACCES. The mode
        // is put back right after.
        check({root + "/Drums/Mine.qrt", false, "cannot be read", EACCES});
        ::chmod((root + "/Drums").c_str(), 0755);
    }
}

// A file replaced while it is loaded: the load applies the bytes it checked, or changes
// nothing; the setup is never named "error loading preset".
TEST_F(PresetCatalogue, ALoadAppliesWhatItCheckedWhileTheFileIsReplaced) {
    const std::string target = presetRoot() + "/Target.qrt";
    // The stash lies inside the preset root, so link and rename stay on one file system, which
    // both need.
    const std::string stash = presetRoot() + "/.stash";
    ::mkdir(stash.c_str(), 0777);
    QRTPresetRecord good;
    qrtSetRecordName(good, "Target");
    for (float& v : good.values) v = 0.625f;
    ASSERT_TRUE(QRTPresetFile::save(stash + "/good.qrt", good, 0, 100));
    presets_test::writeBytes(stash + "/bad.qrt", {1, 2, 3});
    // Target.qrt starts as a hard link to the good file, so it is valid before the swapper runs.
    ASSERT_EQ(::link((stash + "/good.qrt").c_str(), target.c_str()), 0);
    std::atomic<bool> stop{false};
    // Each swap links good.qrt or bad.qrt to a temporary name, then renames that over the target.
    // rename replaces it in one step, so the target is always one whole file, just possibly a
    // different one from moment to moment.
    std::thread swapper([&] {
        for (int n = 0; !stop.load(); ++n) {
            const std::string from = stash + (n % 2 ? "/good.qrt" : "/bad.qrt"), tmp = stash + "/next";
            ::unlink(tmp.c_str());
            if (::link(from.c_str(), tmp.c_str()) == 0) ::rename(tmp.c_str(), target.c_str());
        }
    });
    int loaded = 0, refused = 0;
    for (int i = 0; i < 600; ++i) {
        // Resets to factory preset 1 each round, so a refused load has a known setup to be
        // compared against.
        ASSERT_TRUE(load(PresetLocation::Plugin, "", "factory:1"));
        const QRTPresetRecord before = manager_.current();
        if (load(PresetLocation::File, target, nullptr)) {
            ++loaded;
            EXPECT_STREQ(manager_.current().name, "Target");
            EXPECT_FLOAT_EQ(manager_.current().values[3], 0.625f);
        } else {
            ++refused;
            // A refused load must leave the whole setup byte-identical, including its name.
            EXPECT_EQ(std::memcmp(&manager_.current(), &before, sizeof before), 0) << manager_.current().name;
        }
    }
    stop = true;
    swapper.join();
    // Only that loads ran is asserted; the split between loaded and refused depends on timing.
    EXPECT_GT(loaded + refused, 0);
}

}  // namespace
