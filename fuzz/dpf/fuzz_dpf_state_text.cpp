// Any text as a saved state text, and any bytes as a state block: base64 decoding reads
// only whole, padded base64 and round-trips exactly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../FuzzChecks.h"
#include "QRT_DPF_StateText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input as a host's text (DPF hands over NUL-terminated strings).
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> block{1, 2, 3};
    if (QRT_DPF::decodeState(text.c_str(), block)) {
        // What was read encodes to a text that reads back to the same bytes.
        const std::string again = QRT_DPF::encodeState(block.data(), block.size());
        std::vector<uint8_t> back;
        FUZZ_CHECK(QRT_DPF::decodeState(again.c_str(), back));
        FUZZ_CHECK(back == block);
        FUZZ_CHECK(!block.empty());
    } else {
        FUZZ_CHECK(block.empty());
    }

    // The input as a block: encoded and decoded, it is the same bytes.
    const std::string encoded = QRT_DPF::encodeState(data, size);
    FUZZ_CHECK(encoded.size() == (size + 2) / 3 * 4);
    std::vector<uint8_t> decoded;
    FUZZ_CHECK(QRT_DPF::decodeState(encoded.c_str(), decoded) == (size > 0));
    FUZZ_CHECK(decoded == std::vector<uint8_t>(data, data + size));
    return 0;
}
