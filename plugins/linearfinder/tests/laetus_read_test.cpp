// Laetus reading along one sampled scan line: zint pharmacodes at a 0.5 mm module read both ways,
// the narrow/wide threshold rules, and lines that hold no code.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zint.h>

#include <hbx/ini.h>
#include <hbx/scan_line.h>

#include "finder.h"

namespace lf = hbx::linear_finder;
namespace ht = hbx::test;

namespace {

constexpr double kModule = 500; // micrometres

struct LineRead {
    int result = 0;
    lf::LaetusRead read;
};

// Samples the row at one sample per pixel of `pixel` micrometres and reads it.
LineRead read_row(const ht::ElementRow &row, double pixel, ht::ScanLineOptions o, const lf::LaetusSettings &s)
{
    o.samples_per_module = kModule / pixel;
    const ht::ScanLine line = ht::sample_row(row, o);
    LineRead r;
    const double n = double(line.samples.size());
    r.result = lf::extract_laetus_elements(r.read, line.samples, {0, 10}, {n, 10}, pixel, s);
    return r;
}

hbx_laetus_element el(int kind, double width)
{
    hbx_laetus_element e{};
    e.kind = kind;
    e.width = width;
    return e;
}

} // namespace

TEST(LaetusRead, ZintPharmacodesReadBothWays)
{
    const lf::LaetusSettings s;
    // The value and the value of its bars read from the other end (three narrow bars, and sixteen
    // wide ones, read the same both ways).
    for (const auto &[value, other] : {std::pair{"7", 7}, std::pair{"1234", 1835}, std::pair{"131070", 131070}}) {
        const ht::Symbol sym = ht::make_symbol(BARCODE_PHARMA, value);
        const ht::ElementRow row = ht::element_row(sym, 0);
        const int32_t expected = std::stoi(value);
        for (double pixel : {50.0, 75.0, 100.0})
            for (bool reversed : {false, true}) {
                SCOPED_TRACE(testing::Message() << value << " at " << pixel << " um" << (reversed ? ", turned" : ""));
                ht::ScanLineOptions o;
                o.reversed = reversed;
                o.blur_sigma = 0.8;
                o.noise_sigma = 0.02;
                o.phase = 0.37;
                const LineRead r = read_row(row, pixel, o, s);
                ASSERT_GE(r.result, 0);
                EXPECT_EQ(r.read.type, hbx_laetus_type_standard);
                EXPECT_EQ(reversed ? r.read.inverted_read : r.read.standard_read, expected);
                // Turned by 180 degrees, the code reads the other way.
                EXPECT_EQ(reversed ? r.read.standard_read : r.read.inverted_read, other);
                ASSERT_GE(r.read.elements.size(), 5u);
                EXPECT_EQ(r.read.elements.front().kind, 4);
                EXPECT_EQ(r.read.elements.back().kind, 5);
                for (size_t i = 1; i + 1 < r.read.elements.size(); ++i) {
                    const hbx_laetus_element &e = r.read.elements[i];
                    const double nominal = e.kind == 0 ? 500 : e.kind == 1 ? 1500 : 1000;
                    EXPECT_NEAR(e.width, nominal, 1.5 * pixel) << i;
                    EXPECT_NEAR(e.reflectance, e.kind < 2 ? 0.05 : 0.85, 0.12) << i;
                }
                // The outline of the first bar lies where the row starts: after 12 modules of quiet zone.
                const double first_bar = (reversed ? o.quiet_right : o.quiet_left) * kModule / pixel;
                EXPECT_NEAR(r.read.elements[1].quad.p[0].x, first_bar, 2);
                EXPECT_EQ(r.read.elements[1].quad.p[0].y, 10);
            }
    }
}

TEST(LaetusRead, LightBarsOnDarkOnlyWithDecodeNegatives)
{
    const ht::ElementRow row = ht::element_row(ht::make_symbol(BARCODE_PHARMA, "1234"), 0);
    ht::ScanLineOptions o;
    o.dark = 0.85;
    o.light = 0.05;
    lf::LaetusSettings s;
    EXPECT_LT(read_row(row, 75, o, s).result, 0);
    s.decode_negatives = true;
    const LineRead r = read_row(row, 75, o, s);
    ASSERT_GE(r.result, 0);
    EXPECT_EQ(r.read.standard_read, 1234);
}

TEST(LaetusRead, LinesWithoutACode)
{
    const lf::LaetusSettings s;
    {
        SCOPED_TRACE("a single sample gives one end run, too few for a code");
        const std::vector<double> one{0.5};
        const auto runs = lf::find_laetus_edges(one, 0, 75, 0, 0, 0);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].edge, 3);
        std::vector<hbx_laetus_element> els;
        EXPECT_EQ(lf::classify_laetus_runs(els, runs, s), -1);
    }
    {
        SCOPED_TRACE("a middle constant at the level crosses nothing");
        std::vector<double> flat(100, 0.4);
        flat[0] = 0.9;
        flat[99] = 0.1;
        EXPECT_EQ(lf::find_laetus_edges(flat, 0, 75, 0, 0, 0).size(), 1u);
    }
    {
        SCOPED_TRACE("two bars with shortest_code 3: the right quiet zone restarts the code");
        const LineRead r = read_row(ht::element_row("1001"), 75, {}, s);
        EXPECT_EQ(r.result, -1);
        lf::LaetusSettings two = s;
        two.shortest_code = 2;
        EXPECT_GE(read_row(ht::element_row("1001"), 75, {}, two).result, 0);
    }
    {
        SCOPED_TRACE("a bar wider than max_bar drops the code");
        lf::LaetusSettings narrow = s;
        narrow.max_bar = 1000;
        EXPECT_EQ(read_row(ht::element_row(ht::make_symbol(BARCODE_PHARMA, "1234"), 0), 75, {}, narrow).result, -1);
    }
}

// A pharmacode has at most sixteen bars: a longer row of bars between quiet zones (another
// symbol, or print beside one) is no code, and its value would not fit; a code after it on the
// same line still reads.
TEST(LaetusRead, AtMostSixteenBars)
{
    const lf::LaetusSettings s;
    // n narrow bars (0.5 mm) with narrow spaces (1 mm) between them.
    const auto bars = [](int n) {
        ht::ElementRow row;
        for (int i = 0; i < n; ++i) {
            row.widths.push_back(1);
            if (i + 1 < n)
                row.widths.push_back(2);
        }
        return row;
    };
    ht::ElementRow then_code = bars(17);
    then_code.widths.push_back(14); // 7 mm of light: a quiet zone
    const ht::ElementRow code = ht::element_row(ht::make_symbol(BARCODE_PHARMA, "1234"), 0);
    then_code.widths.insert(then_code.widths.end(), code.widths.begin(), code.widths.end());
    struct Case {
        const char *what;
        ht::ElementRow row;
        int32_t value; // -1: no code
    };
    const Case cases[] = {
        {"sixteen bars", bars(16), 65535},
        {"seventeen bars", bars(17), -1},
        {"forty bars", bars(40), -1},
        {"seventeen bars, then a code", then_code, 1234},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ht::ScanLineOptions o;
        o.blur_sigma = 0.8;
        const LineRead r = read_row(c.row, 75, o, s);
        if (c.value < 0) {
            EXPECT_LT(r.result, 0);
            continue;
        }
        ASSERT_GE(r.result, 0);
        EXPECT_EQ(r.read.standard_read, c.value);
    }
}

// "max_defect": a run shorter than it between alternating edges is a defect of the element around
// it. Light 20, dark 10, light 1, dark 10, light 20 samples of 100 um: the one light sample splits
// the bar, unless a defect of up to 200 um is absorbed and the bar is one run of 21 samples.
TEST(LaetusRead, MaxDefectAbsorbsAShortRun)
{
    std::vector<double> s(61, 0.9);
    for (int k = 20; k < 41; ++k)
        s[size_t(k)] = k == 30 ? 0.9 : 0.1;
    const auto split = lf::find_laetus_edges(s, 0, 100, 0, 0, 0);
    ASSERT_EQ(split.size(), 5u);
    EXPECT_DOUBLE_EQ(split[2].width, 100);
    const auto whole = lf::find_laetus_edges(s, 0, 100, 200, 0, 0);
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[0].edge, 2); // light before dark
    EXPECT_DOUBLE_EQ(whole[0].width, 1950);
    EXPECT_EQ(whole[1].edge, 1);
    EXPECT_DOUBLE_EQ(whole[1].width, 2100);
    EXPECT_EQ(whole[2].edge, 3);
    EXPECT_DOUBLE_EQ(whole[2].width, 1950);
    // A light run as long as max_defect is a space.
    EXPECT_EQ(lf::find_laetus_edges(s, 0, 100, 100, 0, 0).size(), 5u);
}

// A void in a wide bar and a dark spot in a space of a zint pharmacode, 150 um wide: read as a
// narrow space, or a bar, too narrow for a code, they end the read; absorbed as defects (max_defect
// 300 um), the code reads with its widths.
TEST(LaetusRead, DefectsInsideElementsReadWithMaxDefect)
{
    const ht::ElementRow row = ht::element_row(ht::make_symbol(BARCODE_PHARMA, "1234"), 0);
    ASSERT_EQ(row.widths[4], 3); // the third bar is wide (three modules)
    struct Case {
        const char *what;
        ht::Spike spike;
    };
    const Case cases[] = {
        {"void in a wide bar", {4, 0.4, 0.3, 0.85}},
        {"spot in a space", {3, 0.6, 0.3, 0.05}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ht::ScanLineOptions o;
        o.blur_sigma = 0.5;
        o.spikes = {c.spike};
        lf::LaetusSettings s;
        EXPECT_LT(read_row(row, 50, o, s).result, 0);
        s.max_defect = 300;
        const LineRead r = read_row(row, 50, o, s);
        ASSERT_GE(r.result, 0);
        EXPECT_EQ(r.read.standard_read, 1234);
        const hbx_laetus_element &e = r.read.elements[size_t(c.spike.element) + 1]; // after the quiet zone
        EXPECT_NEAR(e.width, row.widths[size_t(c.spike.element)] * kModule, 100);
    }
}

TEST(LaetusRead, NarrowWideThreshold)
{
    struct Case {
        const char *what;
        std::vector<hbx_laetus_element> els;
        double zero_thresh;
        int h;
    };
    const Case cases[] = {
        {"fixed", {el(0, 500)}, 700.9, 700},
        {"mean narrow space 460", {el(2, 400), el(2, 520), el(0, 500)}, 0, 675},
        {"mean narrow space 440", {el(2, 440)}, 0, 400},
        {"mean narrow space 1700", {el(2, 1700)}, 0, 1000},
        {"mean narrow space 1800", {el(2, 1800)}, 0, 2000},
        {"mean narrow space 1900", {el(2, 1900)}, 0, 2000},
        {"no spaces", {el(0, 500)}, 0, 400},
        {"largest gap", {el(0, 1500), el(0, 1450), el(0, 500), el(0, 480)}, -2, 975},
        {"no outstanding gap", {el(0, 1500), el(0, 1000), el(0, 500)}, -2, 800},
        {"two bars apart", {el(0, 1500), el(0, 500)}, -2, 1000},
        {"two bars alike", {el(0, 600), el(0, 500)}, -2, 800},
        {"one bar", {el(0, 600)}, -2, 800},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lf::narrow_wide_threshold(c.els, c.zero_thresh), c.h);
    }
}

TEST(LaetusRead, TypeFromWidths)
{
    const std::vector<hbx_laetus_element> standard{el(4, 7000), el(0, 500), el(2, 1000), el(1, 1500), el(5, 7000)};
    const std::vector<hbx_laetus_element> micro{el(4, 3000), el(0, 200), el(2, 400), el(1, 600), el(5, 3000)};
    const std::vector<hbx_laetus_element> none{el(4, 9000), el(0, 5000), el(5, 9000)};
    EXPECT_EQ(lf::guess_laetus_type(standard), 0);
    EXPECT_EQ(lf::guess_laetus_type(micro), 3);
    EXPECT_EQ(lf::guess_laetus_type(none), -1);
    EXPECT_EQ(lf::laetus_value(standard, true), 4);  // narrow then wide: (0 * 2 + 1) * 2 + 2
    EXPECT_EQ(lf::laetus_value(standard, false), 5); // wide then narrow: (0 * 2 + 2) * 2 + 1
}

// The tuning flags keep their lowest bit; the switch of the Laetus reading is a boolean as the program
// reads one ("no" off, "2" on; before, "no" was refused and "2" switched pharmacodes off).
TEST(LaetusRead, SettingsFlagsKeepTheLowestBitAndTheSwitchIsABoolean)
{
    const struct {
        const char *enabled;
        bool on;
    } cases[] = {{"2", true}, {"no", false}, {"0", false}, {"off", false}, {"yes", true}, {"tomato", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.enabled);
        ini *store = ini_parse((std::string("[laetus]\nenabled = ") + c.enabled +
                                "\ndecode_negatives = 3\nallow_all_wide = 2\nmin_margin = 2500\n")
                                   .c_str());
        lf::LaetusSettings s;
        lf::read_laetus_settings(s, store);
        ini_free(store);
        EXPECT_EQ(s.enabled, c.on);
        EXPECT_TRUE(s.decode_negatives);
        EXPECT_FALSE(s.allow_all_wide);
        EXPECT_EQ(s.min_margin, 2500);
        EXPECT_EQ(s.shortest_code, 3);
    }
}

TEST(LaetusRead, SlopeRuleFindsTheSameCode)
{
    const ht::ElementRow row = ht::element_row(ht::make_symbol(BARCODE_PHARMA, "1234"), 0);
    lf::LaetusSettings s;
    s.threshold = 0.05; // an edge where the slope exceeds 5 % of the level beside it
    for (double blur : {0.8, 1.5}) {
        SCOPED_TRACE(blur);
        ht::ScanLineOptions o;
        o.blur_sigma = blur;
        const LineRead r = read_row(row, 75, o, s);
        ASSERT_GE(r.result, 0);
        EXPECT_EQ(r.read.standard_read, 1234);
        EXPECT_EQ(r.read.inverted_read, 1835);
    }
}

namespace {

// The first `count` elements of a symbol's row (from its first bar), or its last `count` (to its
// last bar): the piece of it a void over the rest leaves between a quiet zone and the void.
ht::ElementRow piece_of(const ht::ElementRow &row, size_t count, bool from_start)
{
    ht::ElementRow piece;
    const auto &w = row.widths;
    if (from_start)
        piece.widths.assign(w.begin(), w.begin() + long(count));
    else
        piece.widths.assign(w.end() - long(count), w.end());
    return piece;
}

// A standard code in modules of 250 um: narrow bars 0.5 mm, wide bars ('W') 1.5 mm, spaces 1 mm
// or, where `wide_spaces` holds a 'w', `wide` modules.
ht::ElementRow standard_code(const char *bars, const char *wide_spaces = "", double wide = 6)
{
    ht::ElementRow row;
    const size_t flagged = std::strlen(wide_spaces);
    for (size_t i = 0; bars[i] != '\0'; ++i) {
        if (i > 0)
            row.widths.push_back(i - 1 < flagged && wide_spaces[i - 1] == 'w' ? wide : 4);
        row.widths.push_back(bars[i] == 'W' ? 6 : 2);
    }
    return row;
}

} // namespace

// A pharmacode's bars are of two widths, its narrow ones alike and its wide ones alike (as far
// apart as its type's width limits: a standard code's narrow bars from 0.4 to 0.7 mm, its wide ones
// from 1.3 to 2.5 mm) and about three times as wide, and its spaces, taken from bar centre to bar
// centre, alike but for a few wider ones at one end and wider than its narrow bars. Pieces of
// EAN-13 and Code 128 symbols cut off by a void (10 modules of light, 3.3 mm at 330 um a module)
// hold bars and spaces of one to four modules between two light runs, and the guards of UPC-E and
// the start of ITF bars as wide as their spaces; they were read as pharmacodes. Runs no pharmacode
// holds are passed over, so a code after them on the line still reads. Print that spreads the bars
// of a code, moving their edges about their centres, leaves it a code.
TEST(LaetusRead, OnlyBarsAndSpacesAPharmacodeHolds)
{
    const ht::ElementRow ean = ht::element_row(ht::make_symbol(BARCODE_EANX, "590123412345"), 0);
    const ht::ElementRow code128 = ht::element_row(ht::make_symbol(BARCODE_CODE128, "LOT 4711-B"), 0);
    ht::ElementRow then_code = piece_of(ean, 7, true);
    then_code.widths.push_back(14 * 500 / 330.0); // 7 mm of light, then a pharmacode
    const ht::ElementRow code = ht::element_row(ht::make_symbol(BARCODE_PHARMA, "1234"), 0);
    for (double w : code.widths)
        then_code.widths.push_back(w * 500 / 330.0);
    struct Case {
        const char *what;
        ht::ElementRow row;
        double module_um;
        int32_t value; // -1: no code
    };
    const Case cases[] = {
        {"EAN-13, guard and a digit before a void", piece_of(ean, 7, true), 330, -1},
        {"EAN-13, guard and two digits before a void", piece_of(ean, 11, true), 330, -1},
        {"EAN-13, guard and four digits before a void", piece_of(ean, 19, true), 330, -1},
        {"EAN-13, a digit and the end guard after a void", piece_of(ean, 7, false), 330, -1},
        {"EAN-13, three digits and the end guard after a void", piece_of(ean, 15, false), 330, -1},
        {"Code 128, start character before a void", piece_of(code128, 5, true), 330, -1},
        {"Code 128, start and a character before a void", piece_of(code128, 11, true), 330, -1},
        {"Code 128, a character and the stop after a void", piece_of(code128, 13, false), 330, -1},
        {"a piece of EAN-13, then a pharmacode", then_code, 330, 1234},
        {"two wide spaces at its end", standard_code("NWNWW", "__ww"), 250, 42},
        {"four wide spaces at its start (turned round)", standard_code("WWNWWN", "wwww_"), 250, 117},
        {"a wide space in its middle", standard_code("NWNWW", "_w__"), 250, -1},
        {"spaces of 1 and 2 mm", standard_code("NWNWW", "_ww_", 8), 250, -1},
        {"narrow bars of 0.5 and 0.9 mm", ht::ElementRow{{2, 4, 6, 4, 3.6, 4, 6}}, 250, -1},
        {"narrow bars of 0.4 and 0.65 mm", ht::ElementRow{{1.6, 4, 6, 4, 2.6, 4, 6}}, 250, 20},
        {"wide bars of 1.5 and 2.5 mm", ht::ElementRow{{2, 4, 6, 4, 10, 4, 6}}, 250, 22},
        {"wide bars of 1.3 and 2.6 mm", ht::ElementRow{{2, 4, 5.2, 4, 10.4, 4, 6}}, 250, -1},
        {"wide bars 1.5 times the narrow ones", ht::ElementRow{{3.2, 4, 4.8, 4, 3.2, 4, 4.8}}, 250, -1},
        // Two wide bars printed 0.3 mm too wide, two as much too narrow: the spaces between them
        // 0.7 to 1.3 mm.
        {"wide bars spread, their centres kept", ht::ElementRow{{2, 3.4, 7.2, 2.8, 7.2, 4, 4.8, 5.2, 4.8}}, 250, 46},
        {"three bars as wide as their spaces (UPC-E's end guard)", ht::element_row("10101"), 330, -1},
        {"bars as wide as their spaces, the last one wide (ITF's start)", ht::ElementRow{{1, 1, 1, 1, 2}}, 330, -1},
        // Without narrow bars, spaces as wide as the bars: four bars of one module of a Code 93
        // symbol between a light streak and a space of four, read as the microcode 30.
        {"four bars as wide as their spaces (Code 93 after a light streak)", ht::ElementRow{{1, 1, 1, 1, 1, 1, 1}}, 750,
         -1},
        {"four wide bars", standard_code("WWWW"), 250, 30},
        {"four wide bars thinned by 150 um", ht::ElementRow{{5.4, 4.6, 5.4, 4.6, 5.4, 4.6, 5.4}}, 250, 30},
    };
    const lf::LaetusSettings s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ht::ScanLineOptions o;
        o.blur_sigma = 0.8;
        o.noise_sigma = 0.01;
        o.quiet_left = o.quiet_right = 3300 / c.module_um;
        const double pixel = c.module_um / 4; // 4 samples a module
        o.samples_per_module = 4;
        const ht::ScanLine line = ht::sample_row(c.row, o);
        lf::LaetusRead read;
        const double n = double(line.samples.size());
        const int rc = lf::extract_laetus_elements(read, line.samples, {0, 10}, {n, 10}, pixel, s);
        if (c.value < 0) {
            EXPECT_LT(rc, 0) << read.standard_read;
            continue;
        }
        EXPECT_GE(rc, 0);
        if (rc >= 0) {
            EXPECT_EQ(read.standard_read, c.value);
        }
    }
}

// An aperture as wide as the elements of a code hides its narrowest ones: the microcode "123"
// (0.25 mm narrow bars, 0.5 mm spaces) at 15 um pixels reads through apertures up to 3 mm; from 6
// mm on its two narrow bars vanish into the right quiet zone and it read as "30", four wide bars.
// Dips left in a quiet zone or a space, and humps in a bar, that never crossed the level give no
// read where the aperture spreads over much of the narrowest element.
TEST(LaetusRead, ApertureWiderThanTheElementsHidesNone)
{
    constexpr double kPixel = 15;
    const ht::Symbol sym = ht::make_symbol(BARCODE_PHARMA, "123");
    ht::Placement p;
    p.ppm = 250 / kPixel, p.quiet_zone = 3200.0 / 250;
    ht::Scene scene;
    scene.blur_sigma = 1.5, scene.noise_sigma = 400, scene.supersample = 2;
    const ht::Rendered r = ht::render_single(sym, p, scene, 40);
    const img &im = *r.image.get();
    const lf::Point a{0, im.height / 2.0}, b{double(im.width), im.height / 2.0};
    for (const auto &[aperture, value] : {std::pair{150.0, 123}, std::pair{2000.0, 123}, std::pair{3000.0, 123},
                                         std::pair{6000.0, -1}, std::pair{7000.0, -1}, std::pair{10000.0, -1}}) {
        SCOPED_TRACE(aperture);
        lf::LaetusSettings s;
        s.aperture = aperture;
        std::vector<double> samples(static_cast<size_t>(im.width));
        lf::ApertureSampler line(im, aperture * 0.5 / kPixel);
        ASSERT_TRUE(line.sample(samples.data(), im.width, a, b));
        lf::LaetusRead read;
        const int rc = lf::extract_laetus_elements(read, samples, a, b, kPixel, s);
        if (value < 0) {
            EXPECT_LT(rc, 0) << read.standard_read;
            continue;
        }
        ASSERT_GE(rc, 0);
        EXPECT_EQ(read.standard_read, value);
    }
}
