// The full-state chunk: its bytes, how it round-trips between instances, and what a
// damaged or hostile one does.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "aax_test_support.h"

using namespace aaxhost;
using namespace aaxtest;

namespace {

// EXPECT is used instead of ASSERT because gtest's ASSERT macros can only be used in functions
// returning void. On failure the caller still gets whatever data was filled in.
std::vector<uint8_t> saveState(Instance& inst) {
    std::vector<uint8_t> data;
    EXPECT_EQ(inst.getChunk(kFullState, &data), 0);
    return data;
}

std::vector<std::string> setRequests(const Instance& inst) {
    std::vector<std::string> out;
    for (const auto& line : inst.automationLog)
        if (line.rfind("set ", 0) == 0) out.push_back(line);
    return out;
}

}  // namespace

TEST(State, ChunkIndicesAndIdentifiers) {
    auto inst = makeInstance();
    AAX_IEffectParameters& p = inst->parameters();
    int32_t n = 0;
    p.GetNumberOfChunks(&n);
    EXPECT_EQ(n, 2);
    AAX_CTypeID id = 1;
    EXPECT_EQ(p.GetChunkIDFromIndex(0, &id), 0);
    EXPECT_EQ(id, 0x656C636Bu);
    EXPECT_EQ(p.GetChunkIDFromIndex(1, &id), 0);
    EXPECT_EQ(id, 0x416C6C20u);
    // An index past the two chunks gives -20006 and zeroes the output id.
    EXPECT_EQ(p.GetChunkIDFromIndex(2, &id), -20006);
    EXPECT_EQ(id, 0u);
    uint32_t size = 5;
    // An unknown chunk id gives -20007 and zeroes the size, whether queried directly or fetched.
    EXPECT_EQ(p.GetChunkSize(AAX_FourChar("xxxx"), &size), -20007);
    EXPECT_EQ(size, 0u);
    std::vector<uint8_t> data;
    EXPECT_EQ(inst->getChunk(AAX_FourChar("xxxx"), &data), -20007);
}

TEST(State, FreshInstanceSavesTheDocumentedLayout) {
    auto inst = makeInstance();
    AAX_SPlugInChunkHeader header{};
    std::vector<uint8_t> d;
    ASSERT_EQ(inst->getChunk(kFullState, &d, &header), 0);
    // The trailer's second word begins at 1229, so the chunk ends at 1233.
    ASSERT_EQ(d.size(), 1233u);
    EXPECT_EQ(header.fSize, 1233);
    EXPECT_EQ(u32(d, 0), 0x02000000u);
    EXPECT_EQ(std::string(d.begin() + 4, d.begin() + 8), "MLVQ");
    EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 12), "MLVQ");
    // This byte is 56. The case at 541 shows that 34 in its place is refused.
    EXPECT_EQ(d[kContainer + 4], 56);
    // The 24 records are 3 slots, each with 1 setup record and 7 parameter records.
    EXPECT_EQ(u32(d, kContainer + 13), 24u);    // record count
    EXPECT_EQ(u32(d, kContainer + 17), 0u);     // current slot
    EXPECT_EQ(u32(d, kContainer + 21), 1176u);  // records length
    EXPECT_EQ(u32(d, kContainer + 25), 13u);
    EXPECT_EQ(u32(d, kContainer + 29), 0u);  // extra-state word
    const uint32_t zoom = u32(d, kContainer + 33);
    // Zoom must lie in 70..400, the same limits that setChunk clamps to (see
    // ZoomOutsideTheEditorsRangeIsLimited).
    EXPECT_TRUE(zoom >= 70 && zoom <= 400) << zoom;
    const char* names[3] = {"Default", "CompressLite1", "CompressLite2"};
    for (int slot = 0; slot < 3; ++slot) {
        // Each slot opens with a setup record that holds the slot index and the preset name,
        // followed by the parameter records at fixed strides.
        const size_t at = kRecords + static_cast<size_t>(slot) * kSlotSize;
        EXPECT_EQ(u32(d, at), 0u);
        EXPECT_EQ(u32(d, at + 4), 156u);
        EXPECT_EQ(u32(d, at + 8), static_cast<uint32_t>(slot));
        EXPECT_STREQ(reinterpret_cast<const char*>(d.data() + at + 12), names[slot]);
        const uint32_t ids[7] = {0, 2, 3, 4, 5, 6, 7};
        // Every parameter record is tagged with its slot and its id, in the order 0, 2..7.
        for (int k = 0; k < 7; ++k) {
            const size_t r = at + kSetupRecordSize + static_cast<size_t>(k) * kParameterRecordSize;
            EXPECT_EQ(u32(d, r), 1u);
            EXPECT_EQ(u32(d, r + 4), 20u);
            EXPECT_EQ(u32(d, r + 8), static_cast<uint32_t>(slot));
            EXPECT_EQ(u32(d, r + 12), ids[k]);
        }
    }
    EXPECT_EQ(u32(d, 1225), 0x00300000u);
    EXPECT_EQ(u32(d, 1229), 0x00300000u);
    bool equal = false;
    // A freshly saved chunk must compare equal to the instance it came from.
    ASSERT_EQ(inst->compareChunk(kFullState, d.data(), d.size(), &equal), 0);
    EXPECT_TRUE(equal);
}

TEST(State, RoundTripBetweenInstances) {
    auto a = makeInstance();
    a->hostEdit("2: Ratio", 0.9);
    a->hostEdit("6: Output", 0.4);
    std::vector<uint8_t> saved = saveState(*a);
    // The extra-state word and zoom are set by hand to non-default values. They must survive the
    // load, so b's save matches `saved` byte for byte.
    putU32(saved, kContainer + 29, 7);    // extra-state word
    putU32(saved, kContainer + 33, 250);  // zoom percent

    // b is a mono instance, so the state also crosses channel variants.
    auto b = makeInstance(kMono);
    ASSERT_EQ(b->setChunk(kFullState, saved.data(), saved.size()), 0);
    double ratio = 0.0, output = 0.0;
    b->parameters().GetParameterNormalizedValue("2: Ratio", &ratio);
    b->parameters().GetParameterNormalizedValue("6: Output", &output);
    EXPECT_FLOAT_EQ(static_cast<float>(ratio), 0.9f);
    EXPECT_FLOAT_EQ(static_cast<float>(output), 0.4f);
    EXPECT_EQ(saveState(*b), saved);
}

// A chunk that is not one of ours, or is cut short, is refused whole: applying it
// record by record used to answer success and leave a mix of two states behind.
TEST(State, ForeignOrCutChunksAreRefusedAndChangeNothing) {
    auto a = makeInstance();
    a->hostEdit("2: Ratio", 0.9);
    a->hostEdit("4: Time", 0.3);
    const std::vector<uint8_t> ours = saveState(*a);
    ASSERT_EQ(ours.size(), 1233u);

    // Ten 4-byte container fields are byte-reversed. Offset +4 is a single byte, so the fields sit
    // at 0 and then 5 onward in steps of 4. The prefix stays ours while the container reads in the
    // other byte order.
    std::vector<uint8_t> otherOrder = ours;  // our prefix, then a big-endian container
    for (size_t at : {size_t{0}, size_t{5}, size_t{9}, size_t{13}, size_t{17}, size_t{21}, size_t{25}, size_t{29},
                      size_t{33}, size_t{37}})
        std::reverse(otherOrder.begin() + static_cast<std::ptrdiff_t>(kContainer + at),
                     otherOrder.begin() + static_cast<std::ptrdiff_t>(kContainer + at + 4));
    std::vector<uint8_t> foreignPrefix = ours;
    putU32(foreignPrefix, 0, 0x01000000u);
    std::vector<uint8_t> otherProduct = ours;
    std::memcpy(otherProduct.data() + 4, "XYZW", 4);
    std::vector<uint8_t> singlePreset = ours;
    singlePreset[kContainer + 4] = 34;
    // Each cut keeps only the first n bytes of an otherwise valid chunk.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(n)); };

    const struct {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"1233 bytes of 0x11", std::vector<uint8_t>(1233, 0x11)},
        {"the other byte order behind our prefix", otherOrder},
        {"a foreign prefix", foreignPrefix},
        {"another product's identifier", otherProduct},
        {"a single-preset container", singlePreset},
        {"cut at 320 bytes", cut(320)},
        {"cut inside the header", cut(30)},
        {"cut after the header", cut(49)},
        {"cut inside the first slot", cut(216)},
        {"cut inside the last record", cut(1224)},
        {"12 zero bytes", std::vector<uint8_t>(12, 0)},
        {"cut before the trailer", cut(1225)},
        {"11 bytes", std::vector<uint8_t>(11, 0xAB)},
    };
    // Each case gets a fresh instance with its own Output of 0.7. After the refusal, its saved
    // bytes, host requests and Output must all be exactly as before.
    for (const auto& c : cases) {
        auto b = makeInstance();
        b->hostEdit("6: Output", 0.7);  // a state of its own to lose
        const std::vector<uint8_t> before = saveState(*b);
        const size_t requestsBefore = setRequests(*b).size();
        EXPECT_EQ(b->setChunk(kFullState, c.data.data(), c.data.size()), -20011) << c.what;
        EXPECT_EQ(setRequests(*b).size(), requestsBefore) << c.what << ": nothing announced to the host";
        EXPECT_EQ(saveState(*b), before) << c.what << ": state exactly as it was";
        double output = 0.0;
        b->parameters().GetParameterNormalizedValue("6: Output", &output);
        EXPECT_FLOAT_EQ(static_cast<float>(output), 0.7f) << c.what;
    }

    // Our own chunk still loads, and saves back byte for byte.
    auto c = makeInstance();
    // The same untouched chunk still loads and saves back identically, so the refusals above come
    // from the damage and not the source.
    ASSERT_EQ(c->setChunk(kFullState, ours.data(), ours.size()), 0);
    EXPECT_EQ(saveState(*c), ours);
}

// A value outside 0..1, or a negative record count, makes the whole chunk refused: its
// header's zoom and extra-state word used to be taken (and saved again) though its records
// were not.
TEST(State, OutOfRangeValueOrNegativeCountRefusesTheWholeChunk) {
    auto a = makeInstance();
    a->hostEdit("2: Ratio", 0.9);
    std::vector<uint8_t> hostile = saveState(*a);
    // The header words are valid values on their own. Only the record value or the count below
    // makes the chunk bad.
    putU32(hostile, kContainer + 29, 5);
    putU32(hostile, kContainer + 33, 250);
    // negative is copied before the 1.5 is written, so it differs from a's state only in the
    // header words and the count.
    std::vector<uint8_t> negative = hostile;
    putF32(hostile, valueOffset(2, 3), 1.5f);  // slot 2, id 4
    // 0xFFFFFFFF read as a signed count is -1.
    putU32(negative, kContainer + 13, 0xFFFFFFFFu);

    for (const auto& chunk : {hostile, negative}) {
        auto b = makeInstance();
        const std::vector<uint8_t> expected = saveState(*b);
        const size_t requestsBefore = setRequests(*b).size();
        EXPECT_EQ(b->setChunk(kFullState, chunk.data(), chunk.size()), -20011);
        EXPECT_EQ(saveState(*b), expected) << "programs, setups, extra-state word and zoom unchanged";
        EXPECT_EQ(setRequests(*b).size(), requestsBefore) << "nothing announced";
        double ratio = 0.0;
        b->parameters().GetParameterNormalizedValue("2: Ratio", &ratio);
        // Ratio stays at b's default of 0.5, so a's 0.9 from the refused chunk does not leak in.
        EXPECT_DOUBLE_EQ(ratio, 0.5);
    }
}

// A zoom the editor cannot show is taken as its nearest limit, so it is not saved again.
TEST(State, ZoomOutsideTheEditorsRangeIsLimited) {
    auto a = makeInstance();
    const std::vector<uint8_t> ours = saveState(*a);
    // Values above 400 become 400, 69 becomes 70, 1 becomes 100, and 250 stays as it is. Each load
    // succeeds.
    for (const auto& [given, taken] : {std::pair<uint32_t, uint32_t>{1000000000u, 400u}, {0x7FFFFFFFu, 400u},
                                       {69u, 70u}, {1u, 100u}, {250u, 250u}}) {
        std::vector<uint8_t> chunk = ours;
        putU32(chunk, kContainer + 33, given);
        auto b = makeInstance();
        ASSERT_EQ(b->setChunk(kFullState, chunk.data(), chunk.size()), 0);
        EXPECT_EQ(u32(saveState(*b), kContainer + 33), taken) << given;
    }
}

TEST(State, OddRecordsAreSkippedAndNaNCountsAsZero) {
    auto a = makeInstance();
    std::vector<uint8_t> s = saveState(*a);
    putF32(s, valueOffset(0, 1), std::nanf(""));          // slot 0 Ratio: NaN -> 0
    // The id field sits 12 bytes before a record's value and the slot field 16 bytes before it.
    putU32(s, valueOffset(0, 2) - 12, 13);                // slot 0 AttackRatio record now names id 13
    putF32(s, valueOffset(0, 2), 0.9f);
    putU32(s, valueOffset(0, 3) - 16, 40);                // slot 0 Time record belongs to slot 40
    putF32(s, valueOffset(0, 3), 0.9f);
    auto b = makeInstance();
    // The chunk still loads. NaN is taken as 0, and the records naming id 13 or slot 40 are
    // skipped, so those parameters keep their default of 0.5 despite the 0.9 written.
    ASSERT_EQ(b->setChunk(kFullState, s.data(), s.size()), 0);
    double ratio = 1.0, attack = 0.0, time = 0.0;
    b->parameters().GetParameterNormalizedValue("2: Ratio", &ratio);
    b->parameters().GetParameterNormalizedValue("3: AttackRatio", &attack);
    b->parameters().GetParameterNormalizedValue("4: Time", &time);
    EXPECT_EQ(ratio, 0.0);
    EXPECT_DOUBLE_EQ(attack, 0.5);
    EXPECT_DOUBLE_EQ(time, 0.5);
}
