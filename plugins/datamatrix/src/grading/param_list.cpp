/*
 * Turns a graded symbol's DMXResult into a flat list of top-level entries, each the root of a tree
 * of hbx_param nodes. buildParamList first stores the DPM and continuous flags in the result,
 * because isoParam reads the continuous flag from there, and then calls one builder per entry.
 * Graded values pass through isoNode, which picks the integer or the one-decimal form. Child nodes
 * are either filled in place in an allocated array or built on the stack and appended.
 */
#include "grading/param_list.h"

#include <cmath>
#include <cstdio>

namespace hbx::dmx {

namespace {

// The values index both iso_params and iso_param_ids, so this order must match theirs.
enum Slot {
    Overall, Decode, SymbolContrast, Axial, Grid, Modulation, ReflectanceMargin, UnusedEc, ContrastUniformity,
    Rmin, Rmax, FixedPattern, CellContrast, CellModulation, MeanDark, MeanLight, Rtarget, Growth
};

// Module flag bits of DMXModuleInfo.
constexpr int kFixedPatternBits = 0x1F;
constexpr int kCodewordBit = 0x20;
constexpr int kLowestModulationBit = 0x40;

// One-decimal doubles with continuous values; otherwise the value rounded and the grade
// truncated to integers. value is a fraction (x 100 for the list), -2 when not measured.
void isoNode(hbx_param *out, int id, double value, double grade, bool continuous)
{
    // A negative value marks a missing measurement and is passed on unscaled: 0.543 becomes 54.3,
    // while -2 stays -2.
    const double v = value >= 0 ? value * 100.0 : value;
    hbx_param_init_iso_int(out, id, v, grade >= 0 ? int(grade) : -1);
    if (!continuous)
        return;
    // The integer form above sets has_value and has_grade; here just the parts that exist are
    // replaced, so grade 3.7 reads 3.7 and not 3.
    if (out->p.iso.has_value)
        hbx_value_double(&out->p.iso.value, v, 1);
    if (out->p.iso.has_grade)
        hbx_value_double(&out->p.iso.grade, grade, 1);
}

// A grade without a measured value.
void gradeNode(hbx_param *out, int id, double grade, bool continuous, int counted)
{
    isoNode(out, id, -2.0, grade, continuous);
    out->p.iso.trusted = counted;
}

void setPoint(hbx_param *node, const struct dpoint &p)
{
    node->location_type = hbx_location_point;
    node->location.point = {p.x, p.y};
}

bool hasModule(const DMXResult &r, int index)
{
    return r.modules && index >= 0 && index < r.module_count;
}

// Callers fill the same stack node again for the next child, so it has to be released after each
// append.
void appendAndFree(hbx_param *parent, hbx_param *child)
{
    hbx_param_append(parent, child);
    hbx_param_free(child);
}

void matrixSize(hbx_param *out, const DMXResult &r)
{
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%dx%d", int(r.rows_m2), int(r.cols_m2));
    hbx_param_init_string_n(out, hbx_param_matrix_size, n, text);
    out->valid = r.rows_m2 >= 1 && r.cols_m2 > 0;
    hbx_param_value v;
    hbx_param child;
    hbx_param_init_base(&child, hbx_param_rows, r.rows_m2 > 0, hbx_value_int(&v, r.rows_m2));
    appendAndFree(out, &child);
    hbx_param_init_base(&child, hbx_param_columns, r.cols_m2 > 0, hbx_value_int(&v, r.cols_m2));
    appendAndFree(out, &child);
}

// The (cell) modulation entry with one child per codeword and one grandchild per codeword bit.
void modulationEntry(hbx_param *out, const DMXResult &r, int slot, bool continuous)
{
    isoParam(out, r, slot);
    const int n = r.codewords.items ? r.codewords.count : 0;
    hbx_param_alloc_children(out, n);
    for (int k = 0; k < n; ++k) {
        const DMXCodeword &cw = r.codewords.items[k];
        // The codeword takes the lowest grade among its bits: 4, 3 and 2.5 give 2.5, and one
        // ungraded module at -1 leaves the codeword ungraded. Bits outside the module array do not
        // count, and with none inside it the grade stays 4.0.
        double lowest = 4.0;
        for (int bit : cw.bits)
            if (hasModule(r, bit))
                lowest = std::fmin(lowest, r.modules[bit].modulation_grade);
        hbx_param *child = &out->children[k];
        isoNode(child, hbx_param_codeword, -2.0, lowest, continuous);
        child->instance = k + 1;
        hbx_param_alloc_children(child, 8);
        for (int j = 0; j < 8; ++j) {
            if (!hasModule(r, cw.bits[j]))
                continue; // the slot stays unset
            const DMXModuleInfo &m = r.modules[cw.bits[j]];
            hbx_param *bit = &child->children[j];
            isoNode(bit, hbx_param_module_info, m.modulation, m.modulation_grade, continuous);
            bit->instance = j + 1;
            setPoint(bit, m.centre);
        }
    }
}

void fixedPatternEntry(hbx_param *out, const DMXResult &r, bool dpm, bool continuous)
{
    isoParam(out, r, FixedPattern);
    // The order must match fpd_grades; the sixth grade is listed as distributed damage for DPM and
    // as the average otherwise.
    const int ids[6] = {hbx_param_dmx_fpd_L_left,     hbx_param_dmx_fpd_L_bottom, hbx_param_dmx_fpd_quiet_left,
                        hbx_param_dmx_fpd_quiet_bottom, hbx_param_dmx_fpd_clocks,
                        dpm ? hbx_param_dmx_fpd_distributed_damage : hbx_param_dmx_fpd_average};
    for (int k = 0; k < 6; ++k) {
        hbx_param child;
        gradeNode(&child, ids[k], r.fpd_grades[k], continuous, r.iso);
        appendAndFree(out, &child);
    }
}

// A negative size is marked invalid; 254.6 is listed as 255.
void dimension(hbx_param *out, int id, double um)
{
    hbx_param_value v;
    hbx_param_init_dim_unit(out, id, um >= 0, hbx_unit_um, hbx_value_int(&v, int(std::round(um))));
}

void gain(hbx_param *out, int id, double growth, double dim)
{
    hbx_param_value v, pct;
    // growth is a fraction of the module size: 0.1 at 500 um gives 50 um and 10.0 percent.
    hbx_param_init_dim_unit_pct(out, id, 1, hbx_unit_um, hbx_value_int(&v, int(std::round(growth * dim))),
                                hbx_value_double(&pct, growth * 100.0, 1));
}

void codewordList(hbx_param *out, const DMXResult &r)
{
    const int n = r.codewords.items ? r.codewords.count : 0;
    hbx_param_init_array(out, hbx_param_codeword, n, 0);
    for (int k = 0; k < n; ++k) {
        const DMXCodeword &cw = r.codewords.items[k];
        hbx_param *child = &out->children[k];
        hbx_param_init_check(child, hbx_param_codeword, 1, cw.read, cw.corrected);
        child->instance = k + 1;
        hbx_param_alloc_children(child, 8);
        for (int j = 0; j < 8; ++j) {
            // Child 0 is the most significant bit: a codeword read as 65 sets j = 1 (mask 64) and
            // j = 7 (mask 1).
            const int mask = 128 >> j;
            hbx_param *bit = &child->children[j];
            hbx_param_init_check(bit, hbx_param_module_info, 1, (cw.read & mask) != 0, (cw.corrected & mask) != 0);
            bit->instance = j + 1;
            if (hasModule(r, cw.bits[j]))
                setPoint(bit, r.modules[cw.bits[j]].centre);
        }
    }
}

int encodationId(int mode)
{
    static constexpr int ids[] = {
        hbx_param_dmx_encodation_ascii,   hbx_param_dmx_encodation_c40,     hbx_param_dmx_encodation_text,
        hbx_param_dmx_encodation_x12,     hbx_param_dmx_encodation_edifact, hbx_param_dmx_encodation_base256,
        hbx_param_dmx_encodation_macro,   hbx_param_dmx_encodation_numeric, hbx_param_qr_encodation_eci,
    };
    // A mode outside the table falls back to the general encodation identifier, so that an unknown
    // segment still gets an entry.
    return mode >= 0 && mode < int(std::size(ids)) ? ids[mode] : hbx_param_encodation;
}

void encodationList(hbx_param *out, const DMXResult &r)
{
    const int n = r.encodation.items ? r.encodation.count : 0;
    hbx_param_init_array(out, hbx_param_encodation, n, 0);
    for (int k = 0; k < n; ++k) {
        const DMXEncodationSegment &s = r.encodation.items[k];
        // A segment without bytes is passed with length 0, so that its stated length does not go
        // with a null pointer.
        hbx_param_init_string_n(&out->children[k], encodationId(s.mode), s.bytes ? s.length : 0, s.bytes);
    }
}

void moduleList(hbx_param *out, const DMXResult &r, bool continuous)
{
    const int n = r.modules ? r.module_count : 0;
    hbx_param_init_array(out, hbx_param_module_list, n, 0);
    static constexpr int fpdIds[5] = {hbx_param_dmx_fpd_L_left, hbx_param_dmx_fpd_L_bottom,
                                      hbx_param_dmx_fpd_quiet_left, hbx_param_dmx_fpd_quiet_bottom,
                                      hbx_param_dmx_fpd_clocks};
    for (int k = 0; k < n; ++k) {
        const DMXModuleInfo &m = r.modules[k];
        hbx_param *node = &out->children[k];
        hbx_param_init_array(node, hbx_param_module_info, 0, 1);
        setPoint(node, m.centre);
        hbx_param child;
        auto add = [&](int id, double value, double grade) {
            isoNode(&child, id, value, grade, continuous);
            appendAndFree(node, &child);
        };
        if ((m.flags & kFixedPatternBits) == 0)
            add(hbx_param_grid_nonuniformity, m.grid, m.grid_grade);
        if (m.flags & kCodewordBit) {
            // Left out for continuous values, just as buildParamList leaves out the reflectance
            // margin slot.
            if (!continuous)
                add(hbx_param_reflectance_margin, m.modulation_if_right, m.modulation_grade_if_right);
            // A module read with the wrong colour uses up error correction, hence value and grade
            // 0.
            if (m.sampled != m.nominal)
                add(hbx_param_unused_error_correction, 0.0, 0.0);
        }
        // One module can lie in several parts of the pattern: flags 0x03 give the damage entry and
        // then one entry each for L_left and L_bottom, with the same values.
        if (m.flags & kFixedPatternBits) {
            add(hbx_param_fixed_pattern_damage, m.modulation_if_right, m.modulation_grade_if_right);
            for (int b = 0; b < 5; ++b)
                if (m.flags & (1 << b))
                    add(fpdIds[b], m.modulation_if_right, m.modulation_grade_if_right);
        }
        if (m.flags & kLowestModulationBit)
            add(hbx_param_contrast_uniformity, m.modulation, m.modulation_grade);
    }
}

} // namespace

void isoParam(hbx_param *out, const DMXResult &r, int slot)
{
    // at() throws for a slot outside the table, a negative one included, before the slot is used
    // on iso_params.
    const int id = iso_param_ids.at(size_t(slot));
    const ISOParameter &p = r.iso_params[slot];
    const bool continuous = r.continuous_flag != 0;
    // These four slots hold a percentage without a grade, so they bypass isoNode; an unmeasured
    // one is marked invalid.
    if (slot == Rmin || slot == Rmax || slot == MeanLight || slot == MeanDark) {
        const double v = p.value >= 0 ? p.value * 100.0 : p.value;
        hbx_param_value value;
        if (continuous)
            hbx_value_double(&value, v, 1);
        else
            hbx_value_int(&value, int(std::round(v)));
        hbx_param_init_percent(out, id, p.value >= 0, &value);
        return;
    }
    isoNode(out, id, p.value, p.grade, continuous);
    out->p.iso.trusted = r.iso;
}

int buildParamList(DMXResult &r, int continuousGrading, THBXTopLevelParam *list)
{
    const bool dpm = r.dpm.reference > 0;
    const bool continuous = dpm || (continuousGrading & 1) != 0;
    r.dpm_flag = dpm;
    r.continuous_flag = continuous;

    // With both gains known, 19 entries are common to the three kinds of list. DPM adds Rtarget
    // and dot connecting, which makes 21; otherwise either the growth or the reflectance margin
    // makes 20. A new entry must keep n within kParamListCapacity.
    int n = 0;
    // Entries are handed out one after another, so the order of the calls below is the order of
    // the list.
    auto next = [&](int category) {
        THBXTopLevelParam &e = list[n++];
        e.category = category;
        e.reserved = 0;
        return &e.param;
    };
    // Category of a slot entry: "iso" for the graded kind, "general" for the plain percentages.
    auto slotEntry = [&](int slot) {
        const bool plain = slot == Rmin || slot == Rmax || slot == MeanLight || slot == MeanDark;
        isoParam(next(plain ? hbx_category_general : hbx_category_iso), r, slot);
    };

    matrixSize(next(hbx_category_general), r);
    slotEntry(Overall);
    slotEntry(Decode);
    // With DPM, cell contrast, cell modulation and the two mean values take the places of symbol
    // contrast, modulation, Rmin and Rmax.
    slotEntry(dpm ? CellContrast : SymbolContrast);
    if (dpm)
        slotEntry(Rtarget);
    slotEntry(Axial);
    slotEntry(Grid);
    modulationEntry(next(hbx_category_iso), r, dpm ? CellModulation : Modulation, continuous);
    if (!continuous)
        slotEntry(ReflectanceMargin);
    slotEntry(UnusedEc);
    slotEntry(ContrastUniformity);
    slotEntry(dpm ? MeanDark : Rmin);
    slotEntry(dpm ? MeanLight : Rmax);
    fixedPatternEntry(next(hbx_category_iso), r, dpm, continuous);
    if (!dpm && continuous)
        slotEntry(Growth);
    dimension(next(hbx_category_general), hbx_param_xdim, r.x_dim);
    dimension(next(hbx_category_general), hbx_param_ydim, r.y_dim);
    // A gain with another status is left out entirely, while an unknown dimension above stays in
    // the list marked invalid.
    if (r.h_growth_status == 0)
        gain(next(hbx_category_general), hbx_param_xgain, r.h_growth, r.x_dim);
    if (r.v_growth_status == 0)
        gain(next(hbx_category_general), hbx_param_ygain, r.v_growth, r.y_dim);
    if (dpm) {
        hbx_param_value v;
        hbx_param_init_base(next(hbx_category_general), hbx_param_dot_connecting, 1,
                            hbx_value_bool(&v, r.dpm.stick_len > 0, hbx_bool_yes_no));
    }
    codewordList(next(hbx_category_details), r);
    encodationList(next(hbx_category_details), r);
    moduleList(next(hbx_category_modules), r, continuous);
    return n;
}

} // namespace hbx::dmx
