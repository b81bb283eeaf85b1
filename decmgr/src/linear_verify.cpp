// Verification of a linear code: the finder's polyscan of the code is filled again from scan lines
// the decode manager lays across the symbol's outline, so that each scan's reflectance profile can be
// sampled from the aperture-filtered image along the same line, graded by the linear decoding
// library and returned as its parameter tree, located in the image. The same lines, graded at the
// aperture the symbol asks for, decide when it is decoded whether the finder's read is its message.
#include "decode_manager.h"
#include "linear_codes.h"
#include "read_confirmation.h"

#include <hbx/linear.h>
#include <hbx/param_tree.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace hbx::decmgr {

namespace {

// Lines laid across a symbol: enough for an average over its height, few enough to stay quick.
constexpr int kVerifyLines = 10;
// The finder's decode flags: GS1 rules; PDF417 rows left out but for a PDF417 code, whose lines
// read nothing else.
constexpr uint32_t kLinearScanFlags = HBX_SCAN_GS1 | HBX_SCAN_NO_PDF417;
constexpr uint32_t kPdf417ScanFlags = HBX_SCAN_GS1;

struct ScanLine {
    double x0, y0, x1, y1;
    int samples() const { return int(std::ceil(std::hypot(x1 - x0, y1 - y0))) + 1; }
};

// Reflectances 0..1 along the line, one sample per pixel, interpolated between pixel centres.
std::vector<double> sample_line(const img &image, const ScanLine &l, const hbxr_info &reader)
{
    const int n = l.samples();
    const double length = std::max(1.0, double(n - 1));
    const double ux = (l.x1 - l.x0) / length, uy = (l.y1 - l.y0) / length;
    const double black = reader.pixel_min;
    const double span = reader.pixel_max > reader.pixel_min ? double(reader.pixel_max - reader.pixel_min) : 65535.0;
    auto pixel = [&](int x, int y) {
        x = std::clamp(x, 0, int(image.width) - 1);
        y = std::clamp(y, 0, int(image.height) - 1);
        return double(image.data[size_t(y) * image.width + size_t(x)]);
    };
    std::vector<double> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double x = l.x0 + i * ux, y = l.y0 + i * uy;
        const int ix = int(std::floor(x)), iy = int(std::floor(y));
        const double fx = x - ix, fy = y - iy;
        const double v = (pixel(ix, iy) * (1 - fx) + pixel(ix + 1, iy) * fx) * (1 - fy) +
                         (pixel(ix, iy + 1) * (1 - fx) + pixel(ix + 1, iy + 1) * fx) * fy;
        out[size_t(i)] = std::clamp((v - black) / span, 0.0, 1.0);
    }
    return out;
}

// How far a scan reaches past each end of the outline, which ends at the required quiet zones: the
// operator sees in the profile what lies beyond them (grading looks only at the symbol and its
// required quiet zones).
constexpr double kBeyondModules = 5;
constexpr double kBeyondFraction = 0.05; // of the line, when the module size is unknown

// How far from (x, y) along the unit direction (ux, uy) the point may go, at most `want`, and stay
// inside the image.
double reach_inside(double x, double y, double ux, double uy, double want, const img &image)
{
    double d = want;
    const auto limit = [&](double p, double u, double hi) {
        if (u > 1e-12)
            d = std::min(d, (hi - p) / u);
        else if (u < -1e-12)
            d = std::min(d, -p / u);
    };
    limit(x, ux, double(image.width) - 1);
    limit(y, uy, double(image.height) - 1);
    return std::max(0.0, d);
}

// Lines from the start side of outline q (corners 3 and 2) to its end side (0 and 1), at the given
// fractions of its height from corner 3, each reaching a few modules past the outline where the
// image allows.
void add_lines(std::vector<ScanLine> &lines, const iquad &q, double module_px, const img &image,
               const std::vector<double> &at)
{
    for (const double t : at) {
        ScanLine l{q.p[3].x + t * (q.p[2].x - q.p[3].x), q.p[3].y + t * (q.p[2].y - q.p[3].y),
                   q.p[0].x + t * (q.p[1].x - q.p[0].x), q.p[0].y + t * (q.p[1].y - q.p[0].y)};
        const double length = std::hypot(l.x1 - l.x0, l.y1 - l.y0);
        if (length > 0) {
            const double ux = (l.x1 - l.x0) / length, uy = (l.y1 - l.y0) / length;
            const double want = module_px > 0 ? kBeyondModules * module_px : kBeyondFraction * length;
            const double before = reach_inside(l.x0, l.y0, -ux, -uy, want, image);
            const double after = reach_inside(l.x1, l.y1, ux, uy, want, image);
            l = {l.x0 - ux * before, l.y0 - uy * before, l.x1 + ux * after, l.y1 + uy * after};
        }
        lines.push_back(l);
    }
}

// `count` fractions spread evenly over [lo, hi].
std::vector<double> spread(int count, double lo, double hi)
{
    std::vector<double> at;
    for (int j = 0; j < count; ++j)
        at.push_back(count == 1 ? (lo + hi) / 2 : lo + (hi - lo) * j / (count - 1));
    return at;
}

// The scan lines of a symbol. A linear symbol or stacked row gets its lines over the middle of its
// height, where the bars are whole; every row of a stacked symbol (one part each) is crossed, for
// each is a symbol of its own to the grading. A PDF417 symbol is one part of `rows` rows, each a few
// modules high: its lines run through the middle of each row, enough of them for the average.
std::vector<ScanLine> scan_lines(const hbx_linear_find_result &e, bool pdf417, const img &image)
{
    std::vector<ScanLine> lines;
    if (pdf417) {
        const int rows = e.parts[0].rows;
        if (rows < 1)
            return lines;
        const int per_row = std::max(1, (kVerifyLines + rows - 1) / rows);
        std::vector<double> at;
        for (int r = 0; r < rows; ++r)
            for (const double f : spread(per_row, 0.35, 0.65))
                at.push_back((r + f) / rows);
        add_lines(lines, e.parts[0].quad, e.module_size, image, at);
        return lines;
    }
    const std::vector<double> middle = spread(kVerifyLines, 0.2, 0.8);
    for (uint64_t k = 0; k < e.part_count; ++k)
        add_lines(lines, e.parts[k].quad, e.module_size, image, middle);
    return lines;
}

// The result page of each top-level parameter of a linear symbol.
int category_of(int id)
{
    switch (id) {
    case hbx_param_overall:
    case hbx_param_rmin:
    case hbx_param_rmax:
    case hbx_param_threshold:
    case hbx_param_reflectance_margin:
    case hbx_param_symbol_contrast:
    case hbx_param_edge_contrast:
    case hbx_param_modulation:
    case hbx_param_defects:
    case hbx_param_decodability:
    case hbx_param_decode:
    case hbx_param_unused_error_correction:
    case hbx_param_codeword_yield: return hbx_category_iso;
    case hbx_param_individual_scans:
    case hbx_param_params_by_scan:
    case hbx_param_encodation: return hbx_category_details;
    default: return hbx_category_general;
    }
}

std::string combined_message(hbx_polyscan *ps)
{
    hbx_linear_stitch_scans(ps);
    const int n = hbx_linear_msglen(ps);
    if (n < 0)
        return {};
    std::string text(size_t(n), '\0');
    int32_t written = 0;
    if (hbx_linear_msgstr(text.data(), &written, ps) != 0)
        return {};
    return text;
}

// The scans of lines decoded into a polyscan.
struct Scans {
    int count = 0;
    std::vector<double> coords; // x0, y0, x1, y1 of each scan's line
    int first_start = 0;        // samples from the first scan's line start to its symbol
};

// Empties ps and decodes each line into it; each line that decodes becomes a scan, with its profile
// through the aperture (sampled from `filtered` along the same line) beside it. PDF417 lines read
// PDF417 rows only.
Scans fill_scans(hbx_polyscan *ps, const std::vector<ScanLine> &lines, const img &source, const img &filtered,
                 const hbxr_info &reader, bool pdf417)
{
    hbx_linear_reset_polyscan(ps);
    const uint32_t flags = pdf417 ? kPdf417ScanFlags : kLinearScanFlags;
    const int symbology = pdf417 ? HBX_SYMBOLOGY_PDF417 : HBX_SYMBOLOGY_NONE;
    const int wavelength = reader.wavelength > 0 ? reader.wavelength : 0;
    Scans scans;
    std::vector<std::vector<double>> profiles;
    std::vector<hbx_scanline_result> reads;
    for (const ScanLine &l : lines) {
        const std::vector<double> samples = sample_line(source, l, reader);
        hbx_scanline_result out{};
        if (hbx_linear_decode_scanline(ps, &out, samples.data(), int(samples.size()), reader.pixel_size, flags,
                                       symbology, -1) != 0)
            continue;
        scans.coords.insert(scans.coords.end(), {l.x0, l.y0, l.x1, l.y1});
        profiles.push_back(sample_line(filtered, l, reader));
        reads.push_back(out);
    }
    // The profiles once every line is a scan: each is loaded into the slot its line was decoded to.
    for (size_t i = 0; i < reads.size(); ++i)
        hbx_linear_ref(ps, profiles[i].data(), int(profiles[i].size()), int(i), reads[i].symbol_start,
                       reads[i].symbol_start + reads[i].symbol_length, wavelength);
    scans.count = int(reads.size());
    scans.first_start = reads.empty() ? 0 : reads.front().symbol_start;
    return scans;
}

} // namespace

void DecodeManager::verify_linear(Code &c, int aperture_um)
{
    const std::lock_guard<std::mutex> hold(linear_lock());
    if (c.plugin_index < 0 || c.plugin_index >= linear_.count)
        return;
    hbx_linear_find_result &e = linear_.entries[size_t(c.plugin_index)];
    if (!e.polyscan || !e.parts || e.part_count == 0)
        return;
    hbx_polyscan *ps = e.polyscan;
    const img source = image_record(image_);
    const img filtered = image_record(filtered_);

    const bool pdf417 = c.kind == HBX_DEC_MGR_KIND_PDF417;
    const Scans scans = fill_scans(ps, scan_lines(e, pdf417, source), source, filtered, reader_, pdf417);
    // Graded only when the lines read the symbol the code holds.
    if (scans.count == 0 || combined_message(ps) != c.message)
        return;
    if (hbx_linear_avg(ps, aperture_um, nullptr, uint64_t(scan_time_)) != 0)
        return;

    const iquad &q = e.parts[0].quad;
    const double height_mm = std::hypot(q.p[2].x - q.p[3].x, q.p[2].y - q.p[3].y) * reader_.pixel_size / 1000;
    hbx_param root{};
    const int n = hbx_linear_get_params(&root, ps, scans.coords.data(), nullptr, scans.first_start, 1, height_mm,
                                        c.module_size, 1);
    for (int i = 0; i < n; ++i) {
        hbx_param *entry = c.params.add(category_of(root.children[i].id));
        *entry = hbx_param_copy(&root.children[i]);
    }
    hbx_param_free(&root);

    const hbx_param *overall = c.params.find(hbx_param_overall);
    if (overall && overall->kind == hbx_kind_iso && overall->p.iso.has_grade) {
        c.verification.Graded = 1;
        c.verification.Grade = overall->p.iso.grade.u.d.value;
        c.verification.FailReason = hbx_status_na;
    }
}

namespace {

// The symbologies whose reads the lines across them must confirm, and how.
bool confirm_policy(int symbology, ConfirmPolicy &p)
{
    if (symbology != HBX_SYMBOLOGY_EAN_UPC)
        return false;
    p.printed_check = 0; // the check digit; the add-on's parity is no printed character
    return true;
}

using PolyscanOwner = std::unique_ptr<hbx_polyscan, decltype(&hbx_linear_free)>;

// The measuring aperture of EAN/UPC (ISO/IEC 15420) for a read that asks for none.
constexpr int kDefaultLinearApertureUm = 150;
// A profile step that keeps one sample of each scan's profile: the rule reads no profile.
constexpr int kNoProfile = 1 << 16;

} // namespace

bool DecodeManager::confirm_linear(const Code &c, hbx_linear_find_result &e, std::vector<uint16_t> &source_px)
{
    ConfirmPolicy policy;
    if (!e.polyscan || !e.parts || e.part_count == 0 || !confirm_policy(e.symbology, policy))
        return true;
    hbx_polyscan *ps = e.polyscan;
    const img source = image_record(source_px);
    ReadEvidence evidence;

    // Each line on its own: does it read the characters of the finder's read?
    PolyscanOwner scratch(hbx_linear_new_polyscan(1), &hbx_linear_free);
    if (!scratch)
        return false;
    std::vector<ScanLine> same;
    for (const ScanLine &l : scan_lines(e, false, source)) {
        const std::vector<double> samples = sample_line(source, l, reader_);
        hbx_linear_reset_polyscan(scratch.get());
        hbx_scanline_result out{};
        LineRead read;
        if (hbx_linear_decode_scanline(scratch.get(), &out, samples.data(), int(samples.size()), reader_.pixel_size,
                                       kLinearScanFlags, HBX_SYMBOLOGY_NONE, -1) == 0) {
            // A line that read the main symbol of a symbol with an add-on, and not the add-on, read
            // a part: it neither confirms nor contradicts the whole.
            const std::string line_message = combined_message(scratch.get());
            const bool part = c.message.size() > line_message.size() && c.message.starts_with(line_message) &&
                              c.message[line_message.size()] == ' ';
            if (hbx_linear_compare(scratch.get(), ps) == 0)
                read.outcome = LineRead::Outcome::kSame;
            else if (!part)
                read.outcome = LineRead::Outcome::kOther;
        }
        if (read.outcome == LineRead::Outcome::kSame)
            same.push_back(l);
        else
            evidence.lines.push_back(read);
    }
    if (same.empty())
        return false;

    // The lines that read it, graded through the aperture the symbol asks for.
    const int aperture = c.recommended_aperture > 0 ? c.recommended_aperture : kDefaultLinearApertureUm;
    const ApertureBlur blur = aperture_blur(aperture_settings_, aperture, reader_.pixel_size, reader_.base_aperture);
    const img filtered = filter_around(c, source_px, blur);
    const Scans scans = fill_scans(ps, same, source, filtered, reader_, false);
    if (scans.count == 0 || hbx_linear_avg(ps, blur.effective_um, nullptr, uint64_t(scan_time_)) != 0)
        return false;
    hbx_param root{};
    const int n = hbx_linear_get_params(&root, ps, scans.coords.data(), nullptr, scans.first_start, 1, 0,
                                        c.module_size, kNoProfile);
    if (n > 0) {
        for (int k = 0; k < root.child_count; ++k) {
            const hbx_param &scans = root.children[k];
            if (scans.id != hbx_param_individual_scans)
                continue;
            for (int s = 0; s < scans.child_count; ++s)
                evidence.lines.push_back(graded_line(scans.children[s]));
        }
        evidence.checks = tree_checks(root);
    }
    hbx_param_free(&root);
    return n > 0 && message_stands(evidence, policy);
}

} // namespace hbx::decmgr
