// The state text every plug-in format stores: base64 of the state block, read back exactly,
// and anything that is not whole base64 refused (the plug-in then keeps its state).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QRT_DPF_StateText.h"

using QRT_DPF::decodeState;
using QRT_DPF::encodeState;

TEST(StateText, RoundTripsEveryLengthAndByte) {
    std::vector<uint8_t> block;
    for (int n = 0; n < 260; ++n) {
        block.push_back(static_cast<uint8_t>(n * 37 + 11));
        const std::string text = encodeState(block.data(), block.size());
        EXPECT_EQ(text.size() % 4, 0u);
        std::vector<uint8_t> back;
        ASSERT_TRUE(decodeState(text.c_str(), back)) << n;
        EXPECT_EQ(back, block);
    }
}

TEST(StateText, KnownVectors) {
    struct Case { const char* bytes; const char* text; };
    for (const Case& c : {Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"}, Case{"foobar", "Zm9vYmFy"}}) {
        EXPECT_EQ(encodeState(c.bytes, std::char_traits<char>::length(c.bytes)), c.text);
        std::vector<uint8_t> back;
        ASSERT_TRUE(decodeState(c.text, back));
        EXPECT_EQ(std::string(back.begin(), back.end()), c.bytes);
    }
}

TEST(StateText, SkipsLineBreaksHostsMayAdd) {
    std::vector<uint8_t> back;
    ASSERT_TRUE(decodeState(" Zm9v\nYmFy\r\n", back));
    EXPECT_EQ(std::string(back.begin(), back.end()), "foobar");
}

TEST(StateText, RefusesWhatIsNotWholeBase64) {
    for (const char* bad : {"", "Zm9", "Zm9v!", "Zg=a", "Z===", "=Zm9", "Zg==Zm9v", "Zm 9"}) {
        std::vector<uint8_t> back{1, 2, 3};
        EXPECT_FALSE(decodeState(bad, back)) << bad;
        EXPECT_TRUE(back.empty()) << bad;
    }
    std::vector<uint8_t> back;
    EXPECT_FALSE(decodeState(nullptr, back));
}
