#pragma once

// The data of the standard controls chunk ("Complete Controls State"). Our format,
// all integers little-endian, no padding:
//   u32 format version (AAX_CChunkDataParser::kVersion)
//   u32 entry count
//   per entry: u8 identifier length (1..255), the identifier's bytes (no NUL),
//              f64 normalised value
// Parsing is all or nothing: a chunk whose entries run past its size, or with a zero
// identifier length, is refused as a whole.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class AAX_CParameterManager;

class AAX_CChunkDataParser {
public:
    static constexpr int32_t kVersion = 1;

    using Entries = std::vector<std::pair<std::string, double>>;

    // Every parameter of the manager except those in `excluded`, in manager order.
    static std::vector<unsigned char> Build(const AAX_CParameterManager& manager,
                                            const std::vector<std::string>& excluded);
    static bool Parse(const unsigned char* data, uint32_t size, Entries* entries);
};
