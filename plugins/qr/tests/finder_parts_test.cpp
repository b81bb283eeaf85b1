// Pieces of the finder search whose faults would be hard to see in a whole locate.
#include <gtest/gtest.h>

#include <zint.h>

#include <algorithm>
#include <array>
#include <cstdlib>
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

// The edge list of one threshold as written down, sample by sample: the oracle for the search's
// two lists at once, which pass over quiet blocks and step only the loud samples.
std::vector<Edge> edges_sample_by_sample(const std::vector<uint16_t> &s, int threshold)
{
    std::vector<Edge> out;
    bool pending = false;
    Edge edge{0, 0};
    int strength = 0;
    for (int i = 3; i + 4 <= int(s.size()); ++i) {
        const int d = (5 * (s[size_t(i + 1)] - s[size_t(i - 1)]) + 4 * (s[size_t(i + 2)] - s[size_t(i - 2)]) +
                       (s[size_t(i + 3)] - s[size_t(i - 3)])) / 32;
        if (std::abs(d) > threshold) {
            const int g = d > 0 ? 0 : 1;
            if (pending && edge.dark_begins != g) {
                out.push_back(edge);
                pending = false;
                strength = 0;
            }
            if (std::abs(d) > strength) {
                edge = {i, g};
                strength = std::abs(d);
                pending = true;
            }
        } else if (pending) {
            out.push_back(edge);
            pending = false;
            strength = 0;
        }
    }
    return out;
}

TEST(EdgeRuns, BothListsAgreeWithTheSampleBySampleWalk)
{
    std::mt19937 rng(5);
    const std::array<std::array<int, 2>, 4> thresholds{{{1500, 3000}, {3000, 1500}, {0, 0}, {200, 200}}};
    for (int round = 0; round < 400; ++round) {
        // Flat stretches, steps of every height, slow ramps and noise, in lines of any length.
        std::vector<uint16_t> line(7 + rng() % 300);
        int level = int(rng() % 65536);
        const int noise = round % 4 == 0 ? 0 : int(rng() % 3000);
        for (uint16_t &v : line) {
            if (rng() % 12 == 0)
                level = int(rng() % 65536);
            else if (round % 3 == 0)
                level = std::clamp(level + int(rng() % 801) - 400, 0, 65535);
            v = uint16_t(std::clamp(level + (noise ? int(rng() % unsigned(noise)) - noise / 2 : 0), 0, 65535));
        }
        const auto &t = thresholds[size_t(round) % thresholds.size()];
        std::vector<Edge> one, two;
        edge_runs(line, t[0], t[1], one, two);
        for (const auto &[got, threshold] : {std::pair{&one, t[0]}, std::pair{&two, t[1]}}) {
            const std::vector<Edge> want = edges_sample_by_sample(line, threshold);
            ASSERT_EQ(got->size(), want.size()) << "round " << round << ", threshold " << threshold;
            for (size_t k = 0; k < want.size(); ++k) {
                ASSERT_EQ((*got)[k].position, want[k].position) << "round " << round << ", edge " << k;
                ASSERT_EQ((*got)[k].dark_begins, want[k].dark_begins) << "round " << round << ", edge " << k;
            }
        }
    }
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
