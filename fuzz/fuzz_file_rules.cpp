// Preset files as a user's disk may hold them: anything at all.
#include <cstddef>
#include <cstdint>

#include "FuzzChecks.h"
#include "QRTPresetFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QRTPresetRecord record = probeRecord();
    QRTPresetFile::readFileRules(data, size, record);
    // Out-of-range and NaN values become defaults, so every slot stays usable.
    FUZZ_CHECK(valuesInRange(record));
    FUZZ_CHECK(nameTerminated(record));
    return 0;
}
