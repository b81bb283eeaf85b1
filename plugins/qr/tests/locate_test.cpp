// Locating rendered symbols: the count, the finder centres, the outlines and the polarity.
#include <gtest/gtest.h>

#include <zint.h>

#include <cmath>
#include <string>

#include <hbx/symbol_render.h>

#include "qr_handle.h"
#include "qr_host.h"

using namespace qrtest;
namespace ht = hbx::test;

namespace {

struct Placed {
    int version;
    double ppm;
    double angle;
    double cx, cy;
    bool mirrored = false; // rows and columns of the module matrix exchanged
};

struct LocateCase {
    const char *name;
    std::vector<Placed> symbols;
    int width, height;
    double blur = 0;
    double noise = 0; // grey levels
    bool inverted = false;
};

std::vector<LocateCase> cases()
{
    return {
        {"version1_plain", {{1, 6, 0, 150, 150}}, 300, 300},
        {"version2_rotated", {{2, 5, 17, 160, 160}}, 320, 320},
        {"version4_rotated_blurred", {{4, 5, -33, 170, 170}}, 340, 340, 1.2},
        {"version7_noisy", {{7, 4.5, 8, 150, 150}}, 300, 300, 0.8, 2000},
        {"version10_upside_down", {{10, 4.2, 180, 160, 160}}, 320, 320, 0.7},
        {"reversed_version1", {{1, 6, 0, 150, 150}}, 300, 300, 0, 0, true},
        {"reversed_version3_rotated_noisy", {{3, 5, 71, 150, 150}}, 300, 300, 1, 1500, true},
        // Module sizes (along the rows) more than a quarter apart: finders of different symbols never
        // form a triple.
        {"three_symbols", {{1, 4, 0, 90, 90}, {2, 6, 30, 520, 150}, {3, 10, -10, 220, 460}}, 700, 720, 0.6, 700},
        // Finders of equal size in neighbouring symbols also form right-angled triples of similar
        // sides; only the symbols' own triples are located.
        {"equal_symbols_in_a_row", {{2, 5, 0, 110, 130}, {2, 5, 4, 330, 130}, {2, 5, -3, 550, 130}}, 660, 260, 0.7,
         800},
        {"equal_symbols_grid_5_modules_apart",
         {{2, 5, 0, 90, 90}, {2, 5, 0, 240, 90}, {2, 5, 0, 90, 240}, {2, 5, 0, 240, 240}},
         330, 330, 0.6, 600},
        {"equal_symbols_grid_rotated",
         {{2, 5, 10, 100, 100}, {2, 5, 10, 270, 100}, {2, 5, 10, 100, 270}, {2, 5, 10, 270, 270}},
         370, 370, 0.8, 900},
        {"equal_version1_symbols_in_a_corner", {{1, 5, 0, 80, 80}, {1, 5, 0, 210, 80}, {1, 5, 0, 80, 210}}, 290, 290,
         0.7},
        {"equal_symbols_reversed_two_mirrored",
         {{3, 4.5, -20, 110, 110}, {3, 4.5, -20, 290, 110, true}, {3, 4.5, -20, 110, 290, true}}, 400, 400, 0.7, 700,
         true},
        // A slanted row crosses a finder in the finder ratio off its centre: one symbol, one record.
        {"version2_at_30_degrees", {{2, 5, 30, 160, 160}}, 320, 320, 0.6},
        {"mirrored_version5_at_45_degrees", {{5, 4.5, 45, 170, 170, true}}, 340, 340, 0.8, 800},
    };
}

void PrintTo(const LocateCase &c, std::ostream *os)
{
    *os << c.name;
}

struct XY {
    double x, y;
};

double dist(XY a, XY b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The renderer puts a pixel's centre at (x + 0.5, y + 0.5), the plug-in at (x, y).
XY image_point(const ht::Geometry &g, double u, double v)
{
    const struct dpoint p = g.to_image(u, v);
    return {p.x - 0.5, p.y - 0.5};
}

class Locate : public testing::TestWithParam<LocateCase> {};

TEST_P(Locate, FindsEverySymbolWithItsFindersOutlineAndPolarity)
{
    const LocateCase &tc = GetParam();
    std::vector<ht::Symbol> symbols;
    for (const Placed &p : tc.symbols) {
        ht::Symbol z = ht::make_symbol(BARCODE_QRCODE, "HBX-QR 1", {.option_1 = 1, .option_2 = p.version});
        if (p.mirrored)
            for (int row = 0; row < z.cols; ++row)
                for (int col = 0; col < row; ++col)
                    std::swap(z.modules[size_t(row * z.cols + col)], z.modules[size_t(col * z.cols + row)]);
        symbols.push_back(std::move(z));
    }
    std::vector<std::pair<const ht::Symbol *, ht::Placement>> placed;
    for (size_t i = 0; i < symbols.size(); ++i) {
        const Placed &p = tc.symbols[i];
        placed.push_back({&symbols[i], {.cx = p.cx, .cy = p.cy, .ppm = p.ppm, .angle_deg = p.angle,
                                        .quiet_zone = 4, .inverted = tc.inverted}});
    }
    const ht::Rendered r = ht::render({.width = tc.width, .height = tc.height, .blur_sigma = tc.blur,
                                       .noise_sigma = tc.noise},
                                      placed);
    const uint16_t *pixels = r.image.get()->data;
    const hbxr_info info = reader_info(tc.width, tc.height);

    QrHandle h;
    const int n = qr().locate(h, pixels, &info, 0);

    // The same search through the core shows the finder centres the interface does not hand out.
    hbx::qr::Handle core;
    ASSERT_EQ(hbx::qr::locate(core, pixels, info, false), n);
    EXPECT_EQ(n, int(tc.symbols.size()));

    for (size_t si = 0; si < symbols.size(); ++si) {
        const ht::Geometry &geo = r.geometry[si];
        const double size = symbols[si].cols, ppm = tc.symbols[si].ppm;
        const XY truth[3] = {image_point(geo, 3.5, 3.5), image_point(geo, size - 3.5, 3.5),
                             image_point(geo, 3.5, size - 3.5)};
        int match = -1;
        double nearest = 3;
        for (int i = 0; i < n; ++i) {
            const auto &ul = core.symbols[size_t(i)].geo.ul;
            if (const double d = dist({ul.x, ul.y}, truth[0]); d < nearest) {
                match = i;
                nearest = d;
            }
        }
        ASSERT_GE(match, 0) << "no symbol with its upper-left finder near " << truth[0].x << "," << truth[0].y;
        const auto &g = core.symbols[size_t(match)].geo;
        EXPECT_LE(dist({g.ul.x, g.ul.y}, truth[0]), 1.0);
        EXPECT_LE(dist({g.ur.x, g.ur.y}, truth[1]), 1.0);
        EXPECT_LE(dist({g.dl.x, g.dl.y}, truth[2]), 1.0);
        EXPECT_NEAR(g.module_x, ppm, 0.1 * ppm);

        iquad quad, outline;
        ASSERT_EQ(qr().get_location(h, match, &quad, &outline), 0);
        const int qz = qr().get_qz_size(h);
        const XY corners[4] = {image_point(geo, 0, 0), image_point(geo, size, 0), image_point(geo, size, size),
                               image_point(geo, 0, size)};
        const XY wide[4] = {image_point(geo, -qz, -qz), image_point(geo, size + qz, -qz),
                            image_point(geo, size + qz, size + qz), image_point(geo, -qz, size + qz)};
        for (int k = 0; k < 4; ++k) {
            EXPECT_LE(dist({double(outline.p[k].x), double(outline.p[k].y)}, corners[k]), 2.5) << "corner " << k;
            EXPECT_LE(dist({double(quad.p[k].x), double(quad.p[k].y)}, wide[k]), 3.5) << "corner " << k;
        }

        // Levels are reported in the printed polarity: for a symbol found in the inverted copy the
        // (not yet measured, zero) light level shows as a dark level of 100 %.
        hbxqr_decode_info di;
        ASSERT_EQ(qr().get_decode_info(h, match, &di), 0);
        EXPECT_EQ(di.dark_level, tc.inverted ? 100.0 : 0.0);
    }

    // Every located symbol is one of those drawn: its finders are theirs.
    for (int i = 0; i < n; ++i) {
        const auto &g = core.symbols[size_t(i)].geo;
        bool drawn = false;
        for (size_t si = 0; si < symbols.size(); ++si) {
            const ht::Geometry &geo = r.geometry[si];
            const double size = symbols[si].cols;
            drawn = drawn || (dist({g.ul.x, g.ul.y}, image_point(geo, 3.5, 3.5)) <= 1.0 &&
                              dist({g.ur.x, g.ur.y}, image_point(geo, size - 3.5, 3.5)) <= 1.0 &&
                              dist({g.dl.x, g.dl.y}, image_point(geo, 3.5, size - 3.5)) <= 1.0);
        }
        EXPECT_TRUE(drawn) << "symbol " << i << " with its upper-left finder at " << g.ul.x << "," << g.ul.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Rendered, Locate, testing::ValuesIn(cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// Dot-peened symbols of one size side by side, turned: each found once, through the stick images,
// though the dots of their timing patterns stand apart.
TEST(LocateDots, DottedSymbolsOfOneSizeAreEachLocatedOnce)
{
    const ht::Symbol z = ht::make_symbol(BARCODE_QRCODE, "DPM 42", {.option_1 = 2, .option_2 = 2});
    const auto dots = [](double cx, double angle) {
        return ht::Placement{.cx = cx, .cy = 170, .ppm = 8, .angle_deg = angle, .quiet_zone = 4, .dark = 8000,
                             .light = 50000, .dots = true, .dot_diameter = 0.7};
    };
    const ht::Rendered r =
        ht::render({.width = 700, .height = 340, .blur_sigma = 0.8}, {{&z, dots(170, 232)}, {&z, dots(520, 232)}});
    const hbxr_info info = reader_info(r.image.width(), r.image.height(), 25);
    QrHandle h;
    EXPECT_EQ(qr().locate(h, r.image.get()->data, &info, 0), 0);
    hbx::qr::Handle core;
    ASSERT_EQ(hbx::qr::locate(core, r.image.get()->data, info, true), 2);
    for (size_t si = 0; si < 2; ++si) {
        const XY truth = image_point(r.geometry[si], 3.5, 3.5);
        int found = 0;
        for (const auto &s : core.symbols)
            found += dist({s.geo.ul.x, s.geo.ul.y}, truth) <= 1.5;
        EXPECT_EQ(found, 1) << "symbol " << si;
    }
}

} // namespace
