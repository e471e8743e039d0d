// Trace output is silent unless switched on.
#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "QRTDebugOutput.h"

// Each pair is a value for the variable and whether the text should reach stderr: an empty value
// and "0" both keep it silent, while "1" and "yes" switch it on.
TEST(DebugOutput, SilentUnlessTheVariableSwitchesItOn) {
    const std::pair<const char*, bool> cases[] = {{"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const auto& [value, shown] : cases) {
        presets_test::EnvGuard env(QRTDebug::kEnableVariable, value);
        testing::internal::CaptureStderr();
        QRTDebug::output("\nLooking for *.qrt files in:/x");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, shown ? "\nLooking for *.qrt files in:/x" : "") << value;
    }
    ::unsetenv(QRTDebug::kEnableVariable);
    // With the variable removed, not just set empty, the output is silent as well.
    testing::internal::CaptureStderr();
    QRTDebug::output("quiet");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
