#pragma once

// The saved-state block as text for DPF's string states: standard base64 (RFC 4648, with
// padding). Every host format keeps the same text, so a state saved by one format loads
// in another.

#include <cstdint>
#include <string>
#include <vector>

namespace QRT_DPF {

std::string encodeState(const void* data, size_t size);
// False (and `out` empty) for text that is not whole, padded base64; surrounding and
// embedded white space (hosts may wrap long strings) is skipped.
bool decodeState(const char* text, std::vector<uint8_t>& out);

// The longest state text taken: the product's state buffer (18649 bytes) as base64 with
// room for hosts that wrap lines; a real state is under 2 KiB. A longer text is refused
// before it is decoded, so a huge one costs the host's main thread nothing.
inline constexpr size_t kMaxStateTextSize = 32 * 1024;

// The one check every host format's state goes through before anything of it is applied
// (the AAX module applies the same block check to its chunk). True with `block` holding
// the decoded state when it may be applied whole; true with `block` empty for an empty
// text (the default, and what factory presets carry: nothing to apply). False with
// `reason` saying why otherwise (too long, not base64, or the block check's reason).
bool checkStateText(const char* text, std::vector<uint8_t>& block, const char*& reason);

}  // namespace QRT_DPF
