// The presets as CLAP hosts' preset browsers see them: the factory bank with the browser's
// categories, user files with their folder, and a load by location that is a choice in
// the preset bar's browser (one undoable step, the setup named after the preset); a
// location that names no preset changes nothing and says why.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "PresetTestSupport.h"
#include "QRTPresetFile.h"
#include "QRTPresetLibrary.h"
#include "QRTPresetManager.h"
#include "QRT_DPF_PresetCatalogue.h"
#include "VelmoraFactoryBank.h"

namespace {

using QRT_DPF::PresetLocation;

class PresetCatalogue : public presets_test::IsolatedUser {
protected:
    PresetCatalogue() {
        controller_.manager = &manager_;
        QRTPresetRecord record;
        qrtSetRecordName(record, "Mine");
        for (int i = 0; i < QRTPresetRecord::kValueCount; ++i) record.values[i] = 0.25f;
        ::mkdir((presetRoot() + "/Drums").c_str(), 0777);
        EXPECT_TRUE(QRTPresetFile::save(presetRoot() + "/Drums/Mine.qrt", record, 0, 100));
        record.values[3] = 0.75f;
        EXPECT_TRUE(QRTPresetFile::save(presetRoot() + "/Top.qrt", record, 0, 100));
        manager_.library()->rescanUserPresets();
    }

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
    EXPECT_EQ(keys.size(), presets.size());
}

TEST_F(PresetCatalogue, UserFilesAreNamedAndFiledByTheirFolder) {
    struct Case {
        std::string path, name, category;
    };
    for (const Case& c : {Case{presetRoot() + "/Drums/Mine.qrt", "Mine", "Drums"}, Case{presetRoot() + "/Top.qrt", "Top", ""},
                          Case{presetRoot() + "/Drums/../Top.qrt", "Top", ""}}) {
        SCOPED_TRACE(c.path);
        QRT_DPF::CataloguedPreset p;
        int32_t os = -1;
        std::string error;
        ASSERT_TRUE(QRT_DPF::userPresetInfo(c.path, p, os, error)) << error;
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.categories, c.category.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.category});
        EXPECT_TRUE(p.loadKey.empty());
    }
}

TEST_F(PresetCatalogue, ALoadIsAnUndoableBrowserChoiceThatNamesTheSetup) {
    const QRTPresetRecord before = manager_.current();
    ASSERT_TRUE(load(PresetLocation::Plugin, "", "factory:23"));
    EXPECT_STREQ(manager_.current().name, "Vox");
    EXPECT_FALSE(manager_.currentModified());
    // Filed where the browser shows it: the Vocals column of the factory group.
    EXPECT_EQ(manager_.group(), QRTPresetLibrary::kApplication);
    EXPECT_EQ(manager_.library()->entry(manager_.group(), manager_.category(), manager_.index())->factoryIndex, 23);
    ASSERT_TRUE(manager_.canUndo());

    ASSERT_TRUE(load(PresetLocation::File, presetRoot() + "/Drums/Mine.qrt", nullptr));
    EXPECT_STREQ(manager_.current().name, "Mine");
    EXPECT_EQ(manager_.group(), QRTPresetLibrary::kMyPresets);
    EXPECT_FLOAT_EQ(manager_.current().values[3], 0.25f);

    manager_.undo();
    EXPECT_STREQ(manager_.current().name, "Vox");
    manager_.undo();
    EXPECT_STREQ(manager_.current().name, before.name);
    EXPECT_EQ(std::memcmp(manager_.current().values, before.values, sizeof before.values), 0);
}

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
    ASSERT_TRUE(::system(("cp '" + presetRoot() + "/Top.qrt' '" + elsewhere.path() + "/Top.qrt'").c_str()) == 0);
    struct Case {
        PresetLocation where;
        std::string location;
        const char* key;
        int32_t os;
        const char* says;
    };
    const Case cases[] = {
        {PresetLocation::File, presetRoot() + "/Gone.qrt", nullptr, ENOENT, "no preset file"},
        {PresetLocation::File, presetRoot() + "/Broken.qrt", nullptr, 0, "not a preset file"},
        {PresetLocation::File, elsewhere.path() + "/Top.qrt", nullptr, 0, "not in the user preset folder"},
        {PresetLocation::File, presetRoot(), nullptr, ENOENT, "no preset file"},
        {PresetLocation::File, "", nullptr, 0, "unknown preset location"},
        {PresetLocation::Plugin, "", "factory:33", 0, "no factory preset"},
        {PresetLocation::Plugin, "", "factory:1x", 0, "no factory preset"},
        {PresetLocation::Plugin, "", "factory:", 0, "no factory preset"},
        {PresetLocation::Plugin, "", nullptr, 0, "no factory preset"},
        {static_cast<PresetLocation>(7), "", "factory:1", 0, "unknown preset location"},
    };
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

}  // namespace
