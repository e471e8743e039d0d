/*
 * Serialises parameter values into the controls-chunk byte layout and reads them back. Build walks
 * the manager in index order and writes a header whose entry count is patched in after the loop.
 * Parse checks each length against the buffer before reading and hands its entries over only once
 * the whole chunk has been read.
 */
#include "AAX_CChunkDataParser.h"

#include <algorithm>
#include <cstring>

#include "AAX_Parameters.h"

namespace {

// Appends v little-endian, lowest byte first: 0x01020304 is written as 04 03 02 01.
void putU32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Reads four bytes at p as a little-endian value; the caller must ensure four bytes remain.
uint32_t getU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

std::vector<unsigned char> AAX_CChunkDataParser::Build(const AAX_CParameterManager& manager,
                                                      const std::vector<std::string>& excluded) {
    std::vector<unsigned char> out;
    putU32(out, kVersion);
    // Placeholder for the entry count, overwritten at bytes 4..7 once the skipped identifiers are
    // known.
    putU32(out, 0);
    uint32_t count = 0;
    for (int32_t i = 0; i < manager.NumParameters(); ++i) {
        const AAX_IParameter* p = manager.GetParameter(i);
        const std::string& id = p->Identifier();
        // An identifier that cannot fit the one-byte length (empty or over 255) is left out, so
        // the count covers only written entries.
        if (id.empty() || id.size() > 255) continue;
        if (std::find(excluded.begin(), excluded.end(), id) != excluded.end()) continue;
        out.push_back(static_cast<unsigned char>(id.size()));
        out.insert(out.end(), id.begin(), id.end());
        const double v = p->GetNormalizedValue();
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        // The double's bit pattern goes out as two little-endian halves, low word first.
        putU32(out, static_cast<uint32_t>(bits));
        putU32(out, static_cast<uint32_t>(bits >> 32));
        ++count;
    }
    for (int i = 0; i < 4; ++i) out[4 + static_cast<size_t>(i)] = static_cast<unsigned char>(count >> (8 * i));
    return out;
}

bool AAX_CChunkDataParser::Parse(const unsigned char* data, uint32_t size, Entries* entries) {
    entries->clear();
    if (!data || size < 8) return false;
    if (getU32(data) != static_cast<uint32_t>(kVersion)) return false;
    const uint32_t count = getU32(data + 4);
    size_t pos = 8;
    Entries parsed;
    for (uint32_t i = 0; i < count; ++i) {
        if (pos + 1 > size) return false;
        const size_t length = data[pos++];
        // An entry needs its length byte, the identifier and eight value bytes; with size 20 and a
        // 3-byte identifier whose length byte sits at 8, pos becomes 9 and 9+3+8 = 20 just fits.
        if (length == 0 || pos + length + 8 > size) return false;
        std::string id(reinterpret_cast<const char*>(data + pos), length);
        pos += length;
        const uint64_t bits = static_cast<uint64_t>(getU32(data + pos)) | (static_cast<uint64_t>(getU32(data + pos + 4)) << 32);
        pos += 8;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        parsed.emplace_back(std::move(id), v);
    }
    *entries = std::move(parsed);
    return true;
}
