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

// Sets a record's name (up to its first NUL), cut to 23 bytes on a character boundary.
inline void qrtSetRecordName(QRTPresetRecord& record, std::string_view name) {
    const std::string_view fitted = qrtCutUtf8(name.substr(0, name.find('\0')), QRTPresetRecord::kNameSize - 1);
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, fitted.data(), fitted.size());
}
