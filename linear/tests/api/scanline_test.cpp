// The scan-line and polyscan exports on their edge cases, and the finder's calling sequence on two
// lines of one candidate.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <zint.h>

#include <hbx/param_tree.h>

#include "support/code128_rows.h"
#include "support/line_decode.h"
#include "support/verify.h"

using namespace lineartest;
using hbx::test::ScanLineOptions;

namespace {

// Encodes the data with zint and samples row 0, the only row a Code 128 symbol needs. The returned
// edges count from the start of this line, so a test that moves the samples must add its own
// offset.
hbx::test::ScanLine code128_line(const std::string &data, ScanLineOptions o = {})
{
    return hbx::test::sample_row(hbx::test::element_row(hbx::test::make_symbol(BARCODE_CODE128, data), 0), o);
}

// A light line without any symbol.
hbx::test::ScanLine blank_line(int n = 600)
{
    // Constant reflectance gives the decoder no edge at all. The default 600 samples at 5 per
    // module span 120 modules, so the line is not too short to hold a symbol; it just has none.
    hbx::test::ScanLine line;
    line.samples.assign(std::size_t(n), 0.8);
    line.samples_per_module = 5;
    return line;
}

// One row of the table in EdgeCases. The check is a function of its own, so a failed ASSERT inside
// it returns from that check alone and the later cases still run; the name goes into the trace to
// tell which one failed.
struct Case {
    const char *name;
    std::function<void()> check;
};

} // namespace

class ScanlineExports : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests below share one initialised
    // library and each makes its own polyscans.
    static void SetUpTestSuite() { ASSERT_EQ(hbx_linear_init(nullptr), 0); }
};

TEST_F(ScanlineExports, EdgeCases)
{
    const Case cases[] = {
        {"a line of 10000 samples is decoded from its first 8191",
         [] {
             // The symbol wholly beyond sample 8191 is not seen; moved into the first 8191 it is,
             // at its place along the line.
             const hbx::test::ScanLine symbol = code128_line("FIRST 8191");
             const int len = int(symbol.samples.size());
             // The first position puts the symbol's last sample at index 8190, the last one that
             // is read, so it just fits. The second starts 209 samples past the limit of 8191, so
             // only light background is left to decode.
             for (int at : {8191 - len, 8400}) {
                 std::vector<double> samples(10000, 0.85);
                 std::copy(symbol.samples.begin(), symbol.samples.end(), samples.begin() + at);
                 PolyscanPtr ps = new_polyscan();
                 hbx_scanline_result out{};
                 const int rc = hbx_linear_decode_scanline(ps.get(), &out, samples.data(), 10000, 66, kFinderFlags,
                                                           -1, -1);
                 if (at > 8191) {
                     EXPECT_EQ(rc, -1);
                     EXPECT_EQ(hbx_linear_get_numscans(ps.get()), 0);
                 } else {
                     ASSERT_EQ(rc, 0);
                     // The edges are relative to the symbol's own samples, hence the added offset.
                     // One sample of tolerance is allowed at both ends.
                     EXPECT_NEAR(out.symbol_start, at + symbol.edges.front(), 1.0);
                     EXPECT_NEAR(out.symbol_start + out.symbol_length, at + symbol.edges.back(), 1.0);
                     EXPECT_EQ(message(ps.get()), "FIRST 8191");
                 }
             }
         }},
        {"reflectances beyond 0..1 and NaN are limited, not wrapped",
         [] {
             // Bars of -0.2 or NaN are black; spaces of 1.5 are white. Wrapped, -0.2 would be light
             // and 1.5 as grey as bars of 0.5.
             for (double dark : {-0.2, std::numeric_limits<double>::quiet_NaN(), 0.5}) {
                 ScanLineOptions o;
                 // Without this the sampler would limit the values itself, and the decoder would
                 // never get one beyond 0..1.
                 o.clamp = false;
                 o.light = dark == 0.5 ? 1.5 : 0.9;
                 // NaN cannot be drawn, so those bars are first drawn at 0.05 and the samples
                 // below 0.3 are then replaced. Samples on the edges that lie above 0.3 keep their
                 // numbers, so the line mixes NaN with ordinary values.
                 o.dark = std::isnan(dark) ? 0.05 : dark;
                 hbx::test::ScanLine line = code128_line("LIMITS", o);
                 if (std::isnan(dark))
                     for (double &v : line.samples)
                         if (v < 0.3)
                             v = dark;
                 PolyscanPtr ps = new_polyscan();
                 EXPECT_EQ(decode_line(ps.get(), line, 330).rc, 0) << dark;
                 EXPECT_EQ(message(ps.get()), "LIMITS");
             }
         }},
        {"flags 0 without a symbol: -1 and no scan",
         [] {
             PolyscanPtr ps = new_polyscan();
             EXPECT_EQ(decode_line(ps.get(), blank_line(), 330, 0).rc, -1);
             EXPECT_EQ(hbx_linear_get_numscans(ps.get()), 0);
         }},
        {"flags 2 without a symbol: -1, one scan, X and edge positions 0",
         [] {
             PolyscanPtr ps = new_polyscan();
             // With this flag a failed line still takes a slot in the polyscan, although the
             // return code is the same -1 as without it. Callers therefore have to look at the
             // return code and not at the number of scans to know whether something was decoded.
             LineResult r = decode_line(ps.get(), blank_line(), 330, HBX_SCAN_KEEP_UNDECODED);
             EXPECT_EQ(r.rc, -1);
             EXPECT_EQ(hbx_linear_get_numscans(ps.get()), 1);
             EXPECT_EQ(r.out.x_dimension, 0);
             for (double e : r.out.edge_position)
                 EXPECT_EQ(e, 0);
             EXPECT_EQ(r.out.symbology, -1);
         }},
        {"an eleventh scan grows a polyscan of 10",
         [] {
             // The capacity is a starting size, not a limit. All eleven lines carry the same
             // message, so stitching finds no disagreement and one distinct decode.
             PolyscanPtr ps = new_polyscan(10);
             const hbx::test::ScanLine line = code128_line("GROW");
             for (int i = 0; i < 11; ++i)
                 ASSERT_EQ(decode_line(ps.get(), line, 330).rc, 0);
             EXPECT_EQ(hbx_linear_get_numscans(ps.get()), 11);
             EXPECT_EQ(hbx_linear_stitch_scans(ps.get()), 0);
             EXPECT_EQ(hbx_linear_get_nounique(ps.get()), 1);
         }},
        {"A, backslash, FNC1, B: 6 bytes",
         [] {
             // Start B, 'A', '\', FNC1, 'B'.
             const hbx::test::ScanLine line = hbx::test::sample_row(code128_row({104, 33, 60, 102, 34}), {});
             PolyscanPtr ps = new_polyscan();
             ASSERT_EQ(decode_line(ps.get(), line, 330).rc, 0);
             EXPECT_EQ(hbx_linear_stitch_scans(ps.get()), 0);
             // In code set B a value is the ASCII code less 32, so 33 is 'A' (65), 60 the
             // backslash (92) and 34 'B' (66). The backslash is escaped as two bytes and FNC1 as a
             // backslash and '1', which gives 1 + 2 + 2 + 1 = 6.
             ASSERT_EQ(hbx_linear_msglen(ps.get()), 6);
             // The x filling shows what the call leaves alone. The seventh byte is still 'x'
             // afterwards, so no terminator is written and a caller must go by the returned
             // length.
             char text[8] = "xxxxxxx";
             int32_t len = 0;
             EXPECT_EQ(hbx_linear_msgstr(text, &len, ps.get()), 0);
             EXPECT_EQ(len, 6);
             EXPECT_EQ(std::string(text, 7), std::string("A\\\\\\1Bx")); // nothing past the 6 bytes
         }},
        {"the message before any combination: -1, nothing written",
         [] {
             PolyscanPtr ps = new_polyscan();
             ASSERT_EQ(decode_line(ps.get(), code128_line("NOT YET"), 330).rc, 0);
             char text[4] = "abc";
             // Decoding alone gives no message; the scans have to be stitched first. The odd start
             // value 77 shows that a failed call leaves the length untouched along with the text.
             int32_t len = 77;
             EXPECT_EQ(hbx_linear_msglen(ps.get()), -1);
             EXPECT_EQ(hbx_linear_msgstr(text, &len, ps.get()), -1);
             EXPECT_EQ(len, 77);
             EXPECT_EQ(std::string(text), "abc");
         }},
        {"the desired aperture of an empty polyscan is -1",
         [] {
             PolyscanPtr ps = new_polyscan();
             EXPECT_EQ(hbx_linear_get_desired_aperture(ps.get()), -1);
             // A Code 128 at 330 um (not GS1 data) asks for 250 um.
             ASSERT_EQ(decode_line(ps.get(), code128_line("APERTURE"), 330).rc, 0);
             EXPECT_EQ(hbx_linear_get_desired_aperture(ps.get()), 250);
         }},
        {"combining two complete polyscans gives -2, other symbologies -1",
         [] {
             PolyscanPtr a = new_polyscan(), b = new_polyscan(), empty = new_polyscan();
             ASSERT_EQ(decode_line(a.get(), code128_line("ONE"), 330).rc, 0);
             ASSERT_EQ(decode_line(b.get(), code128_line("TWO"), 330).rc, 0);
             hbx_linear_stitch_scans(a.get());
             hbx_linear_stitch_scans(b.get());
             // Both sides are stitched and complete, so there is nothing to join and the result is
             // -2. The empty polyscan has no symbology to match, which gives -1. Neither call adds
             // a scan to the first polyscan.
             EXPECT_EQ(hbx_linear_combine(a.get(), b.get()), -2);
             EXPECT_EQ(hbx_linear_combine(a.get(), empty.get()), -1);
             EXPECT_EQ(hbx_linear_get_numscans(a.get()), 1);
         }},
        {"comparing combined results",
         [] {
             PolyscanPtr a = new_polyscan(), b = new_polyscan(), c = new_polyscan(), d = new_polyscan();
             PolyscanPtr empty = new_polyscan();
             ASSERT_EQ(decode_line(a.get(), code128_line("SAME"), 330).rc, 0);
             ASSERT_EQ(decode_line(b.get(), code128_line("SAME"), 330).rc, 0);
             ASSERT_EQ(decode_line(c.get(), code128_line("LONGER"), 330).rc, 0);
             ASSERT_EQ(decode_line(d.get(), code128_line("SAMX"), 330).rc, 0);
             // The comparison works on combined results, so each of these four is stitched first;
             // the empty one is left out on purpose for the -1 below.
             for (hbx_polyscan *p : {a.get(), b.get(), c.get(), d.get()})
                 hbx_linear_stitch_scans(p);
             EXPECT_EQ(hbx_linear_compare(a.get(), b.get()), 0);
             // "LONGER" differs from "SAME" in both length (6 against 4) and content, and the
             // answer is -3, so a difference in length takes precedence. "SAMX" has the same
             // length and only another last character, which gives -4.
             EXPECT_EQ(hbx_linear_compare(a.get(), c.get()), -3);
             EXPECT_EQ(hbx_linear_compare(a.get(), d.get()), -4);
             EXPECT_EQ(hbx_linear_compare(a.get(), empty.get()), -1);
         }},
        {"NULL handles",
         [] {
             hbx_scanline_result out{};
             const double s[2] = {0.5, 0.5};
             EXPECT_EQ(hbx_linear_decode_scanline(nullptr, &out, s, 2, 10, 0, -1, -1), -1);
             PolyscanPtr ps = new_polyscan();
             EXPECT_EQ(hbx_linear_decode_scanline(ps.get(), nullptr, s, 2, 10, 0, -1, -1), -1);
             EXPECT_EQ(hbx_linear_decode_scanline(ps.get(), &out, nullptr, 2, 10, 0, -1, -1), -1);
             EXPECT_EQ(hbx_linear_stitch_scans(nullptr), -1);
             EXPECT_EQ(hbx_linear_delete_last_scan(nullptr), -1);
             EXPECT_EQ(hbx_linear_last_mismatch(nullptr), -1);
             EXPECT_EQ(hbx_linear_compare(ps.get(), nullptr), -1);
             EXPECT_EQ(hbx_linear_combine(nullptr, ps.get()), -1);
             EXPECT_EQ(hbx_linear_get_desired_aperture(nullptr), -1);
             EXPECT_EQ(hbx_linear_msglen(nullptr), -1);
             EXPECT_EQ(hbx_linear_msgstr(nullptr, nullptr, ps.get()), -1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

// The finder's sequence on two lines: after the second line the last-scan check, on a mismatch the
// newest scan dropped, else stitching and the number of distinct decodes.
TEST_F(ScanlineExports, FinderSequence)
{
    PolyscanPtr ps = new_polyscan();
    const hbx::test::ScanLine first = code128_line("CANDIDATE");
    // The same symbol scanned from its other end. The decoder has to turn it round, so that both
    // lines give one message and count as a single distinct decode.
    ScanLineOptions reversed;
    reversed.reversed = true;
    const hbx::test::ScanLine second = code128_line("CANDIDATE", reversed);
    const hbx::test::ScanLine other = code128_line("ELSEWHERE");

    for (const hbx::test::ScanLine *line : {&first, &second}) {
        // Checked before decoding, so the count is 0 ahead of the first line and 1 ahead of the
        // second: each decoded line adds exactly one scan.
        EXPECT_EQ(hbx_linear_get_numscans(ps.get()), line == &first ? 0 : 1);
        ASSERT_EQ(decode_line(ps.get(), *line, 330).rc, 0);
    }
    EXPECT_EQ(hbx_linear_last_mismatch(ps.get()), 0);
    EXPECT_EQ(hbx_linear_stitch_scans(ps.get()), 0);
    EXPECT_EQ(hbx_linear_get_nounique(ps.get()), 1);
    EXPECT_EQ(hbx_linear_get_incomplete(ps.get()), 0);
    EXPECT_EQ(hbx_linear_get_linktype(ps.get()), HBX_LINK_NONE);
    EXPECT_EQ(hbx_linear_get_rowcount(ps.get()), -1);
    EXPECT_EQ(message(ps.get()), "CANDIDATE");

    // A third line of another symbol disagrees with the first: it is dropped again.
    ASSERT_EQ(decode_line(ps.get(), other, 330).rc, 0);
    EXPECT_NE(hbx_linear_last_mismatch(ps.get()), 0);
    EXPECT_EQ(hbx_linear_stitch_scans(ps.get()), 1); // the newest scan disagrees
    EXPECT_EQ(hbx_linear_get_nounique(ps.get()), 2);
    // Returns the number of scans left, 2 of 3. The distinct count falls back to 1 and the message
    // is still there without another call to stitch.
    EXPECT_EQ(hbx_linear_delete_last_scan(ps.get()), 2);
    EXPECT_EQ(hbx_linear_get_nounique(ps.get()), 1);
    EXPECT_EQ(message(ps.get()), "CANDIDATE");

    // Resetting for the next candidate; deleting the last of one scan leaves none.
    EXPECT_EQ(hbx_linear_reset_polyscan(ps.get()), 2);
    // The reset above returned 2, the number of scans it dropped. The polyscan then takes a
    // different message without a mismatch, so nothing of the old candidate takes part in the
    // check, and a lone scan has nothing to disagree with.
    ASSERT_EQ(decode_line(ps.get(), other, 330).rc, 0);
    EXPECT_EQ(hbx_linear_last_mismatch(ps.get()), 0);
    EXPECT_EQ(hbx_linear_delete_last_scan(ps.get()), 0);
    EXPECT_EQ(hbx_linear_get_numscans(ps.get()), 0);
}

// A polyscan graded after a single scan holds that one scan as its limit; a line decoded into it
// afterwards is a new scan beside it, its own message in its own slot, and the first scan stays.
TEST_F(ScanlineExports, ALineAfterGradingASingleScanIsANewScan)
{
    PolyscanPtr ps = new_polyscan();
    const hbx::test::ScanLine first = code128_line("CANDIDATE");
    const LineResult read = decode_line(ps.get(), first, 330);
    ASSERT_EQ(read.rc, 0);
    // Gives scan 0 its reference profile from the same samples, bounded by the start and end that
    // the decoder reported. This comes before the averaging below, which does the grading.
    ASSERT_EQ(hbx_linear_ref(ps.get(), first.samples.data(), int(first.samples.size()), 0, read.out.symbol_start,
                             read.out.symbol_start + read.out.symbol_length, 660),
              0);
    ASSERT_EQ(hbx_linear_avg(ps.get(), 150, nullptr, 0), 0);
    // Grading adds no scan of its own, so the count is still 1 before the next line comes in.
    ASSERT_EQ(hbx_linear_get_numscans(ps.get()), 1);

    ASSERT_EQ(decode_line(ps.get(), code128_line("ELSEWHERE"), 330).rc, 0);
    ASSERT_EQ(hbx_linear_get_numscans(ps.get()), 2);
    // Reads the bytes straight from a slot instead of asking for the combined message, since the
    // two scans disagree and the test is about what each slot holds.
    const auto text = [&](int i) {
        const auto &data = scan_slot(ps.get(), i).scan->data.bytes;
        return std::string(data.begin(), data.end());
    };
    EXPECT_EQ(text(0), "CANDIDATE");
    EXPECT_EQ(text(1), "ELSEWHERE");
}
