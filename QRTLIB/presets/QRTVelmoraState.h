#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "QRTPresetRecord.h"

// The state container in which preset data crosses every boundary: user preset files,
// the shared clipboard value and the host's full-state chunk all hold one.
//
// Layout (packed, integers 32-bit in the writer's byte order, little-endian here):
//   41-byte header: magic 'QVLM' (bytes "MLVQ"), marker (56 full state / 34 single
//   setup), version 0x02000100, values per setup 12, record count, current slot 0,
//   records length, 13, extra-state word, zoom percent, 0;
//   then records back to back, each a 12-byte head (type, payload length, slot):
//   setup record (type 0, payload 156: 24-byte name, 132 zero bytes) followed by one
//   parameter record (type 1, payload 20: id, 8 zero bytes, float value, 4 zero bytes)
//   per recorded parameter id, slot by slot in ascending order.
namespace QRTVelmoraState {

inline constexpr uint32_t kMagic = 0x51564C4Du;         // 'QVLM'
inline constexpr uint32_t kMagicSwapped = 0x4D4C5651u;  // the same written in the other byte order
inline constexpr uint8_t kMarkerFullState = 56;
inline constexpr uint8_t kMarkerSingleSetup = 34;
inline constexpr int32_t kFormatVersion = 0x02000100;
inline constexpr int32_t kHeaderConstant = 13;

inline constexpr size_t kHeaderSize = 41;
inline constexpr size_t kRecordHeadSize = 12;
inline constexpr int32_t kSetupPayloadSize = 156;
inline constexpr int32_t kParameterPayloadSize = 20;
inline constexpr int32_t kFullStateSlots = 3;
inline constexpr int32_t kHighestSlot = 32;

enum RecordType : int32_t { kSetupRecord = 0, kParameterRecord = 1 };

// The header's fields, in file order.
struct QRTStateContainerHeader {
    uint32_t magic = kMagic;
    uint8_t marker = 0;
    int32_t version = kFormatVersion;
    int32_t valuesPerSetup = QRTPresetRecord::kValueCount;
    int32_t recordCount = 0;
    int32_t currentSlot = 0;
    int32_t recordsLength = 0;
    int32_t constant = kHeaderConstant;
    int32_t extraState = 0;
    int32_t zoom = 0;
    int32_t reserved = 0;
};

// True for the parameter ids that get a record: ids 0..11 flagged keep-on-recall or stored.
bool isRecordedParameter(uint32_t id);
// Number of recorded parameter ids (7 in this product).
int32_t recordedParameterCount();

// Builds a container of `slotCount` slots (slot s from slots[s]). Empty only when the
// memory for it cannot be had.
std::vector<uint8_t> build(uint8_t marker, const QRTPresetRecord* slots, int32_t slotCount, int32_t extraState,
                           int32_t zoomPercent);
// Full state (marker 56) from three programs; 1217 bytes in this product.
std::vector<uint8_t> buildFullState(const QRTPresetRecord (&programs)[kFullStateSlots], int32_t extraState,
                                    int32_t zoomPercent);
// Single setup (marker 34) from one record as slot 0; 433 bytes in this product.
std::vector<uint8_t> buildSingleSetup(const QRTPresetRecord& record, int32_t extraState, int32_t zoomPercent);

// How the first four bytes read.
enum class ByteOrder { Native, Swapped, Unknown };
// Needs at least four bytes; Unknown for anything that is not the magic either way.
ByteOrder detectByteOrder(const uint8_t* data, size_t size);

// Reads the 41-byte header in the given order (Native when the caller does not check
// the magic). False when fewer than 41 bytes are held.
bool readHeader(const uint8_t* data, size_t size, bool swapped, QRTStateContainerHeader& header);

// One record as the walk meets it. `payload` points at the bytes after the head and
// `payloadLength` of them are inside the block.
struct QRTStateRecord {
    int32_t type = 0;
    int32_t payloadLength = 0;
    int32_t slot = 0;
    const uint8_t* payload = nullptr;

    // The name of a setup record: up to 24 payload bytes, always NUL-terminated, a
    // character cut at the end dropped and any other byte that is not UTF-8 text, or a
    // control character, shown as '?'.
    void setupName(char (&name)[QRTPresetRecord::kNameSize]) const;
    // Id and value of a parameter record; false when the payload is too short to hold them.
    bool parameter(uint32_t& id, float& value, bool swapped) const;
};

// Walks `recordCount` records over the `size` bytes at `records` (the bytes after the
// header). A record whose head or payload would reach past the end, or whose payload
// length is negative, ends the walk; a record of unknown type is stepped over by its
// own length. Never reads outside the block.
class Walker {
public:
    Walker(const uint8_t* records, size_t size, int32_t recordCount, bool swapped);
    // The next record, or false when the walk is over.
    bool next(QRTStateRecord& record);
    bool swapped() const { return swapped_; }
    // True when the walk ended because a record ran past the held bytes.
    bool truncated() const { return truncated_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
    int32_t remaining_;
    bool swapped_;
    bool truncated_ = false;
};

// Reading helpers shared by the readers: 32-bit integer or float at `p`.
int32_t readInt(const uint8_t* p, bool swapped);
float readFloat(const uint8_t* p, bool swapped);

// What a full-state restore did to a working bank.
enum class RestoreOutcome {
    Applied,           // records walked and stored
    NoHeader,          // fewer than 41 bytes: nothing taken
    NegativeCount,     // header fields taken, no record applied
    RejectedValue,     // a value outside 0..1: the bank is as before
};

struct RestoreResult {
    RestoreOutcome outcome = RestoreOutcome::NoHeader;
    int32_t extraState = 0;
    bool extraStateSet = false;   // the header was read; extraState holds its word
    int32_t zoomPercent = 0;      // header zoom when above 0, else 0 (keep the current zoom)
    int32_t currentSlot = 0;      // 0..32
    bool truncated = false;       // records ran past the held bytes; those read were kept
};

// Applies a full-state container (native byte order, the magic and marker are not
// inspected) to a bank of `bankSize` programs: a setup record resets its program to
// `defaultRecord` and takes the record's name; a parameter record stores its value
// (NaN counts as 0; ids above 11 and slots outside the bank are skipped). A value
// outside 0..1 restores the whole bank to how it was before the call.
RestoreResult restoreFullState(const uint8_t* data, size_t size, QRTPresetRecord* bank, int32_t bankSize,
                               const QRTPresetRecord& defaultRecord);

}  // namespace QRTVelmoraState
