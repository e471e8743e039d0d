// The gain-reduction strip Ardour shows in its mixer, drawn by the stereo LV2 through the
// inline-display extension and fetched by our LV2 host (lv2host) as Ardour fetches it: the
// image has the width asked for and fits the height, and a louder input, compressed
// harder, draws a longer bar.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BlockLoop.h"
#include "Lv2Host.h"

namespace {

constexpr const char* kUri = "https://www.vantreel.example/plugins/qrt-velmora";

// Two seconds of a 220 Hz tone at `dbfs`, stereo, 48 kHz.
lv2host::Audio tone(double dbfs) {
    lv2host::Audio a;
    a.rate = 48000;
    const double amplitude = std::pow(10.0, dbfs / 20.0);
    a.channels.assign(2, std::vector<float>(96000));
    for (size_t i = 0; i < a.channels[0].size(); ++i)
        a.channels[0][i] = a.channels[1][i] =
            static_cast<float>(amplitude * std::sin(2.0 * 3.14159265358979 * 220.0 * static_cast<double>(i) / 48000.0));
    return a;
}

// The longest run of lamp-amber pixels in any row: the bar's length in pixels.
int barLength(const lv2host::InlineImage& image) {
    int longest = 0;
    for (int y = 0; y < image.height; ++y) {
        int run = 0;
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = image.at(x, y);
            const int r = static_cast<int>((p >> 16) & 0xff), g = static_cast<int>((p >> 8) & 0xff),
                      b = static_cast<int>(p & 0xff);
            const bool amber = r > 228 && g > 130 && b < 160 && r - b > 70;  // brighter than the cream digits
            run = amber ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

class InlineDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // The plug-in makes its user preset folder under HOME: keep it out of the real one.
        home_ = std::filesystem::temp_directory_path() / ("inline_display_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(home_);
        setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(home_); }

    // The image after `in` has run through a fresh instance at Compression 7.
    lv2host::InlineImage drawAfter(const lv2host::Audio& in, uint32_t width, uint32_t maxHeight,
                                   uint32_t* requests = nullptr) {
        lv2host::World world({QRT_LV2_BUNDLE});
        lv2host::BlockPlan plan(512);
        lv2host::Instance plugin(world, kUri, in.rate, plan, 2);
        plugin.setControl("compression", 7.0f);
        lv2host::Audio out;
        plugin.begin();
        lv2host::runBlockLoop(plugin, in, out, plan);
        plugin.end();
        if (requests) *requests = plugin.drawRequests();
        std::optional<lv2host::InlineImage> image = plugin.renderInlineDisplay(width, maxHeight);
        EXPECT_TRUE(image.has_value());
        return image ? *image : lv2host::InlineImage{};
    }

    std::filesystem::path home_;
};

TEST_F(InlineDisplay, TheImageHasTheStripsWidthAndFitsItsHeight) {
    const lv2host::Audio in = tone(-12.0);
    struct Case {
        uint32_t width, maxHeight;
        int minHeight, maxHeightDrawn;
    };
    // Ardour's strips are about 40 to 100 pixels wide; a host may also offer little height.
    const Case cases[] = {{40, 80, 22, 22}, {60, 80, 28, 28}, {100, 80, 36, 36},
                          {300, 80, 36, 36}, {60, 14, 14, 14}, {60, 1, 1, 1},
                          // narrower than a label: drawn all the same
                          {1, 80, 22, 22}, {3, 80, 22, 22}, {7, 80, 22, 22}, {7, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.maxHeight));
        const lv2host::InlineImage image = drawAfter(in, c.width, c.maxHeight);
        EXPECT_EQ(image.width, static_cast<int>(c.width));
        EXPECT_GE(image.height, c.minHeight);
        EXPECT_LE(image.height, c.maxHeightDrawn);
        EXPECT_GE(image.stride, image.width * 4);
        // Opaque: the strip shows the panel's case, not the host's background.
        EXPECT_EQ(image.at(0, 0) >> 24, 0xffu);
        EXPECT_EQ(image.at(image.width - 1, image.height - 1) >> 24, 0xffu);
    }
}

TEST_F(InlineDisplay, ALouderInputDrawsMoreReduction) {
    for (uint32_t width : {40u, 60u, 100u}) {
        SCOPED_TRACE(width);
        uint32_t quietRequests = 0, loudRequests = 0;
        const int quiet = barLength(drawAfter(tone(-50.0), width, 80, &quietRequests));
        const int mid = barLength(drawAfter(tone(-20.0), width, 80));
        const int loud = barLength(drawAfter(tone(-3.0), width, 80, &loudRequests));
        EXPECT_LE(quiet, 1);
        EXPECT_GT(mid, quiet + 2);
        EXPECT_GT(loud, mid + 2);
        EXPECT_LE(loud, static_cast<int>(width));
        // The meter moved for the loud tone, so the host was asked to draw it; the quiet one
        // reduces by less than a pixel's worth and asks for nothing.
        EXPECT_GT(loudRequests, 0u);
        EXPECT_EQ(quietRequests, 0u);
    }
}

}  // namespace
