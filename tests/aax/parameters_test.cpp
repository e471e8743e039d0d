// The host parameters as a host sees them, and which host-side changes reach the
// product.

#include <algorithm>

#include "aax_test_support.h"

using namespace aaxhost;
using namespace aaxtest;

namespace {

// Returns the host's change counter, or -1 if GetNumberOfChanges leaves its output unwritten. That
// keeps a silent failure from looking like a real count.
int32_t changes(Instance& inst) {
    int32_t n = -1;
    inst.parameters().GetNumberOfChanges(&n);
    return n;
}

// A host-side edit logs "touch <id>" first, as the touch/set/release sequence at 116 shows. So the
// presence of that entry marks a value written back to the product.
bool wroteBack(const Instance& inst, const std::string& id) {
    return std::find(inst.automationLog.begin(), inst.automationLog.end(), "touch " + id) != inst.automationLog.end();
}

}  // namespace

// Every parameter is read by its index and checked against the table: id, name, step count, type,
// default, and current normalized value. A fresh instance must sit exactly at its defaults.
TEST(Parameters, ExactlyEightWithTheirStepsAndDefaults) {
    auto inst = makeInstance();
    AAX_IEffectParameters& p = inst->parameters();
    struct Expected {
        std::string id, name;
        int32_t steps, type;
        double def;
    };
    // Rows are in index order. The ids run 0 and 2..7 after the bypass, so "1:" is never
    // registered; the loop at 61 checks this.
    const Expected expected[] = {
        {"MasterBypassID", "Master Bypass", 2, 0, 0.0}, {"0: Process", "0: Process", 128, 1, 1.0},
        {"2: Ratio", "2: Ratio", 128, 1, 0.5},          {"3: AttackRatio", "3: AttackRatio", 128, 1, 0.5},
        {"4: Time", "4: Time", 100, 1, 0.5},            {"5: Compression", "5: Compression", 100, 1, 0.5},
        {"6: Output", "6: Output", 300, 1, 0.15},       {"7: ValveLevel", "7: ValveLevel", 128, 1, 0.5},
    };
    int32_t count = 0;
    p.GetNumberOfParameters(&count);
    // Asserting the count first keeps the loop below from indexing past the eight-entry table.
    ASSERT_EQ(count, 8);
    for (int32_t i = 0; i < count; ++i) {
        const Expected& e = expected[i];
        std::string id, name;
        ASSERT_EQ(p.GetParameterIDFromIndex(i, &id), 0);
        EXPECT_EQ(id, e.id);
        p.GetParameterName(id.c_str(), &name);
        EXPECT_EQ(name, e.name);
        int32_t steps = 0, type = -1;
        p.GetParameterNumberOfSteps(id.c_str(), &steps);
        p.GetParameterType(id.c_str(), &type);
        EXPECT_EQ(steps, e.steps) << id;
        EXPECT_EQ(type, e.type) << id;
        double def = -1.0, value = -1.0;
        p.GetParameterDefaultNormalizedValue(id.c_str(), &def);
        p.GetParameterNormalizedValue(id.c_str(), &value);
        // The comparison is at float precision, so a value that passed through single precision
        // still matches the double literal.
        EXPECT_FLOAT_EQ(static_cast<float>(def), static_cast<float>(e.def)) << id;
        EXPECT_FLOAT_EQ(static_cast<float>(value), static_cast<float>(e.def)) << id;
    }
    // None of these ids has a host parameter, so each lookup gets -20001. This holds even though
    // "13: Gain Reduction" has display text (see the cases at 76).
    for (const char* unregistered : {"1:  ", "13: Gain Reduction", "PreviewID"}) {
        double v = 0.0;
        EXPECT_EQ(p.GetParameterNormalizedValue(unregistered, &v), -20001) << unregistered;
    }
}

TEST(Parameters, DisplayTexts) {
    auto inst = makeInstance();
    AAX_IEffectParameters& p = inst->parameters();
    struct Case {
        const char* id;
        double value;
        int32_t maxLength;
        const char* text;
    };
    const Case cases[] = {
        {"6: Output", 0.5, 31, "15.00"},
        {"6: Output", 0.5, 3, "15."},
        {"2: Ratio", 0.5, 31, "3:1"},
        {"0: Process", 1.0, 31, "Valve"},
        {"4: Time", 0.25, 31, "2.50"},
        {"13: Gain Reduction", 0.5, 31, "-6.02 dB "},
        {"13: Gain Reduction", 0.5, 5, "-6.02"},
        {"13: Gain Reduction", 0.0, 31, "-oo dB "},
    };
    for (const Case& c : cases) {
        // The string starts as "untouched" so that a call that never writes shows up as a
        // mismatch.
        std::string text = "untouched";
        EXPECT_EQ(p.GetParameterStringFromValue(c.id, c.value, &text, c.maxLength), 0) << c.id;
        EXPECT_EQ(text, c.text) << c.id << " " << c.value << " max " << c.maxLength;
    }
    std::string text = "untouched";
    // A near-miss id is refused and leaves the caller's string as it was.
    EXPECT_EQ(p.GetParameterStringFromValue("2: Ratios", 0.5, &text, 31), -20001);
    EXPECT_EQ(text, "untouched");

    // The bypass uses the platform's own display.
    EXPECT_EQ(p.GetParameterValueString("MasterBypassID", &text, 31), 0);
    // The bypass reads "on" at its default of 0, and "bypass" once the host sets it to 1.0.
    EXPECT_EQ(text, "on");
    inst->hostEdit("MasterBypassID", 1.0);
    EXPECT_EQ(p.GetParameterValueString("MasterBypassID", &text, 31), 0);
    EXPECT_EQ(text, "bypass");
}

// Playback changes the value without a touch. The change counter rises by one, nothing is written
// back, and replaying the same 0.75 does not count again.
TEST(Parameters, UntouchedHostChangeReachesPortsButNotTheProduct) {
    auto inst = makeInstance();
    const int32_t before = changes(*inst);
    EXPECT_EQ(inst->automationPlayback("2: Ratio", 0.75), 0);
    EXPECT_EQ(changes(*inst), before + 1);
    EXPECT_FALSE(wroteBack(*inst, "2: Ratio"));
    EXPECT_EQ(inst->automationPlayback("2: Ratio", 0.75), 0);
    EXPECT_EQ(changes(*inst), before + 1) << "an unchanged value is not a change";
}

TEST(Parameters, TouchedHostChangeIsWrittenBackAndRecorded) {
    auto inst = makeInstance();
    // A host edit produces exactly touch, set and release. The set line prints the value with six
    // decimals.
    EXPECT_EQ(inst->hostEdit("2: Ratio", 0.75), 0);
    EXPECT_EQ(inst->automationLog,
              (std::vector<std::string>{"touch 2: Ratio", "set 2: Ratio 0.750000", "release 2: Ratio"}));
    // The preset manager took the change: the saved state carries it.
    std::vector<uint8_t> state;
    ASSERT_EQ(inst->getChunk(kFullState, &state), 0);
    // valueOffset(0, 1) is slot 0's second parameter record. The records run through ids 0, 2, 3,
    // and so on, so this is id 2 (Ratio).
    EXPECT_FLOAT_EQ(f32(state, valueOffset(0, 1)), 0.75f);  // slot 0, second record: id 2
}

TEST(Parameters, ChangesFromOtherSourcesNeverReachTheProduct) {
    auto inst = makeInstance();
    // Each source sets a value scaled by its enumerator, and idle() runs before the log is read. A
    // write-back deferred to idle time would still be caught.
    for (AAX_EUpdateSource source : {AAX_eUpdateSource_Parameter, AAX_eUpdateSource_Chunk, AAX_eUpdateSource_Delay}) {
        inst->automationLog.clear();
        EXPECT_EQ(inst->parameters().UpdateParameterNormalizedValue("5: Compression", 0.1 * static_cast<int>(source), source), 0);
        inst->idle();
        EXPECT_FALSE(wroteBack(*inst, "5: Compression")) << source;
    }
    // Unregistered ids, including the blank id 9, are refused with -20001 whatever the source.
    EXPECT_EQ(inst->parameters().UpdateParameterNormalizedValue("9:  ", 0.5, AAX_eUpdateSource_Unspecified), -20001);
    EXPECT_EQ(inst->parameters().UpdateParameterNormalizedValue("nothing", 0.5, AAX_eUpdateSource_Unspecified), -20001);
}

TEST(Parameters, ControlsChunkRestoresHostValuesOnly) {
    auto a = makeInstance();
    a->hostEdit("4: Time", 0.8);
    a->hostEdit("MasterBypassID", 1.0);
    std::vector<uint8_t> controls;
    AAX_SPlugInChunkHeader header{};
    // The header carries the chunk's name and a size equal to the bytes returned.
    ASSERT_EQ(a->getChunk(AAX_ControlsChunkID, &controls, &header), 0);
    EXPECT_STREQ(header.fName, "Complete Controls State");
    EXPECT_EQ(header.fSize, static_cast<int32_t>(controls.size()));

    auto b = makeInstance();
    bool equal = true;
    ASSERT_EQ(b->compareChunk(AAX_ControlsChunkID, controls.data(), controls.size(), &equal), 0);
    // A fresh instance differs from a's saved controls until the chunk is applied. After that,
    // compareChunk reports equal (158).
    EXPECT_FALSE(equal);
    ASSERT_EQ(b->setChunk(AAX_ControlsChunkID, controls.data(), controls.size()), 0);
    double time = 0.0, bypass = 1.0;
    b->parameters().GetParameterNormalizedValue("4: Time", &time);
    b->parameters().GetParameterNormalizedValue("MasterBypassID", &bypass);
    EXPECT_DOUBLE_EQ(time, 0.8);
    // a's bypass of 1.0 is not carried over, so b's bypass stays at its default of 0.
    EXPECT_EQ(bypass, 0.0) << "the master bypass is not part of the controls chunk";
    EXPECT_FALSE(wroteBack(*b, "4: Time")) << "a chunk restore does not reach the product";
    ASSERT_EQ(b->compareChunk(AAX_ControlsChunkID, controls.data(), controls.size(), &equal), 0);
    EXPECT_TRUE(equal);

    // A damaged controls chunk is refused as a whole.
    std::vector<uint8_t> cut(controls.begin(), controls.end() - 3);
    // Dropping the last 3 bytes makes the whole chunk refused with -20008.
    EXPECT_EQ(b->setChunk(AAX_ControlsChunkID, cut.data(), cut.size()), -20008);
}
