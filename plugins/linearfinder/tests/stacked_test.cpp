// Stacked and multi-row symbols through the exports, drawn by zint with its own rows and row
// heights: the rows of a stacked DataBar join into one entry with a part per row and the symbol's
// message; PDF417 and MicroPDF417 give one entry with their row count and exact message; the two
// components of a composite symbol give two entries, linked, the component's message its element
// string.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <zint.h>

#include "finder_host.h"

#include <hbx/photo_render.h>

using namespace lftest;
using hbx::test::Placement;
using hbx::test::Scene;

namespace {

// Rows of bars, not separators: zint's separator rows are at most two modules high.
int bar_rows(const hbx::test::Symbol &s)
{
    int n = 0;
    for (double h : s.row_height)
        n += h > 2 ? 1 : 0;
    return n;
}

// One symbol as a camera sees it at `angle`; blur and noise vary with the step.
hbx::test::Rendered camera_view(const hbx::test::Symbol &sym, double ppm, double angle, int step)
{
    Placement p;
    p.ppm = ppm;
    p.angle_deg = angle;
    p.quiet_zone = 12;
    Scene sc;
    sc.blur_sigma = (0.15 + 0.02 * (step % 5)) * ppm;
    sc.noise_sigma = 400 + 100 * (step % 4);
    sc.seed = uint32_t(step + 1);
    sc.supersample = 3;
    return hbx::test::render_single(sym, p, sc, 6);
}

std::string test_name(const char *name)
{
    std::string n;
    for (const char *c = name; *c != '\0'; ++c)
        n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return n;
}

hbx::test::SymbolOptions gs1(int option_1 = -1, int option_2 = 0, const char *primary = "")
{
    hbx::test::SymbolOptions o;
    o.input_mode = GS1_MODE;
    o.option_1 = option_1;
    o.option_2 = option_2;
    o.primary = primary;
    return o;
}

struct StackedCase {
    const char *name;
    int barcode;
    const char *data;
    hbx::test::SymbolOptions options;
    int rows; // rows of bars zint draws
    const char *expected;
    double ppm; // pixels per module: DataBar Stacked's upper row is 5 modules high
};

const std::vector<StackedCase> &stacked_cases()
{
    static const std::vector<StackedCase> c{
        {"DataBar Stacked", BARCODE_DBAR_STK, "0952123454321", {}, 2, "09521234543213", 6},
        {"DataBar Stacked Omni", BARCODE_DBAR_OMNSTK, "0952123454321", {}, 2, "09521234543213", 4},
        {"Expanded Stacked 2 rows", BARCODE_DBAR_EXPSTK, "[01]98898765432106[10]ABCD1234[21]XYZ9", gs1(-1, 4), 2,
         "019889876543210610ABCD1234\\121XYZ9", 4},
        {"Expanded Stacked 3 rows", BARCODE_DBAR_EXPSTK, "[01]98898765432106[10]ABCD1234[21]XYZ9", gs1(-1, 3), 3,
         "019889876543210610ABCD1234\\121XYZ9", 4},
        {"Expanded Stacked 4 rows", BARCODE_DBAR_EXPSTK, "[01]98898765432106[10]ABCD1234[21]XYZ9", gs1(-1, 2), 4,
         "019889876543210610ABCD1234\\121XYZ9", 4},
        {"Expanded Stacked 5 rows", BARCODE_DBAR_EXPSTK, "[01]98898765432106[3103]001750[10]ABCDEFGH[21]XYZ98765",
         gs1(-1, 2), 5, "0198898765432106310300175010ABCDEFGH\\121XYZ98765", 4},
    };
    return c;
}

void PrintTo(const StackedCase &c, std::ostream *os) { *os << c.name; }

} // namespace

TEST(StackedSymbols, ZintDrawsTheRowsWithTheirHeights)
{
    const auto stk = hbx::test::make_symbol(BARCODE_DBAR_STK, "0952123454321");
    // Upper row 5 modules, a separator of 1, lower row 7.
    ASSERT_EQ(stk.rows, 3);
    EXPECT_DOUBLE_EQ(stk.row_height[0], 5);
    EXPECT_DOUBLE_EQ(stk.row_height[1], 1);
    EXPECT_DOUBLE_EQ(stk.row_height[2], 7);
    EXPECT_DOUBLE_EQ(stk.height(), 13);
    const auto cc = hbx::test::make_symbol(BARCODE_EANX_CC, "[21]A12345678", gs1(1, 0, "331234567890"));
    // The component's rows are 2 modules high above the EAN-13's bars.
    ASSERT_GT(cc.rows, 3);
    for (int r = 0; r + 1 < cc.rows; ++r)
        EXPECT_DOUBLE_EQ(cc.row_height[size_t(r)], 2) << r;
    EXPECT_GT(cc.row_height.back(), 30);
}

class StackedSweep : public ::testing::TestWithParam<std::tuple<StackedCase, int>> {
protected:
    void SetUp() override { tuned_settings(); }
};

// 0 to 345 degrees in 15 degree steps, an eighth of a turn per test.
TEST_P(StackedSweep, OneEntryWithAPartPerRow)
{
    const auto &[c, eighth] = GetParam();
    const hbx::test::Symbol sym = hbx::test::make_symbol(c.barcode, c.data, c.options);
    ASSERT_EQ(bar_rows(sym), c.rows);
    for (int step = 3 * eighth; step < 3 * eighth + 3; ++step) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(15 * step) + " degrees");
        const auto r = camera_view(sym, c.ppm, 15.0 * step, step);
        Results res(12);
        find(res, r.image.get(), 330.0 / c.ppm);
        ASSERT_EQ(res.count, 1);
        const hbx_linear_find_result &e = res.entries[0];
        EXPECT_EQ(message_of(e), c.expected);
        EXPECT_EQ(e.symbology, HBX_SYMBOLOGY_DATABAR);
        EXPECT_EQ(e.flags & HBXL_FLAG_INCOMPLETE, 0);
        ASSERT_EQ(e.part_count, uint64_t(c.rows));
        // The parts are the rows: none holds another's centre.
        for (uint64_t i = 0; i < e.part_count; ++i) {
            EXPECT_EQ(e.parts[i].kind, HBXL_PART_LINEAR);
            EXPECT_EQ(e.parts[i].rows, -1);
            const iquad &qi = e.parts[i].quad;
            const double cx = (qi.p[0].x + qi.p[1].x + qi.p[2].x + qi.p[3].x) / 4.0;
            const double cy = (qi.p[0].y + qi.p[1].y + qi.p[2].y + qi.p[3].y) / 4.0;
            for (uint64_t j = 0; j < e.part_count; ++j) {
                if (j != i) {
                    EXPECT_FALSE(xy_in_iquad(cx, cy, &e.parts[j].quad)) << "part " << i << " in " << j;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DataBar, StackedSweep,
                         ::testing::Combine(::testing::ValuesIn(stacked_cases()), ::testing::Range(0, 8)),
                         [](const ::testing::TestParamInfo<std::tuple<StackedCase, int>> &i) {
                             return test_name(std::get<0>(i.param).name) + "_from_" +
                                    std::to_string(45 * std::get<1>(i.param));
                         });

// Produce labels photographed as a phone or a hand scanner sees them at a packing line: the stacked
// DataBar among the label's print, the label tilted in perspective and bent a little round the
// fruit, unevenly lit with a glare spot, blurred, noisy and saved as a JPEG. Each gives one entry
// with a part per row and the exact message.
TEST(StackedPhotographs, ProduceLabels)
{
    tuned_settings();
    struct Label {
        const char *name;
        int barcode;
        const char *data;
        hbx::test::SymbolOptions options;
        int rows;
        const char *expected;
        hbx::test::Photo photo;
    };
    hbx::test::Photo sticker; // a sticker on an apple: bent, lit from one side
    sticker.angle_deg = 12, sticker.far_scale = 0.85, sticker.tilt_deg = 30, sticker.bend_deg = 40;
    sticker.light_low = 0.55, sticker.light_angle_deg = 20, sticker.spot = 0.25;
    sticker.blur_sigma = 0.8, sticker.noise_sigma = 700, sticker.jpeg_quality = 75, sticker.seed = 3;
    hbx::test::Photo tray; // a weighed tray's label, seen at a slant
    tray.angle_deg = -7, tray.far_scale = 0.75, tray.tilt_deg = -15;
    tray.light_low = 0.6, tray.light_angle_deg = 200;
    tray.blur_sigma = 1.0, tray.noise_sigma = 900, tray.jpeg_quality = 70, tray.seed = 8;
    const Label labels[] = {
        {"Omni Stacked sticker", BARCODE_DBAR_OMNSTK, "0952123454321", {}, 2, "09521234543213", sticker},
        {"Expanded Stacked tray label", BARCODE_DBAR_EXPSTK, "[01]98898765432106[3103]001750[10]ABCD1234",
         gs1(-1, 2), 4, "0198898765432106310300175010ABCD1234", tray},
    };
    for (const Label &l : labels) {
        SCOPED_TRACE(l.name);
        const hbx::test::Symbol sym = hbx::test::make_symbol(l.barcode, l.data, l.options);
        ASSERT_EQ(bar_rows(sym), l.rows);
        Placement p;
        p.cx = 640, p.cy = 480, p.ppm = 5, p.quiet_zone = 12;
        p.dark = 7000, p.light = 50000;
        Scene sc;
        sc.width = 1280, sc.height = 960, sc.background = 47000, sc.supersample = 2;
        hbx::test::Rendered paper = hbx::test::render(sc, {{&sym, p}});
        hbx::test::print_clutter(paper.image, paper.geometry, 12, 20, 7, 9000);
        const hbx::test::Image photo = hbx::test::photograph(paper.image, l.photo);
        Results res(12);
        find(res, photo.get(), 330.0 / p.ppm);
        std::vector<std::string> messages;
        for (int i = 0; i < res.count; ++i)
            messages.push_back(message_of(res.entries[size_t(i)]));
        ASSERT_EQ(messages, std::vector<std::string>{l.expected});
        EXPECT_EQ(res.entries[0].part_count, uint64_t(l.rows));
        EXPECT_EQ(res.entries[0].flags & HBXL_FLAG_INCOMPLETE, 0);
    }
}

namespace {

struct PdfCase {
    const char *name;
    int barcode;
    const char *data;
    int angle;
};

void PrintTo(const PdfCase &c, std::ostream *os) { *os << c.name; }

const PdfCase kPdfCases[] = {
    {"PDF417", BARCODE_PDF417, "PDF417 through the finder 0123456789", 0},
    {"PDF417 turned", BARCODE_PDF417, "PDF417 through the finder 0123456789", 105},
    {"PDF417 upside down", BARCODE_PDF417, "PDF417 through the finder 0123456789", 195},
    {"MicroPDF417", BARCODE_MICROPDF417, "MicroPDF417 finder", 0},
    {"MicroPDF417 turned", BARCODE_MICROPDF417, "MicroPDF417 finder", 45},
    {"MicroPDF417 upside down", BARCODE_MICROPDF417, "MicroPDF417 finder", 240},
};

} // namespace

class FinderPdf417 : public ::testing::TestWithParam<PdfCase> {
protected:
    void SetUp() override { tuned_settings(); }
};

// The scan lines over the whole symbol join its rows: one entry, the symbol's row count.
TEST_P(FinderPdf417, OneEntryWithTheRowCount)
{
    const PdfCase &c = GetParam();
    const auto sym = hbx::test::make_symbol(c.barcode, c.data);
    const auto r = camera_view(sym, 4, c.angle, c.angle / 15);
    Results res(8);
    find(res, r.image.get(), 330.0 / 4);
    ASSERT_EQ(res.count, 1);
    const hbx_linear_find_result &e = res.entries[0];
    EXPECT_EQ(message_of(e), c.data);
    EXPECT_EQ(e.symbology, HBX_SYMBOLOGY_PDF417);
    ASSERT_EQ(e.part_count, 1u);
    EXPECT_EQ(e.parts[0].rows, sym.rows);
    EXPECT_EQ(hbx_linear_get_incomplete(e.polyscan), 0);
}

INSTANTIATE_TEST_SUITE_P(Symbols, FinderPdf417, ::testing::ValuesIn(kPdfCases),
                         [](const ::testing::TestParamInfo<PdfCase> &i) { return test_name(i.param.name); });

namespace {

// The element string of GS1 data in brackets, as the escaped message writes it.
std::string element_string(const std::string &gs1)
{
    std::string out;
    for (char ch : gs1) {
        if (ch == '[') {
            if (!out.empty())
                out += "\\1";
        } else if (ch != ']') {
            out += ch;
        }
    }
    return out;
}

} // namespace

namespace {

struct CompositeCase {
    const char *name;
    int barcode;
    int cc;
    const char *primary;
    std::string data;
    const char *linear; // the linear symbol's message
    bool linear_links;  // GS1-128 and DataBar link to their component; EAN/UPC does not
    std::vector<int> missed{}; // angles at which the finder still misses the component, left out
};

bool missed_at(const CompositeCase &c, int angle)
{
    return std::find(c.missed.begin(), c.missed.end(), angle) != c.missed.end();
}

void PrintTo(const CompositeCase &c, std::ostream *os) { *os << c.name; }

const CompositeCase kCompositeCases[] = {
    // A CC-A's outer edges run on into the separator pattern or the bars below it: the
    // candidates that find these components are halves of those edges, or their part beyond the
    // linear symbol found.
    {"EAN-13 CC-A", BARCODE_EANX_CC, 1, "331234567890", "[21]A12345678", "3312345678903", false},
    {"GS1-128 CC-A", BARCODE_GS1_128_CC, 1, "[01]12345678901231", "[10]ABC123[21]SERIAL00012345", "\\10112345678901231", true},
    {"DataBar Expanded CC-A", BARCODE_DBAR_EXP_CC, 1, "[01]98898765432106[3202]012345", "[10]ABC123", "01988987654321063202012345", true},
    {"EAN-13 CC-B", BARCODE_EANX_CC, 2, "331234567890", "[21]A12345678[10]ABCDEFGHIJKLMNOPQRST", "3312345678903", false},
    {"UPC-A CC-A", BARCODE_UPCA_CC, 1, "12345678901", "[10]LOT42[21]S1234567", "0123456789012", false},
    {"UPC-A CC-B", BARCODE_UPCA_CC, 2, "12345678901", "[10]LOT42", "0123456789012", false},
    {"GS1-128 CC-B", BARCODE_GS1_128_CC, 2, "[01]12345678901231", "[10]ABC123[21]SERIAL00012345", "\\10112345678901231", true},
    {"GS1-128 CC-C", BARCODE_GS1_128_CC, 3, "[01]12345678901231", "[10]ABC123[21]SERIAL00012345", "\\10112345678901231", true},
    {"DataBar CC-A", BARCODE_DBAR_OMN_CC, 1, "12345678901231", "[10]ABC[21]XYZ98765", "12345678901231", true},
    {"DataBar Limited CC-B", BARCODE_DBAR_LTD_CC, 2, "12345678901231", "[21]XYZ9876543210", "12345678901231", true},
};

class CompositeSymbols : public ::testing::TestWithParam<std::tuple<CompositeCase, int>> {
protected:
    void SetUp() override { tuned_settings(); }
};

// The composite at angle: two entries, linked, with the component's element string.
void expect_linked_pair(const CompositeCase &c, int angle)
{
    SCOPED_TRACE(angle);
    const auto sym = hbx::test::make_symbol(c.barcode, c.data, gs1(c.cc, 0, c.primary));
    const double ppm = 6;
    const auto r = camera_view(sym, ppm, angle, angle / 15 + c.cc);
    Results res(8);
    find(res, r.image.get(), 330.0 / ppm);
    ASSERT_EQ(res.count, 2);
    const int comp = res.entries[0].symbology == HBX_SYMBOLOGY_PDF417 ? 0 : 1;
    const hbx_linear_find_result &component = res.entries[size_t(comp)];
    const hbx_linear_find_result &linear = res.entries[size_t(1 - comp)];
    EXPECT_EQ(component.symbology, HBX_SYMBOLOGY_PDF417);
    EXPECT_EQ(message_of(component), element_string(c.data));
    EXPECT_EQ(message_of(linear), c.linear);
    EXPECT_EQ(component.linked, &linear);
    EXPECT_EQ(linear.linked, c.linear_links ? &component : nullptr);
}

} // namespace

// Upright and upside down: the component is found above its linear symbol either way.
TEST_P(CompositeSymbols, TwoLinkedEntries)
{
    const auto &[c, angle] = GetParam();
    if (missed_at(c, angle))
        GTEST_SKIP() << c.name << " is not found yet at " << angle << " degrees";
    expect_linked_pair(c, angle);
}

class CompositeTurns : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override { tuned_settings(); }
};

// Every 15 degree step off the axes, sampled: case i at 15 + 30 i degrees and half a turn on.
TEST_P(CompositeTurns, TwoLinkedEntriesAtAngles)
{
    const size_t i = GetParam();
    const CompositeCase &c = kCompositeCases[i];
    for (const int angle : {int(15 + 30 * i) % 360, int(195 + 30 * i) % 360})
        if (!missed_at(c, angle))
            expect_linked_pair(c, angle);
}

// Angles at which only the retries find the components: an edge tried before its symbol was found
// and running across it, a separator pattern that puts a scan line of a half on a row's edge,
// pieces of rows outvoting the rows of a four-column component.
class CompositeRetries : public ::testing::TestWithParam<std::pair<size_t, int>> {
protected:
    void SetUp() override { tuned_settings(); }
};

TEST_P(CompositeRetries, TwoLinkedEntries)
{
    const auto &[i, angle] = GetParam();
    expect_linked_pair(kCompositeCases[i], angle);
}

INSTANTIATE_TEST_SUITE_P(Components, CompositeRetries,
                         ::testing::Values(std::pair<size_t, int>{0, 105}, std::pair<size_t, int>{0, 240},
                                           std::pair<size_t, int>{2, 315}),
                         [](const ::testing::TestParamInfo<std::pair<size_t, int>> &i) {
                             return test_name(kCompositeCases[i.param.first].name) + "_at_" +
                                    std::to_string(i.param.second);
                         });

INSTANTIATE_TEST_SUITE_P(Components, CompositeTurns, ::testing::Range<size_t>(0, std::size(kCompositeCases)),
                         [](const ::testing::TestParamInfo<size_t> &i) {
                             return test_name(kCompositeCases[i.param].name);
                         });

INSTANTIATE_TEST_SUITE_P(Components, CompositeSymbols,
                         ::testing::Combine(::testing::ValuesIn(kCompositeCases), ::testing::Values(0, 180)),
                         [](const ::testing::TestParamInfo<std::tuple<CompositeCase, int>> &i) {
                             return test_name(std::get<0>(i.param).name) + "_at_" +
                                    std::to_string(std::get<1>(i.param));
                         });

// Four symbols of rows turned every way in one frame: a place whose first multi-scans gave no message
// (their outlines laid from candidates at the symbol's edge) is scanned again from a better one.
TEST(StackedSymbols, FourTurnedInOneFrameEachReadOnce)
{
    default_settings();
    struct Placed {
        int barcode;
        const char *data;
        hbx::test::SymbolOptions options;
        const char *message;
        double cx, cy, angle;
    };
    const std::vector<Placed> placed{
        {BARCODE_DBAR_OMNSTK, "0952123454321", {}, "09521234543213", 330, 250, 20},
        {BARCODE_DBAR_EXPSTK, "[01]98898765432106[10]ABCD1234[21]XYZ9", gs1(-1, 2),
         "019889876543210610ABCD1234\\121XYZ9", 900, 300, 200},
        {BARCODE_PDF417, "PDF417 in the finder benchmark", {}, "PDF417 in the finder benchmark", 360, 720, 110},
        {BARCODE_MICROPDF417, "MicroPDF417 bench", {}, "MicroPDF417 bench", 980, 740, 35}};
    std::vector<hbx::test::Symbol> symbols;
    for (const Placed &p : placed)
        symbols.push_back(hbx::test::make_symbol(p.barcode, p.data, p.options));
    std::vector<std::pair<const hbx::test::Symbol *, Placement>> scene_symbols;
    for (size_t i = 0; i < placed.size(); ++i) {
        Placement at;
        at.cx = placed[i].cx, at.cy = placed[i].cy, at.angle_deg = placed[i].angle, at.ppm = 4, at.quiet_zone = 12;
        scene_symbols.emplace_back(&symbols[i], at);
    }
    Scene sc;
    sc.width = 1280, sc.height = 960, sc.blur_sigma = 0.8, sc.noise_sigma = 500, sc.supersample = 3;
    const auto r = hbx::test::render(sc, scene_symbols);
    Results res(16);
    find(res, r.image.get(), 330.0 / 4);
    std::vector<std::string> messages;
    for (int i = 0; i < res.count; ++i)
        messages.push_back(message_of(res.entries[size_t(i)]));
    for (const Placed &p : placed)
        EXPECT_EQ(std::count(messages.begin(), messages.end(), p.message), 1) << p.message;
}

// A DataBar Stacked (the truncated form: rows of 5 and 7 modules) at 2.3 to 3.5 pixels a module,
// alone in its frame at the default settings, as the station's camera sees it: one entry of both
// rows with its message. Below about 3.5 pixels a module nothing was located: the few short
// segments of its bars and rows fell over neighbouring angle bins, none reaching the threshold, or
// the lines along its rows, the only ones left at a few pixels a module, were taken for the rows
// of a PDF417 symbol and its other row was never read.
TEST(StackedSymbols, SmallTruncatedDataBarStackedAtAnyAngle)
{
    default_settings();
    const hbx::test::Symbol sym = hbx::test::make_symbol(BARCODE_DBAR_STK, "0952123454321");
    struct Case {
        double ppm, angle, pixel_um, blur;
        uint32_t seed;
    };
    const Case cases[] = {
        {3.40, 3, 50, 0.6, 0},        {3.24, 345, 50, 0.90, 2},    {2.90, 312.5, 25, 0.62, 3},
        {2.40, 298.7, 82.5, 0.75, 4}, {2.29, 46.2, 82.5, 0.57, 5}, {2.30, 48, 50, 0.6, 45},
        {2.30, 183, 50, 0.6, 180},    {2.60, 167, 25, 0.7, 7},     {3.10, 228, 150, 0.5, 8},
        {2.50, 135.5, 10, 0.5, 9},    {3.00, 108, 50, 0.6, 105},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ppm << " px a module at " << c.angle << " degrees");
        Placement p;
        p.ppm = c.ppm, p.angle_deg = c.angle, p.quiet_zone = 12;
        Scene sc;
        sc.blur_sigma = c.blur, sc.noise_sigma = 300, sc.supersample = 3, sc.seed = c.seed;
        const auto r = hbx::test::render_single(sym, p, sc, 20);
        Results res(8);
        find(res, r.image.get(), c.pixel_um);
        ASSERT_EQ(res.count, 1);
        EXPECT_EQ(message_of(res.entries[0]), "09521234543213");
        EXPECT_EQ(res.entries[0].part_count, 2u);
    }
}
