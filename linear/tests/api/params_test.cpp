// The result parameter tree through hbx_linear_get_params: the order the application reads by byte
// offsets (a C reader), and the statuses, limits and texts of the dimensional checks.
#include <gtest/gtest.h>

#include <zint.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <hbx/param_tree.h>

#include "support/line_decode.h"
#include "support/params_reader.h"
#include "support/result_tree.h"
#include "support/verify.h"

using namespace lineartest;
namespace ht = hbx::test;

namespace {

// A symbol read along `count` horizontal lines 4 pixels apart and verified.
struct Verified {
    // Tests alter the stored results through this pointer even when the Verified is const, because
    // the pointer's constness does not extend to the object it points to.
    PolyscanPtr ps = new_polyscan(10);
    std::vector<LineResult> lines;
    std::vector<double> scan_lines; // x0, y0, x1, y1 per scan
    // Start of the symbol on the first line, counted in samples. Since the lines have one pixel
    // per sample, it also serves as a distance in pixels.
    double offset = 0;

    // Builds the tree from the stored scans and passes on the library's return value. The argument
    // order differs from the library call: the default X dimension comes first here, the symbol
    // height last.
    int params(Tree &t, double default_xdim = 0, int profile_step = 1, int itf14_check = 0,
               double symbol_height = 0) const
    {
        return hbx_linear_get_params(&t.root, ps.get(), scan_lines.data(), nullptr, offset, itf14_check,
                                     symbol_height, default_xdim, profile_step);
    }
};

// Renders the symbol to a row of elements, decodes that row once per line into the same polyscan
// and then verifies the whole. Failures are reported with EXPECT because the ASSERT macros cannot
// be used in a function that returns a value.
Verified verified(int symbology, const char *data, int count, double x_um = 330)
{
    Verified v;
    const ht::ElementRow row = ht::element_row(ht::make_symbol(symbology, data), 0);
    ht::ScanLineOptions o;
    for (int i = 0; i < count; ++i) {
        // Each line is sampled at a slightly different phase, so repeated lines are not plain
        // copies of one another.
        o.phase = 0.2 * i;
        v.lines.push_back(decode_line(v.ps.get(), ht::sample_row(row, o), x_um));
        EXPECT_EQ(v.lines.back().rc, 0);
        const double n = double(v.lines.back().line.samples.size());
        // Lines start at x = 20 and are as many pixels long as they have samples, so sample k lies
        // at x = 20 + k. Three lines get y = 100, 104 and 108.
        v.scan_lines.insert(v.scan_lines.end(), {20.0, 100.0 + 4 * i, 20.0 + n, 100.0 + 4 * i});
    }
    // The quotient is the width of one sample: 330 at 10 samples per module would give 33. The
    // options still hold the phase of the last decoded line.
    const Verification r = verify(v.ps.get(), v.lines, resample(row, o, x_um / o.samples_per_module));
    EXPECT_EQ(r.avg_rc, 0);
    v.offset = v.lines.front().out.symbol_start;
    return v;
}

// Counts scans from 0, while the instance numbers in the tree count from 1. The reference points
// into the tree and is good only as long as that tree lives.
const hbx_param &scan_info(const hbx_param &root, int s)
{
    return child(root, hbx_param_individual_scans)->children[s];
}

// Takes the stored length instead of looking for a terminator. A node of another kind gives a
// marker text, so a comparison fails readably instead of reading the wrong union member.
std::string text_of(const hbx_param &n)
{
    return n.kind == hbx_kind_string ? std::string(n.p.string.text, std::size_t(n.p.string.length)) : "<not a text>";
}

class Params : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests share one initialised library.
    static void SetUpTestSuite() { ASSERT_EQ(hbx_linear_init(nullptr), 0); }
};

TEST_F(Params, Ean13TreeReadByByteOffsets)
{
    // Twelve digits are given; zint adds the thirteenth, the check digit.
    const Verified v = verified(BARCODE_EANX, "400638133393", 3);
    ASSERT_EQ(hbx_linear_get_numscans(v.ps.get()), 3);
    // Step 3 shows that the profile's count and its reference index are both scaled; step 1 alone
    // could not tell.
    for (int step : {1, 3}) {
        Tree t;
        const int n = v.params(t, 0, step);
        EXPECT_EQ(n, t.root.child_count);
        std::vector<long> samples;
        // Full sample counts, not divided by the step, since the reader does that division itself.
        for (int s = 0; s < 3; ++s)
            samples.push_back(long(scan_slot(v.ps.get(), s).samples->count));
        char text[200];
        EXPECT_EQ(hbx_linear_params_check_ean13(&t.root, 3, samples.data(), step, v.offset, text, sizeof text), 0)
            << "step " << step << ": " << text;
    }
}

// Steps of 0 and -3 must behave like 1: the profile keeps its full count, and the reference index
// is the symbol offset without any division.
TEST_F(Params, ProfileStepBelowOneKeepsEverySample)
{
    const Verified v = verified(BARCODE_EANX, "400638133393", 1);
    for (int step : {0, -3}) {
        Tree t;
        ASSERT_GT(v.params(t, 0, step), 0);
        const hbx_param *srp = child(scan_info(t.root, 0), hbx_param_srp);
        ASSERT_NE(srp, nullptr);
        EXPECT_EQ(srp->p.double_array.count, int(scan_slot(v.ps.get(), 0).samples->count)) << step;
        EXPECT_EQ(srp->p.double_array.ref_index, int(v.offset));
    }
}

// The second value is the X dimension in percent of 330: 250 / 330 gives 75.76. The limits are 80
// and 200, but 75.76 gets status 2 and only 72.73 gets 3, so there is a band below the minimum
// with a status of its own. 212.12 lies above the maximum and gets 3.
TEST_F(Params, EanXDimensionAgainstItsNominal)
{
    const Verified v = verified(BARCODE_EANX, "400638133393", 1);
    struct Case {
        double x;
        double second;
        int status;
    };
    for (const Case c : {Case{250, 75.76, 2}, Case{240, 72.73, 3}, Case{340, 103.03, 1}, Case{700, 212.12, 3}}) {
        // Overwrites the verified figure, so each case needs only a new tree and not a new scan.
        v.ps->combined().size.x_dimension = float(c.x);
        Tree t;
        v.params(t);
        const hbx_param *x = child(t.root, hbx_param_xdim);
        ASSERT_EQ(x->kind, hbx_kind_dim);
        EXPECT_NEAR(x->p.dim.value.u.d.value, c.x, 1e-3);
        // The expected percentages are rounded to two decimals, hence a tolerance of half a unit
        // in the second.
        EXPECT_NEAR(x->p.dim.second.u.d.value, c.second, 0.005) << c.x;
        EXPECT_EQ(x->p.dim.second.u.d.decimals, 0);
        EXPECT_EQ(x->p.dim.status, c.status) << c.x;
        // The limits are whole percentages in the integer member of the union, while the values
        // above are read from the double member.
        EXPECT_EQ(x->p.dim.min.u.i, 80);
        EXPECT_EQ(x->p.dim.max.u.i, 200);
        EXPECT_EQ(x->p.dim.flags, HBX_DIM_SECOND | HBX_DIM_MIN | HBX_DIM_MAX | HBX_DIM_LIMITS_PCT);
    }
}

TEST_F(Params, Code39RatioStatus)
{
    const Verified v = verified(BARCODE_CODE39, "HBX-39", 1, 250);
    for (const auto &[ratio, status] : {std::pair{3.1, 2}, std::pair{1.9, 3}, std::pair{2.5, 1}, std::pair{3.2, 3}}) {
        v.ps->combined().size.ratio = float(ratio);
        Tree t;
        v.params(t);
        const hbx_param *r = child(t.root, hbx_param_ratio);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->p.dim.unit, hbx_unit_ratio);
        EXPECT_EQ(r->p.dim.status, status) << ratio;
        EXPECT_DOUBLE_EQ(r->p.dim.min.u.d.value, 2.0);
        EXPECT_DOUBLE_EQ(r->p.dim.max.u.d.value, 3.0);
    }
    // Each character of the scan carries its own ratio, and the scan's ratio node gathers them.
    Tree t;
    v.params(t);
    const hbx_param &info = scan_info(t.root, 0);
    const hbx_param *chars = child(info, hbx_param_encodation);
    // The start character counts as a character too, so the first data character, H, is at index
    // 1.
    ASSERT_GT(chars->child_count, 2);
    EXPECT_EQ(text_of(chars->children[0]), "*");
    EXPECT_EQ(text_of(chars->children[1]), "H");
    EXPECT_NE(child(chars->children[1], hbx_param_ratio), nullptr);
    EXPECT_EQ(child(info, hbx_param_ratio)->child_count, chars->child_count);
}

// Without a tolerance the gain depends on whether an X dimension is known. A default of 300 stands
// in for the missing measurement and the gain is unknown; with no default either, the gain is a
// failed pass/fail value and the X dimension becomes the unknown one.
TEST_F(Params, GainWithoutToleranceByDefaultXDimension)
{
    const Verified v = verified(BARCODE_EANX, "400638133393", 1);
    // A negative tolerance stands for none, and an X dimension of 0 for not measured.
    v.ps->combined().size.gain_tolerance = -1;
    v.ps->combined().size.x_dimension = 0;
    {
        Tree t;
        v.params(t, 300);
        EXPECT_EQ(text_of(*child(t.root, hbx_param_gain)), "Unknown");
        EXPECT_EQ(child(t.root, hbx_param_xdim)->p.dim.value.u.d.value, 300);
    }
    Tree t;
    v.params(t, 0);
    const hbx_param *gain = child(t.root, hbx_param_gain);
    // The kind and type are checked before the value because they decide which union member holds
    // it.
    EXPECT_EQ(gain->kind, hbx_kind_base);
    EXPECT_EQ(gain->p.base.type, hbx_type_bool);
    EXPECT_EQ(gain->p.base.u.b.style, hbx_bool_pass_fail);
    EXPECT_EQ(gain->p.base.u.b.value, 0);
    EXPECT_EQ(text_of(*child(t.root, hbx_param_xdim)), "Unknown");
}

// A flat profile of 400 equal samples has no edges to decode. The flag makes the library store the
// scan all the same, so the tree must describe a scan without a result.
TEST_F(Params, ScanKeptWithoutDecode)
{
    PolyscanPtr ps = new_polyscan(10);
    const std::vector<double> blank(400, 0.8);
    hbx_scanline_result out{};
    hbx_linear_decode_scanline(ps.get(), &out, blank.data(), int(blank.size()), 50, HBX_SCAN_KEEP_UNDECODED, -1, -1);
    ASSERT_EQ(hbx_linear_get_numscans(ps.get()), 1);
    // Replaces the scan's flags with a single bit, so that exactly one reason must follow the
    // structure node.
    ps->slots[0].scan->flags = 0x00040000;
    const double line[4] = {0, 10, 400, 10};
    Tree t;
    // The default X dimension of 300 is passed, yet the scan's own X dimension must still read as
    // unknown.
    ASSERT_GT(hbx_linear_get_params(&t.root, ps.get(), line, nullptr, 0, 0, 0, 300, 1), 0);
    const hbx_param &info = scan_info(t.root, 0);
    EXPECT_EQ(text_of(*child(info, hbx_param_xdim)), "Unknown");
    const hbx_param *gain = child(info, hbx_param_gain);
    EXPECT_EQ(gain->kind, hbx_kind_base);
    EXPECT_EQ(gain->p.base.u.b.value, 0);
    // The node counts as valid although its value is 0: the failure is a result, not a missing
    // figure.
    EXPECT_EQ(gain->valid, 1);
    // The structure fails and names its one flag.
    int at = 0;
    // Searches by hand because the position is needed, not just the node: the reason is the next
    // sibling, and the two must be the last children.
    while (at < info.child_count && info.children[at].id != hbx_param_structure)
        ++at;
    ASSERT_EQ(at + 2, info.child_count);
    EXPECT_EQ(info.children[at].kind, hbx_kind_base);
    EXPECT_EQ(info.children[at].p.base.u.b.value, 0);
    EXPECT_EQ(text_of(info.children[at + 1]), "Decode fail");
    EXPECT_EQ(info.children[at + 1].p.string.translatable, 1);
}

// A character's area has the scan line's extent in x and a band around it in y. With neighbouring
// lines the band is their spacing, 4 here; a single line has no neighbour and gets 50.
TEST_F(Params, AreasSpanTheBandBetweenScanLines)
{
    // One scan: 50 pixels across the line; three scans 4 pixels apart: 4.
    for (int scans : {1, 3}) {
        const Verified v = verified(BARCODE_EANX, "400638133393", scans);
        Tree t;
        v.params(t);
        const hbx_param *chars = child(scan_info(t.root, 0), hbx_param_encodation);
        ASSERT_GT(chars->child_count, 0);
        const hbx_param &c = chars->children[0];
        EXPECT_EQ(c.location_type, hbx_location_area);
        const int band = scans == 1 ? 50 : 4;
        EXPECT_EQ(c.location.area[1].y - c.location.area[0].y, band) << scans;
        // The characters run from the symbol's first edge to its last.
        EXPECT_NEAR(c.location.area[0].x, 20 + v.offset, 1);
        const hbx_param &last = chars->children[chars->child_count - 1];
        EXPECT_NEAR(last.location.area[2].x, 20 + v.offset + v.lines.front().out.symbol_length, 2);
    }
}

// Scans an EAN symbol and then rewrites the stored results as those of a PDF417, because the tree
// is built from the stored record alone. The changes must therefore come before each tree is
// built.
TEST_F(Params, Pdf417Figures)
{
    // The PDF417 figures come from the combined information word and the quality record.
    const Verified v = verified(BARCODE_EANX, "400638133393", 1);
    hbx_polyscan *ps = v.ps.get();
    *ps->combined().symbology = HBX_SYMBOLOGY_PDF417;
    ps->combined().size.x_dimension = 250;
    // A level of -1 means unknown, and the tree then has no node for it; with level 3 further
    // down, the node appears.
    ps->pdf417.level = -1;
    // MicroPDF417 (bit 0), 4 rows (bits 8..13), 2 columns (bits 5..7).
    ps->combined().chars->flags = 1u | (2u << 5) | (4u << 8);
    Tree t;
    // A height of 2.0 over 4 rows is 0.5 per row, or 500 in the unit of the X dimension; divided
    // by 250 that makes 2.0 modules. This equals the minimum, so the limit itself still passes.
    v.params(t, 0, 1, 0, 2.0);
    EXPECT_EQ(child(t.root, hbx_param_qr_ecc_level), nullptr);
    EXPECT_EQ(child(t.root, hbx_param_rows)->p.base.u.i, 4);
    EXPECT_EQ(child(t.root, hbx_param_columns)->p.base.u.i, 2);
    const hbx_param *h = child(t.root, hbx_param_row_height);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->p.dim.unit, hbx_unit_modules);
    EXPECT_DOUBLE_EQ(h->p.dim.value.u.d.value, 2.0);
    EXPECT_EQ(h->p.dim.status, hbx_status_pass);
    EXPECT_DOUBLE_EQ(h->p.dim.min.u.d.value, 2.0);

    ps->pdf417.level = 3;
    Tree t2;
    v.params(t2, 0, 1, 0, 0); // no height: no row height
    EXPECT_EQ(child(t2.root, hbx_param_qr_ecc_level)->p.base.u.i, 3);
    EXPECT_EQ(child(t2.root, hbx_param_row_height), nullptr);
}

// The path argument makes the averaging also write the scan to a file. A path that cannot be
// opened changes the return value to -102.
TEST_F(Params, AvgWritesTheStoredScan)
{
    const Verified v = verified(BARCODE_EANX, "400638133393", 2);
    const std::string dir = ::testing::TempDir();
    // The process id keeps test runs at the same time from using the same file.
    const std::string path = dir + "/hbx_params_test_" + std::to_string(::getpid()) + ".scan";
    EXPECT_EQ(hbx_linear_avg(v.ps.get(), 150, path.c_str(), 1000), 0);
    std::ifstream f(path);
    std::string first, second;
    std::getline(f, first);
    std::getline(f, second);
    EXPECT_EQ(first, "!?");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the version open.
    EXPECT_EQ(second.rfind("Brelix Verifier 2.", 0), 0u);
    std::remove(path.c_str());
    // A missing folder: no file, and the grading is done all the same.
    EXPECT_EQ(hbx_linear_avg(v.ps.get(), 150, (dir + "/hbx_no_such_folder/x.scan").c_str(), 1000), -102);
    EXPECT_GT(v.ps->combined().grades.grade[hbx::linear::kOverall], 0);
}

// An empty polyscan is no error: the tree is still built, with no individual scans and a scan
// count of 0, and needs no line coordinates. A null tree or polyscan gives -1.
TEST_F(Params, NoScansAndBadArguments)
{
    PolyscanPtr ps = new_polyscan(10);
    Tree t;
    EXPECT_EQ(hbx_linear_get_params(&t.root, ps.get(), nullptr, nullptr, 0, 0, 0, 0, 1), t.root.child_count);
    EXPECT_EQ(child(t.root, hbx_param_individual_scans)->child_count, 0);
    EXPECT_EQ(child(t.root, hbx_param_scan_count)->p.base.u.i, 0);
    EXPECT_EQ(hbx_linear_get_params(nullptr, ps.get(), nullptr, nullptr, 0, 0, 0, 0, 1), -1);
    EXPECT_EQ(hbx_linear_get_params(&t.root, nullptr, nullptr, nullptr, 0, 0, 0, 0, 1), -1);
    // As soon as a scan is stored, its line coordinates are required, so the same null pointer now
    // gives -1.
    const Verified v = verified(BARCODE_EANX, "400638133393", 1);
    Tree t2;
    EXPECT_EQ(hbx_linear_get_params(&t2.root, v.ps.get(), nullptr, nullptr, 0, 0, 0, 0, 1), -1);
}

} // namespace
