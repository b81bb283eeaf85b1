// Grid sampling of rendered symbols: every module's dark flag against zint's own matrix, the module
// centres and alignment pattern centres against the true placement, and the quiet-zone lists.
#include <gtest/gtest.h>

#include <zint.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include <hbx/symbol_render.h>

#include "qr_alignment.h"
#include "qr_edges.h"
#include "qr_finder.h"
#include "qr_global_threshold.h"
#include "qr_grid.h"
#include "qr_handle.h"
#include "qr_sampler.h"
#include "qr_tables.h"
#include "version_info.h"

namespace ht = hbx::test;
using namespace hbx::qr;

namespace {

// The renderer puts a pixel's centre at (x + 0.5, y + 0.5), the plug-in at (x, y).
Point image_point(const ht::Geometry &g, double u, double v)
{
    const struct dpoint p = g.to_image(u, v);
    return {p.x - 0.5, p.y - 0.5};
}

struct GridCase {
    const char *name;
    int version;
    double ppm;
    double angle;
    double blur = 0;
    double noise = 0;
    bool inverted = false;
    double stretch_y = 1;
};

void PrintTo(const GridCase &c, std::ostream *os)
{
    *os << c.name;
}

struct Sampled {
    ht::Symbol zint;
    ht::Rendered rendered;
    Handle h;
    int index = -1; // the symbol whose finders are the true ones
};

// Renders a symbol of the version and runs the steps up to grid sampling on the located symbol whose
// finders lie at the true finder centres.
void sample(const GridCase &c, Sampled &out, int qz_size = 4, double margin_px = 4,
            const std::function<void(ht::Symbol &)> &damage = {})
{
    out.zint = ht::make_symbol(BARCODE_QRCODE, "HBX GRID " + std::to_string(c.version),
                               {.option_1 = 2, .option_2 = c.version});
    if (damage)
        damage(out.zint);
    ASSERT_EQ(out.zint.cols, grid_size_of(c.version));
    out.rendered = ht::render_single(out.zint,
                                     {.ppm = c.ppm, .angle_deg = c.angle, .quiet_zone = 4, .inverted = c.inverted,
                                      .stretch_y = c.stretch_y},
                                     {.blur_sigma = c.blur, .noise_sigma = c.noise}, margin_px);
    const img *im = out.rendered.image.get();
    hbxr_info info{};
    info.width = uint16_t(im->width);
    info.height = uint16_t(im->height);
    info.pixel_size = 10;
    out.h.settings.qz_size = qz_size;
    locate(out.h, im->data, info, false);
    const ht::Geometry &geo = out.rendered.geometry[0];
    const double n = out.zint.cols;
    const Point ul = image_point(geo, 3.5, 3.5), ur = image_point(geo, n - 3.5, 3.5);
    const Point dl = image_point(geo, 3.5, n - 3.5);
    for (size_t i = 0; i < out.h.symbols.size(); ++i) {
        const Symbol &s = out.h.symbols[i];
        if (distance(s.geo.ul, ul) < 1.5 && distance(s.geo.ur, ur) < 1.5 && distance(s.geo.dl, dl) < 1.5) {
            out.index = int(i);
            break;
        }
    }
    ASSERT_GE(out.index, 0) << "the true finder triple was not located";
    Symbol &s = out.h.symbols[size_t(out.index)];
    out.h.search_image = s.source_image;
    out.h.sample_image = s.inverted ? WorkImage::Inverted : WorkImage::Pixels;
    global_threshold(out.h, s);
    read_version(out.h, s);
    ASSERT_EQ(s.version, c.version);
    sample_grid(out.h, s);
}

std::vector<GridCase> grid_cases()
{
    return {
        // The finder search needs modules of at least 4 pixels.
        {"v1_upright", 1, 4, 0},
        {"v1_rotated_blurred", 1, 4.2, 23, 0.8},
        {"v2_single_cell", 2, 4, -12, 0.6, 800},
        {"v5_reversed", 5, 4.5, 41, 0.7, 0, true},
        {"v6_stretched", 6, 4, 8, 0.5, 0, false, 1.06},
        {"v7_first_three_cells", 7, 4.4, 0},
        {"v12_rotated", 12, 4.3, -28, 0.7, 600},
        {"v14_four_coordinates", 14, 4, 95, 0.6},
        {"v21_noisy", 21, 4.1, 3, 0.6, 1500},
        {"v28_upside_down", 28, 4, 178, 0.5},
        {"v35_stretched", 35, 4, -7, 0.5, 0, false, 1.04},
        {"v40_rotated", 40, 4, 31, 0.6, 500},
    };
}

class Grid : public testing::TestWithParam<GridCase> {};

TEST_P(Grid, SamplesZintsMatrixAtTheTrueCentres)
{
    const GridCase &c = GetParam();
    Sampled sm;
    ASSERT_NO_FATAL_FAILURE(sample(c, sm));
    const Symbol &s = sm.h.symbols[size_t(sm.index)];
    ASSERT_EQ(s.status, HBXQR_SUCCESS);
    const int n = s.dims.grid_size;
    ASSERT_EQ(n, sm.zint.cols);
    ASSERT_EQ(s.grid.size(), size_t(n * n));
    const ht::Geometry &geo = sm.rendered.geometry[0];

    int wrong = 0;
    double worst = 0;
    for (int r = 0; r < n; ++r) {
        for (int col = 0; col < n; ++col) {
            const hbxqr_module &m = s.grid[size_t(col + r * n)];
            const bool dark = (m.flags & HBXQR_MODULE_DARK) != 0;
            if (dark != sm.zint.dark(r, col))
                ++wrong;
            worst = std::max(worst, distance({m.x, m.y}, image_point(geo, col + 0.5, r + 0.5)));
            EXPECT_EQ(m.inside, 1);
            EXPECT_EQ(m.region, -1);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(worst, 0.3 * c.ppm) << "module centre off by " << worst << " px";

    // Every alignment pattern away from the finders was traced and found at its true centre.
    const int na = s.dims.align_count;
    ASSERT_EQ(na, alignment_count(c.version));
    for (int j = 0; j < na; ++j) {
        for (int i = 0; i < na; ++i) {
            const AlignPattern &a = s.align[size_t(i + j * na)];
            const bool finder = (i == 0 && j == 0) || (i == na - 1 && j == 0) || (i == 0 && j == na - 1);
            if (finder) {
                EXPECT_EQ(a.found, 0);
                EXPECT_TRUE(std::isnan(a.centre.x));
                continue;
            }
            const double ac = s.dims.align_coords[i], ar = s.dims.align_coords[j];
            EXPECT_EQ(a.found, 1) << "pattern " << i << "," << j << " est " << a.estimate.x << "," << a.estimate.y << " truth " << image_point(geo, ac + 0.5, ar + 0.5).x << "," << image_point(geo, ac + 0.5, ar + 0.5).y;
            EXPECT_LT(distance(a.centre, image_point(geo, ac + 0.5, ar + 0.5)), 0.2 * c.ppm)
                << "pattern " << i << "," << j;
        }
    }

    // Function modules: finders, separators, timing, format areas, alignment and version areas.
    int function = 0, pattern_dark = 0;
    for (const hbxqr_module &m : s.grid) {
        function += (m.flags & HBXQR_MODULE_FUNCTION) != 0;
        pattern_dark += (m.flags & HBXQR_MODULE_PATTERN_DARK) != 0;
    }
    const int patterns = c.version == 1 ? 0 : na * na - 3;
    const int overlap = c.version == 1 ? 0 : 2 * (na - 2) * 5; // alignment modules on the timing lines
    // The format areas hold 33 modules, two of them on the timing lines.
    EXPECT_EQ(function, 3 * 64 + 2 * (n - 16) + 31 + patterns * 25 - overlap + (c.version >= 7 ? 36 : 0));
    EXPECT_EQ(pattern_dark, 3 * 33 + patterns * 17);

    EXPECT_NEAR(s.dims.x_dim, c.ppm, 0.03 * c.ppm);
    EXPECT_NEAR(s.dims.y_dim, c.ppm * c.stretch_y, 0.03 * c.ppm);
    for (const QuietZone *qz : {&s.qz_ul, &s.qz_ur, &s.qz_dl}) {
        EXPECT_EQ(qz->valid, 1);
        EXPECT_EQ(qz->modules.size(), 104u);
        for (const hbxqr_module &m : qz->modules)
            EXPECT_EQ(m.flags & HBXQR_MODULE_DARK, 0) << "quiet zone module sampled dark";
    }
}

INSTANTIATE_TEST_SUITE_P(Rendered, Grid, testing::ValuesIn(grid_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The quiet-zone band of each finder: qz_size modules wide, qz_size + 11 long on both outer sides,
// centred on the modules just outside the symbol.
TEST(GridQuietZone, ListsFollowTheQuietZoneSize)
{
    for (int q : {1, 4}) {
        Sampled sm;
        ASSERT_NO_FATAL_FAILURE(sample({"v3", 3, 4, 0}, sm, q));
        const Symbol &s = sm.h.symbols[size_t(sm.index)];
        const ht::Geometry &geo = sm.rendered.geometry[0];
        const int n = s.dims.grid_size;
        const size_t expected = size_t((q + 11) * (q + 11) - 121);
        ASSERT_EQ(s.qz_ul.modules.size(), expected);
        ASSERT_EQ(s.qz_ur.modules.size(), expected);
        ASSERT_EQ(s.qz_dl.modules.size(), expected);
        // First record: j = 0, k = 0 — the outer corner of each band.
        const auto at = [&](const QuietZone &qz, double col, double row) {
            return distance({qz.modules[0].x, qz.modules[0].y}, image_point(geo, col + 0.5, row + 0.5));
        };
        EXPECT_LT(at(s.qz_ul, -q, -q), 0.5);
        EXPECT_LT(at(s.qz_ur, n - 1 + q, -q), 0.5);
        EXPECT_LT(at(s.qz_dl, -q, n - 1 + q), 0.5);
    }
}

// A quiet zone cut by the image border only invalidates that finder's list.
TEST(GridQuietZone, CutByTheBorderMarksTheListInvalid)
{
    Sampled sm;
    // Two modules of margin: the outer two quiet-zone modules of every band lie on or beyond the border.
    ASSERT_NO_FATAL_FAILURE(sample({"v2", 2, 4, 0}, sm, 4, -8));
    const Symbol &s = sm.h.symbols[size_t(sm.index)];
    EXPECT_EQ(s.status, HBXQR_SUCCESS);
    EXPECT_EQ(s.qz_ul.valid, 0);
    EXPECT_EQ(s.qz_ur.valid, 0);
    EXPECT_EQ(s.qz_dl.valid, 0);
    EXPECT_EQ(s.grid.size(), size_t(25 * 25));
}

// Centres that round onto the image border or beyond are outside; one pixel in is inside.
TEST(GridSampling, ModulesOnTheBorderAreOutside)
{
    std::vector<uint16_t> pixels(20 * 10, 50000);
    const GreyView im{pixels.data(), 20, 10};
    Symbol s;
    s.local_threshold = s.binary_threshold = 30000;
    const struct {
        double x, y;
        int result, inside;
    } cases[] = {
        {1, 1, 0, 1},           {18, 8, 0, 1},        {0.49, 5, -1, 0}, {18.5, 5, -1, 0},
        {5, 8.5, -1, 0},        {5, 0.4, -1, 0},      {1.5, 1.5, 0, 1}, {std::nan(""), 5, -1, 0},
    };
    for (const auto &c : cases) {
        std::vector<hbxqr_module> list{fresh_module()};
        list[0].x = c.x;
        list[0].y = c.y;
        EXPECT_EQ(sample_modules(im, im, s, list), c.result) << c.x << "," << c.y;
        EXPECT_EQ(list[0].inside, c.inside) << c.x << "," << c.y;
        EXPECT_EQ(list[0].grey, c.inside ? 50000 : 0);
    }
    std::vector<hbxqr_module> empty;
    EXPECT_EQ(sample_modules(im, im, s, empty), -1);
}

// An alignment pattern drawn alone: wherever the estimate falls on it, the centre is the centroid of
// the light ring's boundary, which lies at the pattern's centre.
TEST(AlignmentCentre, RingCentroidFromCentreRingOrOuterRing)
{
    const int ppm = 4, w = 60, hgt = 60;
    const double cx = 29.5, cy = 30.5; // pixel-centre coordinates of the pattern's centre
    std::vector<uint16_t> pixels(size_t(w * hgt), 60000);
    for (int y = 0; y < hgt; ++y) {
        for (int x = 0; x < w; ++x) {
            const double u = (x - cx) / ppm, v = (y - cy) / ppm;
            const double ring = std::max(std::fabs(u), std::fabs(v));
            if (ring < 0.5 || (ring >= 1.5 && ring < 2.5))
                pixels[size_t(x + y * w)] = 4000;
        }
    }
    const GreyView im{pixels.data(), w, hgt};
    Symbol s;
    s.binary_threshold = 32000;
    s.geo.module_x = ppm;
    const struct {
        const char *where;
        Point estimate;
    } cases[] = {
        {"dark centre", {cx + 0.6, cy - 0.4}},
        {"light ring left of the centre", {cx - 4.2, cy + 0.3}},
        {"light ring right of the centre", {cx + 4.4, cy - 1.2}},
        {"outer dark ring", {cx - 7.6, cy + 1}},
    };
    for (const auto &c : cases) {
        AlignPattern rec;
        const Point p = blob_centre(im, s, c.estimate, rec);
        EXPECT_EQ(rec.found, 1) << c.where;
        EXPECT_FALSE(rec.contour.empty()) << c.where;
        EXPECT_LT(distance(p, {cx, cy}), 0.3) << c.where << ": " << p.x << "," << p.y;
        EXPECT_EQ(rec.estimate.x, c.estimate.x);
    }

    // A trace that would walk far around a large region gives nothing, and the estimate stands.
    std::vector<uint16_t> blank(size_t(w * hgt), 60000);
    const GreyView flat{blank.data(), w, hgt};
    AlignPattern rec;
    const Point p = blob_centre(flat, s, {30, 30}, rec);
    EXPECT_EQ(rec.found, 0);
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 30);
}

TEST(AlignmentCentre, PolygonCentroid)
{
    // A 4 x 2 rectangle traced clockwise and a triangle: the centroid of the enclosed area.
    const Point r = polygon_centroid({{1, 1}, {5, 1}, {5, 3}, {1, 3}});
    EXPECT_DOUBLE_EQ(r.x, 3);
    EXPECT_DOUBLE_EQ(r.y, 2);
    const Point t = polygon_centroid({{0, 0}, {6, 0}, {0, 3}});
    EXPECT_DOUBLE_EQ(t.x, 2);
    EXPECT_DOUBLE_EQ(t.y, 1);
    EXPECT_FALSE(finite(polygon_centroid({{0, 0}, {1, 1}, {2, 2}})));
}

// A version 2 symbol whose alignment pattern is painted over: the estimate stands in for the centre
// and the grid is still laid out.
TEST(AlignmentCentre, DamagedPatternKeepsTheEstimate)
{
    Sampled sm;
    const auto paint_over = [](ht::Symbol &z) {
        for (int r = 16; r <= 20; ++r)
            for (int c = 16; c <= 20; ++c)
                z.modules[size_t(c + r * z.cols)] = 1;
    };
    ASSERT_NO_FATAL_FAILURE(sample({"v2", 2, 4, 5}, sm, 4, 4, paint_over));
    const Symbol &s = sm.h.symbols[size_t(sm.index)];
    EXPECT_EQ(s.status, HBXQR_SUCCESS);
    const AlignPattern &a = s.align[3];
    EXPECT_EQ(a.found, 0);
    EXPECT_EQ(a.centre.x, a.estimate.x);
    EXPECT_EQ(a.centre.y, a.estimate.y);
    EXPECT_LT(distance(a.centre, image_point(sm.rendered.geometry[0], 18.5, 18.5)), 0.5 * 4);
    ASSERT_EQ(s.grid.size(), size_t(25 * 25));
    for (const hbxqr_module &m : s.grid)
        EXPECT_EQ(m.inside, 1);
}

} // namespace

namespace {

// The edge list of one threshold sample by sample, as written down: the oracle.
std::vector<Edge> edges_sample_by_sample(const std::vector<uint16_t> &s, int threshold)
{
    std::vector<Edge> out;
    bool pending = false;
    Edge edge{0, 0};
    int strength = 0;
    for (int i = 3; i + 3 < int(s.size()); ++i) {
        const int e = (5 * (s[i + 1] - s[i - 1]) + 4 * (s[i + 2] - s[i - 2]) + (s[i + 3] - s[i - 3])) / 32;
        if (std::abs(e) > threshold) {
            const int g = e > 0 ? 0 : 1;
            if (pending && edge.dark_begins != g) {
                out.push_back(edge);
                pending = false;
                strength = 0;
            }
            if (std::abs(e) > strength) {
                edge = {i, g};
                strength = std::abs(e);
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

// Both edge lists made in one pass over a line (quiet stretches skipped) are the lists each threshold
// gives alone, with the processor's widest vectors and with the baseline's.
TEST(EdgeLists, TwoThresholdsInOnePassMatchEachAlone)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint16_t> line(size_t(7 + rng() % 300));
        int level = 30000;
        // Noise from none to strong: quiet blocks are passed over by the range of their pixels.
        const int noise = round % 4 == 0 ? 0 : round % 4 == 1 ? 200 : 1500;
        for (uint16_t &v : line) {
            // Long flat stretches as well as busy ones, and slow ramps.
            if (rng() % (round % 2 ? 6 : 40) == 0)
                level = int(rng() % 65536);
            else if (round % 3 == 0)
                level = std::clamp(level + int(rng() % 801) - 400, 0, 65535);
            v = uint16_t(std::clamp(level + int(rng() % unsigned(2 * noise + 1)) - noise, 0, 65535));
        }
        // Now and then a threshold below zero, where even a flat stretch is loud.
        const int below = round % 7 == 0 ? 50 : 0;
        const int t1 = int(rng() % 4000) - below, t2 = int(rng() % 4000) - below;
        const std::vector<Edge> alone1 = edges_sample_by_sample(line, t1), alone2 = edges_sample_by_sample(line, t2);
        for (const EdgeVectors vectors : {EdgeVectors::Widest, EdgeVectors::Baseline}) {
            std::vector<Edge> both1, both2;
            edge_runs(line, t1, t2, both1, both2, vectors);
            const char *name = vectors == EdgeVectors::Widest ? " widest vectors" : " baseline vectors";
            ASSERT_EQ(both1.size(), alone1.size()) << "round " << round << name;
            ASSERT_EQ(both2.size(), alone2.size()) << "round " << round << name;
            for (size_t i = 0; i < both1.size(); ++i)
                EXPECT_TRUE(both1[i].position == alone1[i].position && both1[i].dark_begins == alone1[i].dark_begins);
            for (size_t i = 0; i < both2.size(); ++i)
                EXPECT_TRUE(both2[i].position == alone2[i].position && both2[i].dark_begins == alone2[i].dark_begins);
        }
    }
}

} // namespace

namespace {

bool same_geometry(const Geometry &a, const Geometry &b)
{
    const auto same = [](Point p, Point q) { return p.x == q.x && p.y == q.y; };
    return same(a.ul, b.ul) && same(a.ur, b.ur) && same(a.dl, b.dl) && a.module_x == b.module_x &&
           a.module_y == b.module_y && a.mod_ul_ur == b.mod_ul_ur && a.mod_dl_ul == b.mod_dl_ul &&
           std::memcmp(&a.quad, &b.quad, sizeof a.quad) == 0 && a.finder_threshold == b.finder_threshold;
}

// The search of the inverted copy takes the derivative-list crossings the plain search kept; it finds
// exactly what a search of the inverted copy on its own finds.
TEST(FinderReuse, InvertedPassFindsWhatItFindsAlone)
{
    const ht::Symbol a = ht::make_symbol(BARCODE_QRCODE, "REVERSED ONE", {.option_1 = 2, .option_2 = 3});
    const ht::Symbol b = ht::make_symbol(BARCODE_QRCODE, "PLAIN TWO", {.option_1 = 2, .option_2 = 2});
    const ht::Rendered r = ht::render({.width = 420, .height = 260, .blur_sigma = 0.7, .noise_sigma = 900},
                                      {{&a, {.cx = 120, .cy = 130, .ppm = 4.5, .angle_deg = 21, .quiet_zone = 4,
                                             .inverted = true}},
                                       {&b, {.cx = 310, .cy = 130, .ppm = 5, .angle_deg = -8, .quiet_zone = 4}}});
    const img *im = r.image.get();
    hbxr_info info{};
    info.width = uint16_t(im->width);
    info.height = uint16_t(im->height);

    Handle both;
    set_image(both, im->data, info);
    find_symbols(both);
    const size_t plain = both.symbols.size();
    ASSERT_TRUE(both.reverse_runs.complete);
    both.search_image = WorkImage::Inverted;
    find_symbols(both);

    Handle alone; // the inverted copy searched first: nothing kept to reuse
    set_image(alone, im->data, info);
    alone.search_image = WorkImage::Inverted;
    find_symbols(alone);

    ASSERT_GE(plain, 1u);
    ASSERT_GE(alone.symbols.size(), 1u);
    ASSERT_EQ(both.symbols.size() - plain, alone.symbols.size());
    for (size_t i = 0; i < alone.symbols.size(); ++i) {
        EXPECT_TRUE(same_geometry(both.symbols[plain + i].geo, alone.symbols[i].geo)) << i;
        EXPECT_EQ(both.symbols[plain + i].inverted, 1);
    }
}

} // namespace

namespace {

// Threshold crossings found with quiet stretches skipped are those of the sample-by-sample rule, for
// the line as it is and read inverted, with the processor's widest vectors and the baseline's (lines
// of many words of 64 samples, the last one short).
TEST(EdgeLists, ThresholdCrossingsMatchTheSampleBySampleRule)
{
    std::mt19937 rng(3);
    const auto sample_by_sample = [](const std::vector<uint16_t> &line, int t) {
        std::vector<Edge> expected;
        for (size_t i = 1; i < line.size(); ++i) {
            const int d0 = t - line[i - 1], d1 = t - line[i];
            if ((d0 < 0) != (d1 < 0))
                expected.push_back({std::abs(d0) < std::abs(d1) ? int(i - 1) : int(i), line[i] <= t ? 1 : 0});
        }
        return expected;
    };
    for (int round = 0; round < 200; ++round) {
        // Lines up to 17 words: more than one call's batch of words.
        std::vector<uint16_t> line(size_t(rng() % (round % 4 == 0 ? 1100 : 300)));
        uint16_t level = 30000;
        for (uint16_t &v : line) {
            if (rng() % (round % 2 ? 5 : 30) == 0)
                level = uint16_t(rng() % 65536);
            v = level;
        }
        const int t = int(rng() % 65536);
        std::vector<uint16_t> inverted(line);
        for (uint16_t &v : inverted)
            v = uint16_t(65535 - v);
        for (const bool invert : {false, true})
            for (const EdgeVectors vectors : {EdgeVectors::Widest, EdgeVectors::Baseline}) {
                const std::vector<Edge> expected = sample_by_sample(invert ? inverted : line, t);
                std::vector<Edge> got;
                if (invert)
                    threshold_runs_inverted(line, t, got, vectors);
                else
                    threshold_runs(line, t, got, vectors);
                ASSERT_EQ(got.size(), expected.size())
                    << "round " << round << (invert ? " inverted" : "")
                    << (vectors == EdgeVectors::Widest ? " widest vectors" : " baseline vectors");
                for (size_t i = 0; i < got.size(); ++i)
                    EXPECT_TRUE(got[i].position == expected[i].position &&
                                got[i].dark_begins == expected[i].dark_begins);
            }
    }
}

} // namespace

namespace {

// Bilinear values rounded as lround rounds, clamped to the grey range.
// Light falling from full to a quarter across a symbol: one threshold takes the light modules of its
// dim side for dark; each module against the levels of the 7 x 7 modules around it reads them all.
TEST(GridLevels, ModulesUnderFallingLightAgainstTheirNeighbours)
{
    const ht::Symbol z = ht::make_symbol(BARCODE_QRCODE, "LIGHT FALLS OFF", {.option_1 = 2, .option_2 = 3});
    const int n = z.cols;
    Symbol s;
    s.dims.grid_size = n;
    s.grid.assign(size_t(n) * size_t(n), hbxqr_module{});
    s.dark_level = 2500;
    s.light_level = 40000;
    int wrong_before = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            hbxqr_module &m = s.grid[size_t(c) + size_t(r) * size_t(n)];
            const double gain = 1 - 0.75 * c / (n - 1);
            m.grey = (z.dark(r, c) ? 10000 : 40000) * gain;
            if (m.grey < 25000)
                m.flags = HBXQR_MODULE_DARK;
            wrong_before += (m.flags & HBXQR_MODULE_DARK) != 0 && !z.dark(r, c);
        }
    ASSERT_GT(wrong_before, 20);
    relevel_modules(s);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            EXPECT_EQ((s.grid[size_t(c) + size_t(r) * size_t(n)].flags & HBXQR_MODULE_DARK) != 0, z.dark(r, c))
                << r << "," << c;
}

TEST(GreySampler, BilinearRoundsHalvesUp)
{
    std::mt19937 rng(9);
    const int w = 9, hgt = 7;
    std::vector<uint16_t> pixels(size_t(w * hgt));
    for (uint16_t &p : pixels)
        p = uint16_t(rng() % 65536);
    pixels[0] = 65535;
    const GreyView im{pixels.data(), w, hgt};
    std::uniform_real_distribution<double> ux(-2, w + 1), uy(-2, hgt + 1);
    for (int k = 0; k < 20000; ++k) {
        double x = ux(rng), y = uy(rng);
        if (k % 3 == 0) { // on half-pixel and whole positions too
            x = std::round(x * 2) / 2;
            y = std::round(y * 2) / 2;
        }
        const double cx = std::clamp(x, -1.0, double(w)), cy = std::clamp(y, -1.0, double(hgt));
        const int x0 = int(cx), y0 = int(cy);
        const double fx = cx - x0, fy = cy - y0;
        const auto at = [&](int px, int py) {
            return double(im.at(std::clamp(px, 0, w - 1), std::clamp(py, 0, hgt - 1)));
        };
        const double v = (1 - fx) * (1 - fy) * at(x0, y0) + fx * (1 - fy) * at(x0 + 1, y0) +
                         (1 - fx) * fy * at(x0, y0 + 1) + fx * fy * at(x0 + 1, y0 + 1);
        ASSERT_EQ(bilinear(im, x, y), uint16_t(std::clamp(std::lround(v), 0L, 65535L))) << x << "," << y;
    }
}

} // namespace
