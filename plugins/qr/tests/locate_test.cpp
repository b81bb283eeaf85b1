// Locating rendered symbols: the count, the finder centres, the outlines and the polarity.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qr_handle.h"
#include "qr_host.h"
#include "qr_scene.h"

using namespace qrtest;

namespace {

struct LocateCase {
    const char *name;
    std::vector<Placement> symbols;
    SceneOptions scene;
};

Placement place(int version, double module_px, double angle, XY origin, const char *text = "HBX-QR 1")
{
    return {qr_matrix(text, version), module_px, angle, origin};
}

std::vector<LocateCase> cases()
{
    std::vector<LocateCase> c;
    c.push_back({"version1_plain", {place(1, 6, 0, {40, 40})}, {}});
    c.push_back({"version2_rotated", {place(2, 5, 17, {90, 30})}, {.width = 320, .height = 320}});
    c.push_back({"version4_rotated_blurred",
                 {place(4, 5, -33, {40, 140})},
                 {.width = 340, .height = 340, .blur_px = 1.2}});
    c.push_back({"version7_noisy",
                 {place(7, 4.5, 8, {50, 40}, "A longer message so that the symbol carries version blocks")},
                 {.width = 300, .height = 300, .blur_px = 0.8, .noise = 0.03}});
    c.push_back({"version10_upside_down",
                 {place(10, 4.2, 180, {300, 300})},
                 {.width = 320, .height = 320, .blur_px = 0.7}});
    c.push_back({"reversed_v1", {place(1, 6, 0, {40, 40})}, {.reversed = true}});
    c.push_back({"reversed_v3_rotated_noisy",
                 {place(3, 5, 71, {230, 40})},
                 {.width = 300, .height = 300, .reversed = true, .blur_px = 1, .noise = 0.02}});
    // Module sizes more than a quarter apart: finders of different symbols never form a triple.
    c.push_back({"three_symbols",
                 {place(1, 4, 0, {30, 30}), place(2, 6, 30, {330, 30}), place(3, 9, -10, {40, 240})},
                 {.width = 520, .height = 560, .blur_px = 0.6, .noise = 0.01}});
    return c;
}

void PrintTo(const LocateCase &c, std::ostream *os)
{
    *os << c.name;
}

class Locate : public testing::TestWithParam<LocateCase> {};

double dist(XY a, XY b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Even-odd test with strict comparisons.
bool inside(const iquad &q, hbx::qr::Point p)
{
    bool in = false;
    for (int i = 0, j = 3; i < 4; j = i++) {
        const double xi = q.p[i].x, yi = q.p[i].y, xj = q.p[j].x, yj = q.p[j].y;
        if ((yi > p.y) != (yj > p.y) && p.x < (xj - xi) * (p.y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

// Symbols left when every one whose three finder centres lie inside the outline (with quiet zone)
// of an earlier kept symbol is dropped.
int distinct_symbols(hbxqr_handle *h, const hbx::qr::Handle &core)
{
    std::vector<iquad> kept;
    for (size_t i = 0; i < core.symbols.size(); ++i) {
        const auto &g = core.symbols[i].geo;
        bool duplicate = false;
        for (const iquad &q : kept)
            duplicate = duplicate || (inside(q, g.ul) && inside(q, g.ur) && inside(q, g.dl));
        if (duplicate)
            continue;
        iquad quad;
        qr().get_location(h, int(i), &quad, nullptr);
        kept.push_back(quad);
    }
    return int(kept.size());
}

TEST_P(Locate, FindsEverySymbolWithItsFindersOutlineAndPolarity)
{
    const LocateCase &tc = GetParam();
    const std::vector<uint16_t> pixels = render(tc.symbols, tc.scene);
    const hbxr_info info = reader_info(tc.scene.width, tc.scene.height);

    QrHandle h;
    const int n = qr().locate(h, pixels.data(), &info, 0);

    // The same search through the core shows the finder centres the interface does not hand out.
    hbx::qr::Handle core;
    ASSERT_EQ(hbx::qr::locate(core, pixels.data(), info, false), n);
    // A finder can also be seen a few pixels off its centre where a slanted row happens to cross it
    // in the finder ratio; such a second triple lies inside the first one's outline and is what
    // hbxqr_decode answers with -2, so the symbols are counted as a caller keeps them.
    EXPECT_EQ(distinct_symbols(h, core), int(tc.symbols.size()));

    for (const Placement &p : tc.symbols) {
        const auto truth = p.finders();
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
        EXPECT_NEAR(g.module_x, p.module_px, 0.1 * p.module_px);

        iquad quad, outline;
        ASSERT_EQ(qr().get_location(h, match, &quad, &outline), 0);
        const double s = p.matrix.size;
        const XY corners[4] = {p.to_pixel(0, 0), p.to_pixel(s, 0), p.to_pixel(s, s), p.to_pixel(0, s)};
        const int qz = qr().get_qz_size(h);
        const XY wide[4] = {p.to_pixel(-qz, -qz), p.to_pixel(s + qz, -qz), p.to_pixel(s + qz, s + qz),
                            p.to_pixel(-qz, s + qz)};
        for (int k = 0; k < 4; ++k) {
            EXPECT_LE(dist({double(outline.p[k].x), double(outline.p[k].y)}, corners[k]), 2.5) << "corner " << k;
            EXPECT_LE(dist({double(quad.p[k].x), double(quad.p[k].y)}, wide[k]), 3.5) << "corner " << k;
        }

        // Levels are reported in the printed polarity: for a symbol found in the inverted copy the
        // (not yet measured, zero) light level shows as a dark level of 100 %.
        hbxqr_decode_info di;
        ASSERT_EQ(qr().get_decode_info(h, match, &di), 0);
        EXPECT_EQ(di.dark_level, tc.scene.reversed ? 100.0 : 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rendered, Locate, testing::ValuesIn(cases()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
