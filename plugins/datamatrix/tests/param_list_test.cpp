// The parameter list of a graded symbol, read back through the exported functions by byte
// offsets (param_list_reader.c) as the application reads it.
#include "core/plugin_handle.h"
#include "host_context.h"
#include <hbx/param_list_reader.h>

#include <hbx/ini.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The ring adds one module on each side of the 12, so the grid has 14 x 14 = 196 modules. A module
// index is column + row * kGrid: kWrongBit is 5 + 6 * 14 = 89 and kLowest is 91.
constexpr int kGrid = 14; // a 12 x 12 symbol with its ring

// Module indices the fixture gives special flags.
constexpr int kCorner = 1 + 1 * kGrid;   // L corner: left and bottom leg
constexpr int kWrongBit = 5 + 6 * kGrid; // a codeword bit read wrong
constexpr int kLowest = 7 + 6 * kGrid;   // module of lowest modulation, also a codeword bit

// Zero-filled C memory: fields and trailing bytes the fixture does not set read as 0, and the
// block suits free() rather than delete.
template <class T>
T *callocArray(size_t n)
{
    return static_cast<T *>(std::calloc(n, sizeof(T)));
}

// A result as a verification of a 12 x 12 symbol leaves it (arrays calloc'ed: the handle frees them).
DMXResult gradedResult(bool dpm)
{
    // The reset comes first because it writes the fields' unmeasured defaults; run later, it would
    // undo the values set below. UnverifiedSymbolListsResetValues lists a result that has had the
    // reset alone.
    DMXResult r{};
    hbx::dmx::plugin::reset_result(r);
    r.graded = 1;
    r.iso = 1;
    r.overall_grade = 3.1;
    // Each slot is a value and a grade. A value of -2 or a grade of -1 marks that half as absent:
    // {-2, 3.1} lists a grade without a value, {0.62, -1} a value without a grade. Values are
    // fractions here and percentages in the list, so 0.756 becomes 75.6.
    const ISOParameter slots[DMX_ISO_SLOTS] = {
        {-2, 3.1}, {-2, 4.0}, {0.756, 4.0}, {0.0772, 3.1}, {0.12, 4.0}, {-2, 3.5}, {-2, 3.7}, {1.0, 4.0},
        {0.62, -1}, {0.05, -1}, {0.81, -1}, {-2, 3.1}, {-2, -1}, {-2, -1}, {-2, -1}, {-2, -1}, {-2, -1},
        {0.034, 4.0},
    };
    std::copy(std::begin(slots), std::end(slots), r.iso_params);
    // A direct part mark swaps contrast, modulation, Rmin, Rmax and growth for the measures in
    // slots 12 to 16. Slot 6, the reflectance margin, keeps its 3.7, yet DirectPartMarkList
    // expects no entry for it.
    if (dpm) {
        r.iso_params[2] = r.iso_params[5] = r.iso_params[9] = r.iso_params[10] = r.iso_params[17] = {-2, -1};
        r.iso_params[12] = {0.55, 4.0};
        r.iso_params[13] = {-2, 3.2};
        r.iso_params[14] = {0.21, -1};
        r.iso_params[15] = {0.74, -1};
        r.iso_params[16] = {0.83, 4.0};
        r.dpm.reference = 1.0;
        r.dpm.stick_len = 3;
    }
    // The grades are in the order of the fixed-pattern children: 3.1 is read back from child 0 and
    // 3.6 from child 5.
    const double fpd[6] = {3.1, 4, 4, 4, 4, 3.6};
    std::copy(std::begin(fpd), std::end(fpd), r.fpd_grades);
    // Both dimensions are fractional, so whole-micrometre rounding shows: 250.4 is listed as 250.
    // The gain must come from the unrounded value, 0.034 x 250.4 = 8.51, listed as 9.
    r.x_dim = 250.4;
    r.y_dim = 249.6;
    r.h_growth = 0.034;
    r.h_growth_status = 0;
    r.v_growth = 0.02;
    r.v_growth_status = 0;
    r.rows_m2 = r.cols_m2 = 12;
    // The count includes the ring, so it is 196 and not the 144 modules of the 12 x 12 symbol; the
    // module list gets one child for each.
    r.module_count = kGrid * kGrid;
    r.modules = callocArray<DMXModuleInfo>(size_t(r.module_count));
    for (int k = 0; k < r.module_count; ++k) {
        DMXModuleInfo &m = r.modules[k];
        // Centres are 10 units apart, starting at 5. kLowest, in column 7 and row 6, is therefore
        // at (75, 65), the location its codeword bit must report.
        m.centre = {10.0 * (k % kGrid) + 5, 10.0 * (k / kGrid) + 5};
        m.modulation = m.modulation_if_right = 0.8;
        m.modulation_grade = m.modulation_grade_if_right = 4.0;
        m.grid = 0.05;
        m.grid_grade = 4.0;
        m.reflectance = 50000;
    }
    // Two flag bits at once: the corner belongs to both legs, and its module entry must name the
    // left and the bottom one.
    r.modules[kCorner].flags = 0x3;
    r.modules[kWrongBit].flags = 0x20;
    r.modules[kWrongBit].sampled = 1;
    // Only the "if right" pair drops to 0; the plain modulation grade stays 4.0. This separates
    // the two sources: the codeword's modulation grade must ignore the 0, while the
    // error-correction and reflectance-margin entries of this module must show it.
    r.modules[kWrongBit].modulation_if_right = 0.0;
    r.modules[kWrongBit].modulation_grade_if_right = 0.0;
    r.modules[kLowest].flags = 0x20 | 0x40;
    // 0.354 is listed as 35.4 percent. The grade of 2.5 is the lowest in codeword 0 and so becomes
    // that codeword's grade; the banded list truncates it to 2.
    r.modules[kLowest].modulation = r.modules[kLowest].modulation_if_right = 0.354;
    r.modules[kLowest].modulation_grade = r.modules[kLowest].modulation_grade_if_right = 2.5;

    r.codewords.count = 2;
    r.codewords.items = callocArray<DMXCodeword>(2);
    // Read value, corrected value, then the eight module indices, highest bit first. 0x81 and 0x80
    // differ in the last bit alone, so child 7 of the codeword must show 1 read and 0 corrected.
    r.codewords.items[0] = {0x81, 0x80, {60, 61, 62, 63, 64, kWrongBit, 66, kLowest}};
    // The last bit lies outside the module array: its child slot stays unset.
    r.codewords.items[1] = {0x31, 0x31, {100, 101, 102, 103, 104, 105, 106, 9999}};
    r.encodation.count = 1;
    r.encodation.items = callocArray<DMXEncodationSegment>(1);
    r.encodation.items[0].mode = 0;
    r.encodation.items[0].length = 6;
    // Seven zeroed bytes for six characters leave a terminator after the text, while length stays
    // 6.
    r.encodation.items[0].bytes = callocArray<char>(7);
    std::memcpy(r.encodation.items[0].bytes, "123456", 6);
    return r;
}

// Owns the parsed INI text and releases it through ini_free.
struct Store {
    std::unique_ptr<ini, decltype(&ini_free)> s;
    explicit Store(const char *text) : s(ini_parse(text), ini_free) {}
};

// A plug-in handle holding one result; with INI text, a decode-manager handle reading it.
class ListHost {
public:
    // The handle takes over the result's arrays along with the result, so the return value of one
    // gradedResult() call must go to one host only.
    explicit ListHost(DMXResult r, const char *iniText = nullptr) : host_(16, 16, 10.0)
    {
        if (iniText) {
            store_ = std::make_unique<Store>(iniText);
            host_.ctx.store = store_->s.get();
            h_ = hbxdmx_init(&host_.ctx, 0, "dmx", nullptr);
        } else {
            h_ = hbxdmx_test_init();
        }
        h_->results.push_back(r);
    }
    // The list goes first, since freeing it needs the handle. The store and the context are
    // members, destroyed after this body, so they outlive the handle that was given them.
    ~ListHost()
    {
        if (list_)
            hbxdmx_free_param_list(h_, list_, count_, 0);
        hbxdmx_free(h_);
    }
    // Call this once, before any reader below. A second call would overwrite list_, and the
    // destructor frees only the last list.
    int get()
    {
        count_ = hbxdmx_get_param_list(h_, &list_, 0);
        return count_;
    }
    // An empty path makes the view that of the entry itself.
    param_list_view entry(int i) const
    {
        param_list_view v;
        param_list_view_at(list_, i, nullptr, 0, &v);
        return v;
    }
    // Follows child indices down from entry i: {0, 7} is the eighth child of the first child. A
    // step outside a child array fails the test here.
    param_list_view node(int i, std::vector<int> path) const
    {
        param_list_view v;
        EXPECT_EQ(param_list_view_at(list_, i, path.data(), int(path.size()), &v), 0);
        return v;
    }
    std::vector<int> ids() const
    {
        std::vector<int> out;
        for (int i = 0; i < count_; ++i)
            out.push_back(entry(i).id);
        return out;
    }
    // Returns -1 for an absent id, which the tests use to prove an omission. Do not pass that -1
    // on to entry().
    int indexOf(int id) const
    {
        for (int i = 0; i < count_; ++i)
            if (entry(i).id == id)
                return i;
        return -1;
    }
    DMXPluginHandle *handle() { return h_; }
    // Reads the handle's copy, not the constructor argument: building the list records
    // continuous_flag and dpm_flag there.
    const DMXResult &result() const { return h_->results[0]; }

private:
    HostContext host_;
    std::unique_ptr<Store> store_;
    DMXPluginHandle *h_ = nullptr;
    THBXTopLevelParam *list_ = nullptr;
    int count_ = 0;
};

// Fixes the entry order that the other tests rely on when they use bare positions, such as 6 for
// modulation, 11 for fixed pattern damage and 19 for the module list.
TEST(ParamList, DefaultListIsContinuous)
{
    ListHost host(gradedResult(false));
    ASSERT_EQ(host.get(), 20);
    const std::vector<int> ids{
        hbx_param_matrix_size, hbx_param_overall, hbx_param_decode, hbx_param_symbol_contrast,
        hbx_param_axial_nonuniformity, hbx_param_grid_nonuniformity, hbx_param_modulation,
        hbx_param_unused_error_correction, hbx_param_contrast_uniformity, hbx_param_rmin, hbx_param_rmax,
        hbx_param_fixed_pattern_damage, hbx_param_growth, hbx_param_xdim, hbx_param_ydim, hbx_param_xgain,
        hbx_param_ygain, hbx_param_codeword, hbx_param_encodation, hbx_param_module_list,
    };
    EXPECT_EQ(host.ids(), ids);
    const std::vector<int> categories{1, 4, 4, 4, 4, 4, 4, 4, 4, 1, 1, 4, 4, 1, 1, 1, 1, 5, 5, 6};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(host.entry(i).category, categories[size_t(i)]) << i;
    EXPECT_EQ(host.result().continuous_flag, 1);
    EXPECT_EQ(host.result().dpm_flag, 0);

    // Values in percent and grades as one-decimal doubles.
    const param_list_view sc = host.entry(3);
    EXPECT_EQ(sc.kind, 1);
    EXPECT_EQ(sc.valid, 1);
    EXPECT_EQ(sc.counted, 1);
    EXPECT_EQ(sc.value_type, 1);
    EXPECT_EQ(sc.value_decimals, 1);
    EXPECT_DOUBLE_EQ(sc.value, 75.6);
    EXPECT_EQ(sc.grade_type, 1);
    EXPECT_DOUBLE_EQ(sc.grade, 4.0);
    const param_list_view overall = host.entry(1);
    EXPECT_EQ(overall.has_value, 0);
    EXPECT_DOUBLE_EQ(overall.grade, 3.1);
    const param_list_view cu = host.entry(8);
    EXPECT_EQ(cu.has_grade, 0);
    EXPECT_DOUBLE_EQ(cu.value, 62.0);
    const param_list_view rmin = host.entry(9);
    EXPECT_EQ(rmin.kind, 3);
    EXPECT_EQ(rmin.value_type, 1);
    EXPECT_DOUBLE_EQ(rmin.value, 5.0);
    EXPECT_DOUBLE_EQ(host.entry(12).value, 3.4); // growth 0.034

    const param_list_view size = host.entry(0);
    EXPECT_EQ(size.kind, 9);
    EXPECT_EQ(std::string(size.text, size_t(size.text_length)), "12x12");
    EXPECT_EQ(size.child_count, 2);
    EXPECT_EQ(host.node(0, {0}).id, hbx_param_rows);
    EXPECT_DOUBLE_EQ(host.node(0, {1}).value, 12);

    // Dimensions in whole micrometres; the gain as micrometres and percent.
    EXPECT_EQ(host.entry(13).unit, 0);
    EXPECT_DOUBLE_EQ(host.entry(13).value, 250);
    const param_list_view xgain = host.entry(15);
    EXPECT_EQ(xgain.kind, 2);
    EXPECT_DOUBLE_EQ(xgain.value, 9); // 0.034 x 250.4 = 8.51
    // The low flag bit goes with the second number, here the growth of 0.034 as 3.4 percent.
    EXPECT_EQ(xgain.flags & 1, 1);
    EXPECT_DOUBLE_EQ(xgain.second, 3.4);
}

TEST(ParamList, ModulationCarriesCodewordsAndBits)
{
    ListHost host(gradedResult(false));
    host.get();
    const int mod = 6;
    EXPECT_EQ(host.entry(mod).child_count, 2);
    const param_list_view cw0 = host.node(mod, {0});
    EXPECT_EQ(cw0.id, hbx_param_codeword);
    EXPECT_EQ(cw0.instance, 1);
    EXPECT_EQ(cw0.has_value, 0);
    EXPECT_DOUBLE_EQ(cw0.grade, 2.5); // the lowest module grade of the codeword
    // Modules 100 to 106 all have grade 4.0, and the index 9999 must not pull the minimum down.
    EXPECT_DOUBLE_EQ(host.node(mod, {1}).grade, 4.0);
    const param_list_view bit = host.node(mod, {0, 7});
    EXPECT_EQ(bit.id, hbx_param_module_info);
    EXPECT_EQ(bit.instance, 8);
    EXPECT_EQ(bit.location_type, 2);
    EXPECT_DOUBLE_EQ(bit.x, 75);
    EXPECT_DOUBLE_EQ(bit.y, 65);
    EXPECT_DOUBLE_EQ(bit.value, 35.4);
    EXPECT_DOUBLE_EQ(bit.grade, 2.5);
    // The bit outside the module array keeps its child slot, so the codeword still has eight
    // positions, but the slot's kind is -1. In the codeword list further down, the same bit only
    // lacks a location.
    EXPECT_EQ(host.node(mod, {1, 7}).kind, -1);

    // The codeword list: read and corrected values, per bit.
    const int list = 17;
    EXPECT_EQ(host.entry(list).kind, 5);
    const param_list_view c0 = host.node(list, {0});
    EXPECT_EQ(c0.kind, 4);
    EXPECT_EQ(c0.first_int, 0x81);
    EXPECT_EQ(c0.second_int, 0x80);
    EXPECT_EQ(c0.instance, 1);
    const param_list_view b7 = host.node(list, {0, 7});
    EXPECT_EQ(b7.first_int, 1);
    EXPECT_EQ(b7.second_int, 0);
    EXPECT_EQ(b7.location_type, 2);
    EXPECT_EQ(host.node(list, {0, 0}).first_int, 1);
    EXPECT_EQ(host.node(list, {1, 7}).location_type, 0);

    const param_list_view seg = host.node(18, {0});
    EXPECT_EQ(seg.id, hbx_param_dmx_encodation_ascii);
    EXPECT_EQ(std::string(seg.text), "123456");
}

TEST(ParamList, FixedPatternChildrenAndModuleList)
{
    ListHost host(gradedResult(false));
    host.get();
    const int fpd = 11;
    ASSERT_EQ(host.entry(fpd).child_count, 6);
    const int fpdIds[6] = {hbx_param_dmx_fpd_L_left, hbx_param_dmx_fpd_L_bottom, hbx_param_dmx_fpd_quiet_left,
                           hbx_param_dmx_fpd_quiet_bottom, hbx_param_dmx_fpd_clocks, hbx_param_dmx_fpd_average};
    for (int k = 0; k < 6; ++k) {
        const param_list_view c = host.node(fpd, {k});
        EXPECT_EQ(c.id, fpdIds[k]);
        EXPECT_EQ(c.has_value, 0);
        EXPECT_EQ(c.counted, 1);
    }
    EXPECT_DOUBLE_EQ(host.node(fpd, {0}).grade, 3.1);
    EXPECT_DOUBLE_EQ(host.node(fpd, {5}).grade, 3.6);

    const int mods = 19;
    ASSERT_EQ(host.entry(mods).child_count, kGrid * kGrid);
    struct Expect {
        int module;
        std::vector<int> ids;
    };
    // Module 0 is a ring module without flags and lists its grid value alone. The corner has the
    // same grid value and grade, yet lists the damage entries instead.
    const Expect expect[] = {
        {0, {hbx_param_grid_nonuniformity}},
        {kCorner, {hbx_param_fixed_pattern_damage, hbx_param_dmx_fpd_L_left, hbx_param_dmx_fpd_L_bottom}},
        // Continuous values: no reflectance margin; the wrong bit counts against error correction.
        {kWrongBit, {hbx_param_grid_nonuniformity, hbx_param_unused_error_correction}},
        {kLowest, {hbx_param_grid_nonuniformity, hbx_param_contrast_uniformity}},
    };
    for (const Expect &e : expect) {
        const param_list_view m = host.node(mods, {e.module});
        EXPECT_EQ(m.kind, 6) << e.module;
        EXPECT_EQ(m.location_type, 2);
        ASSERT_EQ(m.child_count, int(e.ids.size())) << e.module;
        for (size_t k = 0; k < e.ids.size(); ++k)
            EXPECT_EQ(host.node(mods, {e.module, int(k)}).id, e.ids[k]) << e.module;
    }
    const param_list_view grid = host.node(mods, {0, 0});
    EXPECT_DOUBLE_EQ(grid.value, 5.0);
    EXPECT_DOUBLE_EQ(grid.grade, 4.0);
    const param_list_view uec = host.node(mods, {kWrongBit, 1});
    EXPECT_DOUBLE_EQ(uec.value, 0.0);
    EXPECT_DOUBLE_EQ(uec.grade, 0.0);
    EXPECT_EQ(uec.has_grade, 1);
    // The contrast uniformity child of a module carries that module's modulation, 0.354 as 35.4,
    // not the symbol's 62.
    EXPECT_DOUBLE_EQ(host.node(mods, {kLowest, 1}).value, 35.4);
}

TEST(ParamList, BandedListRoundsAndAddsReflectanceMargin)
{
    ListHost host(gradedResult(false), "[dmx]\ncontinuousGrading=0\n");
    // Still 20 entries: growth drops out and the reflectance margin comes in at 7. Positions 7 to
    // 11 of the default list move up by one, so Rmin is now at 10, while the module list stays at
    // 19.
    ASSERT_EQ(host.get(), 20);
    EXPECT_EQ(host.result().continuous_flag, 0);
    EXPECT_EQ(host.indexOf(hbx_param_growth), -1);
    EXPECT_EQ(host.indexOf(hbx_param_reflectance_margin), 7);
    const param_list_view sc = host.entry(3);
    EXPECT_EQ(sc.value_type, 0);
    EXPECT_DOUBLE_EQ(sc.value, 76); // 75.6 rounded
    EXPECT_EQ(sc.grade_type, 0);
    const param_list_view an = host.entry(4);
    EXPECT_DOUBLE_EQ(an.value, 8);  // 7.72 rounded
    EXPECT_DOUBLE_EQ(an.grade, 3);  // 3.1 truncated
    EXPECT_DOUBLE_EQ(host.entry(7).grade, 3); // reflectance margin 3.7 truncated
    EXPECT_EQ(host.entry(10).value_type, 0);
    EXPECT_DOUBLE_EQ(host.entry(10).value, 5); // Rmin 5 %
    // The codeword bit module lists the reflectance margin before the error-correction entry.
    const param_list_view wrong = host.node(19, {kWrongBit});
    ASSERT_EQ(wrong.child_count, 3);
    EXPECT_EQ(host.node(19, {kWrongBit, 1}).id, hbx_param_reflectance_margin);
    // The margin uses the "if right" grade, 0 for this module, although its plain modulation grade
    // is 4.0.
    EXPECT_DOUBLE_EQ(host.node(19, {kWrongBit, 1}).grade, 0);
    EXPECT_EQ(host.node(19, {kLowest, 1}).id, hbx_param_reflectance_margin);
    EXPECT_DOUBLE_EQ(host.node(19, {kLowest, 1}).grade, 2);
}

TEST(ParamList, DirectPartMarkList)
{
    // The setting asks for banded grading on purpose, to show that a direct part mark overrides
    // it.
    ListHost host(gradedResult(true), "[dmx]\ncontinuousGrading=0\n");
    ASSERT_EQ(host.get(), 21);
    const std::vector<int> ids{
        hbx_param_matrix_size, hbx_param_overall, hbx_param_decode, hbx_param_cell_contrast, hbx_param_rtarget,
        hbx_param_axial_nonuniformity, hbx_param_grid_nonuniformity, hbx_param_cell_modulation,
        hbx_param_unused_error_correction, hbx_param_contrast_uniformity, hbx_param_mean_dark,
        hbx_param_mean_light, hbx_param_fixed_pattern_damage, hbx_param_xdim, hbx_param_ydim, hbx_param_xgain,
        hbx_param_ygain, hbx_param_dot_connecting, hbx_param_codeword, hbx_param_encodation,
        hbx_param_module_list,
    };
    EXPECT_EQ(host.ids(), ids);
    // Direct part marks always list continuous values, whatever the setting says.
    EXPECT_EQ(host.result().continuous_flag, 1);
    EXPECT_EQ(host.result().dpm_flag, 1);
    EXPECT_DOUBLE_EQ(host.entry(3).value, 55.0);
    EXPECT_EQ(host.entry(10).category, 1);
    EXPECT_DOUBLE_EQ(host.entry(10).value, 21.0);
    // The sixth damage child has another id here than in the ordinary list, where it is the
    // average.
    EXPECT_EQ(host.node(12, {5}).id, hbx_param_dmx_fpd_distributed_damage);
    const param_list_view dots = host.entry(17);
    EXPECT_EQ(dots.kind, 0);
    EXPECT_EQ(dots.value_type, 2);
    EXPECT_DOUBLE_EQ(dots.value, 1);
}

TEST(ParamList, UnverifiedSymbolListsResetValues)
{
    DMXResult r{};
    hbx::dmx::plugin::reset_result(r);
    // The reset result has no arrays, so this covers the list built without modules, codewords or
    // segments.
    ListHost host(r);
    ASSERT_EQ(host.get(), 18);
    const param_list_view size = host.entry(0);
    EXPECT_EQ(std::string(size.text), "0x0");
    EXPECT_EQ(size.valid, 0);
    EXPECT_EQ(host.node(0, {0}).valid, 0);
    // The overall entry stays valid with a grade of 0, but is not counted. The measured parameters
    // below are marked invalid instead.
    const param_list_view overall = host.entry(1);
    EXPECT_EQ(overall.valid, 1);
    EXPECT_EQ(overall.has_grade, 1);
    EXPECT_DOUBLE_EQ(overall.grade, 0.0);
    EXPECT_EQ(overall.counted, 0);
    const param_list_view sc = host.entry(3);
    EXPECT_EQ(sc.valid, 0);
    EXPECT_EQ(sc.has_grade + sc.has_value, 0);
    EXPECT_EQ(host.entry(9).valid, 0); // Rmin
    EXPECT_EQ(host.indexOf(hbx_param_xgain), -1);
    EXPECT_EQ(host.entry(host.indexOf(hbx_param_xdim)).valid, 0);
    for (int id : {hbx_param_codeword, hbx_param_encodation, hbx_param_module_list})
        EXPECT_EQ(host.entry(host.indexOf(id)).child_count, 0) << id;
    EXPECT_EQ(host.entry(6).child_count, 0); // modulation without codewords
}

TEST(ParamList, IndexAndFreeArguments)
{
    // host.get() is not called, so the host holds no list of its own and its destructor frees only
    // the handle. Each list below must be released in the test.
    ListHost host(gradedResult(false));
    THBXTopLevelParam *list = nullptr;
    EXPECT_EQ(hbxdmx_get_param_list(host.handle(), &list, 1), -1);
    EXPECT_EQ(hbxdmx_get_param_list(host.handle(), &list, -1), -1);
    // The refused calls must leave the caller's pointer untouched.
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(hbxdmx_get_param_list(nullptr, &list, 0), -1);
    EXPECT_EQ(hbxdmx_free_param_list(host.handle(), nullptr, 0, 0), -1);

    // A count of 0 frees the array only; the trees are released here by hand.
    const int n = hbxdmx_get_param_list(host.handle(), &list, 0);
    ASSERT_GT(n, 0);
    // A bad index is refused without freeing anything; the list is still read and freed below.
    EXPECT_EQ(hbxdmx_free_param_list(host.handle(), list, 0, 1), -1);
    // The entries are copied before the array goes, because the copies hold the only remaining
    // pointers to the parameter trees.
    std::vector<THBXTopLevelParam> copy(list, list + n);
    EXPECT_EQ(hbxdmx_free_param_list(host.handle(), list, 0, 0), 0);
    for (THBXTopLevelParam &e : copy)
        hbx_param_free(&e.param);

    // A count beyond the array's room frees what the array holds and reads nothing past it.
    ASSERT_GT(hbxdmx_get_param_list(host.handle(), &list, 0), 0);
    EXPECT_EQ(hbxdmx_free_param_list(host.handle(), list, 1000, 0), 0);
}

} // namespace
