// The upper reflectance edge of an area, as the exposure search measures it: bins of 1/99 of the
// range, the fullest bin above Otsu's threshold, then the first bin above it holding no more than 1 %
// of that count. Highlights apart from the light cluster, dark pixels and pixels outside the area do
// not move it.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "calibration_math.h"

namespace hbx::reader {
namespace {

constexpr int kW = 100, kH = 100;

uint16_t level(double reflectance) { return uint16_t(std::lround(reflectance * 65535)); }
int edge_of_bin(int bin) { return int(std::lround(bin * 65535.0 / 99)); }

struct Image {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kW * kH, 0);
    GreyView view() const { return {pixels.data(), kW, kH}; }
    void fill(int x0, int y0, int x1, int y1, uint16_t v)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                pixels[size_t(y * kW + x)] = v;
    }
};

const iquad kWhole{{{0, 0}, {kW - 1, 0}, {kW - 1, kH - 1}, {0, kH - 1}}};

TEST(MaximumReflectance, UpperEdgeOfTheLightCluster)
{
    struct Case {
        const char *name;
        void (*paint)(Image &);
        iquad area;
        int expected;
    };
    const Case cases[] = {
        {"uniform 50 %: the bin above its own", [](Image &im) { im.fill(0, 0, kW, kH, level(0.5)); }, kWhole,
         edge_of_bin(51)},
        {"dark and light halves, 0.5 % highlights", [](Image &im) {
             im.fill(0, 0, kW / 2, kH, level(0.2));
             im.fill(kW / 2, 0, kW, kH, level(0.8));
             im.fill(kW / 2, 0, kW / 2 + 5, 5, level(0.95)); // 25 of 5000 light pixels
         }, kWhole, edge_of_bin(80)},
        {"a light ramp whose top bins thin out", [](Image &im) {
             im.fill(0, 0, kW, kH, level(0.1));
             im.fill(0, 0, kW, 60, level(0.7));  // bin 69: 6000 pixels
             im.fill(0, 60, kW, 70, level(0.71)); // bin 70: 1000 pixels
             im.fill(0, 70, 50, 71, level(0.72)); // bin 71: 50 pixels, under 1 % of the peak
         }, kWhole, edge_of_bin(71)},
        {"saturated: the top bin itself", [](Image &im) { im.fill(0, 0, kW, kH, 65535); }, kWhole, 65535},
        {"a bright stripe outside the area", [](Image &im) {
             im.fill(0, 0, kW, kH, level(0.4));
             im.fill(60, 0, kW, kH, level(0.9));
         }, iquad{{{0, 0}, {50, 0}, {50, kH - 1}, {0, kH - 1}}}, edge_of_bin(41)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Image im;
        c.paint(im);
        EXPECT_EQ(maximum_reflectance(im.view(), c.area), c.expected);
    }
}

// Segment levels: the worked example (lit mean 45000, dark offset 100, target 0.9: calmax 49988.9),
// and the levels that cannot give a segment a gain.
TEST(FieldLevels, DarkOffsetOverTheDarkestSegmentAndCalmax)
{
    const std::vector<double> lit = {45000, 45000, 60000, 1500};
    const std::vector<double> dark = {1000, 1100, 1000, 3000};
    const auto levels = field_levels(lit, dark, 0.9);
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_EQ(levels[0].dark_offset, 0);
    EXPECT_NEAR(levels[0].calmax, 50000, 1e-9);
    EXPECT_EQ(levels[1].dark_offset, 100);
    EXPECT_EQ(std::lround(levels[1].calmax), 49989);
    EXPECT_TRUE(levels[1].valid());
    EXPECT_FALSE(levels[2].valid()); // 66666.7: past the raw range
    EXPECT_FALSE(levels[3].valid()); // lit below its dark offset
}

} // namespace
} // namespace hbx::reader
