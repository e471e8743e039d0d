/*
 * Answers the host's questions about each parameter slot: name, label, display text, step counts,
 * default and flags. The answers come from a per-id entry lookup plus a few text tables. Stepped
 * parameters show one of seven texts, continuous ones a two-decimal number from formatTwoDecimals,
 * and the gain-reduction output a decibel value. Labels are formatted once, while the module
 * loads, and are then handed out as pointers into a table that lives until it unloads.
 */
#include "VelmoraParameters.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Velmora {
namespace {

struct Entry {
    const char* name;
    uint32_t flags;
    int32_t fineSteps;
};

// Returns a pointer to a static constant entry, so callers may keep it; ids without an entry give
// null, and each caller substitutes its own empty answer.
const Entry* entryFor(uint32_t id) {
    static constexpr Entry kProcess{"Process", 9, 0};
    static constexpr Entry kRatio{"Ratio", 9, 0};
    static constexpr Entry kAttack{"AttackRatio", 9, 0};
    static constexpr Entry kTime{"Time", 9, 100};
    static constexpr Entry kCompression{"Compression", 9, 100};
    static constexpr Entry kOutput{"Output", 9, 300};
    static constexpr Entry kValve{"ValveLevel", 9, 0};
    static constexpr Entry kGainReduction{"Gain Reduction", 2, 0};
    switch (id) {
        case Process: return &kProcess;
        case Ratio: return &kRatio;
        case AttackRatio: return &kAttack;
        case Time: return &kTime;
        case Compression: return &kCompression;
        case Output: return &kOutput;
        case ValveLevel: return &kValve;
        case GainReduction: return &kGainReduction;
        default: return nullptr;
    }
}

constexpr const char* kRatioTexts[] = {"1.2:1", "1.5:1", "2:1", "3:1", "4:1", "6:1", "10:1"};
constexpr const char* kAttackTexts[] = {"x0.25", "x0.4", "x0.6", "x1", "x1.6", "x2.5", "x4"};
constexpr const char* kValveTexts[] = {"-3", "-2", "-1", "0", "+1", "+2", "+3"};

// Built when the module loads and kept until it unloads; the texts never change.
struct LabelTable {
    // One fixed-size, NUL-terminated label per slot; every slot in 0..kParameterSlotCount-1 is
    // filled, including ids whose name is the placeholder " ".
    std::array<std::array<char, kParameterTextSize>, kParameterSlotCount> texts{};
    LabelTable() {
        for (int id = 0; id < kParameterSlotCount; ++id) {
            char name[kParameterTextSize];
            getParameterName(static_cast<uint32_t>(id), name);
            // Labels are at most 31 characters; longer ones are cut.
            char full[2 * kParameterTextSize] = {};
            // The scratch buffer is twice the label size, so snprintf never cuts here; the copy
            // below keeps the first kParameterTextSize-1 bytes.
            std::snprintf(full, sizeof full, "%d: %s", id, name);
            std::memcpy(texts[id].data(), full, kParameterTextSize - 1);
            texts[id][kParameterTextSize - 1] = '\0';
        }
    }
};
const LabelTable& labels() {
    static const LabelTable table;
    return table;
}
// Build the table while the module loads rather than on first use.
[[maybe_unused]] const LabelTable& gLabelsAtLoad = labels();

// Copies the terminator too, so the destination needs strlen(text) + 1 bytes.
void copyText(char* out, const char* text) { std::memcpy(out, text, std::strlen(text) + 1); }

void showStepped(const char* const* texts, double value, char* out) {
    const int32_t index = stepIndex(value, 6);
    // An index outside 0..6 leaves the output text untouched.
    if (index >= 0 && index <= 6) copyText(out, texts[index]);
}

}  // namespace

void getParameterName(uint32_t id, char* name) {
    const Entry* e = entryFor(id);
    copyText(name, e ? e->name : " ");
}

const char* getParameterLabel(uint32_t id) {
    return id < static_cast<uint32_t>(kParameterSlotCount) ? labels().texts[id].data() : "";
}

void getParameterDisplay(uint32_t id, double value, char* text) {
    switch (id) {
        case Process: {
            // Same rounding as the processor's Process law: 0 gives "Off", 0.5 gives "Clear", 1
            // gives "Valve"; any other index also reads "Off".
            const auto index = static_cast<int32_t>(value + value + 0.5);
            copyText(text, index == 2 ? "Valve" : index == 1 ? "Clear" : "Off");
            return;
        }
        case Ratio: showStepped(kRatioTexts, value, text); return;
        case AttackRatio: showStepped(kAttackTexts, value, text); return;
        case ValveLevel: showStepped(kValveTexts, value, text); return;
        case Time:
            // Step index times 0.5, so index 10 reads "5.00"; Compression uses quarters and Output
            // halves in the same way.
            formatTwoDecimals(static_cast<float>(stepIndex(value, 20) * 0.5), text);
            return;
        case Compression:
            formatTwoDecimals(static_cast<float>(stepIndex(value, 40) * 0.25), text);
            return;
        case Output:
            formatTwoDecimals(static_cast<float>(stepIndex(value, 60) * 0.5), text);
            return;
        case GainReduction:
            // Values below 0.0001 (-80 dB) show "-oo". Otherwise the value is shown in decibels:
            // for example, 0.5 gives 20 × log10(0.5) = "-6.02".
            if (value < 0.0001)
                copyText(text, "-oo");
            else
                std::snprintf(text, kParameterTextSize, "%4.2f", 20.0 * std::log10(value));
            return;
        default: text[0] = '\0'; return;
    }
}

int32_t getParameterFineSteps(uint32_t id) {
    const Entry* e = entryFor(id);
    return e ? e->fineSteps : 0;
}

int32_t getParameterSteps(uint32_t id) {
    // Truncates a tenth of the fine steps: 100 gives 10, 300 gives 30, and 0 stays 0.
    return static_cast<int32_t>(getParameterFineSteps(id) * 0.1);
}

double getParameterDefault(uint32_t id) {
    switch (id) {
        case Process: return 1.0;
        case Output: return 0.15;
        case GainReduction: return 0.0;
        // Matches the factory "Default" preset: Process 1.0, Output 0.15, and 0.5 for everything
        // else.
        default: return 0.5;
    }
}

uint32_t getParameterFlags(uint32_t id) {
    const Entry* e = entryFor(id);
    return e ? e->flags : 0;
}

void formatTwoDecimals(float value, char* text) {
    double x = value;
    const double e = x * 100.0;
    // f is the part of the value in hundredths beyond the whole hundredths, with the same sign as
    // the value.
    const double f = e - std::trunc(e);
    // Adding one hundredth when f is at least about a half makes the truncating digit loop below
    // round to the nearest hundredth, halves away from zero. For example, 2.345f gives e ≈
    // 234.5000029, so x becomes about 2.355 and the text is "2.35".
    if (f >= 0.49999)
        x = 0.01 * (e + 1.0);
    else if (f <= -0.49999)
        x = 0.01 * (e - 1.0);

    const bool negative = x < 0.0;
    if (negative) {
        x = -x;
        // Values whose magnitude is too large to fit leave the text untouched; the negative limit
        // is one digit shorter because the sign takes a character.
        if (x > 9999999.0) return;
    } else if (x > 99999999.0) {
        return;
    }

    // At most eight characters, sign and point included: 12345.67 fits, while 123456.78 is cut to
    // "123456.7".
    constexpr int kBudget = 8;
    char buf[kBudget + 8];
    int len = 0;
    if (negative) buf[len++] = '-';

    double whole = std::trunc(x);
    double fraction = x - whole;
    char digits[16];
    int count = 0;
    auto w = static_cast<uint64_t>(whole);
    do {
        digits[count++] = static_cast<char>('0' + w % 10);
        w /= 10;
    } while (w != 0);
    while (count > 0 && len < kBudget) buf[len++] = digits[--count];
    if (len < kBudget) buf[len++] = '.';
    const int point = len;
    // Digits come from repeated multiplication by 10 with truncation, never from rounding, so the
    // earlier adjustment is what makes the result round.
    while (len < kBudget && len - point < 2) {
        fraction *= 10.0;
        const int digit = static_cast<int>(fraction);
        buf[len++] = static_cast<char>('0' + digit);
        fraction -= digit;
    }
    buf[len] = '\0';
    copyText(text, buf);
}

int32_t findParameterByName(const char* name) {
    for (uint32_t id = 0; id < static_cast<uint32_t>(kParameterSlotCount); ++id) {
        const Entry* e = entryFor(id);
        // Exact, case-sensitive match against the entry names, so "Gain Reduction" needs its
        // space; the result is -1 when nothing matches.
        if (e && std::strcmp(e->name, name) == 0) return static_cast<int32_t>(id);
    }
    return -1;
}

}  // namespace Velmora
