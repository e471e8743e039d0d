// Any text as a typed parameter value: the locale-free number reader agrees with strtod on
// everything it takes, and the label and unit helpers stay inside the text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../FuzzChecks.h"
#include "QRT_DPF_ValueText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    double value = 0.0;
    const size_t taken = QRT_DPF::readNumber(text, value);
    FUZZ_CHECK(taken <= text.size());
    if (taken > 0) {
        FUZZ_CHECK(std::isfinite(value));
        // The same characters, with a decimal comma as a point, read by the C library (this
        // program runs in the "C" locale).
        std::string c(text.substr(0, taken));
        for (char& ch : c)
            if (ch == ',') ch = '.';
        char* end = nullptr;
        const double expected = std::strtod(c.c_str(), &end);
        FUZZ_CHECK(end == c.c_str() + c.size());
        FUZZ_CHECK(expected == value);
    }
    double whole = 0.0;
    if (QRT_DPF::parseNumber(text, whole)) FUZZ_CHECK(taken == text.size() && whole == value);

    const std::string_view plain = QRT_DPF::withoutUnit(text, "dB");
    FUZZ_CHECK(plain.data() >= text.data() && plain.data() + plain.size() <= text.data() + text.size());
    static const std::vector<std::string> labels = {"1.2:1", "2:1", "3:1", "4:1", "6:1", "10:1", "x0.4", "+1", "-3",
                                                    "Off", "Clear", "Valve", "On"};
    const int label = QRT_DPF::findLabel(text, labels);
    FUZZ_CHECK(label >= -1 && label < static_cast<int>(labels.size()));
    // Any number read is written back with two decimals and read again.
    const std::string shown = QRT_DPF::fixedText(value, 2);
    double back = 0.0;
    FUZZ_CHECK(QRT_DPF::parseNumber(shown, back));
    FUZZ_CHECK(std::fabs(back - value) <= 0.005 + std::fabs(value) * 1e-15);
    return 0;
}
