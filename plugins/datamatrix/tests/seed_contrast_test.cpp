// The seed check of the scan-line search: a crossing of the map with no grey step across it (the
// border of a halo the local threshold draws around ink) starts no edge, a crossing of a printed
// edge does, whatever the light level and the scan direction.

#include "finder/seed_contrast.h"
#include "finder_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace hbx::dmx;
using hbx::dmx::test::DrawnMap;
using hbx::dmx::test::RecordingDecoder;

namespace {

// One line of grey levels, as a row (horizontal scans) or a column (vertical ones).
struct LineCase {
    const char *what;
    std::vector<uint16_t> levels;
    int at;        // the first pixel of the new state, along the line
    int direction; // of the scan
    bool kept;
};

TEST(SeedContrast, AStepNextToTheCrossingKeepsIt)
{
    const std::vector<uint16_t> step{50000, 50000, 50000, 50000, 9000, 9000, 9000, 9000};
    const std::vector<uint16_t> noise{50210, 49800, 50150, 49900, 50290, 49950, 50100, 49870};
    const std::vector<LineCase> cases = {
        {"paper to ink", step, 4, DirRight, true},
        {"ink to paper", step, 3, DirLeft, true},
        {"the step two pixels on", step, 2, DirRight, false},
        {"the step three pixels back", step, 7, DirRight, false},
        {"noise on paper", noise, 4, DirRight, false},
        {"a tenth in dim light", {5000, 5000, 5000, 5000, 4500, 4500, 4500, 4500}, 4, DirRight, true},
        {"a blurred edge", {50000, 48000, 44000, 38000, 30000, 22000, 16000, 12000}, 4, DirRight, true},
        {"a thin light line between dark", {9000, 9000, 9000, 24000, 25000, 9000, 9000, 9000}, 4, DirRight, true},
        {"at the image border", step, 0, DirRight, false},
        {"outside the image", step, 8, DirRight, true},
    };
    for (const LineCase &c : cases) {
        for (const bool vertical : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (vertical ? " (column)" : " (row)"));
            const int n = int(c.levels.size());
            DrawnMap m(vertical ? 1 : n, vertical ? n : 1);
            m.pixels = c.levels;
            const VirtualBWMap &map = m.build();
            const int direction = !vertical ? c.direction : c.direction == DirRight ? DirDown : DirUp;
            const Point q = vertical ? Point{0, double(c.at)} : Point{double(c.at), 0};
            EXPECT_EQ(crossingHasContrast(map, q, direction), c.kept);
        }
    }
}

// Where dots are joined into bars, the map's edges bridge the flat ground between the dots on
// purpose: nothing is refused there.
TEST(SeedContrast, JoinedDotsAreNotChecked)
{
    DrawnMap m(8, 1);
    m.pixels = {50000, 50000, 50000, 50000, 50000, 50000, 50000, 50000};
    m.grey.setDpmReference(1, 50000, 20000, 35000, 0);
    const VirtualBWMap &map = m.build();
    EXPECT_TRUE(crossingHasContrast(map, {4, 0}, DirRight));
}

// Paper with a printed bar, searched in the inverted polarity of a Sauvola map: the paper near
// the bar turns dark, and the halo's borders cross a scan line in flat paper. Those crossings
// start no segment; the bar's own edges are followed as before.
TEST(SeedContrast, HaloBordersStartNoSegment)
{
    DrawnMap m(200, 160);
    m.rect(59.5, 19.5, 69.5, 139.5); // columns 60..69, rows 20..139
    uint32_t rng = 11;
    for (uint16_t &p : m.pixels) {
        rng = rng * 1664525u + 1013904223u;
        p = uint16_t(int(p) + int(rng >> 22) % 601 - 300); // paper and ink with a little noise
    }
    m.build();
    m.map = std::make_unique<BinaryBWMap>(m.grey, 40, 0.15);
    m.map->invert();
    const VirtualBWMap &map = *m.map;

    const int row = 80;
    std::vector<int> halo, bar;
    for (int x = 1; x < m.width; ++x) {
        if (valueOf(map.state({double(x), double(row)})) == valueOf(map.state({double(x - 1), double(row)})))
            continue;
        const bool edge = std::abs(x - 60) <= 1 || std::abs(x - 70) <= 1;
        (edge ? bar : halo).push_back(x);
        EXPECT_EQ(crossingHasContrast(map, {double(x), double(row)}, DirRight), edge) << "crossing at " << x;
    }
    ASSERT_EQ(bar.size(), 2u);
    ASSERT_GE(halo.size(), 2u) << "the inverted map has a halo around the bar";

    RecordingDecoder d(*m.map, m.region, 2);
    bool found = false;
    for (const int x : halo)
        ASSERT_FALSE(valueOf(d.followTransition(DirRight, {double(x), double(row)}, found)));
    EXPECT_EQ(d.segments().size(), 0u);
    ASSERT_FALSE(valueOf(d.followTransition(DirRight, {double(bar[0]), double(row)}, found)));
    EXPECT_GT(d.segments().size(), 0u);
}

} // namespace
