/*
 * Helpers that read and write the texts of parameter values. withoutUnit strips a typed unit, and
 * readNumber reads a decimal number taking '.' or ',' as the point; parseNumber and splitNumber
 * both build on it. fixedText prints a set number of decimals. findLabel matches typed text to an
 * enumeration label, first by case-blind equality and then by the label's number with any typed
 * prefix or suffix.
 */
#include "QRT_DPF_ValueText.h"

#include <charconv>
#include <cmath>

namespace QRT_DPF {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Case is folded for ASCII letters only.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool startsNumber(char c) { return isDigit(c) || c == '+' || c == '-' || c == '.' || c == ','; }

// A text cut around its first number: "x0.4" is "x", 0.4, "".
struct NumberParts {
    std::string_view prefix, suffix;
    double number = 0.0;
};
// The search stops at the first character that could start a number. If no number can be read from
// there, it fails even when one follows later: "a.b3" stops at '.' and gives false.
bool splitNumber(std::string_view text, NumberParts& parts) {
    size_t start = 0;
    while (start < text.size() && !startsNumber(text[start])) ++start;
    const size_t length = readNumber(text.substr(start), parts.number);
    if (length == 0) return false;
    parts.prefix = text.substr(0, start);
    parts.suffix = text.substr(start + length);
    return true;
}

}  // namespace

std::string_view withoutUnit(std::string_view text, std::string_view unit) {
    text = trimmed(text);
    // The unit is matched case-blind at the end, so "3 DB" with unit "dB" becomes "3". A text that
    // is only the unit becomes "".
    if (!unit.empty() && text.size() >= unit.size() && sameText(text.substr(text.size() - unit.size()), unit))
        text = trimmed(text.substr(0, text.size() - unit.size()));
    return text;
}

size_t readNumber(std::string_view text, double& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // "0" + whole digits + "." + fraction digits + "0": what from_chars reads in any case.
    std::string digits = "0";
    size_t count = 0;
    while (i < text.size() && isDigit(text[i])) digits += text[i++], ++count;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        digits += '.';
        ++i;
        while (i < text.size() && isDigit(text[i])) digits += text[i++], ++count;
        digits += '0';
    }
    // A sign or point with no digit on either side is not a number.
    if (count == 0) return 0;
    double v = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(v)) return 0;
    value = negative ? -v : v;
    // Returns how many characters of text were used, sign and point included; 0 means no number
    // was read, and value is then left unchanged.
    return i;
}

bool parseNumber(std::string_view text, double& value) {
    double v = 0.0;
    // The whole text must be the number, so "1.5x" or " 1.5" is refused.
    if (text.empty() || readNumber(text, v) != text.size()) return false;
    value = v;
    return true;
}

std::string fixedText(double value, int decimals) {
    // Room for the largest double in full (309 digits) with its sign, point and decimals.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A value to_chars cannot fit gives an empty string.
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

int findLabel(std::string_view text, const std::vector<std::string>& labels) {
    text = trimmed(text);
    if (text.empty()) return -1;
    for (size_t k = 0; k < labels.size(); ++k)
        if (sameText(text, labels[k])) return static_cast<int>(k);
    NumberParts typed;
    if (!splitNumber(text, typed)) return -1;
    for (size_t k = 0; k < labels.size(); ++k) {
        NumberParts label;
        // Numbers are compared as doubles, so a typed "0.50" matches a label "0.5".
        if (!splitNumber(labels[k], label) || label.number != typed.number) continue;
        // A part the user left out fits any label. With labels "x1" and "x2", typing "2" picks
        // index 1.
        const bool prefixFits = typed.prefix.empty() || sameText(typed.prefix, label.prefix);
        const bool suffixFits = typed.suffix.empty() || sameText(trimmed(typed.suffix), label.suffix);
        if (prefixFits && suffixFits) return static_cast<int>(k);
    }
    return -1;
}

}  // namespace QRT_DPF
