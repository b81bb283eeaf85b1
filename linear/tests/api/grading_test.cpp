// ISO/IEC 15416 grading through the exports: scans decoded from sampled lines, verified with their
// reference profiles (hbx_linear_ref, hbx_linear_avg), grades checked against the standard's
// formulas worked out by hand.
#include <gtest/gtest.h>

#include <zint.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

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

Verified verify_row(const ht::ElementRow &row, ht::ScanLineOptions o, int lines = 10, int wavelength = kRedLight,
                    const ht::ElementRow *graded_row = nullptr, const ht::ScanLineOptions *graded_options = nullptr)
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
            g.blur_sigma = aperture_sigma(aperture, pitch);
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
}

} // namespace
