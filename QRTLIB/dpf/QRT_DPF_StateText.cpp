/*
 * Turns the saved-state block into base64 text and back, and vets a host's state text before any
 * of it is applied. checkStateText caps the length, decodes through decodeState and then hands the
 * bytes to the preset manager's block check. encodeState and decodeState share the alphabet, with
 * digitOf as its inverse.
 */
#include "QRT_DPF_StateText.h"

#include <cstring>

#include "QRTPresetManager.h"

namespace QRT_DPF {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for any character outside the alphabet, '=' included; decodeState deals with padding
// before it calls this.
int digitOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

std::string encodeState(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    // Each group of three bytes becomes four digits. A short last group is zero-filled and its
    // missing bytes are written as '='. For example, the two bytes 0x4D 0x61 give v = 0x4D6100,
    // whose digits 19, 22 and 4 plus padding make "TWE=".
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t b0 = p[i];
        const uint32_t b1 = i + 1 < size ? p[i + 1] : 0;
        const uint32_t b2 = i + 2 < size ? p[i + 2] : 0;
        const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=';
        text += i + 2 < size ? kAlphabet[v & 63] : '=';
    }
    return text;
}

bool decodeState(const char* text, std::vector<uint8_t>& out) {
    out.clear();
    if (!text) return false;
    std::string clean;
    clean.reserve(std::strlen(text));
    for (const char* c = text; *c; ++c)
        if (!isSpace(*c)) clean += *c;
    // White space is dropped first, so the multiple-of-four rule counts only digits and padding.
    // Empty text is refused here, while checkStateText accepts it before calling this.
    if (clean.empty() || clean.size() % 4 != 0) return false;
    out.reserve(clean.size() / 4 * 3);
    for (size_t i = 0; i < clean.size(); i += 4) {
        const bool last = i + 4 == clean.size();
        int d[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = clean[i + static_cast<size_t>(k)];
            // '=' counts as padding only in the third or fourth place of the last group. Anywhere
            // else it reaches digitOf and fails.
            if (c == '=' && last && k >= 2) {
                d[k] = 0;
                ++padding;
                continue;
            }
            d[k] = digitOf(c);
            // A digit after padding, or padding anywhere but the end, is not base64.
            if (d[k] < 0 || padding > 0) {
                out.clear();
                return false;
            }
        }
        const uint32_t v = (static_cast<uint32_t>(d[0]) << 18) | (static_cast<uint32_t>(d[1]) << 12) |
                           (static_cast<uint32_t>(d[2]) << 6) | static_cast<uint32_t>(d[3]);
        out.push_back(static_cast<uint8_t>(v >> 16));
        // One '=' drops the group's last byte and two drop its last two. A group without padding
        // yields all three bytes.
        if (padding < 2) out.push_back(static_cast<uint8_t>(v >> 8));
        if (padding < 1) out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

bool checkStateText(const char* text, std::vector<uint8_t>& block, const char*& reason) {
    block.clear();
    reason = "";
    if (!text || text[0] == '\0') return true;
    // strnlen looks at most one character past the cap, so an overlong text is refused without
    // measuring all of it.
    if (strnlen(text, kMaxStateTextSize + 1) > kMaxStateTextSize) {
        reason = "it is far longer than any saved state";
        return false;
    }
    if (!decodeState(text, block)) {
        reason = "it is not base64 text";
        return false;
    }
    const QRTPresetManager::StateCheck check = QRTPresetManager::checkStateBlock(block.data(), block.size());
    if (check != QRTPresetManager::StateCheck::Ok) {
        // The block is emptied on a failed check, so a false result never comes with bytes.
        block.clear();
        reason = QRTPresetManager::describe(check);
        return false;
    }
    return true;
}

}  // namespace QRT_DPF
