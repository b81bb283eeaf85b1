#include "qr_grading.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <hbx/grading/iso15415.hpp>
#include <hbx/grading/iso29158.hpp>

#include "qr_decode.h"
#include "qr_dpm.h"
#include "qr_sampler.h"
#include "qr_tables.h"

namespace hbx::qr {

using namespace hbx::grading;

namespace {

double &slot(Symbol &s, int i) { return s.verification.slot[i].value; }

// Record of the module at (column, row); `mirrored` swaps the two, as data reading does.
hbxqr_module *module_at(Symbol &s, int column, int row, bool mirrored)
{
    const int n = s.dims.grid_size;
    if (column < 0 || row < 0 || column >= n || row >= n || s.grid.size() != size_t(n) * size_t(n))
        return nullptr;
    return mirrored ? &s.grid[size_t(row) + size_t(column) * size_t(n)]
                    : &s.grid[size_t(column) + size_t(row) * size_t(n)];
}

bool dark(const hbxqr_module &m) { return (m.flags & HBXQR_MODULE_DARK) != 0; }

int count_below(std::span<const int> bins, int level_tenths)
{
    return int(std::count_if(bins.begin(), bins.end(), [&](int b) { return b < level_tenths; }));
}

// Mean of grade pairs as the mode shows it: truncated continuous, rounded stepped, plain DPM.
double mean_grade(double a, double b, Formula f)
{
    const double mean = (a + b) / 2;
    switch (f) {
    case Formula::Continuous:
        return continuous_grade(mean);
    case Formula::Stepped:
        return std::round(mean);
    case Formula::Dpm:
        break;
    }
    return mean;
}

// Damage overlay over the listed modules, which first get the region and, where wrong, the error flag.
struct PatternCheck {
    std::vector<int> bins;

    void add(hbxqr_module &m, Region region, bool expect_dark)
    {
        if (dark(m) != expect_dark)
            m.error = 1;
        m.region = region;
        bins.push_back(module_bin(m));
    }
};

void grade_modules(Symbol &s, const GradingMode &mode)
{
    for (hbxqr_module &m : s.grid)
        grade_module(s, mode, m);
}

void grade_codewords(Symbol &s, const GradingMode &mode)
{
    const bool fine = mode.formula != Formula::Stepped;
    const auto compared = [&](double m) { return std::lround(m * (fine ? 1000 : 100)); };
    double lowest = 1;
    for (hbxqr_codeword &cw : s.codewords) {
        double g = 4;
        for (const hbxqr_module_pos &p : cw.bit) {
            hbxqr_module *m = module_at(s, int(p.column), int(p.row), s.mirrored != 0);
            if (m == nullptr)
                continue;
            m->region = RegionCodeword;
            if (compared(m->modulation) < compared(lowest))
                lowest = m->modulation;
            g = std::min(g, m->grade);
        }
        cw.grade = g;
    }
    for (const hbxqr_codeword &cw : s.codewords)
        for (const hbxqr_module_pos &p : cw.bit)
            if (hbxqr_module *m = module_at(s, int(p.column), int(p.row), s.mirrored != 0))
                m->lowest_modulation = compared(m->modulation) == compared(lowest) ? 1 : 0;
    slot(s, SlotContrastUniformity) = lowest;

    double mod = 4, rm = 4;
    for (Block &b : s.blocks) {
        std::vector<int> bins, rm_bins;
        for (const auto *list : {&b.data, &b.ec})
            for (int32_t i : *list) {
                if (i < 0 || size_t(i) >= s.codewords.size())
                    continue;
                const hbxqr_codeword &cw = s.codewords[size_t(i)];
                bins.push_back(tenths(cw.grade));
                rm_bins.push_back(cw.corrected ? 0 : tenths(cw.grade));
            }
        b.mod_grade = iso15415::codeword_level_grade(level_counts(bins), b.t, mode.formula);
        mod = std::min(mod, b.mod_grade);
        if (mode.formula == Formula::Stepped) {
            b.rm_grade = b.failed ? 0 : iso15415::codeword_level_grade(level_counts(rm_bins), b.t, Formula::Stepped);
            rm = std::min(rm, b.rm_grade);
        } else {
            b.rm_grade = -1;
        }
    }
    slot(s, SlotModGrade) = mod;
    slot(s, SlotRmGrade) = mode.formula == Formula::Stepped ? rm : -1;
}

// Mean pitches of the module centres along the grid's rows and columns.
void measure_pitch(Symbol &s)
{
    const int n = s.dims.grid_size;
    double sx = 0, sy = 0;
    long cx = 0, cy = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c + 1 < n; ++c) {
            const hbxqr_module *a = module_at(s, c, r, false), *b = module_at(s, c + 1, r, false);
            const double d = distance({a->x, a->y}, {b->x, b->y});
            if (std::isfinite(d))
                sx += d, ++cx;
            a = module_at(s, r, c, false), b = module_at(s, r, c + 1, false);
            const double e = distance({a->x, a->y}, {b->x, b->y});
            if (std::isfinite(e))
                sy += e, ++cy;
        }
    if (cx > 0 && cy > 0) {
        s.dims.x_dim = sx / double(cx);
        s.dims.y_dim = sy / double(cy);
    }
}

void grade_an(Symbol &s, const GradingMode &mode)
{
    measure_pitch(s);
    const double x = s.dims.x_dim, y = s.dims.y_dim;
    if (!(x > 0 && y > 0))
        return;
    const double an = std::abs(x - y) / ((x + y) / 2);
    slot(s, SlotAn) = an;
    slot(s, SlotAnGrade) = iso15415::axial_nonuniformity_grade(an, mode.formula);
}

void grade_uec_slots(Symbol &s, const GradingMode &mode)
{
    double lowest = 1, lowest_grade = 4;
    for (Block &b : s.blocks) {
        if (b.failed || b.t <= 0) {
            b.uec = 0;
            b.uec_grade = 0;
        } else {
            b.uec = iso15415::unused_error_correction(int(b.error_positions.size()), 0, 2 * b.t);
            b.uec_grade = iso15415::unused_error_correction_grade(b.uec, mode.formula);
        }
        lowest = std::min(lowest, b.uec);
        lowest_grade = std::min(lowest_grade, b.uec_grade);
    }
    slot(s, SlotUec) = lowest;
    slot(s, SlotUecGrade) = lowest_grade;
}

// Segments a1, a2, a3: the quiet-zone band, the finder and its separator.
double grade_finder(Symbol &s, const GradingMode &mode, QuietZone &qz, int c0, int r0, int fc0, int fr0,
                    Region region)
{
    if (!qz.valid)
        return 0;
    PatternCheck check;
    for (hbxqr_module &m : qz.modules) {
        grade_module(s, mode, m);
        check.add(m, region, false);
    }
    // The 8 x 8 block (c0, r0); the finder's own 7 x 7 starts at (fc0, fr0) inside it.
    for (int r = r0; r < r0 + 8; ++r)
        for (int c = c0; c < c0 + 8; ++c) {
            hbxqr_module *m = module_at(s, c, r, false);
            if (m == nullptr)
                continue;
            const int i = c - fc0, j = r - fr0;
            bool expect = false;
            if (i >= 0 && i < 7 && j >= 0 && j < 7) {
                const int ring = std::max(std::abs(i - 3), std::abs(j - 3));
                expect = ring != 2;
            }
            check.add(*m, region, expect);
        }
    return damage_overlay_grade(check.bins, mode);
}

// Segments b1 and b2: one timing pattern, dark at even positions.
double grade_timing_pattern(Symbol &s, const GradingMode &mode, bool horizontal)
{
    const int n = s.dims.grid_size;
    std::vector<int> bins;
    std::vector<int> errors;
    for (int k = 8; k <= n - 9; ++k) {
        hbxqr_module *m = horizontal ? module_at(s, k, 6, false) : module_at(s, 6, k, false);
        if (m == nullptr)
            continue;
        if (dark(*m) != (k % 2 == 0))
            m->error = 1;
        m->region = horizontal ? RegionTimingH : RegionTimingV;
        bins.push_back(module_bin(*m));
        errors.push_back(m->error);
    }
    // Three wrong modules among five consecutive ones break the pattern.
    for (int start = 8; start <= n - 14; ++start) {
        const size_t i = size_t(start - 8);
        if (i + 5 > errors.size())
            break;
        if (std::count(errors.begin() + long(i), errors.begin() + long(i) + 5, 1) >= 3)
            return 0;
    }
    const double total = double(n - 16);
    return best_over_levels(mode.level_step(), [&](int l) {
        return timing_grade(100.0 * count_below(bins, l) / total, mode.formula);
    });
}

// Segment c: the alignment patterns away from the finders.
double grade_alignment(Symbol &s, const GradingMode &mode)
{
    const int version = s.version;
    const int count = alignment_count(version);
    const int32_t *coords = alignment_coords(version);
    std::vector<std::vector<int>> patterns;
    for (int j = 0; j < count; ++j)
        for (int i = 0; i < count; ++i) {
            if ((i == 0 && j == 0) || (i == count - 1 && j == 0) || (i == 0 && j == count - 1))
                continue;
            PatternCheck check;
            for (int dr = -2; dr <= 2; ++dr)
                for (int dc = -2; dc <= 2; ++dc) {
                    hbxqr_module *m = module_at(s, coords[i] + dc, coords[j] + dr, false);
                    if (m != nullptr)
                        check.add(*m, RegionAlignment, std::max(std::abs(dc), std::abs(dr)) != 1);
                }
            patterns.push_back(std::move(check.bins));
        }
    if (patterns.empty())
        return -1;
    return best_over_levels(mode.level_step(), [&](int l) {
        const auto damaged = std::count_if(patterns.begin(), patterns.end(),
                                           [&](const std::vector<int> &b) { return count_below(b, l) > 0; });
        return alignment_grade(100.0 * double(damaged) / double(patterns.size()), mode.formula);
    });
}

void grade_fixed_patterns(Symbol &s, const GradingMode &mode)
{
    const int n = s.dims.grid_size;
    slot(s, SlotA1) = grade_finder(s, mode, s.qz_ul, 0, 0, 0, 0, RegionFinderUl);
    slot(s, SlotA2) = grade_finder(s, mode, s.qz_ur, n - 8, 0, n - 7, 0, RegionFinderUr);
    slot(s, SlotA3) = grade_finder(s, mode, s.qz_dl, 0, n - 8, 0, n - 7, RegionFinderDl);
    slot(s, SlotB1) = grade_timing_pattern(s, mode, true);
    slot(s, SlotB2) = grade_timing_pattern(s, mode, false);
    slot(s, SlotC) = s.version >= 2 ? grade_alignment(s, mode) : -1;
    double fpd = 4;
    for (int i = SlotA1; i <= SlotB2; ++i)
        fpd = std::min(fpd, slot(s, i));
    if (s.version >= 2 && slot(s, SlotC) >= 0)
        fpd = std::min(fpd, slot(s, SlotC));
    slot(s, SlotFpdGrade) = fpd;
}

double grade_format_copy(Symbol &s, const GradingMode &mode, const FormatInfo &f, Region region)
{
    if (!f.valid)
        return 0;
    std::vector<bool> wrong(f.modules.size(), false);
    for (int32_t b : f.wrong_bits)
        if (b >= 0 && size_t(b) < wrong.size())
            wrong[size_t(b)] = true;
    std::vector<int> bins;
    for (size_t i = 0; i < f.modules.size(); ++i) {
        hbxqr_module *m = module_at(s, int(f.modules[i].column), int(f.modules[i].row), s.mirrored != 0);
        if (m == nullptr)
            continue;
        if (wrong[i])
            m->error = 1;
        m->region = region;
        bins.push_back(module_bin(*m));
    }
    return damage_overlay_grade(bins, mode);
}

void grade_format(Symbol &s, const GradingMode &mode)
{
    slot(s, SlotFormatUl) = grade_format_copy(s, mode, s.format_ul, RegionFormatUl);
    slot(s, SlotFormatUrlb) = grade_format_copy(s, mode, s.format_urlb, RegionFormatUrlb);
    slot(s, SlotFormatGrade) = mean_grade(slot(s, SlotFormatUl), slot(s, SlotFormatUrlb), mode.formula);
}

double grade_version_block(Symbol &s, const GradingMode &mode, VersionBlock &b, bool upper_right)
{
    const int n = s.dims.grid_size;
    b.grid_positions.clear();
    for (int k = 0; k < 18; ++k) {
        const int along = k / 3, across = n - 11 + k % 3;
        b.grid_positions.push_back(upper_right ? Point{double(across), double(along)}
                                               : Point{double(along), double(across)});
    }
    std::vector<bool> wrong(18, false);
    for (int32_t bit : b.error_bits)
        if (bit >= 0 && bit < 18)
            wrong[size_t(bit)] = true;
    std::vector<int> bins;
    for (int k = 0; k < 18; ++k) {
        const Point p = b.grid_positions[size_t(k)];
        hbxqr_module *m = module_at(s, int(p.x), int(p.y), false);
        if (m == nullptr)
            continue;
        if (wrong[size_t(k)])
            m->error = 1;
        m->region = upper_right ? RegionVersionUr : RegionVersionDl;
        bins.push_back(module_bin(*m));
    }
    if (b.version <= 0)
        return 0;
    return damage_overlay_grade(bins, mode);
}

void grade_version(Symbol &s, const GradingMode &mode)
{
    if (s.version < 7)
        return;
    slot(s, SlotVersionUr) = grade_version_block(s, mode, s.version_info_ur, true);
    slot(s, SlotVersionDl) = grade_version_block(s, mode, s.version_info_dl, false);
    slot(s, SlotVersionGrade) = mean_grade(slot(s, SlotVersionUr), slot(s, SlotVersionDl), mode.formula);
}

// Distance of every module centre from the ideal grid spanned by the four corner modules.
void grade_gn_slots(Symbol &s, const GradingMode &mode)
{
    const int n = s.dims.grid_size;
    const double pitch = (s.dims.x_dim + s.dims.y_dim) / 2;
    if (n < 2 || !(pitch > 0))
        return;
    const auto centre = [&](int c, int r) {
        const hbxqr_module *m = module_at(s, c, r, false);
        return Point{m->x, m->y};
    };
    const Point tl = centre(0, 0), tr = centre(n - 1, 0), br = centre(n - 1, n - 1), bl = centre(0, n - 1);
    const auto along = [](Point a, Point b, double f) { return a + (b - a) * f; };
    double worst = -1;
    for (int r = 0; r < n; ++r) {
        const double fr = double(r) / double(n - 1);
        const Segment2 row{along(tl, bl, fr), along(tr, br, fr)};
        for (int c = 0; c < n; ++c) {
            const double fc = double(c) / double(n - 1);
            const Segment2 column{along(tl, tr, fc), along(bl, br, fc)};
            hbxqr_module *m = module_at(s, c, r, false);
            const double g = distance({m->x, m->y}, intersect(row, column)) / pitch;
            if (!std::isfinite(g))
                continue;
            m->gn = g;
            m->gn_grade = iso15415::grid_nonuniformity_grade(g, mode.formula);
            m->gn_measured = 1;
            worst = std::max(worst, g);
        }
    }
    if (worst < 0)
        return;
    slot(s, SlotGn) = worst;
    slot(s, SlotGnGrade) = iso15415::grid_nonuniformity_grade(worst, mode.formula);
}

// Width of the dark module between two light ones, from 32 samples per pixel; 0 when not measurable.
double dark_run_width(const GreyView &im, Point from, Point to, uint16_t threshold)
{
    constexpr int k = 32;
    const std::vector<uint16_t> p = line_profile(im, from, to, 0, k);
    const auto first = std::find_if(p.begin(), p.end(), [&](uint16_t v) { return v < threshold; });
    if (first == p.end() || first == p.begin())
        return 0;
    const auto end = std::find_if(first, p.end(), [&](uint16_t v) { return v >= threshold; });
    if (end == p.end())
        return 0;
    return double(end - first) / k;
}

void measure_print_growth(const Handle &h, Symbol &s, const GradingMode &mode)
{
    if (s.dims.x_dim < 0 || s.dims.y_dim < 0)
        return;
    s.dims.x_gain_valid = 0;
    s.dims.y_gain_valid = 0;
    const GreyView im = h.view(h.sample_image);
    const int n = s.dims.grid_size;
    const auto centre = [&](int c, int r) -> Point {
        const hbxqr_module *m = module_at(s, c, r, false);
        return m == nullptr ? Point{std::nan(""), std::nan("")} : Point{m->x, m->y};
    };
    double sum_x = 0, sum_y = 0;
    int count_x = 0, count_y = 0;
    for (int l = 7; l == 7 || l < n - 9; l += 2) {
        const double wx = dark_run_width(im, centre(l, 6), centre(l + 2, 6), s.global_threshold);
        if (wx > 0)
            sum_x += wx, ++count_x;
        const double wy = dark_run_width(im, centre(6, l), centre(6, l + 2), s.global_threshold);
        if (wy > 0)
            sum_y += wy, ++count_y;
    }
    if (count_x > 0) {
        s.dims.x_gain = sum_x / count_x - s.dims.x_dim;
        s.dims.x_gain_valid = 1;
    }
    if (count_y > 0) {
        s.dims.y_gain = sum_y / count_y - s.dims.y_dim;
        s.dims.y_gain_valid = 1;
    }
    if (mode.formula == Formula::Continuous && !mode.dpm && s.dims.x_gain_valid && s.dims.y_gain_valid &&
        s.dims.x_dim > 0 && s.dims.y_dim > 0) {
        const double r = std::max(std::abs(s.dims.x_gain / s.dims.x_dim), std::abs(s.dims.y_gain / s.dims.y_dim));
        slot(s, SlotPrintGrowth) = r;
        slot(s, SlotPrintGrowthGrade) = iso15415::print_growth_grade(r);
    }
}

void grade_contrast(Symbol &s, const GradingMode &mode)
{
    if (!mode.dpm) {
        const double sc = (double(s.light_level) - double(s.dark_level)) * 100.0 / 65535.0;
        slot(s, SlotSc) = sc;
        slot(s, SlotScGrade) = iso15415::symbol_contrast_grade(sc / 100.0, mode.formula);
        return;
    }
    const double light = mode.ref.light_mean, dark_mean = mode.ref.dark_mean;
    if (light > 0) {
        const double cc = (light - dark_mean) / light;
        slot(s, SlotCc) = cc;
        slot(s, SlotCcGrade) = iso29158::cell_contrast_grade(cc, mode.formula);
    }
    const double mr = iso29158::minimum_reflectance(light, mode.ref.reference);
    slot(s, SlotMr) = mr;
    slot(s, SlotMrGrade) = iso29158::minimum_reflectance_grade(mr, mode.formula);
}

} // namespace

GradingMode grading_mode(const Handle &h)
{
    GradingMode mode;
    mode.dpm = h.dpm_ref.reference > 0;
    mode.ref = h.dpm_ref;
    mode.formula = h.settings.continuous_15415 != 0 ? Formula::Continuous
                   : mode.dpm                       ? Formula::Dpm
                                                    : Formula::Stepped;
    return mode;
}

double modulation_grade(double m, bool error, Formula f)
{
    if (f != Formula::Stepped && error)
        return 0;
    return iso15415::modulation_grade(m, f);
}

double timing_grade(double p, Formula f)
{
    switch (f) {
    case Formula::Stepped:
        return band_at_most(p, {0, 7, 11, 14});
    case Formula::Dpm:
        return dpm_grade(p <= 7 ? (28 - p) / 7 : p <= 11 ? (19 - p) / 4 : (17 - p) / 3);
    case Formula::Continuous:
        break;
    }
    return continuous_grade(p <= 7 ? (28 - p) / 7 : (17.5 - p) / 3.5);
}

double alignment_grade(double p, Formula f)
{
    switch (f) {
    case Formula::Stepped:
        return band_at_most(p, {0, 10, 20, 30});
    case Formula::Dpm:
        return dpm_grade((40 - p) / 10);
    case Formula::Continuous:
        break;
    }
    return p <= 30 ? continuous_grade((40 - p) / 10) : 0;
}

int module_bin(const hbxqr_module &m) { return m.error ? 0 : tenths(m.grade); }

double damage_overlay_grade(std::span<const int> bins, const GradingMode &mode)
{
    return best_over_levels(mode.level_step(), [&](int l) {
        const int d = count_below(bins, l);
        return d < 4 ? 4.0 - d : 0.0;
    });
}

void grade_module(const Symbol &s, const GradingMode &mode, hbxqr_module &m)
{
    double mod = 0;
    if (!mode.dpm) {
        const double range = double(s.light_level) - double(s.dark_level);
        mod = range > 0 ? std::abs(m.grey - double(s.global_threshold)) * 2 / range : 0;
        if (mode.formula == Formula::Continuous && m.error)
            mod = 0;
        m.modulation = mod;
        m.grade = modulation_grade(mod, m.error != 0, mode.formula);
        return;
    }
    const double t = mode.ref.threshold;
    const double r = std::clamp(std::isfinite(m.grey) ? std::trunc(m.grey) : 0.0, 0.0, 65535.0);
    const double level = r >= t ? mode.ref.light_mean : mode.ref.dark_mean;
    const double span = std::abs(level - t);
    mod = span > 0 ? std::abs(r - t) / span : 0;
    if (m.error) {
        m.modulation = 0;
        m.grade = 0;
        return;
    }
    m.modulation = mod;
    m.grade = iso15415::modulation_grade(mod, mode.formula == Formula::Continuous ? Formula::Continuous : Formula::Dpm);
}

void grade(const Handle &h, Symbol &s)
{
    const GradingMode mode = grading_mode(h);
    for (int i = 0; i <= SlotOverall; ++i)
        slot(s, i) = -1;
    grade_contrast(s, mode);

    const int status = s.status;
    const bool grid_graded = status == HBXQR_SUCCESS || status >= HBXQR_FORMAT_INFORMATION_ERROR;
    const bool data_graded =
        status == HBXQR_SUCCESS || status == HBXQR_ECC_ERROR || status == HBXQR_DATA_ERROR;
    if (grid_graded && s.dims.grid_size > 0 &&
        s.grid.size() == size_t(s.dims.grid_size) * size_t(s.dims.grid_size)) {
        grade_modules(s, mode);
        if (data_graded)
            grade_codewords(s, mode);
        grade_an(s, mode);
        if (data_graded)
            grade_uec_slots(s, mode);
        grade_fixed_patterns(s, mode);
        grade_format(s, mode);
        grade_version(s, mode);
        grade_gn_slots(s, mode);
    }

    slot(s, SlotDecodeGrade) = status == HBXQR_SUCCESS && s.threshold_accurate ? 4 : 0;
    s.verification.slot[SlotThresholdAccurate].flag = s.threshold_accurate;
    measure_print_growth(h, s, mode);

    double overall = 4;
    for (int i : {SlotScGrade, SlotCcGrade, SlotMrGrade, SlotModGrade, SlotRmGrade, SlotAnGrade, SlotGnGrade,
                  SlotUecGrade, SlotPrintGrowthGrade, SlotFpdGrade, SlotFormatGrade, SlotVersionGrade,
                  SlotDecodeGrade})
        if (slot(s, i) >= 0)
            overall = std::min(overall, slot(s, i));
    slot(s, SlotOverall) = overall;
}

int verify(Handle &h, int index, const uint16_t *pixels, const hbx_dpm_ref *ref)
{
    if (index < 0 || size_t(index) >= h.symbols.size() || pixels == nullptr)
        return -1;
    Symbol &s = h.symbols[size_t(index)];
    // Without a kept decode there is no geometry to start from.
    if (!s.decoded)
        return -1;
    if (ref != nullptr) {
        h.dpm_ref = *ref;
    } else {
        h.dpm_ref.reference = 0;
        h.dpm_ref.stick_len = -1;
    }
    h.pixels = pixels;
    h.inverted_made = false;
    if (s.inverted) {
        h.make_inverted();
        h.sample_image = WorkImage::Inverted;
    } else {
        h.sample_image = WorkImage::Pixels;
    }
    h.search_image = h.sample_image;

    // The stick images of this run replace the located image's ones only while it lasts: symbols not
    // yet decoded were found in those and are searched there again.
    StickImages run_sticks;
    const bool sticks = h.dpm_ref.stick_len > 0 &&
                        dpm_binarise(std::as_const(h), unsigned(h.dpm_ref.stick_len), h.dpm_ref.threshold, run_sticks);
    struct SwapBack {
        Handle &h;
        StickImages &other;
        bool active;
        void swap()
        {
            if (active) {
                std::swap(h.stick, other.normal);
                std::swap(h.stick_inverted, other.inverted);
            }
        }
        ~SwapBack() { swap(); }
    } swap_back{h, run_sticks, sticks};
    swap_back.swap();
    if (sticks)
        h.search_image = s.inverted ? WorkImage::StickInverted : WorkImage::Stick;

    s.geo = s.located;
    decode_symbol(h, s);
    grade(h, s);
    return 0;
}

} // namespace hbx::qr
