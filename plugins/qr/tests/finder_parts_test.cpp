// Pieces of the finder search whose faults would be hard to see in a whole locate.
#include <gtest/gtest.h>

#include <zint.h>

#include <array>
#include <random>

#include <hbx/symbol_render.h>

#include "qr_edges.h"
#include "qr_finder.h"
#include "qr_handle.h"

namespace ht = hbx::test;
using namespace hbx::qr;

namespace {

std::vector<Edge> edges_at(std::initializer_list<int> positions, int first_polarity = 1)
{
    std::vector<Edge> e;
    int pol = first_polarity;
    for (int p : positions) {
        e.push_back({p, pol});
        pol ^= 1;
    }
    return e;
}

TEST(FinderTest, RatioOneOneThreeOneOne)
{
    const struct {
        const char *name;
        std::vector<Edge> edges;
        size_t k;
        double module; // 0: rejected
    } cases[] = {
        {"ideal", edges_at({10, 15, 20, 35, 40, 45}), 0, 5},
        {"ideal_after_other_edges", edges_at({2, 4, 10, 15, 20, 35, 40, 45}), 2, 5},
        {"outer_run_within_tolerance", edges_at({10, 16, 21, 36, 41, 46}), 0, 5},
        {"estimates_spread_over_a_quarter", edges_at({10, 18, 22, 37, 41, 45}), 0, 0},
        {"modules_below_four_pixels", edges_at({10, 13, 17, 28, 32, 35}), 0, 0},
        {"centre_of_two_modules", edges_at({10, 15, 20, 30, 35, 40}), 0, 0},
        {"light_first", edges_at({10, 15, 20, 35, 40, 45}, 0), 0, 0},
        {"too_few_edges", edges_at({10, 15, 20, 35, 40}), 0, 0},
        {"sixth_edge_missing_after_k", edges_at({10, 15, 20, 35, 40, 45}), 1, 0},
    };
    for (const auto &c : cases) {
        const auto run = finder_test(c.edges, c.k, 0.6);
        if (c.module == 0) {
            EXPECT_FALSE(run.has_value()) << c.name;
        } else {
            ASSERT_TRUE(run.has_value()) << c.name;
            EXPECT_DOUBLE_EQ(run->module, c.module) << c.name;
            EXPECT_EQ(run->e[0], c.edges[c.k].position) << c.name;
            EXPECT_EQ(run->e[5], c.edges[c.k + 5].position) << c.name;
        }
    }
}

// The integer refusals run before the measure refuse no crossing the measure takes, in either
// polarity: random runs around the 1:1:3:1:1 ratio, many on the edge of the tolerances.
TEST(FinderTest, CheapRefusalsKeepEveryCrossingTheMeasureTakes)
{
    std::mt19937 rng(5);
    int taken = 0;
    for (int round = 0; round < 200000; ++round) {
        const int module = 3 + int(rng() % 12);
        std::vector<int> positions{int(rng() % 50)};
        for (const int runs : {1, 1, 3, 1, 1})
            positions.push_back(positions.back() + std::max(1, runs * module + int(rng() % 9) - 4));
        const int first = int(rng() % 2);
        // Up to three edges before the crossing and two after it, for the test of four starts at once.
        const size_t k = rng() % 4;
        std::vector<Edge> edges;
        for (size_t j = 0; j < k; ++j)
            edges.push_back({positions[0] - int(k - j), (first + int(k - j)) % 2 == 0 ? 1 : 0});
        for (size_t j = 0; j < positions.size(); ++j)
            edges.push_back({positions[j], (first + int(j)) % 2 == 0 ? 1 : 0});
        for (int j = 1; j <= 2; ++j)
            edges.push_back({positions.back() + j, (first + 5 + j) % 2 == 0 ? 1 : 0});
        const bool measured = finder_measure(edges, k, 0.6).has_value();
        taken += measured;
        if (measured) {
            ASSERT_TRUE(may_be_finder_either(edges, k)) << round;
            ASSERT_TRUE(finder_starts4(edges.data(), false) >> k & 1) << round;
            if (first == 0) {
                ASSERT_TRUE(may_start_finder(edges, k) && may_be_finder(edges, k)) << round;
                ASSERT_TRUE(finder_starts4(edges.data(), true) >> k & 1) << round;
            }
        }
    }
    EXPECT_GT(taken, 1000); // the ratio's edge is reached often
}

TEST(EdgeRuns, OneEdgePerStretchAtItsStrongestSample)
{
    std::vector<Edge> out;
    const std::vector<uint16_t> six(6, 0);
    edge_runs(six, 100, out);
    EXPECT_TRUE(out.empty());

    // Light to dark at 10, back to light at 20: the derivative peaks between the two samples of
    // each step, on the first of the two equal maxima.
    std::vector<uint16_t> line(30, 60000);
    for (int i = 10; i < 20; ++i)
        line[size_t(i)] = 5000;
    edge_runs(line, 1500, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].position, 9);
    EXPECT_EQ(out[0].dark_begins, 1);
    EXPECT_EQ(out[1].position, 19);
    EXPECT_EQ(out[1].dark_begins, 0);

    // A step in the last three samples is beyond the derivative's reach; one still rising at the
    // end of the line is dropped.
    std::vector<uint16_t> late(20, 60000);
    late[18] = late[19] = 0;
    edge_runs(late, 1500, out);
    EXPECT_TRUE(out.empty());
}

// A finder whose dark ring touches the image border cannot be measured outwards; the other
// estimates of its group give the module size and replace the missing ones.
TEST(ModuleSizes, FinderAtTheBorderTakesTheOtherEstimates)
{
    const ht::Symbol symbol = ht::make_symbol(BARCODE_QRCODE, "HBX", {.option_1 = 1, .option_2 = 1});
    // The symbol's left edge at x = 2, no light margin left of it.
    const double ppm = 6;
    const ht::Rendered r = ht::render({.width = 200, .height = 200},
                                      {{&symbol, {.cx = 2 + 10.5 * ppm, .cy = 100, .ppm = ppm, .quiet_zone = 0}}});
    hbxr_info info{};
    info.width = 200;
    info.height = 200;
    Handle h;
    ASSERT_EQ(locate(h, r.image.get()->data, info, false), 1);
    const Geometry &g = h.symbols[0].geo;
    EXPECT_NEAR(g.module_x, ppm, 0.3);
    EXPECT_NEAR(g.module_y, ppm, 0.3);
    // The left-going profiles at ul and dl found no light beyond the ring.
    EXPECT_EQ(g.mod_ul_ur, g.module_x);
    EXPECT_EQ(g.mod_dl_dr, g.module_x);
    EXPECT_NEAR(g.outline.p[0].x, 1.5, 1);
}

struct Marks {
    std::vector<std::array<int32_t, 4>> points;
};
Marks *marks = nullptr;

void record_point(int32_t x, int32_t y, int32_t size, int32_t colour)
{
    marks->points.push_back({x, y, size, colour});
}

TEST(MarkFinders, DrawsTheThreeRoundedCentresThroughThePointSlotOnly)
{
    Marks seen;
    marks = &seen;
    Handle h;
    Symbol s;
    s.geo.ul = {10.5, 20.4};
    s.geo.ur = {-3.5, 7.6};
    s.geo.dl = {0.49, 99.5};
    mark_finders(h, s); // no callbacks record
    hbx_visual_cbs cbs{};
    h.visual_cbs = &cbs;
    mark_finders(h, s); // no point slot
    EXPECT_TRUE(seen.points.empty());
    cbs.point = record_point;
    mark_finders(h, s);
    const std::vector<std::array<int32_t, 4>> want = {
        {11, 20, 1, 0xFFFF}, {-4, 8, 1, 0xFFFF}, {0, 100, 1, 0xFFFF}};
    EXPECT_EQ(seen.points, want);
    marks = nullptr;
}

} // namespace
