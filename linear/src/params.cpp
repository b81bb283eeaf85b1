// The result parameter tree of a polyscan. Nodes are built as local records and appended as deep
// copies (the tree module's only way to grow a child list), so a pointer into the tree is fetched
// again after every append.
#include "params.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <hbx/grading/iso15416.hpp>
#include <hbx/img.h>

#include "char_texts.h"
#include "context.h"
#include "itf.h"
#include "msi.h"
#include "scan_flags.h"
#include "subsymbology.h"
#include "symbology.h"

namespace hbx::linear {

namespace {

namespace iso = hbx::grading::iso15416;

hbx_param_value int_value(int32_t v)
{
    hbx_param_value out;
    return *hbx_value_int(&out, v);
}

hbx_param_value double_value(double v, int32_t decimals)
{
    hbx_param_value out;
    return *hbx_value_double(&out, v, decimals);
}

// An unfilled node of that id, for the setters to fill.
hbx_param blank(int32_t id)
{
    hbx_param n{};
    n.id = id;
    n.instance = -1;
    n.kind = hbx_kind_unset;
    return n;
}

// Appends a deep copy of node to parent and releases the local node.
void adopt(hbx_param &parent, hbx_param &node)
{
    hbx_param_append(&parent, &node);
    hbx_param_free(&node);
}

hbx_param &last_child(hbx_param &parent) { return parent.children[parent.child_count - 1]; }

void set_line(hbx_param &n, const hbx_param_line &line)
{
    n.location_type = hbx_location_line;
    n.location = {};
    n.location.line = line;
}

void set_area(hbx_param &n, const iquad &q)
{
    n.location_type = hbx_location_area;
    n.location = {};
    for (int i = 0; i < 4; ++i)
        n.location.area[i] = {q.p[i].x, q.p[i].y};
}

// Full scale 65535 is 100 %, so 13107 gives 20 %.
double percent_of(uint16_t reflectance) { return reflectance * 100.0 / 65535.0; }

int symbology_of(const LinearResult &r) { return r.symbology ? *r.symbology : kNoSymbology; }

bool two_width(int symbology)
{
    return symbology == kCode39 || symbology == kItf || symbology == kCodabar || symbology == kMsi;
}

iso::Fractions fractions_of_flags(uint16_t flags)
{
    // The finer setting wins when both flags are set.
    if (flags & kPolyscanFracGrades2)
        return iso::Fractions::Thousandths;
    return (flags & kPolyscanFracGrades1) ? iso::Fractions::Rounded : iso::Fractions::None;
}

int gain_status(double g, double t)
{
    // With a tolerance of 0.1, a gain of 0.04 passes, 0.08 warns and 0.12 fails; the sign does not
    // matter. With a tolerance of 0 only a gain of 0 passes.
    if (std::fabs(g) > t)
        return hbx_status_fail;
    return std::fabs(g) > t / 2 ? hbx_status_warn : hbx_status_pass;
}

hbx_param ratio_node(double r)
{
    hbx_param n = blank(hbx_param_ratio);
    hbx_param_init_ratio(&n, hbx_param_ratio, r);
    const hbx_param_value lo = double_value(2.0, 1), hi = double_value(3.0, 1);
    hbx_param_set_min(&n, &lo, 0);
    hbx_param_set_max(&n, &hi, 0);
    // The limits sit 0.05 outside 2.0 and 3.0, so a ratio that rounds to a shown limit passes:
    // 1.96 passes, 1.9 fails. Just above the range, from 3.05 to 3.15, is a warning; there is no
    // such band below.
    n.p.dim.status = (r >= 1.95 && r < 3.05) ? hbx_status_pass : (r >= 3.05 && r <= 3.15) ? hbx_status_warn
                                                                                        : hbx_status_fail;
    return n;
}

// What differs between the combined block and a scan's block.
struct BlockSpec {
    int grade_decimals = 1;
    double default_xdim = 0;            // used when the result has no X dimension
    const hbx_param_line *line = nullptr; // every node's location, when given
};

hbx_param xdim_node(int symbology, double x)
{
    hbx_param n = blank(hbx_param_xdim);
    if (x <= 0)
        return *hbx_param_init_string(&n, hbx_param_xdim, "Unknown");
    if (symbology != kEanUpc)
        return *hbx_param_init_dim(&n, hbx_param_xdim, x, 1);
    // EAN/UPC against its nominal 330 um: 80 % to 200 %.
    hbx_param_init_dim_pct(&n, hbx_param_xdim, x, 1, x / 3.3, 0);
    const hbx_param_value lo = int_value(80), hi = int_value(200);
    hbx_param_set_min(&n, &lo, 1);
    hbx_param_set_max(&n, &hi, 1);
    // In percent of 330 the limits are 74.5, 79.5 and 200.5, so a size that rounds to 80 % or 200
    // % still passes. 250 um is 75.8 % and warns; 245 um is 74.2 % and fails. There is no warning
    // above the range.
    n.p.dim.status = (x < 245.85 || x > 661.65) ? hbx_status_fail : x < 262.35 ? hbx_status_warn : hbx_status_pass;
    return n;
}

hbx_param gain_node(const SizeRecord &size, double x, double default_xdim)
{
    hbx_param n = blank(hbx_param_gain);
    const double g = size.print_gain, t = size.gain_tolerance;
    // Gain 0 together with tolerance 0 counts as not measured, as does a negative tolerance. The
    // gain is a fraction of X: 0.05 at 330 um is 16.5 um and 5 %.
    if (t >= 0 && x > 0 && (g != 0 || t > 0)) {
        hbx_param_init_dim_pct(&n, hbx_param_gain, g * x, 0, g * 100, 1);
        const hbx_param_value lo = double_value(-t * 100, 1), hi = double_value(t * 100, 1);
        hbx_param_set_min(&n, &lo, 1);
        hbx_param_set_max(&n, &hi, 1);
        n.p.dim.status = gain_status(g, t);
        return n;
    }
    // Without a measured gain the node reads "Unknown" if there is a default X, or an X with a
    // tolerance of at least 0. What is left becomes a plain fail below.
    if ((t >= 0 && x > 0) || default_xdim > 0)
        return *hbx_param_init_string(&n, hbx_param_gain, "Unknown");
    const hbx_param_value fail = [] {
        hbx_param_value v;
        return *hbx_value_bool(&v, 0, hbx_bool_pass_fail);
    }();
    return *hbx_param_init_base(&n, hbx_param_gain, 0, &fail);
}

// The 13 or 14 nodes of the grades and values of one result.
void add_block(hbx_param &parent, const LinearResult &r, const BlockSpec &spec)
{
    const int sym = symbology_of(r);
    const int dec = spec.grade_decimals;
    const auto &g = r.grades.grade;
    const IsoValues &v = r.iso;
    // Passed on with the grades and values: 0 when the decode grade is 0, except for PDF417, which
    // gets 1 whatever that grade is.
    const int trusted = (sym == kPdf417 || g[kDecode] > 0) ? 1 : 0;
    double x = r.size.x_dimension;
    if (x <= 0)
        x = spec.default_xdim;

    // Collected first, in the order the children will have, so that the status of the last node
    // can still be changed and a scan's line set on each one before adopt copies it.
    std::vector<hbx_param> nodes;
    auto grade_only = [&](int id, float grade) {
        hbx_param n = blank(id);
        nodes.push_back(*hbx_param_set_iso_grade(&n, id, grade, dec, trusted));
    };
    auto value_only = [&](int id, double value) {
        hbx_param n = blank(id);
        nodes.push_back(*hbx_param_set_iso_value(&n, id, value, trusted));
    };
    auto both = [&](int id, float grade, double value) {
        hbx_param n = blank(id);
        nodes.push_back(*hbx_param_init_iso(&n, id, grade, value, dec, trusted));
    };

    grade_only(hbx_param_overall, g[kOverall]);
    nodes.push_back(xdim_node(sym, x));
    if (two_width(sym))
        nodes.push_back(ratio_node(r.size.ratio));
    both(hbx_param_rmin, g[kRmin], percent_of(v.rmin));
    value_only(hbx_param_rmax, percent_of(v.rmax));
    value_only(hbx_param_threshold, percent_of(v.threshold));
    value_only(hbx_param_reflectance_margin, v.reflectance_margin * 100.0);
    // Replaces the status of the margin node just pushed, so this must follow it directly. The
    // value is a fraction: 0.06 passes, 0.03 warns, 0 and below fails.
    nodes.back().p.iso.status = v.reflectance_margin >= 0.05f ? hbx_status_pass
                                : v.reflectance_margin > 0    ? hbx_status_warn
                                                              : hbx_status_fail;
    both(hbx_param_symbol_contrast, g[kSymbolContrast], percent_of(v.symbol_contrast));
    both(hbx_param_edge_contrast, g[kEdgeContrast], percent_of(v.edge_contrast));
    both(hbx_param_modulation, g[kModulation], v.modulation * 100.0);
    both(hbx_param_defects, g[kDefects], v.defects * 100.0);
    both(hbx_param_decodability, g[kDecodability], v.decodability * 100.0);
    grade_only(hbx_param_decode, g[kDecode]);
    nodes.push_back(gain_node(r.size, x, spec.default_xdim));

    for (hbx_param &n : nodes) {
        if (spec.line)
            set_line(n, *spec.line);
        adopt(parent, n);
    }
}

// Geometry of one scan line in the image: positions in samples along it, areas of the band's width.
struct Line {
    hbx_param_line line{};
    double ux = 0, uy = 0;
    double band = 50;

    // A line from (10, 20) to (13, 24) has the direction (0.6, 0.8), so sample 10 lies at (16,
    // 28). Positions before the start or past the end are not clipped.
    struct dpoint at(double p) const { return {line.x0 + p * ux, line.y0 + p * uy}; }
    iquad area(double from, double to) const
    {
        const struct dpoint a = at(from), b = at(to);
        iquad q;
        iquad_from_line(&q, &a, &b, band);
        return q;
    }
};

// Copies every child of `item` whose id is that of a direct child of `block` into that child.
// `instance` > 0 gives the copies that instance; otherwise they are numbered in order of arrival.
void regroup(hbx_param &block, const hbx_param &item, int32_t instance)
{
    for (int32_t i = 0; i < item.child_count; ++i) {
        const hbx_param &c = item.children[i];
        hbx_param *target = hbx_param_find(&block, c.id, 0);
        if (!target)
            continue;
        hbx_param copy = hbx_param_copy(&c);
        // add_characters passes the character's number, so a copy can be matched to its character.
        // add_elements passes 0 and the copies are counted per target: a modulation node with four
        // children gets the next one as 5.
        copy.instance = instance > 0 ? instance : target->child_count + 1;
        adopt(*target, copy);
    }
}

// Builds the parts of a scan's node that go beyond the block of grades: profile, characters and
// elements. It keeps references to the slot, the line and the options, so it must not outlive
// them; scan_info uses it within one call.
class ScanParams {
public:
    ScanParams(const ScanSlot &slot, const ReaderInfo &reader, const Line &line, const ParamOptions &options,
               iso::Fractions fractions)
        : slot_(slot), line_(line), options_(options), fractions_(fractions), pitch_um_(reader.pitch_nm / 1000.0),
          symbology_(slot.scan->symbology), bars_(slot.decodability->bars)
    {
    }

    void add_characters(hbx_param &info) const;
    // Adds node 62 and answers the areas of its first and last element.
    std::pair<iquad, iquad> add_elements(hbx_param &info) const;
    void add_profile(hbx_param &info, int scan_number) const;

private:
    double bar_width(std::size_t k) const { return k < bars_.size() ? bars_[k].width : 0.0; }

    const ScanSlot &slot_;
    const Line &line_;
    const ParamOptions &options_;
    iso::Fractions fractions_;
    double pitch_um_;
    int symbology_;
    const std::vector<BarRecord> &bars_;
};

void ScanParams::add_profile(hbx_param &info, int scan_number) const
{
    const SampleRecord &s = *slot_.samples;
    const int step = options_.profile_step;
    // Neither the stated count nor the stored samples may be exceeded. The division then drops an
    // incomplete last step: 1000 samples at step 3 give 333 values.
    const int64_t available = std::clamp<int64_t>(s.count, 0, int64_t(s.samples.size()));
    const int32_t n = int32_t(available / step);
    hbx_param srp;
    hbx_param_init_double_array(&srp, hbx_param_srp, n, &line_.line, 2, 0, 100,
                                int32_t(std::trunc(options_.symbol_offset / step)));
    const int64_t start = std::max<int64_t>(s.start, 0);
    for (int32_t k = 0; k < n; ++k) {
        const int64_t at = start + int64_t(k) * step;
        // The start shifts the window, so its end can pass the stored samples: with 100 of them, a
        // count of 100, start 20 and step 1, the values from k = 80 on are 0.
        srp.p.double_array.values[k] = at < int64_t(s.samples.size()) ? percent_of(s.samples[std::size_t(at)]) : 0;
    }
    srp.instance = scan_number;
    adopt(info, srp);
}

void ScanParams::add_characters(hbx_param &info) const
{
    const DecodabilityList &d = *slot_.decodability;
    const ScanGeometry &geometry = *slot_.geometry;
    const SizeRecord &size = slot_.result->size;
    const int count = std::min<int>(d.count, int(d.records.size()));
    std::vector<int32_t> values;
    for (int k = 0; k < count; ++k)
        values.push_back(d.records[std::size_t(k)].value);
    const std::vector<std::string> texts = char_texts(symbology_, values);
    const int trusted = slot_.result->grades.grade[kDecode] > 0 ? 1 : 0;

    hbx_param chars;
    hbx_param_init_array(&chars, hbx_param_encodation, 0, 0);
    double pos = options_.symbol_offset;
    // `pos` runs in samples along the line and `element` is the matching index into the bars.
    // Element 0 is the leading quiet zone, so the first character starts at 1.
    std::size_t element = 1;
    int32_t instance = 0;
    for (int k = 0; k < count; ++k) {
        const std::string &text = texts[std::size_t(k)];
        // A value without text gets no node and no number, and neither `pos` nor `element` moves.
        if (text.empty())
            continue;
        const DecodabilityRecord &rec = d.records[std::size_t(k)];
        const double w = rec.total_width;
        hbx_param node;
        hbx_param_init_string_n(&node, hbx_param_encodation, int32_t(text.size()), text.data());
        node.instance = ++instance;
        set_area(node, line_.area(pos, pos + w));
        pos += w;

        hbx_param width = blank(hbx_param_width);
        hbx_param_init_dim(&width, hbx_param_width, w * pitch_um_, 0);
        hbx_param decod = blank(hbx_param_decodability);
        hbx_param_init_iso(&decod, hbx_param_decodability, iso::decodability_grade(rec.decodability, fractions_),
                           rec.decodability * 100.0, 1, trusted);
        const float margin_value = std::size_t(k) < d.margins.size() ? d.margins[std::size_t(k)] : -1.0f;
        if (margin_value >= 0) {
            // Beneath the grade: the decodability with the line's print gain taken out of the bars,
            // which tells a read's confirmation uniform gain from damage to one character.
            hbx_param margin = blank(hbx_param_decodability);
            hbx_param_init_iso(&margin, hbx_param_decodability, iso::decodability_grade(margin_value, fractions_),
                               margin_value * 100.0, 1, trusted);
            margin.location_type = node.location_type;
            margin.location = node.location;
            adopt(decod, margin);
        }
        // Plain struct copies, so `decod` must have its margin beneath it by now. From here on the
        // copies are the owners: the loop below passes each to adopt, which releases it, and the
        // two locals are not freed themselves.
        std::vector<hbx_param> children{width, decod};
        // Geometry and records are matched by index and must also agree on the value. Where they
        // do not, the character has no gain or ratio, `element` stays and `pos` moves by the
        // character's width alone.
        const bool has_geometry = k < geometry.count && k < int(geometry.chars.size()) &&
                                  int32_t(geometry.chars[std::size_t(k)].value) == rec.value;
        if (has_geometry) {
            const CharGeometryRecord &cg = geometry.chars[std::size_t(k)];
            hbx_param gain = blank(hbx_param_gain);
            hbx_param_init_dim_pct(&gain, hbx_param_gain, cg.gain * size.x_dimension, 0, cg.gain * 100.0, 1);
            gain.p.dim.status = gain_status(cg.gain, size.gain_tolerance);
            children.push_back(gain);
            const bool ratio = symbology_ == kCode39 || symbology_ == kCodabar || symbology_ == kMsi ||
                               (symbology_ == kItf && !(k == 0 && rec.value == 10));
            if (ratio)
                children.push_back(ratio_node(cg.ratio));

            const bool has_next = k + 1 < count;
            const int32_t next = has_next ? d.records[std::size_t(k) + 1].value : -1;
            // The character's own width is already in `pos`; here `pos` is corrected for the start
            // of the next character and `element` moves on to it.
            switch (symbology_) {
            case kEanUpc:
                // `element` advances first, so the width added is that of the element the advance
                // arrives at; the cases below read their width before `element` moves.
                element += cg.advance;
                if (has_next && next == 46)
                    pos += bar_width(element);
                break;
            case kCode39:
            case kCodabar:
                // The gap between characters is the element after this one's own: with 9 elements
                // and an advance of 10, a character at element 1 has its gap at 10 and the next
                // starts at 11.
                if (has_next)
                    pos += bar_width(element + cg.elements);
                element += cg.advance;
                break;
            case kCode128:
                // Takes the full width back and adds one element, so the next character starts one
                // element after this one did and their areas can overlap.
                if (has_next && next == 107)
                    pos += bar_width(element) - w;
                element += cg.advance;
                break;
            default: element += cg.advance; break;
            }
        }
        for (hbx_param &c : children) {
            c.location_type = node.location_type;
            c.location = node.location;
            adopt(node, c);
        }
        // Has to come after the node has its children and before adopt releases it.
        regroup(info, node, node.instance);
        adopt(chars, node);
    }
    adopt(info, chars);
}

std::pair<iquad, iquad> ScanParams::add_elements(hbx_param &info) const
{
    const DecodabilityList &d = *slot_.decodability;
    // `last_bar` is an index, hence the + 1: 59 with at least 59 elements in the scan gives
    // elements 0 to 59, if that many bars are stored.
    const std::size_t count =
        std::min<std::size_t>(std::size_t(std::min<int>(d.last_bar, slot_.scan->element_count)) + 1, bars_.size());
    const double sc = slot_.result->iso.symbol_contrast;
    auto reflectance = [&](std::size_t k) { return double(bars_[k].extreme); };

    // Computed ahead of the nodes because an edge needs the area of the element after it, and the
    // caller needs the first and last for the quiet zones.
    std::vector<iquad> areas;
    // Back by the width of element 0, so that element 1 starts at the symbol's offset.
    double pos = options_.symbol_offset - bar_width(0);
    for (std::size_t k = 0; k < count; ++k) {
        areas.push_back(line_.area(pos, pos + bars_[k].width));
        pos += bars_[k].width;
    }

    hbx_param elements;
    hbx_param_init_array(&elements, hbx_param_element_width, 0, 0);
    {
        const struct dpoint a = line_.at(0);
        const struct dpoint b{line_.line.x1, line_.line.y1};
        iquad q;
        iquad_from_line(&q, &a, &b, 10);
        set_area(elements, q);
    }
    // Element 0, the leading quiet zone, is a space unless it is darker than the first bar.
    bool bar = count > 1 && !(reflectance(0) > reflectance(1));
    for (std::size_t k = 0; k < count; ++k, bar = !bar) {
        hbx_param node = blank(hbx_param_width);
        hbx_param_init_dim(&node, hbx_param_width, bars_[k].width * pitch_um_, 0);
        node.instance = int32_t(k + 1);
        set_area(node, areas[k]);

        std::vector<hbx_param> children;
        hbx_param r;
        // A bar's extreme is filed as Rmin and a space's as Rmax, so regroup sorts them beneath
        // the matching node of the block.
        children.push_back(*hbx_param_init_percent_double(&r, bar ? hbx_param_rmin : hbx_param_rmax,
                                                          percent_of(bars_[k].extreme), 1));
        set_area(children.back(), areas[k]);
        // Without contrast an element has no modulation and is all defect.
        const double q = sc > 0 ? bars_[k].ern / sc : 1.0;
        hbx_param defects = blank(hbx_param_defects);
        hbx_param_init_iso(&defects, hbx_param_defects, iso::defects_grade(float(q), fractions_), q * 100.0, 1, 1);
        set_area(defects, areas[k]);
        children.push_back(defects);
        if (k + 1 < count) {
            // The contrast over the edge to the next element as a share of the symbol contrast:
            // 40000 against 10000 with 50000 gives 0.6, shown as 60 %. The last element has no
            // edge behind it and gets no such node.
            const double m = sc > 0 ? std::fabs(reflectance(k + 1) - reflectance(k)) / sc : 0.0;
            hbx_param mod = blank(hbx_param_modulation);
            hbx_param_init_iso(&mod, hbx_param_modulation, iso::modulation_grade(float(m), fractions_), m * 100.0, 1,
                               1);
            // The corners of the two areas are averaged: neighbours spanning 0 to 4 and 4 to 10
            // give an area from 2 to 7, across the edge at 4.
            iquad edge;
            for (int i = 0; i < 4; ++i)
                edge.p[i] = {(areas[k].p[i].x + areas[k + 1].p[i].x) / 2, (areas[k].p[i].y + areas[k + 1].p[i].y) / 2};
            set_area(mod, edge);
            children.push_back(mod);
        }
        for (hbx_param &c : children)
            adopt(node, c);
        regroup(info, node, 0);
        adopt(elements, node);
    }
    adopt(info, elements);
    if (areas.empty())
        return {};
    return {areas.front(), areas.back()};
}

hbx_param quiet_zone_node(int32_t id, const MarginRecord &m, const iquad &area)
{
    hbx_param n;
    const hbx_param_value measured = double_value(m.measured, 1);
    hbx_param_init_dim_unit(&n, id, 0, hbx_unit_modules, &measured);
    const hbx_param_value required = double_value(m.required, 0);
    hbx_param_set_min(&n, &required, 0);
    // The status follows from the state alone; the measured and required widths are shown but not
    // compared here.
    switch (m.state) {
    case 0:
    case 3: n.p.dim.status = hbx_status_pass; break;
    case 1:
    case 2: n.p.dim.status = hbx_status_fail; break;
    case 4: n.p.dim.status = hbx_status_warn; break;
    default: n.p.dim.status = hbx_status_na; break;
    }
    set_area(n, area);
    return n;
}

hbx_param scan_info(const Polyscan &ps, std::size_t s, const Line &line, const ParamOptions &options)
{
    const ScanSlot &slot = ps.slots[s];
    hbx_param info;
    hbx_param_init_array(&info, hbx_param_scan_info, 0, 1);
    info.instance = int32_t(s + 1);
    set_line(info, line.line);
    BlockSpec spec;
    spec.grade_decimals = (ps.flags & kPolyscanFracGrades1) ? 1 : 0;
    spec.line = &line.line;
    // The block comes first: add_characters and add_elements look up its nodes in `info` to put
    // their copies beneath them.
    add_block(info, *slot.result, spec);

    const ScanParams scan(slot, ps.reader, line, options, fractions_of_flags(ps.flags));
    scan.add_profile(info, int(s + 1));
    scan.add_characters(info);
    const auto [first, last] = scan.add_elements(info);

    hbx_param left = quiet_zone_node(hbx_param_left_qz, slot.geometry->left, first);
    adopt(info, left);
    hbx_param right = quiet_zone_node(hbx_param_right_qz, slot.geometry->right, last);
    adopt(info, right);

    const uint32_t flags = slot.scan->flags;
    hbx_param_value ok;
    // Flags 0x5 give a failed structure node, then one named node for bit 0 and one for bit 2;
    // with no flags there is a passed node alone.
    hbx_value_bool(&ok, flags == 0 ? 1 : 0, hbx_bool_pass_fail);
    hbx_param structure;
    hbx_param_init_base(&structure, hbx_param_structure, 0, &ok);
    set_line(structure, line.line);
    adopt(info, structure);
    for (int bit = 0; bit < 32; ++bit) {
        if (!(flags & (1u << bit)))
            continue;
        hbx_param name;
        hbx_param_init_string(&name, hbx_param_structure, scan_flag_name(bit));
        set_line(name, line.line);
        adopt(info, name);
    }
    return info;
}

void add_pdf417(hbx_param &root, const Polyscan &ps, const ParamOptions &options)
{
    const Pdf417Quality &q = ps.pdf417;
    const int dec = (ps.flags & kPolyscanFracGrades2) ? 1 : 0;
    hbx_param uec = blank(hbx_param_unused_error_correction);
    hbx_param_init_iso(&uec, uec.id, q.unused_ec_grade, q.unused_ec * 100.0, dec, 1);
    adopt(root, uec);
    hbx_param yield = blank(hbx_param_codeword_yield);
    hbx_param_init_iso(&yield, yield.id, q.codeword_yield_grade, q.codeword_yield * 100.0, dec, 1);
    adopt(root, yield);
    if (q.level >= 0 && q.level <= 8) {
        const hbx_param_value level = int_value(q.level);
        hbx_param n;
        adopt(root, *hbx_param_init_base(&n, hbx_param_qr_ecc_level, 0, &level));
    }
    const uint32_t info = ps.combined().chars->flags;
    const bool micro = (info & kPdf417Micro) != 0;
    // The row and column counts are packed in the flags of the characters, at other bits for the
    // micro form. In the normal form 10 rows and 3 columns are 10 << 13 plus 3 << 8, 82688;
    // shifting by 13 gives 10, and shifting by 8 gives 323, whose low five bits are 3.
    const int rows = micro ? int((info >> 8) & 0x3F) : int((info >> 13) & 0x7F);
    const int columns = micro ? int((info >> 5) & 0x7) : int((info >> 8) & 0x1F);
    const hbx_param_value rv = int_value(rows), cv = int_value(columns);
    hbx_param n;
    adopt(root, *hbx_param_init_base(&n, hbx_param_rows, 0, &rv));
    adopt(root, *hbx_param_init_base(&n, hbx_param_columns, 0, &cv));

    // Row height in modules: a symbol height of 10 with 10 rows and an X of 250 um gives 10000 /
    // 10 / 250 = 4.
    const double h = options.symbol_height * 1000.0 / rows / ps.combined().size.x_dimension;
    // A height, row count or X of 0 gives 0, infinity or NaN. None of them is a normal number, so
    // the row height is left out while the nodes before it stay.
    if (std::fpclassify(h) != FP_NORMAL)
        return;
    const bool composite = (info & kPdf417Composite) != 0;
    const double minimum = micro ? 2.0 : 3.0;
    const double pass = micro ? 1.95 : 2.95;
    // A pass needs the shown minimum less 0.05. A plain symbol has a warning limit of 0, so a low
    // row warns and a positive height does not fail; composite ones fail below 2.85, micro ones
    // below 1.85.
    const double warn = micro ? 1.85 : composite ? 2.85 : 0.0;
    const hbx_param_value hv = double_value(h, 1), mv = double_value(minimum, 1);
    hbx_param_init_dim_unit(&n, hbx_param_row_height, 0, hbx_unit_modules, &hv);
    hbx_param_set_min(&n, &mv, 0);
    n.p.dim.status = h >= pass ? hbx_status_pass : h >= warn ? hbx_status_warn : hbx_status_fail;
    adopt(root, n);
}

void add_checks(hbx_param &root, const Polyscan &ps, const ParamOptions &options)
{
    const LinearResult &c = ps.combined();
    const int sym = symbology_of(c);
    // Without a symbology or stored checks there is nothing to show, and the row lookup below
    // needs the index in range.
    if (sym < 0 || sym >= kSymbologyCount || !c.checks)
        return;
    const SymbologyDescriptor &row = symbology_table()[std::size_t(sym)];
    for (std::size_t d = 0; d < 2; ++d) {
        const bool counts = (row.checks[d].flags & kCheckMayReject) != 0 ||
                            (sym == kItf && d == 0 && options.itf14_check && c.data->length() == 14);
        // A copy, so the replacements below do not touch the combined result.
        CheckRecord rec = (*c.checks)[d];
        // The checks a symbol carries are shown whatever the check method: an ITF-14's digit, and
        // the MSI digit that agrees.
        if (sym == kItf && d == 0 && counts)
            rec = itf14_check(*c.data);
        else if (sym == kMsi && d == 0)
            rec = msi_check(*c.chars, caller_context().settings.symbology(kMsi)).record;
        // A computed value of -2 gives no node at all, -1 a node marked as not valid.
        if (!counts || rec.computed == -2)
            continue;
        const int valid = rec.computed != -1 ? 1 : 0;
        hbx_param n;
        if (rec.mode == 1)
            hbx_param_init_check_char(&n, hbx_param_cdok, valid, char(rec.read), char(rec.computed));
        else
            hbx_param_init_check(&n, hbx_param_cdok, valid, rec.read, rec.computed);
        adopt(root, n);
    }
}

Line scan_geometry(std::span<const hbx_param_line> lines, std::size_t s)
{
    Line g;
    g.line = lines[s];
    const double dx = g.line.x1 - g.line.x0, dy = g.line.y1 - g.line.y0;
    const double length = std::hypot(dx, dy);
    // A line of no length keeps the direction (0, 0), which puts its positions at the start point
    // instead of dividing by zero.
    if (length > 0) {
        g.ux = dx / length;
        g.uy = dy / length;
    }
    // One spacing, between the starts of the first two lines, serves whichever line is asked for;
    // a single line keeps the default band.
    if (lines.size() >= 2)
        g.band = std::hypot(lines[1].x0 - lines[0].x0, lines[1].y0 - lines[0].y0);
    return g;
}

// Places each child of each scan node beside the root's node of its id, or under node 44.
void params_by_scan(hbx_param &root, const hbx_param &scans, hbx_param &by_scan)
{
    for (int32_t s = 0; s < scans.child_count; ++s) {
        const hbx_param &info = scans.children[s];
        for (int32_t i = 0; i < info.child_count; ++i) {
            const hbx_param &c = info.children[i];
            // Root's own nodes come first, then the groups made so far, and a new group is the
            // last resort. Nothing is appended to `root` itself here, which matters because
            // `scans` is one of its children and an append could move it.
            hbx_param *target = hbx_param_find(&root, c.id, 0);
            if (!target) {
                target = hbx_param_find(&by_scan, c.id, 0);
                if (!target) {
                    hbx_param group;
                    hbx_param_init_array(&group, c.id, 0, 0);
                    adopt(by_scan, group);
                    target = &last_child(by_scan);
                }
            }
            hbx_param copy = hbx_param_copy(&c);
            // The copy is numbered by its scan, replacing the number it had there, so several
            // nodes of one id from one scan share a number.
            copy.instance = s + 1;
            adopt(*target, copy);
        }
    }
}

} // namespace

int build_params(hbx_param &root, const Polyscan &ps, std::span<const hbx_param_line> scan_lines,
                 const ParamOptions &given)
{
    ParamOptions options = given;
    // A step below 1 would divide the profile by zero: keep every sample.
    options.profile_step = std::max(options.profile_step, 1);
    const LinearResult &combined = ps.combined();
    const int sym = symbology_of(combined);

    hbx_param_init_array(&root, 0, 0, 1);
    BlockSpec spec;
    spec.default_xdim = options.default_xdim;
    add_block(root, combined, spec);
    if (sym == kPdf417)
        add_pdf417(root, ps, options);
    if (sym == kDataBar) {
        const hbx_param_value rows = int_value(ps.nounique);
        hbx_param n;
        adopt(root, *hbx_param_init_base(&n, hbx_param_rows, 0, &rows));
    }
    hbx_param_set_valid(&root, 1);
    add_checks(root, ps, options);

    hbx_param qz;
    // Empty, and appended before params_by_scan runs so that it finds them and places the scans'
    // quiet zones beneath them.
    adopt(root, *hbx_param_init_array(&qz, hbx_param_left_qz, 0, 0));
    adopt(root, *hbx_param_init_array(&qz, hbx_param_right_qz, 0, 0));

    hbx_param scans;
    hbx_param_init_array(&scans, hbx_param_individual_scans, 0, 0);
    // A scan needs both a slot and a line; what is beyond the shorter list is left out. The scan
    // count node at the end still gives `ps.scan_count`.
    const std::size_t count = std::min<std::size_t>(ps.scan_count, std::min(ps.slots.size(), scan_lines.size()));
    for (std::size_t s = 0; s < count; ++s) {
        hbx_param info = scan_info(ps, s, scan_geometry(scan_lines, s), options);
        adopt(scans, info);
    }
    hbx_param_set_valid(&scans, 1);
    adopt(root, scans);

    hbx_param by_scan;
    hbx_param_init_array(&by_scan, hbx_param_params_by_scan, 0, 1);
    // The local `scans` was released by adopt, so the copy in the tree is read.
    params_by_scan(root, last_child(root), by_scan);
    hbx_param_set_valid(&by_scan, 1);
    adopt(root, by_scan);

    // Appended after params_by_scan, so the scans' own encodation nodes did not find it and are
    // grouped in `by_scan`.
    hbx_param encodation;
    hbx_param_init_array(&encodation, hbx_param_encodation, 0, 0);
    if (sym != kNoSymbology) {
        const std::vector<std::string> texts = char_texts(sym, combined.chars->items);
        int32_t instance = 0;
        for (const std::string &t : texts) {
            if (t.empty())
                continue;
            hbx_param n;
            hbx_param_init_string_n(&n, hbx_param_encodation, int32_t(t.size()), t.data());
            // Counted over the texts shown, so skipped values leave no hole in the numbers.
            n.instance = ++instance;
            adopt(encodation, n);
        }
    }
    adopt(root, encodation);

    const hbx_param_value scan_count = int_value(ps.scan_count);
    hbx_param n;
    adopt(root, *hbx_param_init_base(&n, hbx_param_scan_count, 1, &scan_count));
    return root.child_count;
}

} // namespace hbx::linear
