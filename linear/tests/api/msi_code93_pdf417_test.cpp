// MSI, Code 93 and PDF417 rows through the exports: zint symbols at several densities, forwards
// and reversed, clean and blurred with noise, decode to their text with their sub-symbology;
// every row of a PDF417 symbol gives a PDF417 scan in its reading direction.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <zint.h>

#include <hbx/param_tree.h>

#include "support/line_decode.h"

using namespace lineartest;

namespace {

// Initialises the library with the MSI section's quiet-zone mode and check methods (symbology
// settings stay for the process: the suite sets them back).
int init_msi(int quiet_mode, int mod10, int mod11 = 0)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("hbx_linear_test_msi_" + std::to_string(::getpid()) + ".ini");
    std::ofstream(path) << "[Version]\nfileformat=4\n[MSI]\nstart=" << quiet_mode << ",3,2\ncdmthd=" << mod10
                        << "," << mod11 << "\n";
    const int rc = hbx_linear_init(path.c_str());
    std::filesystem::remove(path);
    return rc;
}

} // namespace

class MsiCode93Pdf417 : public ::testing::Test {
protected:
    // MSI lines are read with a quiet zone of half a digit required and their modulo-10 check
    // digit checked, as a verifier reads them: by default MSI tests neither, and two 0 bits inside
    // a digit look like a stop from which a shorter symbol reads.
    static void SetUpTestSuite() { ASSERT_EQ(init_msi(2, 1), 0); }
    static void TearDownTestSuite() { ASSERT_EQ(init_msi(0, 0), 0); }
};

// Clean lines read at every density both ways; blurred noisy lines read Code 93 always and MSI
// (whose edges land where the library's earlier lines left its edge finders) right or not at all.
TEST_F(MsiCode93Pdf417, LinearSymbolsDecodeToTheirText)
{
    PolyscanPtr ps = new_polyscan();
    struct Case {
        const char *name;
        int barcode;
        std::string data;
        int option_2;
        int subsymb;
        bool blur_must_read;
    } cases[] = {
        {"MSI", BARCODE_MSI_PLESSEY, "2468013579", 1, hbx_subsymb_msi_plessey, false},
        {"Code 93", BARCODE_CODE93, "Code 93 %`~\x01", 0, hbx_subsymb_code93, true},
    };
    for (const Case &c : cases) {
        hbx::test::SymbolOptions so;
        so.option_2 = c.option_2;
        so.input_mode = DATA_MODE;
        const hbx::test::ElementRow elements = hbx::test::element_row(hbx::test::make_symbol(c.barcode, c.data, so), 0);
        for (const LineVariant &v : line_variants({3.2, 4.5, 8.0}, 0.29)) {
            SCOPED_TRACE(std::string(c.name) + " at " + v.name);
            hbx_linear_reset_polyscan(ps.get());
            const LineResult r = decode_line(ps.get(), hbx::test::sample_row(elements, v.options), 330);
            if (r.rc != 0 && v.options.blur_sigma > 0 && !c.blur_must_read)
                continue;
            ASSERT_EQ(r.rc, 0);
            EXPECT_EQ(message(ps.get()), c.data);
            EXPECT_EQ(hbx_linear_get_subsymb(ps.get()), c.subsymb);
            EXPECT_EQ((r.out.direction & HBX_DIRECTION_REVERSED) != 0, v.options.reversed);
            // Blur moves the narrow elements' edges: the X dimension of a blurred line is looser.
            EXPECT_NEAR(r.out.x_dimension, 330, (v.options.blur_sigma > 0 ? 0.06 : 0.03) * 330);
        }
    }
}

TEST_F(MsiCode93Pdf417, Pdf417RowsAreScans)
{
    PolyscanPtr ps = new_polyscan();
    hbx::test::SymbolOptions so;
    so.option_2 = 4;
    const hbx::test::Symbol symbol = hbx::test::make_symbol(BARCODE_PDF417, "PDF417 rows, one line each", so);
    for (int row = 0; row < symbol.rows; ++row) {
        for (const LineVariant &v : line_variants({4.5}, 0.3)) {
            SCOPED_TRACE("row " + std::to_string(row) + " at " + v.name);
            hbx_linear_reset_polyscan(ps.get());
            const LineResult r =
                decode_line(ps.get(), hbx::test::sample_row(hbx::test::element_row(symbol, row), v.options), 250, 0);
            ASSERT_EQ(r.rc, 0);
            EXPECT_EQ(r.out.symbology, 8);
            EXPECT_EQ((r.out.direction & HBX_DIRECTION_REVERSED) != 0, v.options.reversed);
            EXPECT_EQ(r.out.left_quiet_zone, 2);
        }
    }
    // Left out when the caller says so.
    hbx_linear_reset_polyscan(ps.get());
    const LineResult r = decode_line(ps.get(), hbx::test::sample_row(hbx::test::element_row(symbol, 0), {}), 250,
                                     HBX_SCAN_NO_PDF417);
    EXPECT_NE(r.rc, 0);
}

// Pharmacode bars (a bar of one or three modules, spaces of two) are no MSI symbol with the default
// settings: wide bars before narrow spaces read as MSI digits of 15 that end without a stop. Such a
// read is a scan with that fault, and gives no message.
TEST(MsiDefaults, PharmacodeBarsAreNoMsiSymbol)
{
    ASSERT_EQ(hbx_linear_init(nullptr), 0);
    PolyscanPtr ps = new_polyscan();
    for (const char *value : {"131070", "65534", "1234"}) {
        const hbx::test::ElementRow elements = hbx::test::element_row(hbx::test::make_symbol(BARCODE_PHARMA, value), 0);
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(value) + (reversed ? " reversed" : ""));
            hbx::test::ScanLineOptions o;
            o.reversed = reversed;
            o.samples_per_module = 6;
            hbx_linear_reset_polyscan(ps.get());
            const LineResult r = decode_line(ps.get(), hbx::test::sample_row(elements, o), 500);
            if (r.rc == 0 && r.out.symbology == HBX_SYMBOLOGY_MSI)
                EXPECT_EQ(message(ps.get()), "<none>");
        }
    }
    // Nor is a "digit" of 15 (four wide bars) between an MSI start and stop: no MSI symbol holds
    // one, so no read of these bars gives it (as "?").
    const std::string bars = std::string("110") + "110110110110" + "100100110110" + "100100100100" + "1001";
    hbx::test::ScanLineOptions o;
    o.samples_per_module = 4;
    hbx_linear_reset_polyscan(ps.get());
    const LineResult r = decode_line(ps.get(), hbx::test::sample_row(hbx::test::element_row(bars.c_str()), o), 330);
    if (r.rc == 0 && r.out.symbology == HBX_SYMBOLOGY_MSI)
        EXPECT_EQ(message(ps.get()).find('?'), std::string::npos) << message(ps.get());
}

// At the default settings an MSI is read whatever check it carries last: a modulo-10 digit or a MOD
// 11 digit weighted 2 to 7 (zint's check options 1 and 3; 10 is printed "10"). The check is left
// out of the message. No message: a symbol without a check ("8052741": neither check gives its 1),
// one whose "10" may be a check of 10 or data and a check of 0 ("10000657" with "10", and
// "100006571" with a MOD 11 digit 0), and one whose MOD 11 digit is weighted up to 9 (option 5; a
// "3234567" read of "1234567" with its modulo-10 digit 4 agrees with that weighting). A MOD 11
// digit was taken for a wrong modulo-10 digit.
TEST(MsiDefaults, EitherCheckDigitIsLeftOutOfTheMessage)
{
    ASSERT_EQ(hbx_linear_init(nullptr), 0);
    PolyscanPtr ps = new_polyscan();
    const struct {
        const char *data;
        int check;
        const char *message;
    } cases[] = {
        {"2468013579", 1, "2468013579"}, {"2468013579", 3, "2468013579"}, {"10000044", 3, "10000044"},
        {"80527419", 3, "80527419"},     {"8052741", 0, "<none>"},         {"10000657", 3, "<none>"},
        {"2468013579", 5, "<none>"},
    };
    for (const auto &c : cases) {
        hbx::test::SymbolOptions so;
        so.option_2 = c.check;
        const hbx::test::ElementRow elements =
            hbx::test::element_row(hbx::test::make_symbol(BARCODE_MSI_PLESSEY, c.data, so), 0);
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.data) + " check " + std::to_string(c.check) + (reversed ? " reversed" : ""));
            hbx::test::ScanLineOptions o;
            o.reversed = reversed;
            o.samples_per_module = 4;
            hbx_linear_reset_polyscan(ps.get());
            const LineResult r = decode_line(ps.get(), hbx::test::sample_row(elements, o), 330);
            ASSERT_EQ(r.rc, 0);
            EXPECT_EQ(message(ps.get()), c.message);
        }
    }
}

// The check methods name the check an MSI carries (the first, modulo 10, last; the second, MOD 11
// weighted to 7, or to 9 for method 2, before it), and only those checks open a read: each symbol
// printed with the named checks reads without them, in blurred noisy lines both ways. A digit that
// lost or gained a module to damage leaves the print of another MSI whose other check agrees:
// "80527419" with its MOD 11 digit 0, a dark module over the space after its "1" read "80527499",
// whose modulo-10 digit is 0 (zint's option 1 draws that print); "1234567" with its modulo-10 digit
// 4 read "3234567", whose MOD 11 to 9 is 4 (option 5). Those give no message where the settings
// name the symbol's own check; the digits of a double check were taken as data and a check. The
// lines are read with a quiet zone of half a digit, as a verifier reads them (the suite above).
TEST(MsiSettings, OnlyTheNamedChecksOpenARead)
{
    const struct {
        int mod10, mod11;
        const char *data;
        int zint_check;
        const char *message;
    } cases[] = {
        {1, 0, "2468013579", 1, "2468013579"}, {1, 0, "3234567", 5, "<none>"},
        {0, 1, "80527419", 3, "80527419"},     {0, 1, "80527499", 1, "<none>"},
        {0, 2, "2468013579", 5, "2468013579"}, {0, 2, "80527499", 1, "<none>"},
        {1, 1, "80527419", 4, "80527419"},     {1, 1, "80527499", 1, "<none>"},
        {1, 2, "80527419", 6, "80527419"},     {1, 2, "1234567", 4, "<none>"},
    };
    PolyscanPtr ps = new_polyscan();
    for (const auto &c : cases) {
        ASSERT_EQ(init_msi(2, c.mod10, c.mod11), 0);
        hbx::test::SymbolOptions so;
        so.option_2 = c.zint_check;
        const hbx::test::ElementRow elements =
            hbx::test::element_row(hbx::test::make_symbol(BARCODE_MSI_PLESSEY, c.data, so), 0);
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.data) + " zint check " + std::to_string(c.zint_check) + " methods " +
                         std::to_string(c.mod10) + "," + std::to_string(c.mod11) + (reversed ? " reversed" : ""));
            hbx::test::ScanLineOptions o;
            o.reversed = reversed;
            o.samples_per_module = 2.5, o.blur_sigma = 0.8, o.noise_sigma = 0.01, o.seed = 7;
            hbx_linear_reset_polyscan(ps.get());
            // A line the decoder refuses (a modulo-10 digit named and not agreeing) gives no scan.
            const LineResult r = decode_line(ps.get(), hbx::test::sample_row(elements, o), 330);
            EXPECT_EQ(r.rc == 0 ? message(ps.get()) : "<none>", c.message);
        }
    }
    ASSERT_EQ(init_msi(0, 0, 0), 0); // the defaults back: a library initialised again keeps them
}

// An ITF printed with quiet zones of 2 or 3 modules (narrower than its wide spaces allow, so no
// ITF read) between other print holds a Code 93 frame whose two check characters agree by chance
// ("O7", between wide spaces of the ITF): no line gives it, whatever its phase and direction. A
// Code 93 symbol with zones of 5 modules between the same print still reads.
TEST(Code93Defaults, NoCode93InsideAnItfBetweenOtherPrint)
{
    ASSERT_EQ(hbx_linear_init(nullptr), 0);
    PolyscanPtr ps = new_polyscan();
    const struct {
        int barcode;
        const char *data;
        double zone;
        bool reads;
    } cases[] = {
        {BARCODE_C25INTER, "3141592653589793", 2, false},
        {BARCODE_C25INTER, "3141592653589793", 3, false},
        {BARCODE_CODE93, "CODE93 TEST", 5, true},
    };
    for (const auto &c : cases) {
        hbx::test::ElementRow row = hbx::test::element_row(hbx::test::make_symbol(c.barcode, c.data), 0);
        row.widths.insert(row.widths.begin(), {7.5, c.zone});
        row.widths.insert(row.widths.end(), {c.zone, 7.5});
        for (int phase = 0; phase < 8; ++phase)
            for (bool reversed : {false, true}) {
                SCOPED_TRACE(std::string(c.data) + " zone " + std::to_string(c.zone) + " phase " +
                             std::to_string(phase) + (reversed ? " reversed" : ""));
                hbx::test::ScanLineOptions o;
                o.samples_per_module = 4, o.blur_sigma = 0.7, o.noise_sigma = 0.005;
                o.phase = phase / 8.0, o.reversed = reversed, o.seed = uint32_t(phase + 1);
                hbx_linear_reset_polyscan(ps.get());
                const LineResult r = decode_line(ps.get(), hbx::test::sample_row(row, o), 320);
                if (c.reads) {
                    ASSERT_EQ(r.rc, 0);
                    EXPECT_EQ(message(ps.get()), c.data);
                } else {
                    EXPECT_NE(r.rc, 0) << message(ps.get());
                }
            }
    }
}

namespace {

// The symbol of `data` with the check characters zint gives `checks_of` instead of its own: the
// first len(data) data characters drawn as `data`, C and K as `checks_of` has them (both texts of
// one length).
hbx::test::Symbol code93_with_checks_of(const std::string &data, const std::string &checks_of)
{
    hbx::test::Symbol s = hbx::test::make_symbol(BARCODE_CODE93, data);
    const hbx::test::Symbol other = hbx::test::make_symbol(BARCODE_CODE93, checks_of);
    // Start, the data characters, then C and K, nine modules each.
    const int checks = 9 * (1 + int(data.size()));
    for (int col = checks; col < checks + 18; ++col)
        s.modules[size_t(col)] = other.modules[size_t(col)];
    return s;
}

} // namespace

// A Code 93 symbol carries its check characters C and K, and an MSI symbol read with its last digit
// as the modulo-10 check digit carries that one: a read whose characters do not give them is read
// and graded, with no message. Before, their records were kept and the data transmitted: an MSI
// printed without a check digit ("8052741") gave "805274", its last digit left out as the check; a
// Code 93 of "CODE93-TESC" with the check characters of "CODE93-TEST" (one character changed by a
// streak) gave "CODE93-TESC". The same symbols with their own check characters give their data.
TEST(CarriedCheckCharacters, DisagreeingGiveNoMessage)
{
    ASSERT_EQ(hbx_linear_init(nullptr), 0);
    PolyscanPtr ps = new_polyscan();
    hbx::test::SymbolOptions with_check;
    with_check.option_2 = 1; // modulo-10 check digit
    const struct {
        const char *name;
        hbx::test::Symbol symbol;
        const char *message;
    } cases[] = {
        {"MSI without check digit", hbx::test::make_symbol(BARCODE_MSI_PLESSEY, "8052741"), "<none>"},
        {"MSI with a wrong check digit", hbx::test::make_symbol(BARCODE_MSI_PLESSEY, "12345670"), "<none>"},
        {"MSI with its check digit", hbx::test::make_symbol(BARCODE_MSI_PLESSEY, "8052741", with_check), "8052741"},
        {"Code 93 with another's C and K", code93_with_checks_of("CODE93-TESC", "CODE93-TEST"), "<none>"},
        {"Code 93 with its own C and K", hbx::test::make_symbol(BARCODE_CODE93, "CODE93-TESC"), "CODE93-TESC"},
    };
    for (const auto &c : cases) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reversed ? ", reversed" : ""));
            hbx::test::ScanLineOptions o;
            o.samples_per_module = 4, o.reversed = reversed;
            hbx_linear_reset_polyscan(ps.get());
            const LineResult r = decode_symbol(ps.get(), c.symbol, o);
            ASSERT_EQ(r.rc, 0); // read, and graded when verified
            EXPECT_EQ(message(ps.get()), c.message);
        }
    }
}
