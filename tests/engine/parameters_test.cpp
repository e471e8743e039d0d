/*
 * Covers the text side of the parameter table. It checks display strings at chosen values, stepped
 * values outside their lists, empty texts and names for reserved ids, and the labels, flags,
 * defaults, step counts and case-sensitive name lookup. It also checks formatTwoDecimals' rounding
 * and range guard. Two helpers wrap the C-style writers in std::string, and display pre-fills its
 * buffer so that a writer that leaves the text untouched shows up as "unchanged".
 */
#include <gtest/gtest.h>

#include <string>

#include "VelmoraParameters.h"

using namespace Velmora;

namespace {

std::string display(uint32_t id, double value) {
    char text[kParameterTextSize] = "unchanged";
    getParameterDisplay(id, value, text);
    return text;
}

std::string two(float v) {
    char text[kParameterTextSize] = {};
    formatTwoDecimals(v, text);
    return text;
}

}  // namespace

TEST(ParameterDisplay, TextsFollowTheQuantisationRule) {
    struct Case {
        uint32_t id;
        double value;
        const char* text;
    };
    // Process switches at 0.25 (Clear) and 0.75 (Valve), and a value above 1 shows Off. Time 0.52
    // and 0.53 straddle a display step, 5.00 against 5.50. Output 0.425 × 60 = 25.5 rounds up to
    // 26 half-dB steps, so it shows 13.00. GainReduction shows 20·log10(v), giving -6.02 for 0.5,
    // and "-oo" near zero.
    const Case cases[] = {
        {Process, 0.0, "Off"},        {Process, 0.24, "Off"},       {Process, 0.25, "Clear"},
        {Process, 0.74, "Clear"},     {Process, 0.75, "Valve"},     {Process, 1.0, "Valve"},
        {Process, 1.3, "Off"},        {Ratio, 0.0, "1.2:1"},        {Ratio, 1.0 / 12.0, "1.5:1"},
        {Ratio, 0.5, "3:1"},          {Ratio, 1.0, "10:1"},         {AttackRatio, 0.0, "x0.25"},
        {AttackRatio, 0.5, "x1"},     {AttackRatio, 1.0, "x4"},     {ValveLevel, 0.0, "-3"},
        {ValveLevel, 0.5, "0"},       {ValveLevel, 1.0, "+3"},      {Time, 0.5, "5.00"},
        {Time, 0.52, "5.00"},         {Time, 0.53, "5.50"},         {Time, 0.0, "0.00"},
        {Compression, 1.0, "10.00"},  {Compression, 0.375, "3.75"}, {Compression, 0.225, "2.25"},
        {Output, 1.0, "30.00"},       {Output, 0.15, "4.50"},       {Output, 0.425, "13.00"},
        {GainReduction, 0.0, "-oo"},  {GainReduction, 0.00009, "-oo"}, {GainReduction, 0.5, "-6.02"},
        {GainReduction, 1.0, "0.00"}, {GainReduction, 0.1, "-20.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(display(c.id, c.value), c.text) << "id " << c.id << " value " << c.value;
}

TEST(ParameterDisplay, SteppedValueOutsideTheListLeavesTheTextAlone) {
    // The Ratio list is indexed by value × 6 rounded: 13/12 × 6 = 6.5 rounds to 7, past the last
    // entry, so nothing is written, while 12.9/12 × 6 = 6.45 rounds to 6, which is 10:1.
    EXPECT_EQ(display(Ratio, 13.0 / 12.0), "unchanged");
    EXPECT_EQ(display(AttackRatio, -0.3), "unchanged");
    EXPECT_EQ(display(ValveLevel, 2.0), "unchanged");
    EXPECT_EQ(display(Ratio, 12.9 / 12.0), "10:1");
}

TEST(ParameterDisplay, ReservedIdsAreEmpty) {
    // Reserved ids, and id 40 beyond the table, write an empty string, overwriting the pre-filled
    // text.
    for (uint32_t id : {1u, 8u, 12u, 14u, 28u, 40u}) EXPECT_EQ(display(id, 0.5), "") << id;
}

TEST(ParameterTable, NamesLabelsFlagsDefaultsAndSteps) {
    char name[kParameterTextSize];
    for (uint32_t id : {1u, 8u, 12u, 14u, 28u}) {
        getParameterName(id, name);
        // Reserved ids are named with a single space; their labels therefore end in two spaces
        // after the colon.
        EXPECT_STREQ(name, " ") << id;
        EXPECT_EQ(getParameterFlags(id), 0u);
    }
    getParameterName(GainReduction, name);
    EXPECT_STREQ(name, "Gain Reduction");

    EXPECT_STREQ(getParameterLabel(0), "0: Process");
    EXPECT_STREQ(getParameterLabel(1), "1:  ");
    EXPECT_STREQ(getParameterLabel(3), "3: AttackRatio");
    EXPECT_STREQ(getParameterLabel(13), "13: Gain Reduction");
    EXPECT_STREQ(getParameterLabel(28), "28:  ");

    for (uint32_t id : kUserControls) EXPECT_EQ(getParameterFlags(id), 9u) << id;
    EXPECT_EQ(getParameterFlags(GainReduction), 2u);

    EXPECT_EQ(getParameterDefault(Process), 1.0);
    EXPECT_EQ(getParameterDefault(Output), 0.15);
    EXPECT_EQ(getParameterDefault(GainReduction), 0.0);
    EXPECT_EQ(getParameterDefault(Ratio), 0.5);
    // An id beyond the table still gets a default of 0.5.
    EXPECT_EQ(getParameterDefault(40), 0.5);

    // Fine steps are ten times the coarse steps for Time and Output, while Ratio reports no steps.
    EXPECT_EQ(getParameterFineSteps(Time), 100);
    EXPECT_EQ(getParameterSteps(Time), 10);
    EXPECT_EQ(getParameterFineSteps(Output), 300);
    EXPECT_EQ(getParameterSteps(Output), 30);
    EXPECT_EQ(getParameterSteps(Ratio), 0);

    EXPECT_EQ(findParameterByName("ValveLevel"), 7);
    // Name lookup is case-sensitive.
    EXPECT_EQ(findParameterByName("valvelevel"), -1);
}

TEST(FormatTwoDecimals, RoundsHalfAwayFromZeroAndKeepsTwoDecimals) {
    EXPECT_EQ(two(0.0f), "0.00");
    EXPECT_EQ(two(2.25f), "2.25");
    EXPECT_EQ(two(10.0f), "10.00");
    EXPECT_EQ(two(30.0f), "30.00");
    EXPECT_EQ(two(-6.5f), "-6.50");
    // 1.005f is stored as about 1.0049999952, yet prints 1.01, so the rounding does not follow the
    // exact binary value the way printf's %.2f would.
    EXPECT_EQ(two(1.005f), "1.01");
    EXPECT_EQ(two(-1.005f), "-1.01");
    EXPECT_EQ(two(1234.5f), "1234.50");
    // Every value the panel shows: multiples of 0.25 up to 30.
    for (int i = 0; i <= 120; ++i) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%.2f", i * 0.25);
        EXPECT_EQ(two(static_cast<float>(i * 0.25)), expected);
    }
}

TEST(FormatTwoDecimals, OutOfRangeLeavesTheTextAlone) {
    char text[kParameterTextSize] = "keep";
    // Values this large, positive or negative, are rejected and the buffer keeps its old text.
    formatTwoDecimals(1e9f, text);
    EXPECT_STREQ(text, "keep");
    formatTwoDecimals(-1e8f, text);
    EXPECT_STREQ(text, "keep");
}
