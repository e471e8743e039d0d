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

}  // namespace QRT_DPF
