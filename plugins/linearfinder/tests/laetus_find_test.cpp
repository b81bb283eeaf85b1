// Laetus pharmacodes found and read by the finder: zint pharmacodes and codes drawn from the width
// tables of the other types, rotated, blurred and noisy, through the exports; and the reading of one
// candidate across five scan lines on hand-placed segments (merging, skew, bar height).
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zint.h>

#include <hbx/sampling.h>

#include <hbx/photo_render.h>

#include "finder.h"
#include "finder_host.h"
#include "photo_scene.h"

namespace lf = hbx::linear_finder;
namespace ht = hbx::test;
using namespace lftest;

namespace {

// Bar kinds (0 narrow, 1 wide) of a pharmacode value, first bar first.
std::vector<int> bars_of(int value)
{
    std::vector<int> bars;
    for (int v = value; v > 0;) {
        const bool narrow = v % 2 == 1;
        bars.push_back(narrow ? lf::kNarrowBar : lf::kWideBar);
        v = (v - (narrow ? 1 : 2)) / 2;
    }
    std::reverse(bars.begin(), bars.end());
    return bars;
}

// A code of `type` with the value's bars and nominal widths, in units of `unit` micrometres; the
// last `wide_spaces` spaces are wide ones. 8 mm tall.
ht::Symbol laetus_symbol(int type, int value, double unit, int wide_spaces = 0)
{
    const std::vector<int> bars = bars_of(value);
    std::vector<int> widths;
    for (size_t i = 0; i < bars.size(); ++i) {
        if (i > 0) {
            const bool wide = i + size_t(wide_spaces) >= bars.size();
            widths.push_back(int(std::lround(lf::laetus_nominal(type, wide ? lf::kWideSpace : lf::kNarrowSpace) / unit)));
        }
        widths.push_back(int(std::lround(lf::laetus_nominal(type, bars[i]) / unit)));
    }
    return ht::bar_row_symbol(widths, 8000 / unit);
}

struct Shot {
    double unit = 500;      // micrometres per module of the symbol
    double pixel = 75;      // micrometres per pixel
    double angle = 0;       // degrees
    double quiet_mm = 7;    // light margin round the code
    bool inverted = false;  // light bars on a dark ground
    double blur_px = 0.8;
    uint32_t seed = 1;
};

ht::Rendered shoot(const ht::Symbol &sym, const Shot &s)
{
    ht::Placement p;
    p.ppm = s.unit / s.pixel;
    p.angle_deg = s.angle;
    p.quiet_zone = s.quiet_mm * 1000 / s.unit;
    p.inverted = s.inverted;
    ht::Scene sc;
    sc.blur_sigma = s.blur_px;
    sc.noise_sigma = 500;
    sc.seed = s.seed;
    sc.supersample = 3;
    // Room beside the code, as on a carton, so that scan lines reach past its quiet zones.
    return ht::render_single(sym, p, sc, 40);
}

// A camera's view of a scene of several codes: blurred, noisy, area-sampled.
ht::Scene camera(int width, int height)
{
    ht::Scene sc;
    sc.width = width, sc.height = height;
    sc.blur_sigma = 0.8;
    sc.noise_sigma = 400;
    sc.supersample = 3;
    return sc;
}

// Pharmacodes 1234 (upright) and 98765 (turned) side by side at 75 um pixels, so that every scan
// line across one crosses the other too.
ht::Rendered two_codes_on_one_line()
{
    const ht::Symbol left = ht::make_symbol(BARCODE_PHARMA, "1234");
    const ht::Symbol right = ht::make_symbol(BARCODE_PHARMA, "98765");
    ht::Placement a, b;
    a.ppm = b.ppm = 500 / 75.0;
    a.quiet_zone = b.quiet_zone = 14;
    a.cx = 260, a.cy = 150, a.angle_deg = 2;
    b.cx = 820, b.cy = 160, b.angle_deg = 182;
    return ht::render(camera(1200, 300), {{&left, a}, {&right, b}});
}

// Module coordinates (u across the bars, v along them) of an image point.
struct dpoint to_modules(const ht::Geometry &g, double x, double y)
{
    const auto &m = g.m;
    const double det = m[1] * m[5] - m[2] * m[4];
    const double dx = x - m[0], dy = y - m[3];
    return {(m[5] * dx - m[2] * dy) / det, (-m[4] * dx + m[1] * dy) / det};
}

// The bar outline holds the bars' middle and keeps to the bars; the code's outline holds it and
// keeps to the quiet zones.
void expect_outlines(const hbx_laetus_result &r, const ht::Geometry &g, double quiet_modules, double px_per_module)
{
    const double slack = 2.5 / px_per_module + 0.3; // modules
    for (double v : {0.15, 0.5, 0.85})
        for (double u : {0.5, g.cols - 0.5}) {
            const struct dpoint p = g.to_image(u, v * g.height);
            EXPECT_TRUE(xy_in_iquad(p.x, p.y, &r.bar_location)) << "bar point " << u << ", " << v;
            EXPECT_TRUE(xy_in_iquad(p.x, p.y, &r.location)) << "code point " << u << ", " << v;
        }
    for (const ipoint &c : r.bar_location.p) {
        const struct dpoint m = to_modules(g, c.x, c.y);
        EXPECT_GE(m.x, -slack);
        EXPECT_LE(m.x, g.cols + slack);
        EXPECT_GE(m.y, -slack - 0.05 * g.height);
        EXPECT_LE(m.y, g.height * 1.05 + slack);
    }
    for (const ipoint &c : r.location.p) {
        const struct dpoint m = to_modules(g, c.x, c.y);
        EXPECT_GE(m.x, -quiet_modules - slack);
        EXPECT_LE(m.x, g.cols + quiet_modules + slack);
    }
}

int32_t value_of(const char *digits) { return int32_t(std::stol(digits)); }

} // namespace

class LaetusFind : public ::testing::Test {
protected:
    void SetUp() override { tuned_settings(); }
    void TearDown() override { tuned_settings(); }

    static void laetus(const char *keys)
    {
        ini *store = ini_parse((std::string(kTunedLinear) + "[laetus]\n" + keys).c_str());
        finder().initialise(store, "linear");
        ini_free(store);
    }
};

namespace {

struct ZintCase {
    const char *value;
    double pixel, angle;
};

// zint pharmacodes at a 0.5 mm module, blurred and noisy: one entry of one Laetus part whose value is
// the standard read upright and the inverted read turned round.
void expect_zint_pharmacodes(std::span<const ZintCase> cases)
{
    int seed = 0;
    for (const ZintCase &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " at " + std::to_string(c.pixel) + " um, " + std::to_string(c.angle) +
                     " degrees");
        const ht::Symbol sym = ht::make_symbol(BARCODE_PHARMA, c.value);
        Shot s;
        s.pixel = c.pixel;
        s.angle = c.angle;
        s.seed = uint32_t(++seed);
        const ht::Rendered r = shoot(sym, s);
        Results res(6);
        ASSERT_EQ(find(res, r.image.get(), c.pixel), 1);
        const hbx_linear_find_result &e = res.entries[0];
        ASSERT_EQ(e.part_count, 1u);
        EXPECT_EQ(e.parts[0].kind, HBXL_PART_LAETUS) << e.symbology << " " << message_of(e);
        EXPECT_EQ(e.parts[0].rows, 0);
        EXPECT_EQ(e.polyscan, nullptr);
        ASSERT_NE(e.laetus, nullptr);
        const hbx_laetus_result &L = *e.laetus;
        EXPECT_EQ(L.type, hbx_laetus_type_standard);
        const int32_t v = value_of(c.value);
        const double turned = std::fmod(c.angle + 360, 360);
        if (turned < 45 || turned > 315)
            EXPECT_EQ(L.standard_read, v);
        else if (turned > 135 && turned < 225)
            EXPECT_EQ(L.inverted_read, v);
        else
            EXPECT_TRUE(L.standard_read == v || L.inverted_read == v) << L.standard_read << " " << L.inverted_read;
        EXPECT_EQ(memcmp(&e.parts[0].quad, &L.location, sizeof(iquad)), 0);
        ASSERT_EQ(L.element_count, int(2 * bars_of(v).size() + 1));
        for (int i = 1; i + 1 < L.element_count; ++i) {
            const hbx_laetus_element &el = L.elements[i];
            const double nominal = el.kind == 0 ? 500 : el.kind == 1 ? 1500 : 1000;
            EXPECT_NEAR(el.width, nominal, c.pixel) << i;
            EXPECT_EQ(el.valid, 1);
        }
        expect_outlines(L, r.geometry[0], 14, 500 / c.pixel);
        // The measures of the read code, through the exports.
        // Wide over narrow bars; 7 has no wide bar, 131070 no narrow one.
        EXPECT_NEAR(finder().average_dims(e.laetus), v == 7 ? 0 : v == 131070 ? -1 : 3, 0.35);
    }
}

} // namespace

TEST_F(LaetusFind, ZintPharmacodesUprightAndTurned)
{
    const ZintCase cases[] = {{"7", 75, 0},       {"7", 50, 180},   {"1234", 100, 0},
                              {"1234", 75, 180},  {"131070", 75, 0}, {"131070", 100, 184}};
    expect_zint_pharmacodes(cases);
}

TEST_F(LaetusFind, ZintPharmacodesRotated)
{
    const ZintCase cases[] = {{"1234", 50, 8},  {"131070", 50, -5}, {"1234", 75, 30},
                              {"1234", 60, 115}, {"131070", 80, 250}, {"7", 100, 300}};
    expect_zint_pharmacodes(cases);
}

// The other three types, drawn from their nominal widths, read as theirs.
TEST_F(LaetusFind, OtherTypesFromTheirWidths)
{
    struct Case {
        int type;
        double unit, pixel, angle;
        const char *keys;
    };
    const Case cases[] = {
        {hbx_laetus_type_minicode, 50, 40, 0, ""},
        {hbx_laetus_type_boxcode, 500, 100, 170, ""},
        // Microcode bars from 100 um on; its quiet zones are narrower.
        {hbx_laetus_type_microcode, 50, 25, 5, "min_bar = 100\nmin_space = 150\nmin_margin = 2000\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        laetus(c.keys);
        Shot s;
        s.unit = c.unit;
        s.pixel = c.pixel;
        s.angle = c.angle;
        s.quiet_mm = 5;
        const ht::Rendered r = shoot(laetus_symbol(c.type, 1234, c.unit), s);
        Results res(6);
        ASSERT_EQ(find(res, r.image.get(), c.pixel), 1);
        ASSERT_NE(res.entries[0].laetus, nullptr);
        const hbx_laetus_result &L = *res.entries[0].laetus;
        EXPECT_EQ(L.type, c.type);
        EXPECT_EQ(c.angle > 90 ? L.inverted_read : L.standard_read, 1234);
    }
}

// Light bars on a dark ground are read only when "decode_negatives" is set.
TEST_F(LaetusFind, LightOnDarkOnlyWithDecodeNegatives)
{
    Shot s;
    s.inverted = true;
    s.angle = 12;
    const ht::Rendered r = shoot(ht::make_symbol(BARCODE_PHARMA, "1234"), s);
    Results plain(6);
    EXPECT_EQ(find(plain, r.image.get(), s.pixel), 0);
    laetus("decode_negatives = 1\n");
    Results negative(6);
    ASSERT_EQ(find(negative, r.image.get(), s.pixel), 1);
    ASSERT_NE(negative.entries[0].laetus, nullptr);
    EXPECT_EQ(negative.entries[0].laetus->standard_read, 1234);
}

// Folding cartons photographed at an angle under uneven light and a highlight, with print round the
// codes: each pharmacode gives its value (read in its own direction), the EAN-13 its message.
TEST_F(LaetusFind, PharmacodesOnFoldingCartons)
{
    struct Code {
        const char *value;
        double cx, cy, angle;
    };
    struct Carton {
        Photo photo;
        std::vector<Code> codes;
    };
    Photo steep;
    steep.tilt_x = -0.0003, steep.tilt_y = 0.0003, steep.shear = -0.1;
    steep.gloss = 0.55, steep.gloss_x = 0.62, steep.gloss_y = 0.2, steep.gloss_radius = 60;
    steep.light_far = 0.45, steep.blur_sigma = 1.1, steep.noise_sigma = 900, steep.seed = 5;
    const Carton cartons[] = {
        {Photo{}, {{"1234", 300, 260, 4}, {"98765", 330, 700, 182}}},
        {steep, {{"131070", 400, 300, -3}, {"27", 300, 720, 176}}},
    };
    const ht::Symbol ean = ht::make_symbol(BARCODE_EANX, "590123412345");
    const double pixel = 94; // at the photograph's centre
    for (const Carton &carton : cartons) {
        SCOPED_TRACE(carton.codes[0].value);
        std::vector<ht::Symbol> symbols;
        for (const Code &c : carton.codes)
            symbols.push_back(ht::make_symbol(BARCODE_PHARMA, c.value));
        std::vector<std::pair<const ht::Symbol *, ht::Placement>> placed;
        for (size_t i = 0; i < symbols.size(); ++i) {
            ht::Placement p;
            p.cx = carton.codes[i].cx, p.cy = carton.codes[i].cy, p.angle_deg = carton.codes[i].angle;
            p.ppm = 500 / pixel;
            p.quiet_zone = 14;
            p.dark = 7000, p.light = 50000;
            placed.emplace_back(&symbols[i], p);
        }
        ht::Placement e;
        e.cx = 900, e.cy = 480, e.angle_deg = 90, e.ppm = 3.5, e.quiet_zone = 12, e.dark = 7000, e.light = 50000;
        placed.emplace_back(&ean, e);
        ht::Scene sc;
        sc.width = 1280, sc.height = 960, sc.background = 44000, sc.supersample = 2;
        ht::Rendered flat = ht::render(sc, placed);
        ht::print_clutter(flat.image, flat.geometry, 14, 25, 3, 9000);
        const ht::Image photo = photograph(flat.image, carton.photo);
        Results res(16);
        find(res, photo.get(), pixel);
        std::vector<int32_t> values;
        std::vector<std::string> messages;
        for (int i = 0; i < res.count; ++i) {
            const hbx_linear_find_result &r = res.entries[size_t(i)];
            if (r.parts[0].kind == HBXL_PART_LAETUS)
                values.push_back(r.laetus->standard_read == value_of(carton.codes[0].value) ||
                                         r.laetus->standard_read == value_of(carton.codes[1].value)
                                     ? r.laetus->standard_read
                                     : r.laetus->inverted_read);
            else
                messages.push_back(message_of(r));
        }
        std::sort(values.begin(), values.end());
        std::vector<int32_t> expected{value_of(carton.codes[0].value), value_of(carton.codes[1].value)};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(values, expected);
        EXPECT_EQ(messages, std::vector<std::string>{"5901234123457"});
    }
}

// Three trailing wide spaces are taken as such; with four, the default settings take none, as the
// fourth, left a narrow space, is as wide as the others.
TEST_F(LaetusFind, TrailingWideSpaces)
{
    for (const auto &[wide, expected] : {std::pair{3, 3}, std::pair{4, 0}}) {
        SCOPED_TRACE(wide);
        // 126: six wide bars.
        const ht::Rendered r = shoot(laetus_symbol(hbx_laetus_type_standard, 126, 100, wide), Shot{.unit = 100});
        Results res(6);
        ASSERT_EQ(find(res, r.image.get(), 75), 1);
        hbx_laetus_result *L = res.entries[0].laetus;
        ASSERT_NE(L, nullptr);
        finder().average_dims(L);
        EXPECT_EQ(L->wide_space_count, expected);
        EXPECT_EQ(finder().check_structure(L), 8); // no narrow bar
    }
}

// Bars printed 100 um too wide (spaces as much too narrow): the measured widths give a print gain of
// 100 um, from the bars alone or, with "include_space_gain", as the mean of bars and spaces.
TEST_F(LaetusFind, GrownBarsGiveTheirGain)
{
    Shot s;
    s.angle = 6;
    ht::Placement p;
    const ht::Symbol sym = ht::make_symbol(BARCODE_PHARMA, "1234");
    for (const auto &[keys, gain] : {std::pair{"", 100.0}, std::pair{"include_space_gain = 1\n", 100.0}}) {
        SCOPED_TRACE(keys);
        laetus(keys);
        p.ppm = 500 / s.pixel, p.angle_deg = s.angle, p.quiet_zone = 14, p.growth_px = 50 / s.pixel; // on each side
        ht::Scene sc;
        sc.blur_sigma = s.blur_px, sc.noise_sigma = 500, sc.supersample = 3;
        const ht::Rendered r = ht::render_single(sym, p, sc, 40);
        Results res(6);
        ASSERT_EQ(find(res, r.image.get(), s.pixel), 1);
        hbx_laetus_result *L = res.entries[0].laetus;
        ASSERT_NE(L, nullptr);
        EXPECT_NEAR(finder().average_dims(L), 1600 / 600.0, 0.2);
        EXPECT_NEAR(L->narrow_bar, 600, 40);
        EXPECT_NEAR(L->narrow_space, 900, 40);
        EXPECT_NEAR(L->gain, gain, 25);
    }
}

// Two codes side by side, so that every scan line across one crosses the other too: each candidate
// reads the code it lies in, and both are found once.
TEST_F(LaetusFind, TwoCodesOnOneLine)
{
    const ht::Rendered r = two_codes_on_one_line();
    Results res(6);
    ASSERT_EQ(find(res, r.image.get(), 75), 2);
    std::vector<int32_t> values;
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(res.entries[size_t(i)].laetus, nullptr);
        const hbx_laetus_result &L = *res.entries[size_t(i)].laetus;
        values.push_back(L.standard_read == 1234 ? 1234 : L.inverted_read);
    }
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<int32_t>{1234, 98765}));
}

// A pharmacode beside a linear symbol: both found, each as its kind.
TEST_F(LaetusFind, BesideALinearSymbol)
{
    const ht::Symbol pharma = ht::make_symbol(BARCODE_PHARMA, "1234");
    const ht::Symbol code128 = ht::make_symbol(BARCODE_CODE128, "PHARMA 1234");
    ht::Placement a, b;
    a.ppm = 500 / 75.0;
    a.quiet_zone = 14;
    a.cx = 260, a.cy = 200;
    b.ppm = 4;
    b.quiet_zone = 12;
    b.cx = 860, b.cy = 200;
    const ht::Rendered r = ht::render(camera(1300, 400), {{&pharma, a}, {&code128, b}});
    Results res(6);
    ASSERT_EQ(find(res, r.image.get(), 75), 2);
    int laetus_entries = 0, linear = 0;
    for (int i = 0; i < 2; ++i) {
        const hbx_linear_find_result &e = res.entries[size_t(i)];
        if (e.parts[0].kind == HBXL_PART_LAETUS) {
            ++laetus_entries;
            ASSERT_NE(e.laetus, nullptr);
            EXPECT_EQ(e.laetus->standard_read, 1234);
        } else {
            ++linear;
            EXPECT_EQ(message_of(e), "PHARMA 1234");
        }
    }
    EXPECT_EQ(laetus_entries, 1);
    EXPECT_EQ(linear, 1);
    // Laetus reading switched off.
    laetus("enabled = no\n");
    Results off(6);
    ASSERT_EQ(find(off, r.image.get(), 75), 1);
    EXPECT_EQ(off.entries[0].parts[0].kind, HBXL_PART_LINEAR);
}

// A search depends on nothing an earlier search of the process left behind: an MSI symbol, found
// and read as MSI on its own, is read the same right after a search of two pharmacodes (whose bars
// start MSI reads that fail at the end of their lines), also into the slots that held them, which
// then keep no Laetus record (a host takes an entry with one for a pharmacode).
TEST_F(LaetusFind, SearchAfterAPharmacodeSearchReadsTheSame)
{
    const ht::Symbol msi = ht::make_symbol(BARCODE_MSI_PLESSEY, "8052");
    ht::Placement p;
    p.ppm = 2.5;
    p.quiet_zone = 12;
    ht::Scene sc;
    sc.blur_sigma = 0.15 * p.ppm;
    sc.noise_sigma = 400;
    sc.supersample = 3;
    const ht::Rendered shot = ht::render_single(msi, p, sc, 6);
    auto expect_msi = [&] {
        Results res(8);
        ASSERT_EQ(find(res, shot.image.get(), 330.0 / p.ppm), 1);
        EXPECT_EQ(res.entries[0].parts[0].kind, HBXL_PART_LINEAR);
        EXPECT_EQ(message_of(res.entries[0]), "805");
    };
    expect_msi();

    const ht::Rendered pharma = two_codes_on_one_line();
    Results res(6);
    ASSERT_EQ(find(res, pharma.image.get(), 75), 2);
    ASSERT_NE(res.entries[0].laetus, nullptr);
    tuned_settings();
    expect_msi();
    ASSERT_EQ(find(res, shot.image.get(), 330.0 / p.ppm), 1);
    EXPECT_EQ(res.entries[0].laetus, nullptr);
    EXPECT_EQ(res.entries[0].parts[0].kind, HBXL_PART_LINEAR);
    EXPECT_EQ(message_of(res.entries[0]), "805");
}

namespace {

// A zint pharmacode standing upright at 75 um pixels, and the search of its image.
struct Upright {
    ht::Symbol symbol = ht::make_symbol(BARCODE_PHARMA, "1234");
    ht::Rendered r = shoot(symbol, Shot{});
    lf::Search in;
    lf::LaetusSettings s;
    Upright()
    {
        in.image = r.image.get();
        in.pixel_size = 75;
        in.bounds = iquad{{{0, 0}, {r.image.width(), 0}, {r.image.width(), r.image.height()}, {0, r.image.height()}}};
    }
    const ht::Geometry &g() const { return r.geometry[0]; }
    // A segment through the code's middle, turned `degrees` from the bars, over 70 % of their height.
    lf::Segment segment(double degrees) const
    {
        const double a = degrees * std::numbers::pi / 180, half = 0.35 * g().height;
        const struct dpoint c = g().to_image(g().cols / 2.0, g().height / 2);
        const struct dpoint top = g().to_image(g().cols / 2.0 + half * std::sin(a), g().height / 2 - half * std::cos(a));
        lf::Segment seg;
        seg.x0 = top.x, seg.y0 = top.y;
        seg.x1 = 2 * c.x - top.x, seg.y1 = 2 * c.y - top.y;
        seg.length = std::hypot(seg.x1 - seg.x0, seg.y1 - seg.y0);
        return seg;
    }
    // The read of the horizontal line at module height v.
    lf::LaetusRead read_at(double v) const
    {
        const struct dpoint a{0, g().to_image(0, v).y}, b{double(r.image.width()), a.y};
        std::vector<double> samples(size_t(r.image.width()));
        get_scanline(samples.data(), int(samples.size()), r.image.get(), &a, &b, s.aperture * 0.5 / in.pixel_size);
        lf::LaetusRead read;
        EXPECT_GE(lf::extract_laetus_elements(read, samples, a, b, in.pixel_size, s), 0);
        return read;
    }
};

struct OwnedResult {
    hbx_laetus_result r{};
    ~OwnedResult() { std::free(r.elements); }
};

} // namespace

// Five reads merged: widths averaged, quiet zones the narrowest read, outlines from the two reads
// near the ends, extended over the whole bar height; one bar 1.6 times wider in one read fails.
TEST(LaetusMerge, ReadsOfOneCode)
{
    const Upright u;
    const double h = u.g().height;
    std::vector<lf::LaetusRead> reads{u.read_at(0.5 * h), u.read_at(0.85 * h), u.read_at(0.15 * h),
                                      u.read_at(0.7 * h), u.read_at(0.3 * h)};
    OwnedResult merged;
    ASSERT_EQ(lf::merge_laetus_reads(merged.r, u.in, reads, 1, 2, u.s), 0);
    ASSERT_EQ(merged.r.element_count, int(reads[0].elements.size()));
    EXPECT_EQ(merged.r.standard_read, 1234);
    double mean = 0, least = 1e9;
    for (const lf::LaetusRead &r : reads) {
        mean += r.elements[3].width / 5;
        least = std::min(least, r.elements.back().width);
    }
    EXPECT_DOUBLE_EQ(merged.r.elements[3].width, mean);
    EXPECT_DOUBLE_EQ(merged.r.elements[merged.r.element_count - 1].width, least);
    // Points 0 and 1 from read 2 (near the top), 2 and 3 from read 1.
    EXPECT_EQ(merged.r.elements[3].quad.p[0].y, reads[2].elements[3].quad.p[0].y);
    EXPECT_EQ(merged.r.elements[3].quad.p[2].y, reads[1].elements[3].quad.p[2].y);
    // The bar outline reaches the ends of the bars.
    const ht::Geometry &g = u.g();
    const double top = g.to_image(0, 0).y, bottom = g.to_image(0, h).y;
    EXPECT_NEAR(merged.r.bar_location.p[0].y, top, 2.5);
    EXPECT_NEAR(merged.r.bar_location.p[1].y, top, 2.5);
    EXPECT_NEAR(merged.r.bar_location.p[2].y, bottom, 2.5);
    EXPECT_NEAR(merged.r.bar_location.p[3].y, bottom, 2.5);
    EXPECT_NEAR(merged.r.bar_location.p[0].x, g.to_image(0, 0).x, 1.5);
    EXPECT_NEAR(merged.r.bar_location.p[1].x, g.to_image(g.cols, 0).x, 1.5);
    // Quiet zones drawn no wider than their nominal 6 mm, the same on both lines.
    const iquad &left = merged.r.elements[0].quad;
    EXPECT_NEAR(left.p[1].x - left.p[0].x, 6000 / 75.0, 1.5);
    EXPECT_NEAR(left.p[2].x - left.p[3].x, left.p[1].x - left.p[0].x, 1);
    EXPECT_EQ(merged.r.location.p[0].y, merged.r.bar_location.p[0].y);

    for (const auto &[factor, rc] : {std::pair{1.4, 0}, std::pair{1.6, -1}}) {
        SCOPED_TRACE(factor);
        std::vector<lf::LaetusRead> changed = reads;
        changed[3].elements[3].width *= factor;
        OwnedResult again;
        EXPECT_EQ(lf::merge_laetus_reads(again.r, u.in, changed, 1, 2, u.s), rc);
    }
    std::vector<lf::LaetusRead> other = reads;
    other[4].standard_read += 1;
    OwnedResult differing;
    EXPECT_EQ(lf::merge_laetus_reads(differing.r, u.in, other, 1, 2, u.s), -1);
}

// A candidate turned from the bars turns the scan lines with it: the code's quadrilateral is skewed
// by as much, refused beyond "max_skew".
TEST(LaetusCandidate, SkewAgainstMaxSkew)
{
    Upright u;
    struct Case {
        double degrees, max_skew;
        int rc;
    };
    for (const Case &c : {Case{0, 5, 0}, Case{4, 5, 0}, Case{6, 5, -1}, Case{6, 7, 0}, Case{-6, 5, -1}}) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees, max_skew " << c.max_skew);
        u.s.max_skew = c.max_skew;
        hbx_linear_find_result e{};
        // Left by an earlier linear symbol in this slot.
        e.message = static_cast<char *>(std::malloc(3));
        e.message_length = 3;
        e.symbology = HBX_SYMBOLOGY_PDF417;
        e.module_size = 4;
        const int rc = lf::read_laetus_candidate(u.in, e, u.segment(c.degrees), 150, u.s);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0) {
            ASSERT_NE(e.laetus, nullptr);
            EXPECT_EQ(e.laetus->standard_read, 1234);
            EXPECT_EQ(e.part_count, 1u);
            EXPECT_EQ(e.message, nullptr);
            EXPECT_EQ(e.message_length, 0);
            EXPECT_EQ(e.symbology, HBX_SYMBOLOGY_NONE);
            EXPECT_EQ(e.module_size, 0);
        }
        hbx::free_linear_entry(e);
    }
}

TEST(LaetusCandidate, ExtendQuad)
{
    const iquad upright{{{0, 0}, {10, 0}, {10, 20}, {0, 20}}};
    const iquad out = lf::extend_quad(upright, 3, 4);
    const iquad want{{{0, -3}, {10, -3}, {10, 24}, {0, 24}}};
    EXPECT_EQ(memcmp(&out, &want, sizeof out), 0);
    // Slanted at 45 degrees: moves of 2.83 in x and y, truncated toward zero.
    const iquad slanted{{{10, 0}, {20, 0}, {30, 10}, {20, 10}}};
    const iquad s = lf::extend_quad(slanted, 4, -4);
    const iquad s_want{{{7, -2}, {17, -2}, {27, 7}, {17, 7}}};
    EXPECT_EQ(memcmp(&s, &s_want, sizeof s), 0);
}

// Candidates are offered longest first while they are at least "min_height" long; the first shorter
// one ends the walk. A candidate inside a code already read is passed over.
TEST(LaetusCandidate, WalkEndsAtTheFirstCandidateBelowMinHeight)
{
    Upright u;
    lf::laetus_settings() = lf::LaetusSettings{};
    hbxl_settings s{};
    s.scan.end_ignore = 150;
    const double exact = lf::laetus_settings().min_height / u.in.pixel_size;
    auto of_length = [&](double length) {
        lf::Segment seg = u.segment(0);
        seg.y1 = seg.y0 + length;
        seg.length = length;
        return seg;
    };
    struct Case {
        std::vector<double> lengths;
        int found;
    };
    for (const Case &c : {Case{{exact}, 1}, Case{{exact - 0.01, exact}, 0}, Case{{exact + 5, exact}, 1}}) {
        SCOPED_TRACE(c.lengths.size());
        std::vector<lf::Segment> segs;
        for (double l : c.lengths)
            segs.push_back(of_length(l));
        std::vector<const lf::Segment *> candidates;
        for (const lf::Segment &seg : segs)
            candidates.push_back(&seg);
        std::vector<hbx_linear_find_result> entries(3);
        EXPECT_EQ(lf::read_laetus_candidates(entries, 0, candidates, u.in, s), c.found);
        for (hbx_linear_find_result &e : entries)
            hbx::free_linear_entry(e);
    }
}

namespace {

// One scene of the table below: an EAN-13 of 1.2 mm modules (8 pixels of 150 um), with a light
// streak over 90 % of the height of the bar at `streak` (none below 0), and a zint pharmacode
// beside it with the quiet zones of both between them, or either alone, both turned by `angle`; on
// paper photographed tilted in perspective or bent round a cylinder.
struct SymbolScene {
    const char *name;
    bool ean, pharma;
    int streak; // the streaked bar's first module, or -1
    ht::Photo photo;
    std::vector<int32_t> codes; // pharmacode values expected
};

constexpr double kScenePixel = 150;

ht::Image scene_image(const SymbolScene &c, double angle)
{
    const ht::Symbol ean = ht::make_symbol(BARCODE_EANX, "501234567890");
    const ht::Symbol pharma = ht::make_symbol(BARCODE_PHARMA, "1234");
    ht::Placement e, p;
    e.ppm = 8, e.quiet_zone = 12, e.angle_deg = angle;
    if (c.streak >= 0)
        e.marks = {ht::streak_over_bar(ean, c.streak, 0.9)};
    p.ppm = 500 / kScenePixel, p.quiet_zone = 14, p.angle_deg = e.angle_deg;
    const double ean_width = (ean.cols + 24) * e.ppm, pharma_width = (pharma.cols + 28) * p.ppm;
    ht::Scene sc = camera(int(ean_width + pharma_width + 160), int(ean.height() * e.ppm + 240));
    e.cx = 80 + ean_width / 2, e.cy = sc.height / 2.0;
    p.cx = 80 + ean_width + pharma_width / 2, p.cy = e.cy;
    std::vector<std::pair<const ht::Symbol *, ht::Placement>> placed;
    if (c.ean)
        placed.emplace_back(&ean, e);
    if (c.pharma)
        placed.emplace_back(&pharma, p);
    const ht::Rendered paper = ht::render(sc, placed);
    return ht::photograph(paper.image, c.photo);
}

ht::Photo tilted(double far, double tilt) { return ht::Photo{.far_scale = far, .tilt_deg = tilt, .noise_sigma = 300}; }
ht::Photo bent(double bend) { return ht::Photo{.bend_deg = bend, .noise_sigma = 300}; }

} // namespace

// A pharmacode is never read from bars of a symbol of another symbology: a light streak over 90 %
// of one bar of an EAN-13 of large modules keeps its lines from reading it, and three of its bars
// between two of its spaces as wide as a pharmacode's quiet zones read as the pharmacode 7, while
// lines across those bars in the band the streak leaves read the EAN-13 beyond them. A pharmacode
// beside the symbol, their quiet zones between them, is read whatever befalls the symbol, flat,
// tilted and bent.
TEST_F(LaetusFind, NoPharmacodeFromAnotherSymbolsBars)
{
    default_settings();
    const SymbolScene scenes[] = {
        {"streak over the first guard bar", true, false, 2, {}, {}},
        {"streak over the last guard bar", true, false, 92, {}, {}},
        {"streak over the first guard bar, tilted", true, false, 2, tilted(0.85, 90), {}},
        {"pharmacode alone", false, true, -1, {}, {1234}},
        {"pharmacode alone, tilted", false, true, -1, tilted(0.75, 180), {1234}},
        {"pharmacode alone, bent", false, true, -1, bent(60), {1234}},
        {"pharmacode beside the streaked symbol", true, true, 92, {}, {1234}},
        {"pharmacode beside the symbol, tilted", true, true, -1, tilted(0.8, 0), {1234}},
        {"pharmacode beside the streaked symbol, bent", true, true, 2, bent(50), {1234}},
    };
    for (const SymbolScene &c : scenes)
        for (const double angle : {3.0, -2.0}) {
            SCOPED_TRACE(testing::Message() << c.name << ", turned " << angle << " degrees");
            const ht::Image image = scene_image(c, angle);
            Results res(16);
            find(res, image.get(), kScenePixel);
            std::vector<int32_t> codes;
            for (int i = 0; i < res.count; ++i)
                if (const hbx_laetus_result *L = res.entries[size_t(i)].laetus)
                    codes.push_back(L->standard_read);
            EXPECT_EQ(codes, c.codes);
        }
}

// Nor from an add-on's bars: an EAN-8+5 printed with bars a fifth to over a quarter thinner reads
// without its add-on, whose bars read as the pharmacode 11 or 8 beyond the main symbol's end (flat,
// turned, at 5.8 and 7 pixels a module). The main symbol stands, and the add-ons of the other
// EAN/UPC give no pharmacode either. A pharmacode beside a symbol, the quiet zones of both between
// them, is read (the table above).
TEST_F(LaetusFind, NoPharmacodeFromAnAddOnsBars)
{
    default_settings();
    const struct {
        int barcode;
        const char *data;
        double thinner; // bar loss, a fraction of a module
        double angle, ppm;
    } cases[] = {
        {BARCODE_EANX, "9638507+54321", 0.25, 0, 5.78},   {BARCODE_EANX, "9638507+54321", 0.28, 28.4, 5.78},
        {BARCODE_EANX, "9638507+54321", 0.28, 200, 5.78}, {BARCODE_EANX, "9638507+54321", 0.2, 90, 7},
        {BARCODE_EANX, "501234567890+12", 0.28, 28.4, 5.78}, {BARCODE_UPCE, "123456+54321", 0.25, 0, 5.78},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.data << " bars " << c.thinner << " thinner, turned " << c.angle
                                        << " degrees, " << c.ppm << " pixels a module");
        const ht::Symbol symbol = ht::make_symbol(c.barcode, c.data);
        ht::Placement p;
        p.ppm = c.ppm, p.angle_deg = c.angle, p.quiet_zone = 12, p.growth_px = -c.thinner * c.ppm;
        ht::Scene s;
        s.blur_sigma = 0.82, s.noise_sigma = 300, s.supersample = 3, s.seed = 227;
        const ht::Rendered r = ht::render_single(symbol, p, s, 20);
        Results res(16);
        find(res, r.image.get(), 150);
        int linear = 0;
        for (int i = 0; i < res.count; ++i) {
            EXPECT_EQ(res.entries[size_t(i)].laetus, nullptr) << res.entries[size_t(i)].laetus->standard_read;
            linear += res.entries[size_t(i)].symbology == HBX_SYMBOLOGY_EAN_UPC;
        }
        EXPECT_EQ(linear, 1);
    }
}
