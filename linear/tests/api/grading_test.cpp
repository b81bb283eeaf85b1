// ISO/IEC 15416 grading through the exports: scans decoded from sampled lines, verified with their
// reference profiles (hbx_linear_ref, hbx_linear_avg), grades checked against the standard's
// formulas worked out by hand.
#include <gtest/gtest.h>

#include <zint.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "quiet_zones.h"
#include "scan_flags.h"
#include "support/line_decode.h"
#include "support/verify.h"

using namespace lineartest;
namespace ht = hbx::test;
using hbx::linear::IsoGrades;

namespace {

constexpr double kX = 330; // micrometres

std::string grades_text(const IsoGrades &g)
{
    std::string s;
    for (float v : g.grade) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f ", double(v));
        s += buf;
    }
    return s;
}

// Ten lines across one row at different phases, decoded into a new polyscan and verified.
struct Verified {
    PolyscanPtr ps;
    std::vector<LineResult> lines;
    Verification v;
};

// The graded profiles are the decoded lines sampled again through the aperture, or, with
// `sharp`, without it (so that plateaus keep the reflectances the test gave).
Verified verify_row(const ht::ElementRow &row, ht::ScanLineOptions o, int lines = 10, int wavelength = kRedLight,
                    const ht::ElementRow *graded_row = nullptr, const ht::ScanLineOptions *graded_options = nullptr,
                    bool sharp = false)
{
    Verified r{new_polyscan(10), {}, {}};
    for (int i = 0; i < lines; ++i) {
        o.phase = 0.1 * i;
        r.lines.push_back(decode_line(r.ps.get(), ht::sample_row(row, o), kX));
        EXPECT_EQ(r.lines.back().rc, 0) << "line " << i;
    }
    const double pitch = kX / o.samples_per_module;
    r.v = verify(
        r.ps.get(), r.lines,
        [&](std::size_t i, int aperture) {
            ht::ScanLineOptions g = graded_options ? *graded_options : o;
            g.phase = 0.1 * double(i);
            g.blur_sigma = sharp ? 0 : aperture_sigma(aperture, pitch);
            return ht::sample_row(graded_row ? *graded_row : row, g).samples;
        },
        wavelength);
    return r;
}

class Grading : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(hbx_linear_init(nullptr), 0); }
};

TEST_F(Grading, CleanEan13GradesFourInEveryGrade)
{
    const ht::ElementRow row = ht::element_row(ht::make_symbol(BARCODE_EANX, "400638133393"), 0);
    ht::ScanLineOptions o;
    const Verified r = verify_row(row, o);
    EXPECT_EQ(r.v.aperture, 150);
    EXPECT_EQ(r.v.avg_rc, 0);
    for (int rc : r.v.ref_rc)
        EXPECT_EQ(rc, 0);
    const auto &c = combined_result(r.ps.get());
    EXPECT_EQ(grades_text(c.grades), "4.0 4.0 4.0 4.0 4.0 4.0 4.0 4.0 ") << "MOD " << c.iso.modulation << " V "
                                                                      << c.iso.decodability;
    EXPECT_EQ(c.aperture, 150);
    // The plateaus of bars and quiet zones: 5 % and 85 % as the library converts them.
    EXPECT_NEAR(c.iso.rmin, 3276, 2);
    EXPECT_NEAR(c.iso.rmax, 55704, 2);
    EXPECT_GT(c.iso.modulation, 0.7f);
    EXPECT_GT(c.iso.decodability, 0.62f);
    EXPECT_LT(c.iso.defects, 0.15f);
    EXPECT_GT(c.iso.reflectance_margin, 0.0f);
    EXPECT_EQ(c.size.reflectance_figure, c.size.reflectance_figure) << "a number";
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(scan_slot(r.ps.get(), i).scan->flags, 0u) << i;

    // Read right to left, the profile given along the line is graded in the symbol's reading order.
    o.reversed = true;
    const Verified back = verify_row(row, o, 3);
    EXPECT_EQ(grades_text(combined_result(back.ps.get()).grades), "4.0 4.0 4.0 4.0 4.0 4.0 4.0 4.0 ");
    EXPECT_NE(back.lines[0].out.direction & HBX_DIRECTION_REVERSED, 0u);
}

// Code 128 profiles with chosen reflectances, graded in the three fraction modes. Values from the
// band tables: SC 0.48 is 2 + 0.08/0.15, SC 0.60 is 3 + 0.05/0.15, defects 0.175 is 3 + 0.025/0.05,
// MOD 0.65 and 0.35 lie half way in their bands.
TEST_F(Grading, Code128ProfilesInTheThreeFractionModes)
{
    const ht::ElementRow row = ht::element_row(ht::make_symbol(BARCODE_CODE128, "HBX-42"), 0);
    std::size_t wide_bar = 0, narrow_space = 1;
    while (row.widths[wide_bar] < 3)
        wide_bar += 2;
    while (row.widths[narrow_space] > 1)
        narrow_space += 2;
    using hbx::linear::Grade;
    struct Case {
        const char *what;
        double light, dark;
        double space = -1; // reflectance of one narrow space
        double spike = -1; // reflectance of a one-module void in a wide bar
        Grade grade;
        std::array<float, 3> want; // "fracgrades" 0, 1, 2
    };
    const Case cases[] = {
        {"Rmax 80 %, Rmin 32 %", 0.80, 0.32, -1, -1, hbx::linear::kSymbolContrast, {2, 2.5f, 2.5f}},
        {"SC 60 %", 0.85, 0.25, -1, -1, hbx::linear::kSymbolContrast, {3, 3.3f, 3.3f}},
        {"Rmin 41 %", 0.80, 0.41, -1, -1, hbx::linear::kRmin, {0, 0, 0}},
        {"spike of 17.5 % of SC", 0.85, 0.05, -1, 0.05 + 0.175 * 0.80, hbx::linear::kDefects, {3, 3.5f, 3.5f}},
        {"MOD 0.65", 0.85, 0.05, 0.05 + 0.65 * 0.80, -1, hbx::linear::kModulation, {3, 3.5f, 3.5f}},
        {"MOD 0.7", 0.85, 0.05, 0.05 + 0.70 * 0.80, -1, hbx::linear::kModulation, {4, 4, 4}},
        {"MOD 0.35", 0.85, 0.05, 0.05 + 0.35 * 0.80, -1, hbx::linear::kModulation, {0, 0.5f, 0.5f}},
    };
    for (int frac = 0; frac <= 2; ++frac) {
        ASSERT_EQ(init_with_settings("[General]\nfracgrades=" + std::to_string(frac) + "\n"), 0);
        for (const Case &c : cases) {
            ht::ScanLineOptions o;
            o.light = c.light;
            o.dark = c.dark;
            if (c.space >= 0) {
                o.reflectances.assign(row.widths.size(), -1);
                for (std::size_t k = 0; k < row.widths.size(); ++k)
                    o.reflectances[k] = k % 2 == 0 ? c.dark : c.light;
                o.reflectances[narrow_space] = c.space;
            }
            if (c.spike >= 0)
                o.spikes = {{wide_bar, 0.5, 1.0, c.spike}};
            const Verified r = verify_row(row, o, 3, kRedLight, nullptr, nullptr, true);
            const IsoGrades &g = combined_result(r.ps.get()).grades;
            EXPECT_FLOAT_EQ(g.grade[c.grade], c.want[std::size_t(frac)]) << c.what << ", fracgrades " << frac << ": "
                                                                         << grades_text(g);
            EXPECT_EQ(g.grade[hbx::linear::kOverall], *std::min_element(g.grade.begin(), g.grade.begin() + 7))
                << c.what;
        }
    }
    ASSERT_EQ(hbx_linear_init(nullptr), 0);
}

// A space whose reflectance falls below the global threshold merges its two bars: the scan is
// flagged, the variable threshold separates every element again, and the margins measured against
// the global threshold show the space on the wrong side.
TEST_F(Grading, MergedBarsAreSplitByTheVariableThreshold)
{
    const ht::ElementRow row = ht::element_row(ht::make_symbol(BARCODE_CODE128, "HBX-42"), 0);
    std::size_t space = 1;
    while (row.widths[space] > 1)
        space += 2;
    ht::ScanLineOptions o;
    o.reflectances.resize(row.widths.size());
    for (std::size_t k = 0; k < row.widths.size(); ++k)
        o.reflectances[k] = k % 2 == 0 ? o.dark : o.light;
    o.reflectances[space] = 0.33;
    const Verified r = verify_row(row, o, 2, kRedLight, nullptr, nullptr, true);
    const auto &c = combined_result(r.ps.get());
    EXPECT_LT(c.iso.reflectance_margin, 0.0f);
    EXPECT_GT(c.iso.threshold, 21626) << "the global threshold lies above the space";
    EXPECT_NEAR(c.iso.modulation, 0.35f, 1e-4f);
    EXPECT_EQ(c.grades.grade[hbx::linear::kDecode], 0.0f);
    for (int i = 0; i < 2; ++i) {
        const auto &slot = scan_slot(r.ps.get(), i);
        EXPECT_NE(slot.scan->flags & hbx::linear::kFlagGlobalThreshold, 0u);
        ASSERT_EQ(slot.decodability->last_bar, slot.scan->element_count) << "every element found again";
        EXPECT_LT(slot.decodability->bars[space + 1].margin, 0);
        EXPECT_GT(slot.decodability->bars[space + 2].margin, 0);
    }
}

// A flat profile has no contrast: ECmin 0, MOD 0, defects 1, and every grade fails (Rmin too: it
// is above half of Rmax).
TEST_F(Grading, FlatProfileHasNoContrast)
{
    const ht::ElementRow row = ht::element_row(ht::make_symbol(BARCODE_CODE128, "HBX-42"), 0);
    Verified r{new_polyscan(10), {}, {}};
    ht::ScanLineOptions o;
    r.lines.push_back(decode_line(r.ps.get(), ht::sample_row(row, o), kX));
    ASSERT_EQ(r.lines[0].rc, 0);
    verify(r.ps.get(), r.lines, [&](std::size_t, int) { return std::vector<double>(r.lines[0].line.samples.size(), 0.5); });
    const auto &c = combined_result(r.ps.get());
    EXPECT_EQ(c.iso.symbol_contrast, 0);
    EXPECT_EQ(c.iso.edge_contrast, 0);
    EXPECT_EQ(c.iso.modulation, 0.0f);
    EXPECT_EQ(c.iso.defects, 1.0f);
    EXPECT_EQ(grades_text(c.grades), "0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 ");
}

// EAN-13 lines: lower contrast lowers SC by the formula; a bar 5 modules before the symbol, a wrong
// check digit and an unknown wavelength fail the decode grade.
TEST_F(Grading, Ean13DecodeFailures)
{
    const ht::ElementRow row = ht::element_row(ht::make_symbol(BARCODE_EANX, "400638133393"), 0);
    {
        ht::ScanLineOptions o;
        o.dark = 0.25;
        const Verified r = verify_row(row, o);
        const auto &c = combined_result(r.ps.get());
        // SC = (55704 - 16383) / 65535 = 0.6000: 3 + 0.05 / 0.15.
        EXPECT_NEAR(c.iso.symbol_contrast, 39321, 2);
        EXPECT_FLOAT_EQ(c.grades.grade[hbx::linear::kSymbolContrast], 3.3f);
        EXPECT_FLOAT_EQ(c.grades.grade[hbx::linear::kOverall], 3.3f) << grades_text(c.grades);
    }
    {
        // Decoded with its quiet zones; graded with a 3-module bar ending 5 modules before it.
        ht::ElementRow cut = row;
        cut.widths.insert(cut.widths.begin(), {3, 5});
        ht::ScanLineOptions o, g;
        g.quiet_left = o.quiet_left - 8;
        const Verified r = verify_row(row, o, 10, kRedLight, &cut, &g);
        const auto &c = combined_result(r.ps.get());
        EXPECT_NE(scan_slot(r.ps.get(), 0).scan->flags & hbx::linear::kFlagMarginInfringement, 0u);
        EXPECT_EQ(c.grades.grade[hbx::linear::kDecode], 0.0f);
        EXPECT_EQ(c.grades.grade[hbx::linear::kOverall], 0.0f);
        EXPECT_EQ(c.grades.grade[hbx::linear::kModulation], 4.0f) << "the profile is clean otherwise";
    }
    {
        // The check digit's four elements replaced by those of another digit.
        ht::ElementRow wrong = row;
        const ht::ElementRow other = ht::element_row(ht::make_symbol(BARCODE_EANX, "400638133394"), 0);
        std::copy(other.widths.begin() + 52, other.widths.begin() + 56, wrong.widths.begin() + 52);
        ASSERT_NE(wrong.widths, row.widths);
        ht::ScanLineOptions o;
        Verified r{new_polyscan(10), {}, {}};
        r.lines.push_back(decode_line(r.ps.get(), ht::sample_row(row, o), kX));
        ASSERT_EQ(r.lines[0].rc, 0);
        // The line graded is the one with the wrong digit: its reference decode disagrees.
        verify(r.ps.get(), r.lines, resample(wrong, o, kX / o.samples_per_module));
        const auto &c = combined_result(r.ps.get());
        EXPECT_NE(scan_slot(r.ps.get(), 0).scan->flags & hbx::linear::kFlagRdaFailed, 0u);
        EXPECT_EQ(c.grades.grade[hbx::linear::kDecode], 0.0f);
    }
    {
        ht::ScanLineOptions o;
        o.dark = 0.85;
        o.light = 0.05; // light bars on a dark ground
        const Verified r = verify_row(row, o, 2, 0);
        const uint32_t both = hbx::linear::kFlagNegative | hbx::linear::kFlagWavelength;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(scan_slot(r.ps.get(), i).scan->flags & both, both) << i;
        EXPECT_EQ(combined_result(r.ps.get()).grades.grade[hbx::linear::kDecode], 0.0f);
    }
}

// Four lines of `row` decoded, then graded with the profiles of `profile_row` sampled through the
// aperture with options `g` (or sharp, without it), the graded extent running to the profile's last
// edge when `to_profile_end` (as a caller gives it that takes a mark beyond the symbol for part of it).
Verified graded_beyond(const ht::ElementRow &row, const ht::ElementRow &profile_row, const ht::ScanLineOptions &g,
                       bool to_profile_end, bool sharp = false)
{
    const ht::ScanLineOptions o;
    const double pitch = kX / o.samples_per_module;
    Verified r{new_polyscan(10), {}, {}};
    ht::ScanLineOptions d = o;
    for (int i = 0; i < 4; ++i) {
        d.phase = 0.2 * i;
        r.lines.push_back(decode_line(r.ps.get(), ht::sample_row(row, d), kX));
        EXPECT_EQ(r.lines.back().rc, 0) << "line " << i;
    }
    const int aperture = hbx_linear_get_desired_aperture(r.ps.get());
    for (int i = 0; i < 4; ++i) {
        ht::ScanLineOptions p = g;
        p.phase = 0.2 * i;
        p.blur_sigma = sharp ? 0 : aperture_sigma(aperture, pitch);
        const ht::ScanLine line = ht::sample_row(profile_row, p);
        const hbx_scanline_result &out = r.lines[std::size_t(i)].out;
        const int last = to_profile_end ? int(std::lround(line.edges.back())) : out.symbol_start + out.symbol_length;
        EXPECT_EQ(hbx_linear_ref(r.ps.get(), line.samples.data(), int(line.samples.size()), i, out.symbol_start, last,
                                 kRedLight),
                  0);
    }
    EXPECT_EQ(hbx_linear_avg(r.ps.get(), aperture, nullptr, 0), 0);
    return r;
}

// The row with a mark of `modules` at `reflectance` printed `gap` modules after it, and the options
// that draw it.
std::pair<ht::ElementRow, ht::ScanLineOptions> with_mark(const ht::ElementRow &row, double gap, double modules,
                                                         double reflectance)
{
    ht::ElementRow marked = row;
    marked.widths.insert(marked.widths.end(), {gap, modules});
    ht::ScanLineOptions g;
    g.reflectances.resize(marked.widths.size());
    for (std::size_t k = 0; k < marked.widths.size(); ++k)
        g.reflectances[k] = k % 2 == 0 ? g.dark : g.light;
    g.reflectances.back() = reflectance;
    return {marked, g};
}

// An EAN-13 whose graded extent runs on over a mark printed 3 modules after it (as a caller that
// takes the mark for part of the symbol gives it): the decodability measurement keeps the symbol's
// own elements, and Rmin, SC, ECmin and MOD are those of the symbol without the mark, not of the
// mark's darker reflectance or its weaker edges.
TEST_F(Grading, Ean13ValuesAreMeasuredOverTheSymbolOnly)
{
    const ht::ElementRow row = ht::element_row(ht::make_symbol(BARCODE_EANX, "400638133393"), 0);
    const Verified clean = graded_beyond(row, row, {}, false);
    const auto &want = combined_result(clean.ps.get()).iso;
    struct Case {
        const char *what;
        double reflectance;
    };
    for (const Case c : {Case{"a mark darker than the bars", 0.0}, Case{"a grey mark", 0.35}}) {
        SCOPED_TRACE(c.what);
        const auto [marked, g] = with_mark(row, 3, 1, c.reflectance);
        const Verified r = graded_beyond(row, marked, g, true);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(scan_slot(r.ps.get(), i).decodability->last_bar, 60) << "cut to the symbol";
        const auto &v = combined_result(r.ps.get()).iso;
        EXPECT_NEAR(v.rmin, want.rmin, 30);
        EXPECT_NEAR(v.rmax, want.rmax, 30);
        EXPECT_NEAR(v.symbol_contrast, want.symbol_contrast, 60);
        EXPECT_NEAR(v.edge_contrast, want.edge_contrast, 60);
        EXPECT_NEAR(v.modulation, want.modulation, 0.002f);
    }
}

// The same with dark print of 8 modules at reflectance 0 beside the symbol and the threshold at
// half way (otsuthresh 0), profiles without blur: over the whole extent Rmin is 0 and the global
// threshold Rmax / 2; cut to the symbol, they are measured again over its own elements:
// Rmin 5 % and Rmax 85 % of 65535 as the library converts them, SC = Rmax - Rmin, the threshold
// trunc(SC / 2 + Rmin), the reflectance margin (SC / 2) / SC, ECmin = SC, and every grade 4 (Rmin
// below Rmax / 2, SC / 65535 = 0.8, MOD 1, no defects).
TEST_F(Grading, Ean13ThresholdIsMeasuredAgainOverTheSymbol)
{
    ASSERT_EQ(init_with_settings("[General]\notsuthresh=0\n"), 0);
    const struct Defaults {
        ~Defaults() { hbx_linear_init(nullptr); }
    } defaults;
    const ht::ElementRow row = ht::element_row(ht::make_symbol(BARCODE_EANX, "400638133393"), 0);
    const auto [marked, g] = with_mark(row, 3, 8, 0.0);
    const Verified r = graded_beyond(row, marked, g, true, true);
    constexpr uint16_t kRmin = 3276, kRmax = 55704; // trunc(0.05 x 65535), trunc(0.85 x 65535)
    constexpr uint16_t kSc = kRmax - kRmin;
    constexpr auto kThreshold = uint16_t(kSc * 0.5 + kRmin);
    static_assert(kThreshold != uint16_t(kRmax * 0.5), "the whole extent's threshold differs");
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("scan " + std::to_string(i));
        const hbx::linear::ScanSlot &slot = scan_slot(r.ps.get(), i);
        ASSERT_EQ(slot.decodability->last_bar, 60) << "cut to the symbol";
        const auto &v = slot.result->iso;
        EXPECT_EQ(v.rmin, kRmin);
        EXPECT_EQ(v.rmax, kRmax);
        EXPECT_EQ(v.symbol_contrast, kSc);
        EXPECT_EQ(v.threshold, kThreshold);
        EXPECT_EQ(v.edge_contrast, kSc);
        EXPECT_FLOAT_EQ(v.reflectance_margin, float(kThreshold - kRmin) / kSc);
        EXPECT_EQ(grades_text(slot.result->grades), "4.0 4.0 4.0 4.0 4.0 4.0 4.0 4.0 ");
    }
    const auto &c = combined_result(r.ps.get());
    EXPECT_EQ(c.iso.threshold, kThreshold);
    EXPECT_EQ(grades_text(c.grades), "4.0 4.0 4.0 4.0 4.0 4.0 4.0 4.0 ");
}

// A symbol printed with narrow quiet zones (3 modules, 4 for ITF, whose wide elements are 3) and
// other print beyond them decodes, and is graded as a verifier must report it: both zones infringed
// (measured at their width, ended by an edge), "Margin infringement", a failed decode grade.
TEST_F(Grading, NarrowQuietZonesDecodeAndAreInfringed)
{
    const struct {
        const char *name;
        int barcode;
        const char *data, *message;
        double zone;
    } cases[] = {
        {"EAN-13", BARCODE_EANX, "400638133393", "4006381333931", 3},
        {"Code 128", BARCODE_CODE128, "HBX-42", "HBX-42", 3},
        {"Code 39", BARCODE_CODE39, "HBX-42", "HBX-42", 3},
        {"Codabar", BARCODE_CODABAR, "A40156B", "A40156B", 3},
        {"ITF", BARCODE_C25INTER, "1234567890", "1234567890", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ht::ElementRow row = ht::element_row(ht::make_symbol(c.barcode, c.data), 0);
        row.widths.insert(row.widths.begin(), {4, c.zone});
        row.widths.insert(row.widths.end(), {c.zone, 4});
        const Verified r = verify_row(row, {});
        EXPECT_EQ(message(r.ps.get()), c.message);
        for (int i = 0; i < hbx_linear_get_numscans(r.ps.get()); ++i) {
            const hbx::linear::ScanSlot &slot = scan_slot(r.ps.get(), i);
            for (const hbx::linear::MarginRecord *m : {&slot.geometry->left, &slot.geometry->right}) {
                EXPECT_NEAR(m->measured, c.zone, 0.3) << "scan " << i;
                EXPECT_GT(m->required, c.zone) << "scan " << i;
                EXPECT_EQ(m->state, hbx::linear::kZoneInfringed) << "scan " << i;
            }
            EXPECT_NE(slot.scan->flags & hbx::linear::kFlagMarginInfringement, 0u) << "scan " << i;
        }
        const IsoGrades &g = combined_result(r.ps.get()).grades;
        EXPECT_EQ(g.grade[hbx::linear::kDecode], 0.0f);
        EXPECT_EQ(g.grade[hbx::linear::kOverall], 0.0f);
        EXPECT_EQ(g.grade[hbx::linear::kModulation], 4.0f) << "the profile is clean otherwise";
    }
}

// The reference profile goes only into a slot the polyscan has; anything else writes nothing.
TEST_F(Grading, ReferenceProfileChecksItsSlotAndCount)
{
    PolyscanPtr ps = new_polyscan(2);
    const std::vector<double> profile(9000, 0.5);
    EXPECT_EQ(hbx_linear_ref(ps.get(), profile.data(), 9000, 1, 10, 20, 660), 0);
    const auto &slot = scan_slot(ps.get(), 1);
    EXPECT_EQ(slot.samples->count, 8191);
    EXPECT_EQ(slot.samples->samples[0], 32767);
    EXPECT_EQ(ps->reader.ref_high, 65535);
    EXPECT_EQ(ps->reader.wavelength, 660);
    EXPECT_EQ(ps->reader.sample_count, 9000);
    EXPECT_EQ(ps->reader.base_aperture, 100);
    struct Case {
        int count, slot;
    };
    for (const Case c : {Case{10, 2}, Case{10, -1}, Case{-1, 0}}) {
        EXPECT_EQ(hbx_linear_ref(ps.get(), profile.data(), c.count, c.slot, 0, 5, 1), -1) << c.count << " " << c.slot;
        EXPECT_EQ(ps->reader.wavelength, 660) << "nothing written";
    }
    EXPECT_EQ(hbx_linear_ref(ps.get(), nullptr, 5, 0, 0, 1, 1), -1);
    EXPECT_EQ(hbx_linear_ref(nullptr, profile.data(), 5, 0, 0, 1, 1), -1);
    EXPECT_EQ(hbx_linear_avg(nullptr, 150, nullptr, 0), -1);
    // Out-of-range reflectances are limited, not wrapped.
    const std::vector<double> odd{-1, 2, std::nan("")};
    EXPECT_EQ(hbx_linear_ref(ps.get(), odd.data(), 3, 0, 0, 2, 660), 0);
    EXPECT_EQ(scan_slot(ps.get(), 0).samples->samples[0], 0);
    EXPECT_EQ(scan_slot(ps.get(), 0).samples->samples[1], 65535);
    EXPECT_EQ(scan_slot(ps.get(), 0).samples->samples[2], 0);
}

} // namespace

// The symbologies added after EAN/UPC and Code 128, graded through the same verification: clean
// lines decode again from their reference profiles and measure well clear of the decodability
// limit. MSI is read as a verifier reads it (half a digit of quiet zone, modulo-10 check).
TEST_F(Grading, CleanLinesOfEverySymbologyAreDecodable)
{
    struct Case {
        const char *name;
        int barcode;
        const char *data;
        int option_2;
        const char *settings;
    } cases[] = {
        {"Code 93", BARCODE_CODE93, "CODE93 GRADE", 0, ""},
        {"MSI", BARCODE_MSI_PLESSEY, "2468013579", 1, "[MSI]\nstart=2,3,2\ncdmthd=1,0\n"},
        {"DataBar", BARCODE_DBAR_OMN, "0952123454321", 0, ""},
        {"DataBar Limited", BARCODE_DBAR_LTD, "0952123454321", 0, ""},
        {"DataBar Expanded", BARCODE_DBAR_EXP, "[01]98898765432106[3202]012345", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(init_with_settings(c.settings), 0);
        ht::SymbolOptions so;
        so.option_2 = c.option_2;
        if (c.barcode == BARCODE_DBAR_EXP)
            so.input_mode = GS1_MODE;
        const ht::ElementRow row = ht::element_row(ht::make_symbol(c.barcode, c.data, so), 0);
        const Verified r = verify_row(row, {}, 4);
        EXPECT_EQ(r.v.avg_rc, 0);
        for (int rc : r.v.ref_rc)
            EXPECT_EQ(rc, 0);
        const auto &g = combined_result(r.ps.get());
        EXPECT_EQ(g.grades.grade[hbx::linear::kDecode], 4.0f) << grades_text(g.grades);
        EXPECT_GE(g.iso.decodability, 0.9f) << grades_text(g.grades);
    }
    ASSERT_EQ(init_with_settings(""), 0);
}
