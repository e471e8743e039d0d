// Reading and writing value texts without the process locale: numbers in either decimal
// mark, units and white space around them, and the enumeration labels matched by their
// text or their number. Malformed text is refused, never read as a part of itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "QRT_DPF_ValueText.h"

using namespace QRT_DPF;

// parseNumber accepts an optional sign, one decimal mark ('.' or ','), and digits on at least one
// side of it. Exponents, hex, inf, nan, white space, grouping and doubled signs are refused.
TEST(ValueText, ParsesWholeNumbersOnly) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const std::optional<double> refused;
    for (const Case& c : {Case{"3.5", 3.5}, Case{"3,5", 3.5}, Case{"+1", 1.0}, Case{"-3", -3.0}, Case{".5", 0.5},
                          Case{"-.25", -0.25}, Case{"10.", 10.0}, Case{"007", 7.0}, Case{"", refused},
                          Case{"+", refused}, Case{"-", refused}, Case{".", refused}, Case{"3.5.1", refused},
                          Case{"3 5", refused}, Case{" 3", refused}, Case{"1e3", refused}, Case{"0x10", refused},
                          Case{"inf", refused}, Case{"nan", refused}, Case{"--1", refused},
                          Case{"1,000.5", refused}}) {
        // A sentinel: a refused text must leave v untouched.
        double v = -99.0;
        const bool ok = parseNumber(c.text, v);
        ASSERT_EQ(ok, c.value.has_value()) << '"' << c.text << '"';
        if (ok) {
            EXPECT_DOUBLE_EQ(v, *c.value) << c.text;
        } else {
            EXPECT_EQ(v, -99.0) << "a refused text changed the value: " << c.text;
        }
    }
    // Far too many digits for a double: refused, not cut.
    double v = 0.0;
    // 400 nines is far above the largest double, about 1.8e308, so it is refused. 400 fraction
    // digits stay near 0.5556 and are read.
    EXPECT_FALSE(parseNumber(std::string(400, '9'), v));
    EXPECT_TRUE(parseNumber("0." + std::string(400, '5'), v));
    EXPECT_NEAR(v, 0.5555555555, 1e-9);
}

// withoutUnit trims white space and removes the unit only as a whole, case-blind, trailing word.
// "12 dBx" keeps its text because dBx is not the unit.
TEST(ValueText, StripsUnitAndSpace) {
    struct Case {
        const char* text;
        const char* unit;
        const char* left;
    };
    for (const Case& c : {Case{"12 dB", "dB", "12"}, Case{" 12dB ", "dB", "12"}, Case{"12 DB", "dB", "12"},
                          Case{"12", "dB", "12"}, Case{"dB", "dB", ""}, Case{"12 dBx", "dB", "12 dBx"},
                          Case{" 3.5 ", "", "3.5"}, Case{"\t\n", "", ""}})
        EXPECT_EQ(withoutUnit(c.text, c.unit), c.left) << '"' << c.text << '"';
}

// fixedText rounds to the given number of decimals, so -6.0206 gives "-6.02".
TEST(ValueText, WritesFixedDecimals) {
    EXPECT_EQ(fixedText(-6.0206, 2), "-6.02");
    EXPECT_EQ(fixedText(-60.0, 2), "-60.00");
    EXPECT_EQ(fixedText(0.0, 2), "0.00");
    EXPECT_EQ(fixedText(12.345, 1), "12.3");
    // Huge values are written in full (they came back empty beyond 10^61).
    const std::string huge = fixedText(6.5e74, 2);
    // 6.5e74 has 75 integer digits; with '.' and two decimals that makes 78 characters.
    EXPECT_EQ(huge.size(), 78u);
    double back = 0.0;
    EXPECT_TRUE(parseNumber(huge, back));
    EXPECT_EQ(back, 6.5e74);
    // The largest negative double has 309 integer digits; with the '-' that makes 310 characters.
    EXPECT_EQ(fixedText(-1.7976931348623157e308, 0).size(), 310u);
}

// findLabel matches a label's text case-blind, or matches a plain number against the label's
// number: "4" finds "4:1", "0.40" finds "x0.4", "1" finds "+1". Text carrying another label kind's
// decoration, such as "x4" for ratios, finds nothing, and -1 means no match.
TEST(ValueText, FindsLabelsByTextOrNumber) {
    const std::vector<std::string> ratio{"1.2:1", "1.5:1", "2:1", "3:1", "4:1", "6:1", "10:1"};
    const std::vector<std::string> attack{"x0.25", "x0.4", "x0.6", "x1", "x1.6", "x2.5", "x4"};
    const std::vector<std::string> level{"-3", "-2", "-1", "0", "+1", "+2", "+3"};
    const std::vector<std::string> mode{"Off", "Clear", "Valve"};
    struct Case {
        const std::vector<std::string>* labels;
        const char* text;
        int index;
    };
    for (const Case& c : {Case{&ratio, "4:1", 4}, Case{&ratio, "4", 4}, Case{&ratio, "4.0:1", 4},
                          Case{&ratio, "1,2:1", 0}, Case{&ratio, " 10:1 ", 6}, Case{&ratio, "5", -1},
                          Case{&ratio, "4:2", -1}, Case{&ratio, "x4", -1}, Case{&ratio, ":1", -1},
                          Case{&attack, "x0.4", 1}, Case{&attack, "X0.4", 1}, Case{&attack, "0.40", 1},
                          Case{&attack, "x0.5", -1}, Case{&attack, "0.4:1", -1}, Case{&level, "+1", 4},
                          Case{&level, "1", 4}, Case{&level, "0", 3}, Case{&level, "-0", 3}, Case{&level, "-3", 0},
                          Case{&level, "4", -1}, Case{&level, "x1", -1}, Case{&mode, "Valve", 2},
                          Case{&mode, "clear", 1}, Case{&mode, "OFF", 0}, Case{&mode, "1", -1},
                          Case{&mode, "Valves", -1}, Case{&mode, "", -1}})
        EXPECT_EQ(findLabel(c.text, *c.labels), c.index) << '"' << c.text << '"';
}
