#include "qr_param_list.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace hbx::decmgr {

namespace {

// Grading values of hbxqr_verification.
enum Slot {
    SymbolContrast = 0, SymbolContrastGrade = 1, CellContrast = 2, CellContrastGrade = 3,
    MinReflectance = 4, MinReflectanceGrade = 5, Axial = 6, AxialGrade = 7, Grid = 8, GridGrade = 9,
    ModulationGrade = 10, ReflectanceMarginGrade = 11, UnusedEc = 12, UnusedEcGrade = 13,
    ContrastUniformity = 14, Growth = 15, GrowthGrade = 16, FixedPatternGrade = 17, FormatGrade = 18,
    VersionGrade = 19, DecodeGrade = 20, OverallGrade = 21, FirstSegment = 23, FirstFormatCopy = 29,
    FirstVersionBlock = 31
};

// Regions of hbxqr_module.region.
enum Region { Codewords = 0, VersionUr = 1, VersionDl = 2, FormatUl = 3, FormatUrlb = 4, FirstFixed = 5,
              LastFixed = 10 };

// The entries of one symbol's list, read from the plug-in as they are built.
struct Builder {
    explicit Builder(const QrGrading &g) : g_(g), decimals_(g.continuous || g.dpm) {}

    // A graded value: a fraction (x 100 for the list, -1 not measured) and a grade (-1 none), with
    // one decimal in continuous and DPM grading, else the rounded value and the truncated grade.
    void iso(hbx_param *out, int id, double fraction, double grade) const
    {
        const double v = fraction >= 0 ? fraction * 100.0 : -1.0;
        if (decimals_)
            hbx_param_init_iso_double(out, id, v, grade >= 0 ? grade : -1.0, 1);
        else
            hbx_param_init_iso_int(out, id, v, grade >= 0 ? int(grade) : -1);
    }

    void percent(hbx_param *out, int id, double pct, bool valid) const
    {
        hbx_param_value v;
        if (decimals_)
            hbx_value_double(&v, pct, 1);
        else
            hbx_value_int(&v, int(std::lround(pct)));
        hbx_param_init_percent(out, id, valid, &v);
    }

    double slot(int s) const { return g_.slots[s]; }
    const hbxqr_module *module(double column, double row) const
    {
        return g_.api->get_module(g_.handle, g_.index, int32_t(column), int32_t(row));
    }

    void matrix_size(hbx_param *out) const;
    void modulation(hbx_param *out, int id, int grade_slot) const;
    void graded_with_parts(hbx_param *out, int id, int grade_slot, int first_part, int parts, int part_id) const;
    void codeword_list(hbx_param *out) const;
    void encodation_list(hbx_param *out) const;
    void module_list(hbx_param *out) const;

    const QrGrading &g_;
    const bool decimals_;
};

void set_point(hbx_param *node, const hbxqr_module *m)
{
    if (!m || !std::isfinite(m->x) || !std::isfinite(m->y))
        return;
    node->location_type = hbx_location_point;
    node->location.point = {m->x, m->y};
}

void append_and_free(hbx_param *parent, hbx_param *child)
{
    hbx_param_append(parent, child);
    hbx_param_free(child);
}

void Builder::matrix_size(hbx_param *out) const
{
    const int version = g_.info.version;
    const int side = version >= 1 ? 4 * version + 17 : 0; // modules per side
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%dx%d", side, side);
    hbx_param_init_string_n(out, hbx_param_matrix_size, n, text);
    out->valid = side > 0;
    hbx_param_value v;
    hbx_param child;
    hbx_param_init_base(&child, hbx_param_rows, side > 0, hbx_value_int(&v, side));
    append_and_free(out, &child);
    hbx_param_init_base(&child, hbx_param_columns, side > 0, hbx_value_int(&v, side));
    append_and_free(out, &child);
}

// The modulation grade with one child per codeword (its grade) and, below it, its eight modules
// from the most significant bit on.
void Builder::modulation(hbx_param *out, int id, int grade_slot) const
{
    iso(out, id, -1, slot(grade_slot));
    hbxqr_codeword *cws = nullptr;
    const int n = std::max(0, g_.api->get_message_detail(g_.handle, &cws, g_.index));
    if (!cws)
        return;
    hbx_param_alloc_children(out, n);
    for (int k = 0; k < n; ++k) {
        hbx_param *child = &out->children[k];
        iso(child, hbx_param_codeword, -1, cws[k].grade);
        child->instance = k + 1;
        hbx_param_alloc_children(child, 8);
        for (int j = 0; j < 8; ++j) {
            const hbxqr_module_pos &pos = cws[k].bit[7 - j];
            const hbxqr_module *m = module(pos.column, pos.row);
            if (!m)
                continue; // the slot stays unset
            hbx_param *bit = &child->children[j];
            iso(bit, hbx_param_module_info, m->modulation, m->grade);
            bit->instance = j + 1;
            set_point(bit, m);
        }
    }
}

// A grade made of part grades (fixed pattern segments, format copies, version blocks); parts that
// were not measured are left out.
void Builder::graded_with_parts(hbx_param *out, int id, int grade_slot, int first_part, int parts,
                                int part_id) const
{
    iso(out, id, -1, slot(grade_slot));
    for (int k = 0; k < parts; ++k) {
        if (slot(first_part + k) < 0)
            continue;
        hbx_param child;
        iso(&child, part_id, -1, slot(first_part + k));
        child.instance = k + 1;
        append_and_free(out, &child);
    }
}

void Builder::codeword_list(hbx_param *out) const
{
    hbxqr_codeword *cws = nullptr;
    const int n = std::max(0, g_.api->get_message_detail(g_.handle, &cws, g_.index));
    hbx_param_init_array(out, hbx_param_codeword, cws ? n : 0, 0);
    for (int k = 0; cws && k < n; ++k) {
        const hbxqr_codeword &cw = cws[k];
        const int corrected = cw.corrected ? cw.corrected_value : cw.value;
        hbx_param *child = &out->children[k];
        hbx_param_init_check(child, hbx_param_codeword, 1, cw.value, corrected);
        child->instance = k + 1;
        hbx_param_alloc_children(child, 8);
        for (int j = 0; j < 8; ++j) {
            const int mask = 128 >> j;
            hbx_param *bit = &child->children[j];
            hbx_param_init_check(bit, hbx_param_module_info, 1, (cw.value & mask) != 0, (corrected & mask) != 0);
            bit->instance = j + 1;
            set_point(bit, module(cw.bit[7 - j].column, cw.bit[7 - j].row));
        }
    }
}

int encodation_id(int mode)
{
    static constexpr int ids[] = {hbx_param_qr_encodation_numeric, hbx_param_qr_encodation_alphanumeric,
                                  hbx_param_qr_encodation_kanji, hbx_param_qr_encodation_byte,
                                  hbx_param_qr_encodation_eci};
    return mode >= 0 && mode < int(std::size(ids)) ? ids[mode] : hbx_param_encodation;
}

void Builder::encodation_list(hbx_param *out) const
{
    const int n = std::max(0, g_.api->get_encodation_chunk(g_.handle, nullptr, 0, g_.index));
    hbx_param_init_array(out, hbx_param_encodation, n, 0);
    for (int k = 0; k < n; ++k) {
        hbxqr_chunk c{};
        if (g_.api->get_encodation_chunk(g_.handle, &c, k, g_.index) != 0)
            continue;
        hbx_param_init_string_n(&out->children[k], encodation_id(c.mode), c.text ? c.length : 0, c.text);
    }
}

// Every grid module with what it was measured for: grid non-uniformity, the fixed pattern, format
// or version information it belongs to, a wrong data module, the lowest modulation.
void Builder::module_list(hbx_param *out) const
{
    hbxqr_module *mods = nullptr;
    const int n = std::max(0, g_.api->get_modules(g_.handle, &mods, g_.index, HBXQR_MODULES_GRID));
    hbx_param_init_array(out, hbx_param_module_list, mods ? n : 0, 0);
    for (int k = 0; mods && k < n; ++k) {
        const hbxqr_module &m = mods[k];
        hbx_param *node = &out->children[k];
        hbx_param_init_array(node, hbx_param_module_info, 0, 1);
        set_point(node, &m);
        hbx_param child;
        auto add = [&](int id, double fraction, double grade) {
            iso(&child, id, fraction, grade);
            append_and_free(node, &child);
        };
        if (m.gn_measured)
            add(hbx_param_grid_nonuniformity, m.gn, m.gn_grade);
        if (m.region >= FirstFixed && m.region <= LastFixed)
            add(hbx_param_fixed_pattern_damage, m.modulation, m.grade);
        else if (m.region == FormatUl || m.region == FormatUrlb)
            add(hbx_param_format_info, m.modulation, m.grade);
        else if (m.region == VersionUr || m.region == VersionDl)
            add(hbx_param_version_info, m.modulation, m.grade);
        else if (m.region == Codewords && m.error)
            add(hbx_param_unused_error_correction, 0.0, 0.0);
        if (m.lowest_modulation)
            add(hbx_param_contrast_uniformity, m.modulation, m.grade);
    }
}

void dimension(hbx_param *out, int id, double um)
{
    hbx_param_value v;
    hbx_param_init_dim_unit(out, id, um >= 0, hbx_unit_um, hbx_value_int(&v, int(std::lround(um))));
}

void gain(hbx_param *out, int id, double growth_um, double dim_um)
{
    hbx_param_value v, pct;
    hbx_param_init_dim_unit_pct(out, id, 1, hbx_unit_um, hbx_value_int(&v, int(std::lround(growth_um))),
                                hbx_value_double(&pct, dim_um > 0 ? growth_um / dim_um * 100.0 : 0.0, 1));
}

} // namespace

ParamList qr_param_list(const QrGrading &g)
{
    const Builder b(g);
    const bool dpm = g.dpm != nullptr;
    ParamList list;
    hbx_param_value v;

    b.matrix_size(list.add(hbx_category_general));
    hbx_param_init_base(list.add(hbx_category_general), hbx_param_qr_version, g.info.version >= 1,
                        hbx_value_int(&v, g.info.version));
    static constexpr char levels[] = {'M', 'L', 'H', 'Q'}; // order of the format information's level bits
    const bool has_level = g.info.ec_level >= 0 && g.info.ec_level < 4;
    hbx_param_init_base(list.add(hbx_category_general), hbx_param_qr_ecc_level, has_level,
                        hbx_value_char(&v, has_level ? levels[g.info.ec_level] : '?'));
    hbx_param_init_base(list.add(hbx_category_general), hbx_param_qr_mask_ref, g.info.mask <= 7,
                        hbx_value_int(&v, int(g.info.mask)));

    b.iso(list.add(hbx_category_iso), hbx_param_overall, -1, b.slot(OverallGrade));
    b.iso(list.add(hbx_category_iso), hbx_param_decode, -1, b.slot(DecodeGrade));
    if (dpm) {
        b.iso(list.add(hbx_category_iso), hbx_param_cell_contrast, b.slot(CellContrast), b.slot(CellContrastGrade));
        b.iso(list.add(hbx_category_iso), hbx_param_rtarget, b.slot(MinReflectance), b.slot(MinReflectanceGrade));
    } else {
        // The symbol contrast slot is a percentage already.
        const double sc = b.slot(SymbolContrast);
        b.iso(list.add(hbx_category_iso), hbx_param_symbol_contrast, sc >= 0 ? sc / 100.0 : -1,
              b.slot(SymbolContrastGrade));
    }
    b.iso(list.add(hbx_category_iso), hbx_param_axial_nonuniformity, b.slot(Axial), b.slot(AxialGrade));
    b.iso(list.add(hbx_category_iso), hbx_param_grid_nonuniformity, b.slot(Grid), b.slot(GridGrade));
    b.modulation(list.add(hbx_category_iso), dpm ? hbx_param_cell_modulation : hbx_param_modulation,
                 ModulationGrade);
    if (b.slot(ReflectanceMarginGrade) >= 0) // stepped grading only
        b.iso(list.add(hbx_category_iso), hbx_param_reflectance_margin, -1, b.slot(ReflectanceMarginGrade));
    b.iso(list.add(hbx_category_iso), hbx_param_unused_error_correction, b.slot(UnusedEc), b.slot(UnusedEcGrade));
    b.iso(list.add(hbx_category_iso), hbx_param_contrast_uniformity, b.slot(ContrastUniformity), -1);
    if (dpm) {
        b.percent(list.add(hbx_category_general), hbx_param_mean_dark, g.dpm->dark_mean * 100.0 / 65535.0, true);
        b.percent(list.add(hbx_category_general), hbx_param_mean_light, g.dpm->light_mean * 100.0 / 65535.0, true);
    } else {
        b.percent(list.add(hbx_category_general), hbx_param_rmin, g.info.dark_level, g.info.dark_level >= 0);
        b.percent(list.add(hbx_category_general), hbx_param_rmax, g.info.light_level, g.info.light_level >= 0);
    }
    b.graded_with_parts(list.add(hbx_category_iso), hbx_param_fixed_pattern_damage, FixedPatternGrade,
                        FirstSegment, 6, hbx_param_fixed_pattern_damage);
    b.graded_with_parts(list.add(hbx_category_iso), hbx_param_format_info, FormatGrade, FirstFormatCopy, 2,
                        hbx_param_format_info);
    if (b.slot(VersionGrade) >= 0)
        b.graded_with_parts(list.add(hbx_category_iso), hbx_param_version_info, VersionGrade, FirstVersionBlock,
                            2, hbx_param_version_info);
    if (!dpm && b.slot(GrowthGrade) >= 0)
        b.iso(list.add(hbx_category_iso), hbx_param_growth, b.slot(Growth), b.slot(GrowthGrade));
    dimension(list.add(hbx_category_general), hbx_param_xdim, g.info.x_dim);
    dimension(list.add(hbx_category_general), hbx_param_ydim, g.info.y_dim);
    if (g.info.x_growth_valid)
        gain(list.add(hbx_category_general), hbx_param_xgain, g.info.x_growth, g.info.x_dim);
    if (g.info.y_growth_valid)
        gain(list.add(hbx_category_general), hbx_param_ygain, g.info.y_growth, g.info.y_dim);
    if (dpm)
        hbx_param_init_base(list.add(hbx_category_general), hbx_param_dot_connecting, 1,
                            hbx_value_bool(&v, g.dpm->stick_len > 0, hbx_bool_yes_no));
    b.codeword_list(list.add(hbx_category_details));
    b.encodation_list(list.add(hbx_category_details));
    b.module_list(list.add(hbx_category_modules));
    return list;
}

} // namespace hbx::decmgr
