#pragma once

// Reading and writing the texts hosts show for parameter values (VST3 and CLAP ask the
// plug-in for them, and hand back what the user types). Locale-free: a host may run with
// a locale whose decimal mark is a comma, which would make strtod and printf read "3.5"
// as 3 and write "3,50".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace QRT_DPF {

// `text` without surrounding white space and without a trailing `unit` (any case, with or
// without a space before it: "12 dB", "12dB", "12 db").
std::string_view withoutUnit(std::string_view text, std::string_view unit);

// Reads the number at the start of `text`: an optional sign, digits with an optional
// decimal point or comma ("3.5", "3,5", "+1", "-.5"); no exponent, no "inf" or "nan".
// Returns how many characters it took, 0 when `text` does not start with a number.
size_t readNumber(std::string_view text, double& value);
// True when the whole of `text` is one such number.
bool parseNumber(std::string_view text, double& value);

// `value` with exactly `decimals` decimals ("-6.02").
std::string fixedText(double value, int decimals);

// The index of the label `text` names, or -1. A label matches its own text in any case
// ("valve" for "Valve"), and a label made of a number between an optional prefix and
// suffix also matches that number with or without them, in any notation ("4" or "4.0:1"
// for "4:1", "0.4" for "x0.4", "1" for "+1").
int findLabel(std::string_view text, const std::vector<std::string>& labels);

}  // namespace QRT_DPF
