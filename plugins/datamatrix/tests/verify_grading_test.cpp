// Verification end to end: symbols made by zint, rendered with known properties, decoded and
// graded through hbxdmx_verify, read back from the result and the parameter list.
#include "core/plugin_handle.h"
#include "host_context.h"

#include <hbx/ini.h>
#include <hbx/symbol_render.h>

#include <gtest/gtest.h>

#include <zint.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// With the default 8 pixels per module, a module is 80 micrometres wide, the x_dim expected below.
constexpr double kPixelUm = 10.0;
constexpr int kApertureUm = 60;

// Indexes into iso_params. The sequence runs from 0 to kFpd = 11 and then jumps to 17; the direct
// part mark test addresses 12 to 16 by number.
enum { kOverall, kDecode, kSc, kAn, kGnu, kMod, kRm, kUec, kCu, kRmin, kRmax, kFpd, kGrowth = 17 };

// Describes one symbol to print. The defaults give an undamaged 10 x 10 symbol, and a test changes
// only the property it studies.
struct Render {
    std::string data = "123456";
    int size = 0; // zint option_2: 1 = 10 x 10, 2 = 12 x 12
    hbx::test::Placement placement{};
    hbx::test::Scene scene{};
    double margin = 8;
    // Symbol (row from the top, column) modules printed in the other colour.
    std::vector<std::pair<int, int>> flipped;

    Render() { placement.ppm = 8; }
};

// Owns a parsed INI text and releases it through ini_free. The host context holds only the raw
// pointer, so the Store has to outlive the plug-in handle.
struct Store {
    std::unique_ptr<ini, decltype(&ini_free)> s;
    explicit Store(const char *text) : s(ini_parse(text), ini_free) {}
};

// One rendered symbol decoded and verified through a decode-manager handle.
class Verified {
public:
    // Runs the whole chain once: encode, damage, render, initialise, decode, verify. Failures are
    // not reported here; a test must check decoded() before it looks at the result.
    explicit Verified(const Render &r, const char *iniText = "[dmx]\n", const hbx_dpm_ref *dpm = nullptr)
    {
        symbol_ = hbx::test::make_symbol(BARCODE_DATAMATRIX, r.data, {-1, r.size});
        // Damage goes into a copy, so symbol() keeps describing the symbol as encoded.
        hbx::test::Symbol printed = symbol_;
        for (auto [row, col] : r.flipped) {
            uint8_t &m = printed.modules[size_t(row) * size_t(printed.cols) + size_t(col)];
            m = m ? 0 : 1;
        }
        hbx::test::Rendered img = hbx::test::render_single(printed, r.placement, r.scene, r.margin);
        host_.emplace(img.image.width(), img.image.height(), kPixelUm);
        // The host buffers were sized from this same image, so the byte count, two per pixel,
        // matches the source.
        std::memcpy(host_->raw.data(), img.image.get()->data, host_->raw.size() * 2);
        // Nothing is filtered in these tests: the three host images hold identical pixels.
        host_->filtered = host_->raw;
        host_->dpm = host_->raw;
        if (dpm)
            host_->ctx.dpm_ref = *dpm;
        store_ = std::make_unique<Store>(iniText);
        host_->ctx.store = store_->s.get();
        h_ = hbxdmx_init(&host_->ctx, 0, "dmx", nullptr);
        hbxdmx_decode(h_, kApertureUm, nullptr);
        TDecMgrDecodeInfo info{};
        // When there is no result 0, verification is skipped and the message stays empty.
        if (hbxdmx_get_dec_info(h_, &info, 0) == 0) {
            // The buffer must have its full length before the call writes the message into it.
            message_.resize(size_t(info.MessageLength));
            hbxdmx_get_tx_msg(h_, message_.data(), 0);
            hbxdmx_verify(h_, 0, kApertureUm, -1);
        }
    }
    // The list is released through the handle, so it goes first. Both calls run before the members
    // are destroyed, while the context and the INI store still exist.
    ~Verified()
    {
        if (list_)
            hbxdmx_free_param_list(h_, list_, count_, 0);
        hbxdmx_free(h_);
    }
    // A copy would release the same handle and list a second time.
    Verified(const Verified &) = delete;
    Verified &operator=(const Verified &) = delete;

    // Needs a result that was also graded, so it is false when verification was skipped. result()
    // throws on an empty list, hence the ASSERT_TRUE on this in the tests.
    bool decoded() const { return !h_->results.empty() && h_->results[0].graded == 1; }
    const std::string &message() const { return message_; }
    const DMXResult &result() const { return h_->results.at(0); }
    const ISOParameter &slot(int k) const { return result().iso_params[k]; }
    const hbx::test::Symbol &symbol() const { return symbol_; }

    // Fetches the parameter list on first use and keeps it for later calls; the ids come back in
    // list order.
    std::vector<int> listIds()
    {
        if (!list_)
            count_ = hbxdmx_get_param_list(h_, &list_, 0);
        std::vector<int> ids;
        for (int k = 0; k < count_; ++k)
            ids.push_back(list_[k].param.id);
        return ids;
    }
    // Calls listIds() only to make sure the list is loaded. Returns the first match or null; the
    // pointer belongs to the list and is valid as long as this object.
    const hbx_param *entry(int id)
    {
        listIds();
        for (int k = 0; k < count_; ++k)
            if (list_[k].param.id == id)
                return &list_[k].param;
        return nullptr;
    }

private:
    hbx::test::Symbol symbol_;
    // Optional because the context needs the image size, which is known only after rendering.
    std::optional<HostContext> host_;
    std::unique_ptr<Store> store_;
    DMXPluginHandle *h_ = nullptr;
    std::string message_;
    THBXTopLevelParam *list_ = nullptr;
    int count_ = 0;
};

TEST(VerifyGrading, CleanRenderGradesFourWithEveryParameter)
{
    Verified v(Render{});
    ASSERT_TRUE(v.decoded());
    EXPECT_EQ(v.message(), "123456");
    EXPECT_EQ(v.result().overall_grade, 4.0);
    EXPECT_EQ(v.result().iso, 1);
    for (int k : {kDecode, kSc, kAn, kGnu, kMod, kRm, kUec, kFpd, kGrowth})
        EXPECT_EQ(v.slot(k).grade, 4.0) << k;
    // A value of -2 marks a slot that was not measured, as the banded and direct part mark tests
    // show, so not being negative means it was filled.
    for (int k : {kSc, kAn, kGnu, kUec, kCu, kRmin, kRmax, kGrowth})
        EXPECT_GE(v.slot(k).value, 0.0) << k;
    for (double g : v.result().fpd_grades)
        EXPECT_EQ(g, 4.0);
    EXPECT_NEAR(v.result().x_dim, 80.0, 1.0);
    EXPECT_EQ(v.result().rows_m2, 10);
    // The module list includes a ring one module wide around the symbol: (10 + 2) x (10 + 2) =
    // 144.
    EXPECT_EQ(v.result().module_count, 144);
    // The default list: continuous values, growth instead of reflectance margin.
    const std::vector<int> ids{
        hbx_param_matrix_size, hbx_param_overall, hbx_param_decode, hbx_param_symbol_contrast,
        hbx_param_axial_nonuniformity, hbx_param_grid_nonuniformity, hbx_param_modulation,
        hbx_param_unused_error_correction, hbx_param_contrast_uniformity, hbx_param_rmin, hbx_param_rmax,
        hbx_param_fixed_pattern_damage, hbx_param_growth, hbx_param_xdim, hbx_param_ydim, hbx_param_xgain,
        hbx_param_ygain, hbx_param_codeword, hbx_param_encodation, hbx_param_module_list,
    };
    EXPECT_EQ(v.listIds(), ids);
    EXPECT_EQ(v.entry(hbx_param_codeword)->child_count, 8); // 3 data and 5 check codewords
    EXPECT_EQ(v.entry(hbx_param_module_list)->child_count, 144);
    EXPECT_EQ(v.entry(hbx_param_modulation)->child_count, 8);
}

TEST(VerifyGrading, BandedListHasReflectanceMarginAndNoGrowth)
{
    Verified v(Render{}, "[dmx]\ncontinuousGrading=0\n");
    ASSERT_TRUE(v.decoded());
    EXPECT_EQ(v.result().overall_grade, 4.0);
    const std::vector<int> ids = v.listIds();
    // The length equals that of the default list, since one entry leaves and another joins. The
    // assertion also guards the index below.
    ASSERT_EQ(ids.size(), 20u);
    EXPECT_EQ(ids[7], hbx_param_reflectance_margin);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), int(hbx_param_growth)), 0);
    EXPECT_EQ(v.slot(kGrowth).value, -2.0);
    EXPECT_EQ(v.entry(hbx_param_symbol_contrast)->p.iso.grade.type, hbx_type_int);
}

TEST(VerifyGrading, SymbolContrastOfKnownReflectances)
{
    struct Case {
        double dark, light;
        const char *ini;
        double sc, grade;
    };
    // Contrast is light minus dark, such as 0.80 - 0.05 = 0.75. The last two cases print the same
    // symbol: 0.50 earns 2.6 on the continuous scale but only 2.0 in whole grades.
    const Case cases[] = {
        {0.05, 0.80, "[dmx]\n", 0.75, 4.0},
        {0.20, 0.70, "[dmx]\n", 0.50, 2.6},
        {0.20, 0.70, "[dmx]\ncontinuousGrading=0\n", 0.50, 2.0},
    };
    for (const Case &c : cases) {
        Render r;
        // Scales reflectance 0..1 to 16-bit grey; adding 0.5 rounds to nearest, so 0.05 gives
        // 3277.
        r.placement.dark = uint16_t(c.dark * 65535 + 0.5);
        r.placement.light = uint16_t(c.light * 65535 + 0.5);
        Verified v(r, c.ini);
        ASSERT_TRUE(v.decoded()) << c.dark;
        EXPECT_NEAR(v.slot(kSc).value, c.sc, 0.002) << c.dark;
        EXPECT_DOUBLE_EQ(v.slot(kSc).grade, c.grade) << c.dark;
    }
}

TEST(VerifyGrading, StretchedSymbolAxialNonUniformity)
{
    Render r;
    r.placement.ppm = 12;
    // Modules become 12.96 pixels wide and stay 12 high; the measure is the difference of the two
    // over their mean.
    r.placement.stretch_x = 1.08;
    Verified v(r, "[dmx]\ncontinuousGrading=0\n");
    ASSERT_TRUE(v.decoded());
    // 0.08 / 1.04 = 0.077.
    EXPECT_NEAR(v.slot(kAn).value, 0.077, 0.003);
    EXPECT_NEAR(v.result().x_dim / v.result().y_dim, 1.08, 0.005);
    EXPECT_EQ(v.slot(kAn).grade, 3.0);
}

TEST(VerifyGrading, OneDamagedCodewordHalvesUnusedErrorCorrection)
{
    Verified clean{Render{}};
    ASSERT_TRUE(clean.decoded());
    // Refers into the clean result, so clean has to stay alive until the last comparison below.
    const DMXCodeword &cw = clean.result().codewords.items[1];
    // The bit positions count along grid rows that include the ring on both sides: 10 + 2 = 12.
    const int width = clean.result().cols_m2 + 2;
    Render r;
    // With width 12, position 27 is column 3 of grid row 2, which is symbol row 10 - 2 = 8 and
    // column 2.
    for (int bit : cw.bits) {
        // Grid column c and row k (row 0 beside the bottom leg) to the symbol's row and column.
        const int c = bit % width, k = bit / width;
        r.flipped.push_back({clean.symbol().rows - k, c - 1});
    }
    Verified v(r);
    ASSERT_TRUE(v.decoded());
    EXPECT_EQ(v.message(), "123456");
    // 10 x 10: 5 check codewords, one kept for detection: 1 - 2 / 4.
    EXPECT_DOUBLE_EQ(v.slot(kUec).value, 0.5);
    EXPECT_DOUBLE_EQ(v.slot(kUec).grade, 3.0);
    // All eight modules were flipped, so the raw codeword is the complement, while error
    // correction restores the original value.
    EXPECT_EQ(v.result().codewords.items[1].read, cw.read ^ 0xFF);
    EXPECT_EQ(v.result().codewords.items[1].corrected, cw.corrected);
}

TEST(VerifyGrading, DamagedFinderLowersFixedPatternDamage)
{
    struct Case {
        int size;              // zint option_2
        std::vector<int> rows; // symbol rows (from the top) of the left leg printed light
        double leg, fpd;
    };
    const Case cases[] = {
        // 12 x 12: the left leg segment holds 13 modules; one wrong: 4 - (1/13) / 0.09 = 3.1.
        {2, {6}, 3.1, 3.1},
        // 16 x 16: four wrong in a row break the leg.
        {4, {2, 3, 4, 5}, 0.0, 0.0},
    };
    for (const Case &c : cases) {
        Render r;
        r.size = c.size;
        // Column 0 is the left leg and carries no data, so the message still reads correctly.
        for (int row : c.rows)
            r.flipped.push_back({row, 0});
        Verified v(r);
        ASSERT_TRUE(v.decoded()) << c.size;
        EXPECT_EQ(v.message(), "123456");
        EXPECT_DOUBLE_EQ(v.result().fpd_grades[0], c.leg) << c.size;
        EXPECT_DOUBLE_EQ(v.slot(kFpd).grade, c.fpd) << c.size;
        // The damage touches nothing but the finder, so this grade is the lowest and sets the
        // overall grade.
        EXPECT_DOUBLE_EQ(v.result().overall_grade, c.fpd) << c.size;
    }
}

TEST(VerifyGrading, GrownModulesPrintGrowth)
{
    Render r;
    r.placement.ppm = 10;
    r.placement.growth_px = 1.0;
    Verified v(r);
    ASSERT_TRUE(v.decoded());
    // 0.20 of a ten-pixel module is two pixels, twice growth_px.
    EXPECT_NEAR(v.slot(kGrowth).value, 0.20, 0.025);
    EXPECT_EQ(v.result().h_growth_status, 0);
    EXPECT_NEAR(v.result().h_growth, 0.20, 0.025);
    const hbx_param *gain = v.entry(hbx_param_xgain);
    ASSERT_NE(gain, nullptr);
    // Numerically 100 times h_growth, with the tolerance scaled alike.
    EXPECT_NEAR(gain->p.dim.second.u.d.value, 20.0, 2.5);
}

TEST(VerifyGrading, SymbolTouchingTheBorderGradesDecodeZero)
{
    // Half a module of quiet zone and no margin: the ring reaches out of the image.
    Render r;
    // At 8 pixels per module this leaves 4 pixels beside the symbol, while the ring needs 8.
    r.placement.quiet_zone = 0.5;
    r.margin = 0;
    Verified v(r);
    ASSERT_TRUE(v.decoded());
    EXPECT_EQ(v.message(), "123456");
    // A readable message is not enough: the decode grade drops to zero and takes the overall grade
    // with it.
    EXPECT_EQ(v.slot(kDecode).grade, 0.0);
    EXPECT_EQ(v.result().overall_grade, 0.0);
    EXPECT_EQ(v.result().iso, 0);
}

TEST(VerifyGrading, DirectPartMarkList)
{
    // The expected contrast and means follow from these numbers, not from the rendered pixels,
    // which is why they can be compared to within 1e-9.
    hbx_dpm_ref dpm{};
    dpm.reference = 1.0;
    dpm.light_mean = 52000;
    dpm.dark_mean = 6000;
    dpm.threshold = 29000;
    dpm.stick_len = -1;
    Verified v(Render{}, "[dmx]\n", &dpm);
    ASSERT_TRUE(v.decoded());
    for (int k : {kSc, kMod, kRmin, kRmax, kGrowth})
        EXPECT_EQ(v.slot(k).value, -2.0) << k;
    // (ML - MD) / ML = 0.885: 20 x 0.885 - 2, limited to 4.
    EXPECT_NEAR(v.slot(12).value, 46000.0 / 52000.0, 1e-9);
    EXPECT_EQ(v.slot(12).grade, 4.0);
    EXPECT_GE(v.slot(13).grade, 0.0);
    // Means are reported as a fraction of full scale: 6000 / 65535 is about 0.092.
    EXPECT_NEAR(v.slot(14).value, 6000.0 / 65535.0, 1e-9);
    EXPECT_NEAR(v.slot(15).value, 52000.0 / 65535.0, 1e-9);
    EXPECT_GE(v.slot(16).value, 0.0);
    const std::vector<int> ids = v.listIds();
    const std::vector<int> head{hbx_param_matrix_size, hbx_param_overall, hbx_param_decode, hbx_param_cell_contrast,
                                hbx_param_rtarget, hbx_param_axial_nonuniformity, hbx_param_grid_nonuniformity,
                                hbx_param_cell_modulation, hbx_param_unused_error_correction,
                                hbx_param_contrast_uniformity, hbx_param_mean_dark, hbx_param_mean_light,
                                hbx_param_fixed_pattern_damage};
    // Guards the iterator range below. Only the start of the list is compared in full; the rest is
    // checked at single places.
    ASSERT_GE(ids.size(), head.size());
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + long(head.size())), head);
    EXPECT_EQ(ids[ids.size() - 4], hbx_param_dot_connecting);
    const hbx_param *fpd = v.entry(hbx_param_fixed_pattern_damage);
    EXPECT_EQ(fpd->children[5].id, hbx_param_dmx_fpd_distributed_damage);
}

TEST(VerifyGrading, ModuleValuesReportFiles)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "hbxdmx_verify_report";
    // A failed assertion leaves the test before the clean-up at its end, so files from such a run
    // are removed here and cannot satisfy the counts.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string base = (dir / "modvalues").string();
    // A file that does not exist reads as empty text, so the counts that expect a match then fail.
    auto read = [](const std::filesystem::path &p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    auto count = [](const std::string &text, const std::string &what) {
        size_t n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
            ++n;
        return n;
    };
    Render r;
    r.size = 2; // 12 x 12
    {
        // The modarray value selects the report: 55 writes modvalues.html and 1, further down,
        // modvalues.txt, both from the same base name.
        const std::string ini = "[dmx]\nmodarray=55\nmodoutfile=" + base + "\n";
        Verified v(r, ini.c_str());
        ASSERT_TRUE(v.decoded());
        EXPECT_EQ(v.result().module_count, 196);
        EXPECT_EQ(v.result().rows_m2, 12);
        EXPECT_EQ(v.result().cols_m2, 12);
        const std::string html = read(dir / "modvalues.html");
        // Three tables, each covering the 14 x 14 grid of a 12 x 12 symbol with its ring: 14 rows
        // and 196 cells apiece.
        EXPECT_EQ(count(html, "<h2>"), 3u);
        EXPECT_EQ(count(html, "\t\t<tr>\n"), 3u * 14u);
        EXPECT_EQ(count(html, "<td class="), 3u * 196u);
        // A clean symbol: nothing read wrong, every module of the modulation table graded 4.
        EXPECT_EQ(count(html, ">*</td>"), 0u);
        // A lower bound, as only the 12 x 12 = 144 modules of the symbol itself are counted on to
        // have this class.
        EXPECT_GE(count(html, "class=\"grade-4\""), 144u);
    }
    {
        const std::string ini = "[dmx]\nmodarray=1\nmodoutfile=" + base + "\n";
        Verified v(r, ini.c_str());
        ASSERT_TRUE(v.decoded());
        const std::string text = read(dir / "modvalues.txt");
        EXPECT_EQ(count(text, ") \n"), 14u); // the centre line of every grid row
        EXPECT_EQ(count(text, "("), 196u);
        EXPECT_EQ(count(text, "["), 196u);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
