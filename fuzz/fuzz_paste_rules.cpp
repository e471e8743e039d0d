// The shared clipboard value, which any process of the user may have written.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzChecks.h"
#include "QRTPresetFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QRTPresetRecord before = probeRecord();
    QRTPresetRecord record = before;
    const auto outcome = QRTPresetFile::readPasteRules(data, size, record);
    if (outcome == QRTPresetFile::PasteOutcome::Read) {
        FUZZ_CHECK(valuesInRange(record));
        FUZZ_CHECK(nameTerminated(record));
    } else {
        // Anything not pasted leaves the record exactly as it was.
        FUZZ_CHECK(std::memcmp(&record, &before, sizeof before) == 0);
    }
    return 0;
}
