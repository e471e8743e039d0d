// The state text every plug-in format stores: base64 of the state block, read back exactly,
// and anything that is not whole base64 refused (the plug-in then keeps its state).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QRTVelmoraState.h"
#include "QRT_DPF_StateText.h"
#include "VelmoraFactoryBank.h"

using QRT_DPF::decodeState;
using QRT_DPF::encodeState;

// Grows the block one byte at a time up to 260 bytes, so every length mod 3, and with it every
// padding form, is covered. Since 37 is odd, n*37+11 mod 256 differs for each n in 0..255, so
// every byte value appears.
TEST(StateText, RoundTripsEveryLengthAndByte) {
    std::vector<uint8_t> block;
    for (int n = 0; n < 260; ++n) {
        block.push_back(static_cast<uint8_t>(n * 37 + 11));
        const std::string text = encodeState(block.data(), block.size());
        // Padded output is always whole 4-character groups.
        EXPECT_EQ(text.size() % 4, 0u);
        std::vector<uint8_t> back;
        ASSERT_TRUE(decodeState(text.c_str(), back)) << n;
        EXPECT_EQ(back, block);
    }
}

// Padding: one input byte gives two '=', two bytes give one, and three bytes give none.
TEST(StateText, KnownVectors) {
    struct Case { const char* bytes; const char* text; };
    for (const Case& c : {Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"}, Case{"foobar", "Zm9vYmFy"}}) {
        EXPECT_EQ(encodeState(c.bytes, std::char_traits<char>::length(c.bytes)), c.text);
        std::vector<uint8_t> back;
        ASSERT_TRUE(decodeState(c.text, back));
        EXPECT_EQ(std::string(back.begin(), back.end()), c.bytes);
    }
}

// A leading space and CR LF are skipped as well as plain line breaks.
TEST(StateText, SkipsLineBreaksHostsMayAdd) {
    std::vector<uint8_t> back;
    ASSERT_TRUE(decodeState(" Zm9v\nYmFy\r\n", back));
    EXPECT_EQ(std::string(back.begin(), back.end()), "foobar");
}

TEST(StateText, RefusesWhatIsNotWholeBase64) {
    for (const char* bad : {"", "Zm9", "Zm9v!", "Zg=a", "Z===", "=Zm9", "Zg==Zm9v", "Zm 9"}) {
        std::vector<uint8_t> back{1, 2, 3};
        EXPECT_FALSE(decodeState(bad, back)) << bad;
        // A refusal also empties the output, so the caller is never left holding its earlier
        // bytes.
        EXPECT_TRUE(back.empty()) << bad;
    }
    std::vector<uint8_t> back;
    // A null text is refused rather than read.
    EXPECT_FALSE(decodeState(nullptr, back));
}

// The one check every format's restore goes through: a state is taken whole or not at all.
TEST(StateText, CheckTakesOnlyWholeStatesOfOurs) {
    const QRTPresetRecord programs[3] = {Velmora::makeFactoryRecord(5), Velmora::makeFactoryRecord(6),
                                         Velmora::makeFactoryRecord(7)};
    const std::vector<uint8_t> container = QRTVelmoraState::buildFullState(programs, 0, 100);
    std::vector<uint8_t> ours(8 + container.size());
    const uint32_t prefix[2] = {0x02000000u, QRTVelmoraState::kMagic};  // before every host state
    std::memcpy(ours.data(), prefix, 8);
    std::memcpy(ours.data() + 8, container.data(), container.size());
    // The size is pinned so that the fixed offsets used in the cases below keep pointing at the
    // same places.
    ASSERT_EQ(ours.size(), 1225u);
    auto text = [](const std::vector<uint8_t>& b) { return encodeState(b.data(), b.size()); };
    // Overwrites four bytes at offset at with v in the machine's byte order.
    auto with = [&](size_t at, int32_t v) {
        std::vector<uint8_t> b = ours;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    const float tooBig = 1.5f;
    int32_t tooBigBits = 0;
    // The float's bit pattern, so with() can place a value of 1.5 into the block.
    std::memcpy(&tooBigBits, &tooBig, 4);
    std::vector<uint8_t> padded = ours;
    // The encoded length is (n/3 rounded up)*4. If kMaxStateTextSize were 100, this would give 78
    // bytes, which encode to 104 characters, just over the limit.
    padded.resize(QRT_DPF::kMaxStateTextSize / 4 * 3 + 3);  // just over the longest text taken

    struct Case {
        const char* what;
        std::string text;
        bool taken;
        const char* reason;
    };
    const Case cases[] = {
        {"ours", text(ours), true, ""},
        {"ours, wrapped by a host", text(ours).insert(76, "\n").insert(4, " "), true, ""},
        {"empty: nothing to restore", "", true, ""},
        {"longer than any state", text(padded), false, "it is far longer than any saved state"},
        {"not base64", "QRT!", false, "it is not base64 text"},
        {"cut", text({ours.begin(), ours.begin() + 282}), false, "it is cut short: its records run past its end"},
        {"a record length of -1", text(with(8 + 41 + 4, -1)), false, "it is cut short: its records run past its end"},
        {"a negative count", text(with(8 + 13, -1)), false, "its record count is negative"},
        {"a value of 1.5", text(with(ours.size() - 8, tooBigBits)), false, "a parameter value in it lies outside 0..1"},
        {"another product", text(with(4, 0x12345678)), false, "it is the saved state of another product"},
        {"a foreign prefix", text(with(0, 7)), false, "it does not begin like a saved state of this plug-in"},
        {"too short", text({ours.begin(), ours.begin() + 40}), false, "too short to hold a saved state"},
    };
    for (const Case& c : cases) {
        // The block starts non-empty, so emptying it on refusal is visible. The reason must be set
        // on every path, including when the text is taken.
        std::vector<uint8_t> block{9};
        const char* reason = nullptr;
        EXPECT_EQ(QRT_DPF::checkStateText(c.text.c_str(), block, reason), c.taken) << c.what;
        ASSERT_NE(reason, nullptr) << c.what;
        EXPECT_STREQ(reason, c.reason) << c.what;
        if (c.taken && !c.text.empty()) {
            EXPECT_EQ(block, ours) << c.what;
        } else {
            EXPECT_TRUE(block.empty()) << c.what;
        }
    }
    const char* reason = nullptr;
    std::vector<uint8_t> block;
    // A null text is taken like an empty one.
    EXPECT_TRUE(QRT_DPF::checkStateText(nullptr, block, reason));
}
