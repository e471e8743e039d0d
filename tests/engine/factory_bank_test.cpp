/*
 * Checks the factory bank through getFactoryPreset, which fills any of its three optional outputs
 * (values, name, grouping) for an index, together with findFactoryPreset, getFactoryCategoryName
 * and makeFactoryRecord. Named presets write only the seven user controls. Any unknown index falls
 * back to Init with the parameter defaults. The stored decimals must render to the intended panel
 * texts through getParameterDisplay.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "VelmoraFactoryBank.h"
#include "VelmoraParameters.h"

using namespace Velmora;

TEST(FactoryBank, NamedPresetsWriteOnlyTheSevenControls) {
    double values[12];
    // Filling every slot with 7.0 makes any slot the preset leaves alone stay visible.
    for (double& v : values) v = 7.0;
    getFactoryPreset(23, values, nullptr, nullptr);  // "Vox"
    EXPECT_EQ(values[Process], 0.5);
    EXPECT_EQ(values[Ratio], 0.5);
    EXPECT_EQ(values[AttackRatio], 0.5);
    EXPECT_EQ(values[Time], 0.35);
    EXPECT_EQ(values[Compression], 0.5);
    EXPECT_EQ(values[Output], 0.1);
    EXPECT_EQ(values[ValveLevel], 0.5);
    // Ids 1 and 8 to 11 are not user controls and keep the 7.0 filler.
    for (int id : {1, 8, 9, 10, 11}) EXPECT_EQ(values[id], 7.0) << id;

    getFactoryPreset(24, values, nullptr, nullptr);  // "Gently Weeps"
    EXPECT_EQ(values[Output], 0.0);
    EXPECT_EQ(values[Ratio], 0.0);
}

TEST(FactoryBank, AnyOtherIndexIsInitWithTheParameterDefaults) {
    // Indices 33 and up, up to the largest uint32_t, all fall back to Init; the grouping's
    // designer is reset to 0 even though it was pre-filled with 5.
    for (uint32_t index : {33u, 100u, 4294967295u}) {
        double values[12];
        for (double& v : values) v = 7.0;
        char name[24] = {};
        PresetGrouping grouping{-1, 5};
        getFactoryPreset(index, values, name, &grouping);
        EXPECT_STREQ(name, "Init");
        EXPECT_EQ(grouping.category, -1);
        EXPECT_EQ(grouping.designer, 0);
        // Init writes every one of the 12 slots, reserved ones included, with getParameterDefault.
        for (uint32_t id = 0; id < 12; ++id) EXPECT_EQ(values[id], getParameterDefault(id)) << id;
    }
}

TEST(FactoryBank, NamesCategoriesAndOrder) {
    char name[24];
    // A null values or grouping pointer is skipped, so a caller can ask for just the name.
    getFactoryPreset(32, nullptr, name, nullptr);
    EXPECT_STREQ(name, "Default");
    getFactoryPreset(10, nullptr, name, nullptr);
    EXPECT_STREQ(name, "Glue Things Together");

    PresetGrouping g{-1, 9};
    getFactoryPreset(0, nullptr, nullptr, &g);
    EXPECT_EQ(g.category, -1);
    EXPECT_EQ(g.designer, 0);
    getFactoryPreset(11, nullptr, nullptr, &g);
    EXPECT_EQ(g.category, kCategoryDrums);
    getFactoryPreset(16, nullptr, nullptr, &g);
    EXPECT_EQ(g.category, kCategoryVocals);
    getFactoryPreset(29, nullptr, nullptr, &g);
    EXPECT_EQ(g.category, kCategoryBusCompression);
    EXPECT_STREQ(getFactoryCategoryName(kCategorySpecial), "Special");

    // Matching ignores letter case, and an unknown name gives -1.
    EXPECT_EQ(findFactoryPreset("vox"), 23);
    EXPECT_EQ(findFactoryPreset("DEFAULT"), 0);
    EXPECT_EQ(findFactoryPreset("nope"), -1);
}

TEST(FactoryBank, DisplayTextsMatchTheBankTable) {
    // A few rows whose stored decimals must land on the intended panel positions.
    struct Row {
        uint32_t index;
        const char *ratio, *time, *compression, *output;
    };
    // Each row names a preset and the texts its Ratio, Time, Compression and Output values must
    // show; a stored decimal that sits a little off its step would display a neighbouring value.
    const Row rows[] = {
        {2, "1.5:1", "5.00", "5.00", "4.50"},   {10, "3:1", "6.00", "3.75", "4.00"},
        {11, "10:1", "0.00", "7.75", "13.00"},  {13, "2:1", "0.00", "6.50", "5.50"},
        {20, "3:1", "4.00", "5.00", "6.50"},    {28, "2:1", "3.50", "5.75", "2.50"},
        {29, "2:1", "4.00", "5.25", "3.50"},
    };
    for (const Row& r : rows) {
        // Zero-filled, because the named presets write only the user controls.
        double v[12] = {};
        getFactoryPreset(r.index, v, nullptr, nullptr);
        char t[32];
        getParameterDisplay(Ratio, v[Ratio], t);
        EXPECT_STREQ(t, r.ratio) << r.index;
        getParameterDisplay(Time, v[Time], t);
        EXPECT_STREQ(t, r.time) << r.index;
        getParameterDisplay(Compression, v[Compression], t);
        EXPECT_STREQ(t, r.compression) << r.index;
        getParameterDisplay(Output, v[Output], t);
        EXPECT_STREQ(t, r.output) << r.index;
    }
}

TEST(FactoryBank, RecordsAreNarrowedAndTerminated) {
    // makeFactoryRecord narrows the double values to float, so the exact comparison is against
    // 0.3f.
    const QRTPresetRecord r = makeFactoryRecord(9);
    EXPECT_STREQ(r.name, "Leveller");
    EXPECT_EQ(r.values[Output], 0.3f);
    // A named preset leaves reserved slot 1 at 0 in the record, while Init fills it with the
    // default 0.5.
    EXPECT_EQ(r.values[1], 0.0f);
    const QRTPresetRecord init = makeFactoryRecord(77);
    EXPECT_STREQ(init.name, "Init");
    EXPECT_EQ(init.values[1], 0.5f);
}
