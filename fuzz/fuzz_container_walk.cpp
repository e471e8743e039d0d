// The container walk in both byte orders, and the full-state restore a host chunk feeds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzChecks.h"
#include "QRTVelmoraState.h"

namespace S = QRTVelmoraState;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The walk on its own: every record it hands out lies inside the input.
    for (bool swapped : {false, true}) {
        S::QRTStateContainerHeader header;
        const bool haveHeader = S::readHeader(data, size, swapped, header);
        const uint8_t* records = haveHeader ? data + S::kHeaderSize : data;
        const size_t held = haveHeader ? size - S::kHeaderSize : size;
        S::Walker walker(records, held, haveHeader ? header.recordCount : 1000, swapped);
        S::QRTStateRecord record;
        while (walker.next(record)) {
            FUZZ_CHECK(record.payload >= records);
            FUZZ_CHECK(record.payload + record.payloadLength <= records + held);
            char name[QRTPresetRecord::kNameSize];
            record.setupName(name);
            uint32_t id;
            float value;
            record.parameter(id, value, swapped);
        }
    }

    // The restore: a rejected container leaves the bank as it was; an applied one
    // leaves only values in 0..1 and terminated names.
    std::vector<QRTPresetRecord> bank(33, probeRecord());
    QRTPresetRecord fallback = probeRecord();
    std::strcpy(fallback.name, "Default");
    const std::vector<QRTPresetRecord> before = bank;
    const S::RestoreResult result = S::restoreFullState(data, size, bank.data(), 33, fallback);
    FUZZ_CHECK(result.currentSlot >= 0 && result.currentSlot <= 32);
    if (result.outcome != S::RestoreOutcome::Applied) {
        FUZZ_CHECK(std::memcmp(bank.data(), before.data(), sizeof(QRTPresetRecord) * 33) == 0);
    } else {
        for (const QRTPresetRecord& program : bank) {
            FUZZ_CHECK(valuesInRange(program));
            FUZZ_CHECK(nameTerminated(program));
        }
    }
    return 0;
}
