#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// One preset as it lives in memory: a NUL-terminated name and the normalised values of
// the twelve stored parameter ids (slot n holds id n).
struct QRTPresetRecord {
    static constexpr int kNameSize = 24;
    static constexpr int kValueCount = 12;

    char name[kNameSize] = {};
    float values[kValueCount] = {};
};
static_assert(sizeof(QRTPresetRecord) == 72);

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence: a name cut in
// the middle of a character would print as invalid text wherever it is shown.
inline std::string_view qrtCutUtf8(std::string_view text, size_t limit) {
    if (text.size() <= limit) {
        // Drop a sequence that was already cut short at the end (older writers did that).
        size_t start = text.size();
        while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
        if (start == 0) return text;
        const auto lead = static_cast<unsigned char>(text[start - 1]);
        const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        return text.size() - (start - 1) < need ? text.substr(0, start - 1) : text;
    }
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Length of the well-formed UTF-8 sequence at the start of `text` (1..4), or 0 when it
// starts with a byte no such sequence starts with, an overlong form, a surrogate, a code
// point above U+10FFFF or a sequence cut short.
inline size_t qrtUtf8SequenceLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) return 1;
    size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 2;
    else if (b0 == 0xE0) need = 3, low = 0xA0;
    else if (b0 == 0xED) need = 3, high = 0x9F;
    else if (b0 >= 0xE1 && b0 <= 0xEF) need = 3;
    else if (b0 == 0xF0) need = 4, low = 0x90;
    else if (b0 >= 0xF1 && b0 <= 0xF3) need = 4;
    else if (b0 == 0xF4) need = 4, high = 0x8F;
    else return 0;
    if (text.size() < need) return 0;
    const auto b1 = static_cast<unsigned char>(text[1]);
    if (b1 < low || b1 > high) return 0;
    for (size_t k = 2; k < need; ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return 0;
    return need;
}

// Repairs a NUL-terminated name in place: every byte that is not part of well-formed
// UTF-8, and every control character, becomes '?', so a name from a damaged or foreign
// file shows as text and is saved again as valid text. Returns whether anything changed.
inline bool qrtRepairName(char* name) {
    bool changed = false;
    const std::string_view text(name);
    for (size_t i = 0; i < text.size();) {
        const size_t n = qrtUtf8SequenceLength(text.substr(i));
        const auto b = static_cast<unsigned char>(text[i]);
        if (n == 0 || b < 0x20 || b == 0x7F) {
            name[i] = '?';
            changed = true;
            ++i;
        } else {
            i += n;
        }
    }
    return changed;
}

// Sets a record's name (up to its first NUL), cut to 23 bytes on a character boundary.
inline void qrtSetRecordName(QRTPresetRecord& record, std::string_view name) {
    const std::string_view fitted = qrtCutUtf8(name.substr(0, name.find('\0')), QRTPresetRecord::kNameSize - 1);
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, fitted.data(), fitted.size());
}
