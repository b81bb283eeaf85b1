// GS1 DataBar through the exports: zint symbols of every DataBar variant sampled as scan lines,
// forwards and reversed, decoded, and the rows and segments of stacked symbols joined.
#include <gtest/gtest.h>

#include <zint.h>

#include <string>
#include <vector>

#include "scan_flags.h"
#include "support/line_decode.h"
#include "support/verify.h"

using namespace lineartest;
using hbx::test::make_symbol;
using hbx::test::ScanLineOptions;
using hbx::test::Symbol;
using hbx::test::SymbolOptions;

namespace {

class DataBar : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(hbx_linear_init(nullptr), 0); }
};

Symbol gs1_symbol(int barcode, const std::string &data)
{
    SymbolOptions o;
    o.input_mode = GS1_MODE;
    return make_symbol(barcode, data, o);
}

// An Expanded Stacked symbol of four rows, two pairs (two finders) a row.
Symbol expanded_stacked()
{
    SymbolOptions o;
    o.input_mode = GS1_MODE;
    o.option_2 = 2;
    return make_symbol(BARCODE_DBAR_EXPSTK, "[01]98898765432106[10]ABCD1234[21]XYZ9", o);
}

// The rows of a symbol that hold bars (zint puts separator rows between stacked rows).
std::vector<int> bar_rows(const Symbol &s)
{
    std::vector<int> rows;
    for (int r = 0; r < s.rows; ++r)
        if (s.row_height[std::size_t(r)] != 1 || s.rows == 1)
            rows.push_back(r);
    return rows;
}

ScanLineOptions line(double spm, bool reversed, bool rough = false)
{
    ScanLineOptions o;
    o.samples_per_module = spm;
    o.reversed = reversed;
    if (rough) {
        o.blur_sigma = 0.3 * spm;
        o.noise_sigma = 0.02;
        o.seed = reversed ? 9 : 4;
    }
    return o;
}

struct Read {
    int rc;
    std::string message;
    int link;
    int incomplete;
    std::string kept; // the combination's data text: the message, or what a partial read leaves
};

// Each of `rows` of the symbol read once into one polyscan; `symbology` forced unless -1.
Read read_rows(const Symbol &s, const std::vector<int> &rows, const ScanLineOptions &o, int symbology = -1)
{
    auto ps = new_polyscan();
    int rc = 0;
    for (int r : rows)
        rc |= decode_line(ps.get(), hbx::test::sample_row(hbx::test::element_row(s, r), o), 330, kFinderFlags,
                          symbology)
                  .rc;
    Read out{rc, message(ps.get()), hbx_linear_get_linktype(ps.get()), hbx_linear_get_incomplete(ps.get()),
             combined_text(ps.get())};
    return out;
}

TEST_F(DataBar, OmnidirectionalAndLimitedGiveTheGtin)
{
    for (int barcode : {BARCODE_DBAR_OMN, BARCODE_DBAR_LTD}) {
        const Symbol s = make_symbol(barcode, "0952123454321");
        for (double spm : {3.0, 5.5}) {
            for (bool reversed : {false, true}) {
                for (bool rough : {false, true}) {
                    SCOPED_TRACE(std::to_string(barcode) + " " + std::to_string(spm) + (reversed ? " reversed" : "") +
                                 (rough ? " rough" : ""));
                    const Read r = read_rows(s, {0}, line(spm, reversed, rough));
                    EXPECT_EQ(r.rc, 0);
                    EXPECT_EQ(r.message, "09521234543213");
                    EXPECT_EQ(r.link, 0);
                    EXPECT_EQ(r.incomplete, 0);
                }
            }
        }
    }
}

TEST_F(DataBar, ExpandedMethodsGiveTheElementString)
{
    struct Case {
        const char *input;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {"[01]98898765432106", "0198898765432106"},                                  // method 1
        {"[01]90012345678908[3103]001750", "01900123456789083103001750"},            // 0100
        {"[01]90012345678908[3202]004152", "01900123456789083202004152"},            // 0101
        {"[01]90012345678908[3203]010000", "01900123456789083203010000"},            // 0101, 10000 and above
        {"[01]90012345678908[3922]795", "01900123456789083922795"},                  // 01100
        {"[01]90012345678908[3922]795[10]AB", "01900123456789083922795\\110AB"},     // 01100, general field
        {"[01]90012345678908[3932]0401234", "019001234567890839320401234"},          // 01101
        {"[01]90012345678908[3102]001750[11]100312", "0190012345678908310200175011100312"}, // 0111000
        {"[01]90012345678908[3202]000156[17]101231", "0190012345678908320200015617101231"}, // 0111111
        {"[01]98898765432106[3202]012345[15]991231", "0198898765432106320201234515991231"}, // general
        {"[10]AB-123/x[21]abc%&[90]ZZ", "10AB-123/x\\121abc%&\\190ZZ"},              // general field, three modes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        const Symbol s = gs1_symbol(BARCODE_DBAR_EXP, c.input);
        for (const auto &o : {line(4.5, false), line(4.5, true)}) {
            const bool reversed = o.reversed;
            const Read r = read_rows(s, {0}, o);
            EXPECT_EQ(r.rc, 0);
            EXPECT_EQ(r.message, c.expected) << (reversed ? "reversed" : "forwards");
            EXPECT_EQ(r.incomplete, 0);
        }
        // Reads from both ends in one polyscan agree on the symbol.
        auto ps = new_polyscan();
        decode_symbol(ps.get(), s, line(4.5, false));
        decode_symbol(ps.get(), s, line(4.5, true));
        EXPECT_EQ(message(ps.get()), c.expected);
        EXPECT_EQ(hbx_linear_get_incomplete(ps.get()), 0);
        // One line's read compares equal to the read the two combine into, either way round.
        for (bool reversed : {false, true}) {
            auto one = new_polyscan();
            decode_symbol(one.get(), s, line(4.5, reversed));
            EXPECT_EQ(message(one.get()), c.expected);
            EXPECT_EQ(hbx_linear_compare(one.get(), ps.get()), 0) << (reversed ? "reversed" : "forwards");
            EXPECT_EQ(hbx_linear_compare(ps.get(), one.get()), 0) << (reversed ? "reversed" : "forwards");
        }
    }
}

TEST_F(DataBar, StackedRowsJoin)
{
    for (int barcode : {BARCODE_DBAR_STK, BARCODE_DBAR_OMNSTK}) {
        SCOPED_TRACE(barcode);
        const Symbol s = make_symbol(barcode, "0952123454321");
        const auto rows = bar_rows(s);
        ASSERT_EQ(rows.size(), 2u);
        for (bool reversed : {false, true}) {
            const Read upper = read_rows(s, {rows[0]}, line(5, reversed));
            EXPECT_EQ(upper.rc, 0);
            EXPECT_EQ(upper.link, HBX_LINK_DATABAR_ROW);
            EXPECT_EQ(upper.incomplete, 1);
            // A row alone is no message; what it read stays for diagnosis.
            EXPECT_EQ(upper.message, "<none>");
            EXPECT_EQ(upper.kept.rfind("GS1 Databar upper, ", 0), 0u) << upper.kept;
            EXPECT_EQ(upper.kept.back(), '|');
            // The lower row (its guard of two elements) with no symbology asked for: it was read
            // as an ITF whose start lies in the quiet zone one element before DataBar's.
            for (double spm : {3.0, 4.5, 5.5}) {
                for (bool rough : {false, true}) {
                    SCOPED_TRACE(std::to_string(spm) + (reversed ? " reversed" : "") + (rough ? " rough" : ""));
                    const Read lower = read_rows(s, {rows[1]}, line(spm, reversed, rough));
                    EXPECT_EQ(lower.rc, 0);
                    EXPECT_EQ(lower.message, "<none>");
                    EXPECT_EQ(lower.kept.rfind("GS1 Databar lower, ", 0), 0u) << lower.kept;
                    EXPECT_EQ(lower.incomplete, 1);
                }
            }
            const Read both = read_rows(s, rows, line(5, reversed));
            EXPECT_EQ(both.message, "09521234543213");
            EXPECT_EQ(both.incomplete, 0);
        }
    }
}

} // namespace

namespace {

TEST_F(DataBar, ExpandedStackedRowsJoinIntoTheMessage)
{
    const Symbol s = expanded_stacked();
    const auto rows = bar_rows(s);
    ASSERT_EQ(rows.size(), 4u);
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "forwards");
        // Rows short of the whole symbol are no message; their texts stay for diagnosis.
        const Read second = read_rows(s, {rows[1]}, line(5, reversed));
        EXPECT_EQ(second.message, "<none>");
        EXPECT_EQ(second.kept, "GS1 Databar (Expanded): 2 triplets|");
        EXPECT_EQ(second.link, HBX_LINK_EXPANDED_PART);
        EXPECT_EQ(second.incomplete, 1);
        const Read two = read_rows(s, {rows[0], rows[1]}, line(5, reversed));
        EXPECT_EQ(two.message, "<none>");
        EXPECT_EQ(two.kept, "GS-1 Databar (Expanded): 4 rows|");
        EXPECT_EQ(two.link, HBX_LINK_EXPANDED_PART); // the finder joins further rows by it
        EXPECT_EQ(two.incomplete, 1);
        const Read all = read_rows(s, rows, line(5, reversed));
        EXPECT_EQ(all.message, "019889876543210610ABCD1234\\121XYZ9");
        EXPECT_EQ(all.incomplete, 0);
        // Rows out of order join as well.
        const Read shuffled = read_rows(s, {rows[2], rows[0], rows[3], rows[1]}, line(5, reversed));
        EXPECT_EQ(shuffled.message, all.message);
    }
}

// A DataBar Expanded Stacked symbol read row by row from left to right and again from right to
// left, then verified: the reads from the right end hold the same segments as those the join
// took, so no scan is mismatched, the polyscan is complete, and the clean symbol grades 4 in every
// combined grade.
TEST_F(DataBar, ExpandedStackedRowsReadTwiceAgreeWhenGraded)
{
    const Symbol s = expanded_stacked();
    const auto rows = bar_rows(s);
    ASSERT_EQ(rows.size(), 4u);
    auto ps = new_polyscan(10);
    std::vector<LineResult> lines;
    std::vector<ProfileAt> profiles;
    for (bool reversed : {false, true}) {
        for (int r : rows) {
            const hbx::test::ElementRow row = hbx::test::element_row(s, r);
            ScanLineOptions o = line(5, reversed);
            o.phase = reversed ? 0.3 : 0;
            lines.push_back(decode_line(ps.get(), hbx::test::sample_row(row, o), 330, kFinderFlags));
            ASSERT_EQ(lines.back().rc, 0) << "row " << r << (reversed ? " reversed" : "");
            profiles.push_back(resample(row, o, lines.back().pitch_um));
        }
    }
    EXPECT_EQ(hbx_linear_stitch_scans(ps.get()), 0);
    const Verification v = verify(ps.get(), lines, [&](std::size_t i, int aperture) { return profiles[i](i, aperture); });
    EXPECT_EQ(v.avg_rc, 0);
    EXPECT_EQ(message(ps.get()), "019889876543210610ABCD1234\\121XYZ9");
    EXPECT_EQ(hbx_linear_get_incomplete(ps.get()), 0);
    for (int i = 0; i < 8; ++i) {
        const auto &slot = scan_slot(ps.get(), i);
        EXPECT_EQ(slot.scan->flags & hbx::linear::kFlagMismatched, 0u) << "scan " << i;
        EXPECT_EQ(slot.result->grades.grade[hbx::linear::kDecode], 4.0f) << "scan " << i;
    }
    const auto &g = combined_result(ps.get()).grades.grade;
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(g[std::size_t(k)], 4.0f) << "combined grade " << k;
}

TEST_F(DataBar, CombiningTwoRowPolyscans)
{
    const Symbol s = make_symbol(BARCODE_DBAR_STK, "0952123454321");
    const auto rows = bar_rows(s);
    auto upper = new_polyscan(), lower = new_polyscan();
    const auto o = line(5, false);
    decode_line(upper.get(), hbx::test::sample_row(hbx::test::element_row(s, rows[0]), o), 330, kFinderFlags,
                HBX_SYMBOLOGY_DATABAR);
    decode_line(lower.get(), hbx::test::sample_row(hbx::test::element_row(s, rows[1]), o), 330, kFinderFlags,
                HBX_SYMBOLOGY_DATABAR);
    hbx_linear_stitch_scans(upper.get());
    hbx_linear_stitch_scans(lower.get());
    ASSERT_EQ(hbx_linear_get_incomplete(upper.get()), 1);
    EXPECT_EQ(hbx_linear_combine(upper.get(), upper.get()), 1);
    EXPECT_EQ(hbx_linear_combine(upper.get(), lower.get()), 0);
    EXPECT_EQ(hbx_linear_get_incomplete(upper.get()), 0);
    EXPECT_EQ(message(upper.get()), "09521234543213");
}

// Two polyscans that each hold two rows of one Expanded Stacked symbol, read twice each as a finder
// reads a row, are different parts: they join into the whole message.
TEST_F(DataBar, CombiningPartialExpandedPolyscans)
{
    const Symbol s = expanded_stacked();
    const auto rows = bar_rows(s);
    ASSERT_EQ(rows.size(), 4u);
    auto top = new_polyscan(), bottom = new_polyscan();
    const auto o = line(5, false);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t r = 0; r < 4; ++r)
            decode_line((r < 2 ? top : bottom).get(), hbx::test::sample_row(hbx::test::element_row(s, rows[r]), o), 330,
                        kFinderFlags, HBX_SYMBOLOGY_DATABAR);
    }
    hbx_linear_stitch_scans(top.get());
    hbx_linear_stitch_scans(bottom.get());
    ASSERT_EQ(hbx_linear_get_incomplete(top.get()), 1);
    ASSERT_EQ(hbx_linear_get_incomplete(bottom.get()), 1);
    EXPECT_EQ(hbx_linear_get_linktype(bottom.get()), HBX_LINK_EXPANDED_PART);
    EXPECT_NE(hbx_linear_compare(top.get(), bottom.get()), 0);
    EXPECT_EQ(hbx_linear_combine(top.get(), bottom.get()), 0);
    EXPECT_EQ(hbx_linear_get_incomplete(top.get()), 0);
    EXPECT_EQ(message(top.get()), "019889876543210610ABCD1234\\121XYZ9");
}

} // namespace

namespace {

TEST_F(DataBar, CompositeLinearRowsCarryTheirLinkType)
{
    struct Case {
        int barcode;
        const char *primary;
        const char *message;
        int link;
    };
    const Case cases[] = {
        {BARCODE_DBAR_LTD_CC, "0361234567890", "03612345678904", HBX_LINK_LIMITED_LINKED},
        {BARCODE_DBAR_OMN_CC, "0361234567890", "03612345678904", HBX_LINK_DATABAR_LINKED},
        {BARCODE_DBAR_EXP_CC, "[01]98898765432106", "0198898765432106", HBX_LINK_DATABAR_LINKED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.barcode);
        SymbolOptions o;
        o.input_mode = GS1_MODE;
        o.primary = c.primary;
        const Symbol s = make_symbol(c.barcode, "[21]A12345", o);
        for (bool reversed : {false, true}) {
            // The linear row is the symbol's last; the composite component above it is not read.
            const Read r = read_rows(s, {s.rows - 1}, line(5, reversed), HBX_SYMBOLOGY_DATABAR);
            EXPECT_EQ(r.rc, 0);
            EXPECT_EQ(r.message, c.message);
            EXPECT_EQ(r.link, c.link);
        }
    }
}

} // namespace

namespace {

// Blurred lines at 4 to 5 samples per module, each after another symbology's line on the same
// library context (whose edge methods keep their state from line to line): each reads right, as
// a DataBar part still waiting for the rest, or not at all. Such a line read as a Code 93 with a
// shift and no letter after it ("2\\?.").
TEST_F(DataBar, BlurredLinesAfterOtherSymbologiesReadRightOrNotAtAll)
{
    struct Other {
        int barcode;
        const char *data;
    };
    const Other others[] = {{BARCODE_CODE128, "Hello, World!"}, {BARCODE_ITF14, "1540014128876"},
                            {BARCODE_CODABAR, "A1234B"},        {BARCODE_EANX, "590123412345"},
                            {BARCODE_CODE39, "ABC123"},         {BARCODE_CODE93, "XYZ7"},
                            {BARCODE_MSI_PLESSEY, "1234"}};
    struct Case {
        int barcode;
        const char *input;
        const char *expected;
    };
    const Case cases[] = {
        {BARCODE_DBAR_OMN, "0952123454321", "09521234543213"},
        {BARCODE_DBAR_LTD, "0952123454321", "09521234543213"},
        {BARCODE_DBAR_EXP, "[01]98898765432106[3202]012345[15]991231", "0198898765432106320201234515991231"},
        {BARCODE_DBAR_EXP, "[01]90012345678908[3922]795[10]AB", "01900123456789083922795\\110AB"},
    };
    int n = 0, right = 0;
    for (const Case &c : cases) {
        const Symbol s =
            c.barcode == BARCODE_DBAR_EXP ? gs1_symbol(c.barcode, c.input) : make_symbol(c.barcode, c.input);
        for (double spm : {4.0, 4.5, 5.0}) {
            for (double blur : {0.3, 0.4}) {
                for (bool reversed : {false, true}) {
                    for (int k = 0; k < 3; ++k, ++n) {
                        const Other &other = others[std::size_t(n) % std::size(others)];
                        const Symbol o_symbol = make_symbol(other.barcode, other.data);
                        ScanLineOptions o_line;
                        o_line.samples_per_module = 4.3;
                        o_line.blur_sigma = 0.86 * (n % 3);
                        o_line.noise_sigma = 0.01;
                        o_line.seed = uint32_t(3 + n);
                        o_line.reversed = n % 2 == 1;
                        auto scratch = new_polyscan();
                        decode_symbol(scratch.get(), o_symbol, o_line, 250, kFinderFlags, o_symbol.rows - 1);

                        ScanLineOptions o;
                        o.samples_per_module = spm;
                        o.reversed = reversed;
                        o.blur_sigma = blur * spm;
                        o.noise_sigma = 0.02;
                        o.seed = uint32_t(7 + k);
                        o.phase = 0.3 * k;
                        const Read r = read_rows(s, {0}, o);
                        if (r.rc != 0)
                            continue;
                        if (r.incomplete == 0) {
                            EXPECT_EQ(r.message, c.expected) << c.input << " at " << spm << " samples per module, blur "
                                                             << blur << (reversed ? " reversed" : "") << ", phase "
                                                             << 0.3 * k << ", after symbology " << other.barcode;
                            right += r.message == c.expected;
                        }
                    }
                }
            }
        }
    }
    // Most of these lines are read (a part or no read is the exception).
    EXPECT_GT(right, n * 3 / 4);
}

// DataBar Expanded symbols whose end lies outside the line (outside the picture, under a label's
// edge): the line holds every pair and then none or part of the last character. The finders read
// are a whole sequence, and one character fewer than the symbol has is as many as they allow, so
// the characters decode to data short of the last element string's end. The check character
// counts the symbol's characters and weights every one: it disagrees, and such a read is no
// message. A line that holds enough of the last character to read it gives the symbol's own.
TEST_F(DataBar, ExpandedCutShortOfItsLastCharacterIsNoMessage)
{
    struct Case {
        const char *input;
        const char *expected;
    };
    const Case cases[] = {
        {"[01]98898765432106[10]ABC012A[422]123[21]123456[423]040",
         "019889876543210610ABC012A\\1422123\\121123456\\1423040"},
        {"[01]98898765432106[10]ABC012A", "019889876543210610ABC012A"},
        {"[01]98898765432106[21]12345678", "01988987654321062112345678"},
        {"[90]ABCDEFGHIJ", "90ABCDEFGHIJ"},
    };
    int lines = 0, decoded = 0;
    for (const Case &c : cases) {
        const Symbol s = gs1_symbol(BARCODE_DBAR_EXP, c.input);
        const hbx::test::ElementRow whole = hbx::test::element_row(s, 0);
        // The row's elements: the left guard's bar, pairs of 8 + 5 + 8, the right guard's space and
        // bar. Each of these symbols ends with a whole pair.
        const std::size_t last_finder_end = whole.widths.size() - 2 - 8;
        for (std::size_t of_last : {0, 2, 4}) {
            hbx::test::ElementRow cut = whole;
            cut.widths.resize(last_finder_end + of_last);
            for (bool reversed : {false, true}) {
                SCOPED_TRACE(std::string(c.input) + ", " + std::to_string(of_last) + " elements of the last character" +
                             (reversed ? ", reversed" : ""));
                auto ps = new_polyscan();
                const int rc = decode_line(ps.get(), hbx::test::sample_row(cut, line(5, reversed)), 330).rc;
                const std::string m = message(ps.get());
                EXPECT_TRUE(m == "<none>" || m == c.expected) << m;
                ++lines;
                decoded += rc == 0 && hbx_linear_get_incomplete(ps.get()) == 0;
            }
        }
    }
    // Most of the cut lines decode: their characters make data.
    EXPECT_GT(decoded, lines / 2);
}

} // namespace
