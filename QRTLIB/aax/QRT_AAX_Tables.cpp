/*
 * Builds, once per process, read-only tables from the product's parameter descriptions: each
 * index's label as its host identifier, whether each of the first kPortCount ids is automatable,
 * and the indices whose flags are exactly kParamMeter. The tables live in one function-local
 * static that the namespace-scope reference creates during static initialisation, so the lookup
 * functions afterwards only read it. kMeterIDs and the sentinel float are independent constants
 * beside them.
 */
#include "QRT_AAX_Tables.h"

#include <array>
#include <bit>
#include <cstring>

#include "VelmoraParameters.h"

namespace QRT_AAX {
namespace {

struct Tables {
    std::array<std::array<char, 32>, kIdentifierCount> identifiers{};
    std::array<bool, kPortCount> ports{};
    // One slot more than meters exist, so the list still ends with -1 when all 64 are found.
    std::array<int32_t, kCustomMeterCount + 1> meters{};

    Tables() {
        for (int32_t i = 0; i < kIdentifierCount; ++i) {
            const char* label = Velmora::getParameterLabel(static_cast<uint32_t>(i));
            // At most 31 characters are copied, and the value-initialised arrays keep byte 31
            // zero, so every entry stays null-terminated even when a long label is cut.
            std::strncpy(identifiers[static_cast<size_t>(i)].data(), label, 31);
        }
        for (int32_t id = 0; id < kPortCount; ++id)
            ports[static_cast<size_t>(id)] =
                (Velmora::getParameterFlags(static_cast<uint32_t>(id)) & Velmora::kParamAutomatable) != 0;
        meters.fill(-1);
        size_t n = 0;
        // Flags must equal kParamMeter exactly, not just contain it; matches are appended in index
        // order and the scan stops after 64, leaving -1 in every unused slot.
        for (int32_t i = 0; i < kIdentifierCount && n < kCustomMeterCount; ++i)
            if (Velmora::getParameterFlags(static_cast<uint32_t>(i)) == Velmora::kParamMeter) meters[n++] = i;
    }
};

const Tables& tables() {
    // The language guarantees the static is built exactly once, on the first call, even if several
    // threads arrive together.
    static const Tables t;
    return t;
}
// Build the tables while the module loads, before any entry point runs.
[[maybe_unused]] const Tables& gTablesAtLoad = tables();

}  // namespace

const AAX_CTypeID kMeterIDs[kMeterCount] = {
    AAX_FourChar("mtrI"), AAX_FourChar("mtrO"), AAX_FourChar("mtGR"),
    // custom meters: note the order of the last letters (... P R S T U W Q X Y Z V)
    AAX_FourChar("mtcA"), AAX_FourChar("mtcB"), AAX_FourChar("mtcC"), AAX_FourChar("mtcD"),
    AAX_FourChar("mtcE"), AAX_FourChar("mtcF"), AAX_FourChar("mtcG"), AAX_FourChar("mtcH"),
    AAX_FourChar("mtcI"), AAX_FourChar("mtcJ"), AAX_FourChar("mtcK"), AAX_FourChar("mtcL"),
    AAX_FourChar("mtcM"), AAX_FourChar("mtcN"), AAX_FourChar("mtcO"), AAX_FourChar("mtcP"),
    AAX_FourChar("mtcR"), AAX_FourChar("mtcS"), AAX_FourChar("mtcT"), AAX_FourChar("mtcU"),
    AAX_FourChar("mtcW"), AAX_FourChar("mtcQ"), AAX_FourChar("mtcX"), AAX_FourChar("mtcY"),
    AAX_FourChar("mtcZ"), AAX_FourChar("mtcV"),
    AAX_FourChar("mrcA"), AAX_FourChar("mrcB"), AAX_FourChar("mrcC"), AAX_FourChar("mrcD"),
    AAX_FourChar("mrcE"), AAX_FourChar("mrcF"),
    AAX_FourChar("mttA"), AAX_FourChar("mttB"), AAX_FourChar("mttC"), AAX_FourChar("mttD"),
    AAX_FourChar("mttE"), AAX_FourChar("mttF"), AAX_FourChar("mttG"), AAX_FourChar("mttH"),
    AAX_FourChar("mttI"), AAX_FourChar("mttJ"), AAX_FourChar("mttK"), AAX_FourChar("mttL"),
    AAX_FourChar("mttM"), AAX_FourChar("mttN"), AAX_FourChar("mttO"), AAX_FourChar("mttP"),
    AAX_FourChar("mttR"), AAX_FourChar("mttS"), AAX_FourChar("mttT"), AAX_FourChar("mttU"),
    AAX_FourChar("mttW"), AAX_FourChar("mttQ"), AAX_FourChar("mttX"), AAX_FourChar("mttY"),
    AAX_FourChar("mttZ"), AAX_FourChar("mttV"),
    AAX_FourChar("mrtA"), AAX_FourChar("mrtB"), AAX_FourChar("mrtC"), AAX_FourChar("mrtD"),
    AAX_FourChar("mrtE"), AAX_FourChar("mrtF"),
};

const char* identifier(int32_t index) {
    // Out-of-range indices get a string literal, so callers never receive a null pointer.
    if (index < 0 || index >= kIdentifierCount) return "";
    return tables().identifiers[static_cast<size_t>(index)].data();
}

int32_t findIdentifier(const char* id) {
    if (!id) return -1;
    int32_t found = -1;
    // The loop does not stop at a match, so a later equal label overwrites found.
    for (int32_t i = 0; i < kIdentifierCount; ++i)
        if (std::strcmp(tables().identifiers[static_cast<size_t>(i)].data(), id) == 0) found = i;
    return found;
}

bool isPortParameter(int32_t id) { return id >= 0 && id < kPortCount && tables().ports[static_cast<size_t>(id)]; }

const int32_t* customMeterList() { return tables().meters.data(); }

// std::bit_cast reinterprets the fixed bit pattern without numeric conversion, so every call
// yields the same bits that ResetFieldData stores.
float unsetSentinel() { return std::bit_cast<float>(0xBFD53F7Du); }

}  // namespace QRT_AAX
