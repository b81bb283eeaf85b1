// Damaged and photographed stacked symbols through the station: the decode manager with its
// plug-ins. A verifier may fail to read a symbol, but it transmits the symbol's own data or nothing.
// Each family counts its images by what the station made of them: the symbol's message (right), no
// message (none) or any other message (wrong). No family gives a wrong message, and the right reads
// stay as many as the station made of these images before its partial reads stopped being messages
// (the least counts below). A symbol located but not read stays a code with its outlines and no
// message, named "Not decoded" (sub-symbology 0: before, what a failed read took it for, a DataBar
// row, whose GS1 check then failed on no data), with no GS1 result, and its verification fails.
#include "script_fixture.h"

#include <gtest/gtest.h>

#include <hbx/photo_render.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace decmgr_test;

const std::string kGs1Check = (staged_scripts() / "plugins" / "gs1-check.lua").string();

// What the station made of a family's images.
struct Tally {
    int right = 0, none = 0, wrong = 0;
    std::vector<std::string> wrongs; // what gave which wrong message

    std::string summary() const
    {
        std::string s = std::to_string(right) + " right, " + std::to_string(none) + " none, " +
                        std::to_string(wrong) + " wrong";
        for (const std::string &w : wrongs)
            s += "\n  " + w;
        return s;
    }
};

// Why a verified code has no grade: its "Not graded: ..." Scan Info on the details page; "" none.
std::string not_graded_reason(void *h, int code)
{
    for (const THBXTopLevelParam &e : params_of(h, code))
        if (e.param.id == hbx_param_scan_info && e.category == hbx_category_details && e.param.kind == hbx_kind_string)
            return std::string(e.param.p.string.text, size_t(e.param.p.string.length));
    return {};
}

// One image through the station, counted; every code without a message is verified and must fail,
// and every code that is not graded, read or not, says why.
void read_image(Tally &t, const img &image, double pixel_um, const std::string &expected, const std::string &what)
{
    Handle h;
    ASSERT_EQ(h.status(), 0);
    hand_over(h, image, pixel_um);
    const int codes = hbx_dec_mgr_decode(h, 0);
    bool right = false, wrong = false;
    for (int code = 0; code < codes; ++code) {
        const std::string m = message_of(h, code);
        if (m == expected) {
            right = true;
            TDecMgrDecodeInfo d{};
            ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, code), 0);
            ASSERT_EQ(hbx_dec_mgr_verify(h, code, d.RecommendedAperture > 0 ? d.RecommendedAperture : 250), 0);
            TDecMgrVerificationInfo v{};
            ASSERT_EQ(hbx_dec_mgr_get_verification_info(h, &v, code), 0);
            if (v.Graded == 0)
                EXPECT_EQ(not_graded_reason(h, code).rfind("Not graded: ", 0), 0u) << what;
        } else if (!m.empty()) {
            wrong = true;
            t.wrongs.push_back(what + ": \"" + m + "\"");
        } else {
            TDecMgrDecodeInfo d{};
            ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, code), 0);
            EXPECT_GT(d.QuadCount, 0) << what;
            // Named "Not decoded", not for what a failed read took it for, and nothing to check.
            EXPECT_EQ(d.SubType, 0) << what;
            TDecMgrPluginResult gs1{};
            EXPECT_EQ(hbx_dec_mgr_plugin_result(h, &gs1, code, kGs1Check.c_str(), 1), HBX_DEC_MGR_EPLUGIN) << what;
            ASSERT_EQ(hbx_dec_mgr_verify(h, code, d.RecommendedAperture > 0 ? d.RecommendedAperture : 250), 0);
            TDecMgrVerificationInfo v{};
            ASSERT_EQ(hbx_dec_mgr_get_verification_info(h, &v, code), 0);
            EXPECT_EQ(v.Graded, 0) << what;
            EXPECT_EQ(v.FailReason, hbx_status_fail) << what;
            EXPECT_EQ(not_graded_reason(h, code), "Not graded: the symbol was located but not decoded") << what;
        }
    }
    t.wrong += wrong ? 1 : 0;
    t.right += !wrong && right ? 1 : 0;
    t.none += !wrong && !right ? 1 : 0;
}

// The rows of bars of a stacked symbol, as module extents from its top (separators are shorter).
std::vector<std::pair<double, double>> bar_rows(const ht::Symbol &s)
{
    std::vector<std::pair<double, double>> rows;
    double v = 0;
    for (double h : s.row_height) {
        if (h > 2)
            rows.emplace_back(v, v + h);
        v += h;
    }
    return rows;
}

// Noise levels the images take in turn, grey levels of 65535.
constexpr double kNoise[] = {500, 2500, 5000, 8000};

// The symbol printed with `marks`, turned and seen with a little blur and the noise of its turn.
ht::Rendered printed(const ht::Symbol &s, double ppm, int step, std::vector<ht::Mark> marks)
{
    ht::Placement p;
    p.ppm = ppm;
    p.angle_deg = (step * 37) % 360;
    p.quiet_zone = 10;
    p.marks = std::move(marks);
    ht::Scene scene;
    scene.blur_sigma = 0.2 * ppm;
    scene.noise_sigma = kNoise[step % std::size(kNoise)];
    scene.seed = uint32_t(step + 1);
    scene.supersample = 3;
    return ht::render_single(s, p, scene, 20);
}

struct Stacked {
    const char *name;
    int barcode;
    const char *data;
    ht::SymbolOptions options;
    const char *message;
    double ppm;
    int least_right; // right reads of the family's images
};

// Each row of bars covered by a light band, whole, its left half or its right half, and the symbol
// whole, at the noise levels in turn.
Tally rows_covered(const Stacked &c)
{
    const ht::Symbol s = ht::make_symbol(c.barcode, c.data, c.options);
    const auto rows = bar_rows(s);
    Tally t;
    int step = 0;
    for (int noise = 0; noise < 2; ++noise, ++step)
        read_image(t, *printed(s, c.ppm, step, {}).image.get(), 82.5, c.message, "whole");
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int part = 0; part < 3; ++part, ++step) {
            const double u0 = part == 2 ? s.cols / 2.0 : -1, u1 = part == 1 ? s.cols / 2.0 : s.cols + 1;
            const ht::Mark cover{u0, rows[r].first - 0.3, u1, rows[r].second + 0.3, 0, false};
            const char *which[] = {"whole", "left half", "right half"};
            read_image(t, *printed(s, c.ppm, step, {cover}).image.get(), 82.5, c.message,
                       "row " + std::to_string(r) + " covered, " + which[part] + ", noise " +
                           std::to_string(int(kNoise[step % std::size(kNoise)])));
        }
    }
    return t;
}

// Every family of `cases` with its rows covered: no wrong message, and the right reads.
void expect_rows_covered(std::span<const Stacked> cases)
{
    for (const Stacked &c : cases) {
        SCOPED_TRACE(c.name);
        const Tally t = rows_covered(c);
        EXPECT_EQ(t.wrong, 0) << t.summary();
        EXPECT_GE(t.right, c.least_right) << t.summary();
    }
}

} // namespace

// DataBar Stacked with a row covered: the other row alone is located, with no message ("GS1 Databar
// lower, 993:4:2651|" was transmitted), and the bars left of a covered row are no pharmacode.
TEST(DamagedStacked, DataBarStackedRowsCovered)
{
    const Stacked cases[] = {
        {"DataBar Stacked Omnidirectional", BARCODE_DBAR_OMNSTK, "0952123454321", {}, "09521234543213", 4.5, 2},
        {"DataBar Stacked", BARCODE_DBAR_STK, "0952123454321", {}, "09521234543213", 6, 1},
    };
    expect_rows_covered(cases);
}

// DataBar Expanded Stacked with rows covered: the rows read join into no message ("GS-1 Databar
// (Expanded): 2 rows|" and "… triplets|" were transmitted).
TEST(DamagedStacked, ExpandedStackedRowsCovered)
{
    const Stacked cases[] = {
        {"Expanded Stacked, 3 rows", BARCODE_DBAR_EXPSTK, "[01]98898765432106[10]ABCD1234[21]XYZ9", gs1_columns(3),
         "019889876543210610ABCD1234\\121XYZ9", 4, 2},
        {"Expanded Stacked, 5 rows", BARCODE_DBAR_EXPSTK, "[01]98898765432106[3103]001750[10]ABCDEFGH[21]XYZ98765",
         gs1_columns(2), "0198898765432106310300175010ABCDEFGH\\121XYZ98765", 4, 2},
    };
    expect_rows_covered(cases);
}

// PDF417 with a light scratch across its rows, a dark one along a row, a dark blotch or a light
// void, each at six places: a symbol whose error correction fails, or whose rows are not all read,
// is located with no message (its row dump, "START,6:002,…,STOP\n:0,std,count=7,rrc=10\n", was
// the message).
TEST(DamagedStacked, Pdf417ScratchesAndBlotches)
{
    struct Symbol {
        const char *data;
        int level; // error-correction level
    };
    const Symbol symbols[] = {{"PDF417 damaged at many places 0123456789 ABCDEFGHIJ", -1},
                              {"PDF417 with little error correction 0123456789", 1}};
    const int least_right[] = {6, 5};
    for (size_t i = 0; i < std::size(symbols); ++i) {
        SCOPED_TRACE(symbols[i].data);
        ht::SymbolOptions o;
        o.option_1 = symbols[i].level;
        const ht::Symbol s = ht::make_symbol(BARCODE_PDF417, symbols[i].data, o);
        const double height = s.height();
        Tally t;
        int step = 0;
        for (int noise = 0; noise < 2; ++noise, ++step)
            read_image(t, *printed(s, 4.5, step, {}).image.get(), 82.5, symbols[i].data, "whole");
        for (int kind = 0; kind < 4; ++kind) {
            for (int at = 0; at < 6; ++at, ++step) {
                const double u = s.cols * (0.08 + 0.15 * at), v = height * ((at * 7) % 6 + 0.5) / 6;
                const ht::Mark marks[] = {
                    {u, -1, u + 3, height + 1, 1.0, false},     // a light scratch across the rows
                    {-1, v, s.cols + 1.0, v + 0.5, 0.8, true},  // a dark scratch along a row
                    {u, v, u + 4, v + 3, 0, true},              // a dark blotch
                    {u, v, u + 6, v + 4, 0, false},             // a light void
                };
                const char *kinds[] = {"light scratch", "dark scratch", "blotch", "void"};
                read_image(t, *printed(s, 4.5, step, {marks[kind]}).image.get(), 82.5, symbols[i].data,
                           std::string(kinds[kind]) + " at " + std::to_string(at) + ", noise " +
                               std::to_string(int(kNoise[step % std::size(kNoise)])));
            }
        }
        EXPECT_EQ(t.wrong, 0) << t.summary();
        EXPECT_GE(t.right, least_right[i]) << t.summary();
    }
}

namespace {

// The symbol drawn at `p` (a quiet zone of 10 modules) on a paper 80 pixels wider on each side,
// photographed as `ph`. The frame is the paper's size, so that a symbol turned towards a corner may
// reach out of it.
ht::Image photographed(const ht::Symbol &s, ht::Placement p, const ht::Photo &ph)
{
    p.quiet_zone = 10;
    ht::Scene scene;
    scene.supersample = 2;
    return ht::photograph(ht::render_single(s, p, scene, 80).image, ph);
}

// A hand-held camera's photograph number i: turned, tilted, bent, unevenly lit with a glare spot,
// blurred, noisy and saved as a JPEG, the settings varying with i.
ht::Photo hand_held(int i)
{
    ht::Photo ph;
    ph.angle_deg = (i * 53) % 360;
    ph.far_scale = 0.75 + 0.03 * (i % 8);
    ph.tilt_deg = (i * 71) % 360;
    ph.bend_deg = (i % 3) * 10;
    ph.light_low = 0.5 + 0.1 * (i % 5);
    ph.light_angle_deg = (i * 97) % 360;
    ph.spot = (i % 4) * 0.1;
    ph.blur_sigma = 0.5 + 0.1 * (i % 4);
    ph.noise_sigma = 300 + 300 * (i % 6);
    ph.jpeg_quality = 70 + 5 * (i % 6);
    ph.seed = uint32_t(i + 1);
    return ph;
}

} // namespace

// Photographs of DataBar Expanded Stacked symbols of several element strings and of PDF417: rows
// not all read, a PDF417 not corrected, give no message. Two photographs in which the end of a
// DataBar Expanded Stacked symbol lies outside the frame were transmitted as data short of its
// last element string, graded F (the check character disagrees): now no message.
TEST(DamagedStacked, Photographs)
{
    // Modules of `ppm` to ppm + 1.5 pixels on the paper.
    const Stacked families[] = {
        {"Expanded Stacked, 2 columns", BARCODE_DBAR_EXPSTK,
         "[01]98898765432106[3103]001750[10]12A[422]123[21]123456[11]240601", gs1_columns(2),
         "019889876543210631030017501012A\\1422123\\121123456\\111240601", 4, 10},
        {"Expanded Stacked, 4 columns", BARCODE_DBAR_EXPSTK, "[01]98898765432106[3103]001750[10]12A[422]123[21]123456",
         gs1_columns(4), "019889876543210631030017501012A\\1422123\\121123456", 4, 2},
        {"PDF417", BARCODE_PDF417, "PDF417 photographed 0123456789", {}, "PDF417 photographed 0123456789", 4, 4},
    };
    for (const Stacked &f : families) {
        SCOPED_TRACE(f.name);
        const ht::Symbol s = ht::make_symbol(f.barcode, f.data, f.options);
        Tally t;
        for (int i = 0; i < 16; ++i) {
            ht::Placement p;
            p.ppm = f.ppm + 0.5 * (i % 4);
            p.dark = 7000;
            p.light = 50000;
            read_image(t, *photographed(s, p, hand_held(i)).get(), 82.5, f.message, "photograph " + std::to_string(i));
        }
        EXPECT_EQ(t.wrong, 0) << t.summary();
        EXPECT_GE(t.right, f.least_right) << t.summary();
    }

    // The end of the symbol out of the frame.
    const char *data = "[01]98898765432106[10]ABC012A[422]123[21]123456[423]040";
    const char *message = "019889876543210610ABC012A\\1422123\\121123456\\1423040";
    struct Cut {
        int columns;
        double angle, far_scale, tilt, bend, light_low, light_angle, spot, blur, noise;
        int jpeg;
        double ppm;
        uint16_t dark, light;
        uint32_t seed;
    };
    const Cut cuts[] = {
        {2, 142.3, 0.642, 57.7, 30.8, 0.726, 64.8, 0.39, 0.654, 1749, 56, 4.131, 10533, 55582, 2029},
        {4, 165.8, 0.843, 252.9, 31.8, 0.775, 84.6, 0.271, 1.343, 775, 88, 2.996, 4114, 44781, 4061},
    };
    Tally t;
    for (const Cut &c : cuts) {
        const ht::Symbol s = ht::make_symbol(BARCODE_DBAR_EXPSTK, data, gs1_columns(c.columns));
        ht::Photo ph;
        ph.angle_deg = c.angle, ph.far_scale = c.far_scale, ph.tilt_deg = c.tilt, ph.bend_deg = c.bend;
        ph.light_low = c.light_low, ph.light_angle_deg = c.light_angle, ph.spot = c.spot;
        ph.blur_sigma = c.blur, ph.noise_sigma = c.noise, ph.jpeg_quality = c.jpeg, ph.seed = c.seed;
        ht::Placement p;
        p.ppm = c.ppm, p.dark = c.dark, p.light = c.light;
        read_image(t, *photographed(s, p, ph).get(), 82.5, message,
                   std::to_string(c.columns) + " columns, its end out of the frame");
    }
    EXPECT_EQ(t.wrong, 0) << t.summary();
    EXPECT_GE(t.right, 1) << t.summary();
}
