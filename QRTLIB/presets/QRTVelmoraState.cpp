/*
 * Builds and parses the state container. It holds a 4-byte magic, a marker byte and nine 4-byte
 * header fields, then records. Each record has a head of type, payload length and slot, followed
 * by its payload. build writes one setup record (the name) per slot, followed by one parameter
 * record for each recorded id. Walker steps through the records, limited by both the byte size and
 * the header's count. restoreFullState reads a native-order container into a bank of programs and
 * puts the whole bank back if any value falls outside 0..1.
 */
#include "QRTVelmoraState.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "VelmoraParameters.h"

namespace QRTVelmoraState {
namespace {

// Writes in native byte order and moves the cursor on, so the build steps must stay in the
// container's field order.
void putInt(uint8_t*& p, int32_t v) {
    std::memcpy(p, &v, 4);
    p += 4;
}

void putZero(uint8_t*& p, size_t n) {
    std::memset(p, 0, n);
    p += n;
}

}  // namespace

// `swapped` reverses the bytes, for a container written in the other byte order.
int32_t readInt(const uint8_t* p, bool swapped) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if (swapped) v = __builtin_bswap32(v);
    return static_cast<int32_t>(v);
}

// Reinterprets the 32 bits as a float, with no numeric conversion.
float readFloat(const uint8_t* p, bool swapped) {
    return std::bit_cast<float>(static_cast<uint32_t>(readInt(p, swapped)));
}

// An id is recorded when it is below 12 and its flags carry keep-on-recall or stored.
bool isRecordedParameter(uint32_t id) {
    return id < static_cast<uint32_t>(QRTPresetRecord::kValueCount) &&
           (Velmora::getParameterFlags(id) & (Velmora::kParamKeepOnRecall | Velmora::kParamStored)) != 0;
}

// build uses this count both to size the buffer and to decide which records to write. Both come
// from isRecordedParameter, so the buffer is filled exactly.
int32_t recordedParameterCount() {
    int32_t count = 0;
    for (uint32_t id = 0; id < static_cast<uint32_t>(QRTPresetRecord::kValueCount); ++id)
        if (isRecordedParameter(id)) ++count;
    return count;
}

std::vector<uint8_t> build(uint8_t marker, const QRTPresetRecord* slots, int32_t slotCount, int32_t extraState,
                           int32_t zoomPercent) {
    // A negative count, or records asked for with no slots, yields an empty vector, which callers
    // treat as "cannot be built".
    if (slotCount < 0 || (slotCount > 0 && !slots)) return {};
    const int32_t parameters = recordedParameterCount();
    const int32_t setupSize = static_cast<int32_t>(kRecordHeadSize) + kSetupPayloadSize;
    const int32_t parameterSize = static_cast<int32_t>(kRecordHeadSize) + kParameterPayloadSize;
    // For example, 3 slots with P recorded parameters give 3 * (1 + P) records: each slot's setup
    // record plus its parameter records.
    const int32_t recordCount = slotCount * (1 + parameters);
    const int32_t recordsLength = slotCount * (setupSize + parameters * parameterSize);

    std::vector<uint8_t> block;
    // An allocation failure is turned into the same empty result instead of throwing.
    try {
        block.resize(kHeaderSize + static_cast<size_t>(recordsLength));
    } catch (const std::bad_alloc&) {
        return {};
    }
    uint8_t* p = block.data();
    const uint32_t magic = kMagic;
    std::memcpy(p, &magic, 4);
    p += 4;
    *p++ = marker;
    putInt(p, kFormatVersion);
    putInt(p, QRTPresetRecord::kValueCount);
    putInt(p, recordCount);
    // The current slot is always written as 0.
    putInt(p, 0);  // current slot
    putInt(p, recordsLength);
    putInt(p, kHeaderConstant);
    putInt(p, extraState);
    putInt(p, zoomPercent);
    putInt(p, 0);

    for (int32_t slot = 0; slot < slotCount; ++slot) {
        const QRTPresetRecord& record = slots[slot];
        putInt(p, kSetupRecord);
        putInt(p, kSetupPayloadSize);
        putInt(p, slot);
        std::memcpy(p, record.name, QRTPresetRecord::kNameSize);
        p += QRTPresetRecord::kNameSize;
        // The name is copied whole with its NUL padding, and the rest of the setup payload is
        // zero-filled.
        putZero(p, static_cast<size_t>(kSetupPayloadSize) - QRTPresetRecord::kNameSize);
        for (uint32_t id = 0; id < static_cast<uint32_t>(QRTPresetRecord::kValueCount); ++id) {
            if (!isRecordedParameter(id)) continue;
            // The parameter payload is the id, eight zero bytes, the raw native float and four
            // zero bytes; parameter() reads the value back 12 bytes in.
            putInt(p, kParameterRecord);
            putInt(p, kParameterPayloadSize);
            putInt(p, slot);
            putInt(p, static_cast<int32_t>(id));
            putZero(p, 8);
            std::memcpy(p, &record.values[id], 4);
            p += 4;
            putZero(p, 4);
        }
    }
    return block;
}

std::vector<uint8_t> buildFullState(const QRTPresetRecord (&programs)[kFullStateSlots], int32_t extraState,
                                    int32_t zoomPercent) {
    return build(kMarkerFullState, programs, kFullStateSlots, extraState, zoomPercent);
}

std::vector<uint8_t> buildSingleSetup(const QRTPresetRecord& record, int32_t extraState, int32_t zoomPercent) {
    return build(kMarkerSingleSetup, &record, 1, extraState, zoomPercent);
}

// The magic is read in native order. Finding the byte-swapped constant means the container was
// written in the other byte order.
ByteOrder detectByteOrder(const uint8_t* data, size_t size) {
    if (!data || size < 4) return ByteOrder::Unknown;
    uint32_t magic;
    std::memcpy(&magic, data, 4);
    if (magic == kMagic) return ByteOrder::Native;
    if (magic == kMagicSwapped) return ByteOrder::Swapped;
    return ByteOrder::Unknown;
}

// Checks only the size. The fields are taken as stored, in the order build wrote them, and are
// checked by the callers.
bool readHeader(const uint8_t* data, size_t size, bool swapped, QRTStateContainerHeader& header) {
    if (!data || size < kHeaderSize) return false;
    header.magic = static_cast<uint32_t>(readInt(data, swapped));
    header.marker = data[4];
    const uint8_t* p = data + 5;
    int32_t* fields[] = {&header.version,       &header.valuesPerSetup, &header.recordCount, &header.currentSlot,
                         &header.recordsLength, &header.constant,       &header.extraState,  &header.zoom,
                         &header.reserved};
    for (int32_t* field : fields) {
        *field = readInt(p, swapped);
        p += 4;
    }
    return true;
}

// Copies at most 24 payload bytes and forces the last byte to NUL. It then drops a trailing
// partial UTF-8 sequence and replaces invalid bytes with '?'.
void QRTStateRecord::setupName(char (&name)[QRTPresetRecord::kNameSize]) const {
    std::memset(name, 0, sizeof name);
    const size_t n = payloadLength < QRTPresetRecord::kNameSize ? static_cast<size_t>(payloadLength)
                                                                 : static_cast<size_t>(QRTPresetRecord::kNameSize);
    if (payload && n) std::memcpy(name, payload, n);
    name[QRTPresetRecord::kNameSize - 1] = '\0';
    // A name stored cut in the middle of a character loses the broken rest.
    const size_t kept = qrtCutUtf8(std::string_view(name, std::strlen(name)), QRTPresetRecord::kNameSize - 1).size();
    std::memset(name + kept, 0, sizeof name - kept);
    // Bytes that are not UTF-8 text (a damaged or foreign writer) would be shown as
    // garbage and saved again unchanged.
    qrtRepairName(name);
}

bool QRTStateRecord::parameter(uint32_t& id, float& value, bool swapped) const {
    // The value sits 12 bytes into the payload, after the id and 8 zero bytes.
    if (!payload || payloadLength < 16) return false;
    id = static_cast<uint32_t>(readInt(payload, swapped));
    value = readFloat(payload + 12, swapped);
    return true;
}

Walker::Walker(const uint8_t* records, size_t size, int32_t recordCount, bool swapped)
    : data_(records), size_(records ? size : 0), remaining_(recordCount), swapped_(swapped) {}

bool Walker::next(QRTStateRecord& record) {
    if (remaining_ <= 0) return false;
    // offset_ only ever grows by bytes already checked to fit, so it never passes size_ and this
    // subtraction cannot wrap.
    if (size_ - offset_ < kRecordHeadSize) {
        truncated_ = true;
        remaining_ = 0;
        return false;
    }
    const uint8_t* head = data_ + offset_;
    const int32_t payloadLength = readInt(head + 4, swapped_);
    // A negative length or a payload running past the end stops the walk and marks it truncated.
    // Records already returned stay valid.
    if (payloadLength < 0 || static_cast<size_t>(payloadLength) > size_ - offset_ - kRecordHeadSize) {
        truncated_ = true;
        remaining_ = 0;
        return false;
    }
    record.type = readInt(head, swapped_);
    record.payloadLength = payloadLength;
    record.slot = readInt(head + 8, swapped_);
    record.payload = head + kRecordHeadSize;
    offset_ += kRecordHeadSize + static_cast<size_t>(payloadLength);
    --remaining_;
    return true;
}

RestoreResult restoreFullState(const uint8_t* data, size_t size, QRTPresetRecord* bank, int32_t bankSize,
                               const QRTPresetRecord& defaultRecord) {
    RestoreResult result;
    QRTStateContainerHeader header;
    // Only native order is read here (swapped is false). A buffer shorter than the header returns
    // the default-constructed result.
    if (!readHeader(data, size, false, header)) return result;

    if (header.recordCount < 0) {
        result.outcome = RestoreOutcome::NegativeCount;
        return result;
    }
    // A current slot outside 0..kHighestSlot falls back to 0.
    result.currentSlot = header.currentSlot >= 0 && header.currentSlot <= kHighestSlot ? header.currentSlot : 0;
    result.extraState = header.extraState;
    result.extraStateSet = true;
    // A zoom of 0 or less becomes 0, meaning "not given".
    result.zoomPercent = header.zoom > 0 ? header.zoom : 0;

    // The full copy lets a rejected value put the bank back as it was before any record of this
    // container.
    std::vector<QRTPresetRecord> backup(bank, bank + bankSize);
    Walker walker(data + kHeaderSize, size - kHeaderSize, header.recordCount, false);
    QRTStateRecord record;
    while (walker.next(record)) {
        // Records for slots outside the bank are skipped, not refused.
        if (record.slot < 0 || record.slot >= bankSize) continue;
        QRTPresetRecord& program = bank[record.slot];
        if (record.type == kSetupRecord) {
            // A setup record resets the program to the default first. Parameter records for a slot
            // therefore only survive when they come after that slot's setup record.
            program = defaultRecord;
            record.setupName(program.name);
        } else if (record.type == kParameterRecord) {
            uint32_t id = 0;
            float value = 0.0f;
            if (!record.parameter(id, value, false)) continue;
            // NaN becomes 0 before the range test, so a NaN value is accepted.
            if (std::isnan(value)) value = 0.0f;
            if (id >= static_cast<uint32_t>(QRTPresetRecord::kValueCount)) continue;
            // The header fields are already in `result` when a value is rejected. Only the outcome
            // tells the caller to ignore them.
            if (value < 0.0f || value > 1.0f) {
                std::copy(backup.begin(), backup.end(), bank);
                result.outcome = RestoreOutcome::RejectedValue;
                return result;
            }
            program.values[id] = value;
        }
    }
    // A truncated walk still counts as Applied, keeping every record read before the cut.
    result.truncated = walker.truncated();
    result.outcome = RestoreOutcome::Applied;
    return result;
}

}  // namespace QRTVelmoraState
