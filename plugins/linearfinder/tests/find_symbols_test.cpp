// zint linear symbols rendered as a camera sees them, rotated in 15 degree steps, blurred and noisy,
// found and decoded through the exports: one entry each with the expected message, the module size
// and a part quadrilateral that holds the bars and stays within the symbol and its quiet zones.
#include <cctype>
#include <cmath>
#include <numbers>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zint.h>

#include "finder_host.h"

using namespace lftest;
using hbx::test::Placement;
using hbx::test::Scene;

namespace {

struct Case {
    const char *name;
    int barcode;
    std::string data;
    std::string expected;
};

const std::vector<Case> &cases()
{
    static const std::vector<Case> c{
        {"EAN-13 + 5", BARCODE_EANX, "590123412345+52495", "5901234123457 52495"},
        {"EAN-13", BARCODE_EANX, "590123412345", "5901234123457"},
        {"EAN-8", BARCODE_EANX, "9638507", "96385074"},
        {"UPC-A", BARCODE_UPCA, "01234567890", "0012345678905"},
        {"UPC-E", BARCODE_UPCE, "123456", "0012345000065"},
        {"Code 128", BARCODE_CODE128, "Hello, World!", "Hello, World!"},
        {"GS1-128", BARCODE_GS1_128, "[01]09521234543213[10]ABC123", "\\10109521234543213" "10ABC123"},
        {"Code 39", BARCODE_CODE39, "CODE 39", "CODE 39"},
        {"ITF-14", BARCODE_ITF14, "1540014128876", "15400141288763"},
        {"Codabar", BARCODE_CODABAR, "A40156B", "A40156B"},
        {"DataBar", BARCODE_DBAR_OMN, "0952123454321", "09521234543213"},
        {"DataBar Limited", BARCODE_DBAR_LTD, "0361234567890", "03612345678904"},
        {"DataBar Expanded", BARCODE_DBAR_EXP, "[01]98898765432106[10]AB12", "019889876543210610AB12"},
        {"MSI", BARCODE_MSI_PLESSEY, "8052", "805"}, // the last digit is its check digit
        {"Code 93", BARCODE_CODE93, "CODE93 TEST", "CODE93 TEST"},
    };
    return c;
}

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Module coordinates (u across the bars, v along them) of an image point.
struct dpoint to_modules(const hbx::test::Geometry &g, double x, double y)
{
    const auto &m = g.m;
    const double det = m[1] * m[5] - m[2] * m[4];
    const double dx = x - m[0], dy = y - m[3];
    return {(m[5] * dx - m[2] * dy) / det, (-m[4] * dx + m[1] * dy) / det};
}

bool inside(const iquad &q, struct dpoint p) { return xy_in_iquad(p.x, p.y, &q) != 0; }

// The entry's one part holds the middle of the bars and keeps within the symbol, its quiet zones
// and two modules more.
void expect_geometry(const hbx_linear_find_result &e, const hbx::test::Geometry &g, double ppm)
{
    ASSERT_EQ(e.part_count, 1u);
    const iquad &q = e.parts[0].quad;
    EXPECT_EQ(e.parts[0].kind, HBXL_PART_LINEAR);
    EXPECT_EQ(e.parts[0].rows, -1);
    EXPECT_NEAR(e.module_size, ppm, ppm * 0.05);
    // Across the bars at three heights: the first and last module columns are inside.
    for (double v : {0.35, 0.5, 0.65}) {
        for (double u : {1.0, g.cols - 1.0}) {
            const struct dpoint p = g.to_image(u, v * g.height);
            EXPECT_TRUE(inside(q, p)) << "module point " << u << ", " << v * g.height << " outside";
        }
    }
    const double qz = std::max(e.margins[0], e.margins[1]) + 2;
    for (const ipoint &c : q.p) {
        const struct dpoint m = to_modules(g, c.x, c.y);
        EXPECT_GE(m.x, -qz - 0.5);
        EXPECT_LE(m.x, g.cols + qz + 0.5);
        EXPECT_GE(m.y, -2.5);
        EXPECT_LE(m.y, g.height + 2.5);
    }
}

} // namespace

class RotationSweep : public ::testing::TestWithParam<std::tuple<Case, int>> {
protected:
    void SetUp() override { tuned_settings(); }
};

// 0 to 345 degrees in 15 degree steps (a quarter turn per test); the module size cycles through 2.5
// to 6 pixels, the blur (0.15 to 0.23 modules) and the noise vary with it. X is 330 um
// throughout, so the pixel size follows the module size.
TEST_P(RotationSweep, OneEntryEach)
{
    const auto &[c, quarter] = GetParam();
    const hbx::test::Symbol sym = hbx::test::make_symbol(c.barcode, c.data);
    const double ppms[] = {2.5, 3, 3.5, 4, 5, 6, 4.5};
    for (int step = 6 * quarter; step < 6 * quarter + 6; ++step) {
        Placement p;
        p.ppm = ppms[step % 7];
        p.angle_deg = 15.0 * step;
        p.quiet_zone = 12;
        Scene sc;
        sc.blur_sigma = (0.15 + 0.02 * (step % 5)) * p.ppm;
        sc.noise_sigma = 400 + 100 * (step % 4);
        sc.seed = uint32_t(step + 1);
        sc.supersample = 3;
        const auto r = hbx::test::render_single(sym, p, sc, 6);
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(15 * step) + " degrees, " +
                     std::to_string(p.ppm) + " px/module");
        Results res(8);
        find(res, r.image.get(), 330.0 / p.ppm);
        ASSERT_EQ(res.count, 1);
        EXPECT_EQ(message_of(res.entries[0]), c.expected);
        expect_geometry(res.entries[0], r.geometry[0], p.ppm);
    }
}

INSTANTIATE_TEST_SUITE_P(Linear, RotationSweep,
                         ::testing::Combine(::testing::ValuesIn(cases()), ::testing::Values(0, 1, 2, 3)),
                         [](const ::testing::TestParamInfo<std::tuple<Case, int>> &i) {
                             std::string n;
                             for (char ch : std::string(std::get<0>(i.param).name))
                                 n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n + "_from_" + std::to_string(90 * std::get<1>(i.param));
                         });

// Symbols upright at 4 pixels a module with their bar edges on pixel boundaries, searched with the
// default settings: Canny splits each bar edge between two columns of pixels, so the Hough
// transform gives lines across the bars (an edge every few pixels along them) before the bars' own
// edges, and takes up the edges' pixels (a Code 39 of seven characters gave four segments along its
// bars). Each symbol is read once, from the lines across its bars.
TEST(EdgesOnPixelBoundaries, AreReadWithTheDefaults)
{
    default_settings();
    const Case symbols[] = {
        {"Code 39", BARCODE_CODE39, "CODE 39", "CODE 39"},
        {"Code 39 of ten characters", BARCODE_CODE39, "CODE 39 QZ", "CODE 39 QZ"},
        {"Codabar of eighteen characters", BARCODE_CODABAR, "A3141592653589793B", "A3141592653589793B"},
    };
    for (const Case &c : symbols) {
        SCOPED_TRACE(c.name);
        Placement p;
        p.ppm = 4;
        p.quiet_zone = 10;
        Scene sc;
        sc.blur_sigma = 0.7;
        sc.noise_sigma = 300;
        sc.supersample = 3;
        const auto r = hbx::test::render_single(hbx::test::make_symbol(c.barcode, c.data), p, sc, 40);
        Results res(8);
        find(res, r.image.get(), 80);
        ASSERT_EQ(res.count, 1);
        EXPECT_EQ(message_of(res.entries[0]), c.expected);
        expect_geometry(res.entries[0], r.geometry[0], p.ppm);
    }
}

// Two symbols side by side on one row, `gap` modules of light between them (less than their two
// quiet zones together, or more), upright or turned by 3 degrees, searched with the default
// settings and as many result slots as the decode manager gives: both are read, each outline
// around its own symbol. A scan line reads the first symbol along it, and a candidate of the other
// was refused for it; their outlines, quiet zones included, overlap where the gap is narrow, and
// one was dropped as a weaker read of the other.
TEST(SideBySide, BothSymbolsOfARowAreRead)
{
    default_settings();
    const Case pairs[][2] = {
        {{"Code 128", BARCODE_CODE128, "LEFT 123", "LEFT 123"}, {"Code 128", BARCODE_CODE128, "RIGHT 456", "RIGHT 456"}},
        {{"Code 39", BARCODE_CODE39, "ABC123", "ABC123"}, {"Code 39", BARCODE_CODE39, "XYZ789", "XYZ789"}},
        {{"EAN-13", BARCODE_EANX, "590123412345", "5901234123457"}, {"EAN-13", BARCODE_EANX, "400638133393", "4006381333931"}},
    };
    for (const auto &pair : pairs)
        for (double ppm : {3.0, 4.0})
            for (double gap : {8.0, 16.0, 30.0})
                for (double angle : {0.0, 3.0}) {
                    SCOPED_TRACE(testing::Message() << pair[0].name << ", " << ppm << " px/module, gap " << gap
                                                    << ", " << angle << " degrees");
                    const hbx::test::Symbol a = hbx::test::make_symbol(pair[0].barcode, pair[0].data);
                    const hbx::test::Symbol b = hbx::test::make_symbol(pair[1].barcode, pair[1].data);
                    // Along the row from the left symbol's centre to the right one's.
                    const double along = (a.cols + gap + b.cols) * ppm / 2;
                    const double t = angle * std::numbers::pi / 180;
                    Placement pa, pb;
                    pa.ppm = pb.ppm = ppm;
                    pa.quiet_zone = pb.quiet_zone = gap / 2;
                    pa.angle_deg = pb.angle_deg = angle;
                    pa.cx = 80 + 20 * ppm + a.cols * ppm / 2, pa.cy = 200;
                    pb.cx = pa.cx + along * std::cos(t), pb.cy = pa.cy - along * std::sin(t);
                    Scene sc;
                    sc.width = int(pb.cx + b.cols * ppm / 2 + 80 + 20 * ppm), sc.height = 420;
                    sc.blur_sigma = 0.8, sc.noise_sigma = 400, sc.supersample = 3;
                    const auto r = hbx::test::render(sc, {{&a, pa}, {&b, pb}});
                    Results res(64);
                    find(res, r.image.get(), 330 / ppm);
                    ASSERT_EQ(res.count, 2);
                    for (int i = 0; i < 2; ++i) {
                        const hbx_linear_find_result &e = res.entries[size_t(i)];
                        const int k = message_of(e) == pair[0].expected ? 0 : 1;
                        EXPECT_EQ(message_of(e), pair[k].expected);
                        const hbx::test::Geometry &g = r.geometry[size_t(k)], &other = r.geometry[size_t(1 - k)];
                        EXPECT_TRUE(inside(e.parts[0].quad, g.to_image(g.cols / 2.0, g.height / 2)));
                        EXPECT_FALSE(inside(e.parts[0].quad, other.to_image(other.cols / 2.0, other.height / 2)));
                    }
                }
}
