// The state container's bytes and its walk.
#include <cstring>
#include <gtest/gtest.h>

#include "QRTVelmoraState.h"
#include "VelmoraFactoryBank.h"

namespace S = QRTVelmoraState;

namespace {

// Reads a 32-bit field in host byte order through memcpy, so any offset works whatever its
// alignment.
int32_t intAt(const std::vector<uint8_t>& b, size_t offset) {
    int32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

float floatAt(const std::vector<uint8_t>& b, size_t offset) {
    float v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

// Byte-swaps every 32-bit field of a container built here (the name bytes and the
// marker stay), as a big-endian machine would have written it.
std::vector<uint8_t> swapContainer(std::vector<uint8_t> b) {
    // Reverses the four bytes at an offset in place, turning each field into the opposite byte
    // order.
    auto swapAt = [&](size_t offset) { std::reverse(b.begin() + offset, b.begin() + offset + 4); };
    swapAt(0);
    // Byte 4 is a single byte and is left alone; the header's 32-bit fields run from offset 5 in
    // steps of 4 up to kHeaderSize.
    for (size_t off = 5; off < S::kHeaderSize; off += 4) swapAt(off);
    size_t pos = S::kHeaderSize;
    while (pos + S::kRecordHeadSize <= b.size()) {
        // Type and length are read before their bytes are swapped, while still in native order, so
        // the loop can step to the next record.
        const int32_t type = intAt(b, pos);
        const int32_t length = intAt(b, pos + 4);
        swapAt(pos);
        swapAt(pos + 4);
        swapAt(pos + 8);
        // A parameter record has its id at +12 and its float at +24 swapped; its fields at +16,
        // +20 and +28 are zero in containers built here, and setup records keep their name bytes
        // as they are.
        if (type == S::kParameterRecord) {
            swapAt(pos + 12);
            swapAt(pos + 24);
        }
        pos += S::kRecordHeadSize + static_cast<size_t>(length);
    }
    return b;
}

QRTPresetRecord namedRecord(const char* name, float base) {
    QRTPresetRecord r;
    // strncpy copies at most one byte less than the field holds, leaving the last byte for the
    // terminator.
    std::strncpy(r.name, name, sizeof r.name - 1);
    // Values step by 0.01 per index, so each slot and id carries its own value to compare.
    for (int i = 0; i < 12; ++i) r.values[i] = base + 0.01f * static_cast<float>(i);
    return r;
}

}  // namespace

TEST(StateContainer, FullStateLayout) {
    const QRTPresetRecord programs[3] = {namedRecord("Zero", 0.1f), namedRecord("One", 0.2f), namedRecord("Two", 0.3f)};
    const std::vector<uint8_t> b = S::buildFullState(programs, 77, 150);

    // 1217 = 41 header bytes + 3 slots × (a 168-byte setup record + 7 parameter records of 32
    // bytes) = 41 + 3 × 392; offset 21 holds the 1176 record bytes and offset 13 the 24 records (3
    // × 8).
    ASSERT_EQ(b.size(), 1217u);
    EXPECT_EQ(0, std::memcmp(b.data(), "MLVQ", 4));
    EXPECT_EQ(b[4], 56);
    EXPECT_EQ(intAt(b, 5), 0x02000100);
    EXPECT_EQ(intAt(b, 9), 12);
    EXPECT_EQ(intAt(b, 13), 24);
    EXPECT_EQ(intAt(b, 17), 0);
    EXPECT_EQ(intAt(b, 21), 1176);
    EXPECT_EQ(intAt(b, 25), 13);
    EXPECT_EQ(intAt(b, 29), 77);
    EXPECT_EQ(intAt(b, 33), 150);
    EXPECT_EQ(intAt(b, 37), 0);

    // Per slot: the setup record, then ids 0, 2..7 in ascending order.
    const uint32_t recordedIds[] = {0, 2, 3, 4, 5, 6, 7};
    size_t pos = S::kHeaderSize;
    for (int32_t slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(intAt(b, pos), 0);
        // A setup record has a 12-byte head (type, length, slot) and a 156-byte payload, 168 bytes
        // in all; the name starts the payload and fills 24 bytes, up to offset 36, and every byte
        // after that is zero.
        EXPECT_EQ(intAt(b, pos + 4), 156);
        EXPECT_EQ(intAt(b, pos + 8), slot);
        EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + pos + 12), programs[slot].name);
        for (size_t i = 36; i < 168; ++i) ASSERT_EQ(b[pos + i], 0) << "setup padding at " << i;
        pos += 168;
        for (uint32_t id : recordedIds) {
            // A parameter record is type 1 with a 20-byte payload, 32 bytes in all: the id at +12,
            // the value as a float at +24, and zeros at +16, +20 and +28. Id 1 is never written.
            EXPECT_EQ(intAt(b, pos), 1);
            EXPECT_EQ(intAt(b, pos + 4), 20);
            EXPECT_EQ(intAt(b, pos + 8), slot);
            EXPECT_EQ(intAt(b, pos + 12), static_cast<int32_t>(id));
            EXPECT_EQ(intAt(b, pos + 16), 0);
            EXPECT_EQ(intAt(b, pos + 20), 0);
            EXPECT_EQ(floatAt(b, pos + 24), programs[slot].values[id]);
            EXPECT_EQ(intAt(b, pos + 28), 0);
            pos += 32;
        }
    }
    // The records end exactly at the last byte, with nothing after the third slot.
    EXPECT_EQ(pos, b.size());
}

TEST(StateContainer, SingleSetupLayout) {
    const std::vector<uint8_t> b = S::buildSingleSetup(Velmora::makeFactoryRecord(23), 0, 100);
    // 433 = 41 header bytes + one slot of 392 bytes, which holds 8 records.
    ASSERT_EQ(b.size(), 433u);
    EXPECT_EQ(b[4], 34);
    EXPECT_EQ(intAt(b, 13), 8);
    EXPECT_EQ(intAt(b, 17), 0);
    EXPECT_EQ(intAt(b, 21), 392);
    // The name sits 12 bytes into the first record, just past its head.
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 41 + 12), "Vox");
}

TEST(StateContainer, WalkReadsEveryRecordInBothByteOrders) {
    const QRTPresetRecord programs[3] = {namedRecord("A", 0.1f), namedRecord("B", 0.2f), namedRecord("C", 0.3f)};
    const std::vector<uint8_t> native = S::buildFullState(programs, 5, 250);
    const std::vector<uint8_t> swapped = swapContainer(native);
    // The swapped copy shows its marker reversed, as a big-endian writer's would.
    EXPECT_EQ(0, std::memcmp(swapped.data(), "QVLM", 4));

    for (const auto* bytes : {&native, &swapped}) {
        const S::ByteOrder order = S::detectByteOrder(bytes->data(), bytes->size());
        ASSERT_NE(order, S::ByteOrder::Unknown);
        // The swap flag found here must be passed to readHeader, the Walker and parameter(), and
        // each of them decodes its 32-bit fields in that order.
        const bool swap = order == S::ByteOrder::Swapped;
        S::QRTStateContainerHeader header;
        ASSERT_TRUE(S::readHeader(bytes->data(), bytes->size(), swap, header));
        EXPECT_EQ(header.magic, S::kMagic);
        EXPECT_EQ(header.recordCount, 24);
        EXPECT_EQ(header.zoom, 250);
        EXPECT_EQ(header.extraState, 5);

        // The walker gets only the bytes after the header, plus the record count and byte order
        // taken from the header.
        S::Walker walker(bytes->data() + S::kHeaderSize, bytes->size() - S::kHeaderSize, header.recordCount, swap);
        S::QRTStateRecord record;
        QRTPresetRecord seen[3];
        int count = 0;
        while (walker.next(record)) {
            ++count;
            ASSERT_GE(record.slot, 0);
            ASSERT_LT(record.slot, 3);
            if (record.type == S::kSetupRecord) {
                // A setup record supplies the slot's name; every other record here is a parameter
                // record whose id and value fill that slot's values.
                record.setupName(seen[record.slot].name);
            } else {
                uint32_t id;
                float value;
                ASSERT_TRUE(record.parameter(id, value, swap));
                seen[record.slot].values[id] = value;
            }
        }
        // All 24 records are read, and walker.truncated() stays false for an intact container.
        EXPECT_EQ(count, 24);
        EXPECT_FALSE(walker.truncated());
        for (int s = 0; s < 3; ++s) {
            EXPECT_STREQ(seen[s].name, programs[s].name);
            for (uint32_t id : {0u, 2u, 3u, 4u, 5u, 6u, 7u}) EXPECT_EQ(seen[s].values[id], programs[s].values[id]);
        }
    }
}

TEST(StateContainer, UnknownRecordIsSteppedOverByItsLength) {
    // A type-7 record with a 4-byte payload between the setup record and the first
    // parameter record: 16 bytes long, and the walk continues after it.
    std::vector<uint8_t> b = S::buildSingleSetup(Velmora::makeFactoryRecord(0), 0, 100);
    const int32_t unknown[4] = {7, 4, 0, 0x7F7F7F7F};
    // The inserted record sits at 41 + 168, right after the setup record, and the count at offset
    // 13 is raised from 8 to 9 to include it.
    b.insert(b.begin() + 41 + 168, reinterpret_cast<const uint8_t*>(unknown),
             reinterpret_cast<const uint8_t*>(unknown) + 16);
    const int32_t count = 9;
    std::memcpy(b.data() + 13, &count, 4);

    S::Walker walker(b.data() + 41, b.size() - 41, count, false);
    S::QRTStateRecord record;
    std::vector<int32_t> types;
    std::vector<const uint8_t*> payloads;
    while (walker.next(record)) {
        types.push_back(record.type);
        payloads.push_back(record.payload);
    }
    ASSERT_EQ(types.size(), 9u);
    EXPECT_EQ(types[1], 7);
    EXPECT_EQ(types[2], 1);
    // Each payload starts 12 bytes past its head, so the type-7 record's 16 bytes (a 12-byte head
    // plus a 4-byte payload) put the next payload exactly 16 bytes further on.
    EXPECT_EQ(payloads[2] - payloads[1], 16);
}

TEST(StateContainer, WalkEndsCleanlyWhenRecordsRunPastTheBytes) {
    const std::vector<uint8_t> full = S::buildSingleSetup(Velmora::makeFactoryRecord(0), 0, 100);
    struct Case {
        const char* what;
        size_t keep;          // bytes of records held
        int32_t recordCount;  // count to walk
        int32_t patchLength;  // payload length written into record 1's head, or 0
        int expected;
    };
    // Traced counts: keeping all 392 bytes with a count of 1000 yields the 8 records present; 168
    // + 32 + 5 holds the setup record and one parameter record and then a head cut after 5 bytes,
    // so 2; 168 + 32 + 20 cuts into the third record's payload, again 2; a huge or negative length
    // in the first parameter head stops the walk after the setup record, so 1; a negative count or
    // no bytes gives 0.
    const Case cases[] = {
        {"count larger than the records", 392, 1000, 0, 8},
        {"cut inside a record head", 168 + 32 + 5, 8, 0, 2},
        {"cut inside a payload", 168 + 32 + 20, 8, 0, 2},
        {"payload length past the end", 392, 8, 0x7FFFFFF0, 1},
        {"negative payload length", 392, 8, -12, 1},
        {"negative count", 392, -3, 0, 0},
        {"nothing held", 0, 8, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> records(full.begin() + 41, full.begin() + 41 + static_cast<long>(c.keep));
        // Offset 168 + 4 is the length field of the first parameter record, the one right after
        // the setup record.
        if (c.patchLength) std::memcpy(records.data() + 168 + 4, &c.patchLength, 4);
        S::Walker walker(records.data(), records.size(), c.recordCount, false);
        S::QRTStateRecord record;
        int seen = 0;
        while (walker.next(record)) {
            // Every record the walker returns must have its whole payload inside the bytes held.
            ASSERT_LE(record.payload + record.payloadLength, records.data() + records.size()) << c.what;
            ++seen;
        }
        EXPECT_EQ(seen, c.expected) << c.what;
    }
}

TEST(StateContainer, SetupNameIsAlwaysTerminated) {
    S::QRTStateRecord record;
    // The 39 letters plus the terminator fill the 40-byte array.
    const char longName[40] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm";
    record.payload = reinterpret_cast<const uint8_t*>(longName);
    char name[24];
    record.payloadLength = 40;
    // The 24-byte buffer takes at most 23 name bytes and a terminator, even when the payload is
    // longer.
    record.setupName(name);
    EXPECT_EQ(std::strlen(name), 23u);
    record.payloadLength = 3;  // a short payload gives only its own bytes
    record.setupName(name);
    EXPECT_STREQ(name, "ABC");
}

// A name that is not UTF-8 text (a damaged or foreign writer) is repaired as it is read,
// byte by byte, so it shows as text and is saved again as valid text; good names, and
// names cut inside their last character, are read as before.
TEST(StateContainer, SetupNameThatIsNotTextIsRepaired) {
    const struct {
        const char* bytes;
        const char* name;
    } cases[] = {
        {"Vocal Comp", "Vocal Comp"},
        {"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"Mix\xff" "Bus", "Mix?Bus"},
        {"\x80\x80Lead", "??Lead"},
        {"A\xc0\xafZ", "A??Z"},              // an overlong '/'
        {"A\xed\xa0\x80Z", "A???Z"},         // a surrogate
        {"A\xf4\x90\x80\x80Z", "A????Z"},    // above U+10FFFF
        {"A\xe2\x82Z", "A??Z"},              // a sequence broken in the middle
        {"Two\tWords\x7f", "Two?Words?"},    // control characters
        {"Cut \xe2\x82", "Cut "},            // cut inside its last character: dropped
    };
    // Each byte that neither starts nor continues a valid UTF-8 character becomes one '?', so an
    // overlong two-byte form gives two and a four-byte value above U+10FFFF gives four; control
    // characters such as tab and 0x7F also become '?', and a sequence cut short by the end of the
    // payload is dropped.
    for (const auto& c : cases) {
        S::QRTStateRecord record;
        record.payload = reinterpret_cast<const uint8_t*>(c.bytes);
        record.payloadLength = static_cast<int32_t>(std::strlen(c.bytes));
        char name[24];
        record.setupName(name);
        EXPECT_STREQ(name, c.name) << c.bytes;
    }
}
