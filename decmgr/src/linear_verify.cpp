// Verification of a linear code: the finder's polyscan of the code is filled again from scan lines
// the decode manager lays across the symbol's outline, so that each scan's reflectance profile can be
// sampled from the aperture-filtered image along the same line, graded by the linear decoding
// library and returned as its parameter tree, located in the image. When the code is decoded, lines
// over the symbol's whole height, read as the finder reads them and graded on their own samples,
// decide whether the finder's read is its message.
#include "decode_manager.h"
#include "linear_codes.h"
#include "read_confirmation.h"

#include <hbx/linear.h>
#include <hbx/param_tree.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <utility>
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
    double outline_from = 0, outline_to = 0; // pixels from the line's start to the outline's sides
    double step = 0; // pixels a sample on a line laid on whole pixels; 0: about one, ends included
    int rows = 0;    // pixels along the minor axis on either side averaged into each sample
    int samples() const
    {
        const double length = std::hypot(x1 - x0, y1 - y0);
        return step > 0 ? int(std::lround(length / step)) + 1 : int(std::ceil(length)) + 1;
    }
    double pixels_per_sample() const { return step > 0 ? step : 1; }
};

// Reflectances 0..1 along the line, its ends included, a sample about every pixel (or each step of a
// line laid on whole pixels), interpolated between pixel centres.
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
    const auto at = [&](double x, double y) {
        const int ix = int(std::floor(x)), iy = int(std::floor(y));
        const double fx = x - ix, fy = y - iy;
        return (pixel(ix, iy) * (1 - fx) + pixel(ix + 1, iy) * fx) * (1 - fy) +
               (pixel(ix, iy + 1) * (1 - fx) + pixel(ix + 1, iy + 1) * fx) * fy;
    };
    const bool along_x = std::fabs(ux) >= std::fabs(uy);
    std::vector<double> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double x = l.x0 + i * ux, y = l.y0 + i * uy;
        double v = 0;
        for (int k = -l.rows; k <= l.rows; ++k)
            v += along_x ? at(x, y + k) : at(x + k, y);
        v /= 2 * l.rows + 1;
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

// Where lines reach past an outline: a few modules, for the profile beyond the quiet zones, or to
// the image's edges, as the finder reads a line.
enum class Reach { kBeyondZones, kImage };

// The part inside the image of the line from (x, y) along the unit direction (ux, uy): from lo to hi
// along it (negative before the point); false where the line misses the image.
bool inside_image(double x, double y, double ux, double uy, const img &image, double &lo, double &hi)
{
    lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
    const auto clip = [&](double p, double u, double last) {
        if (std::fabs(u) < 1e-12) {
            if (p < 0 || p > last)
                lo = hi = 0;
            return;
        }
        const double a = -p / u, b = (last - p) / u;
        lo = std::max(lo, std::min(a, b));
        hi = std::min(hi, std::max(a, b));
    };
    clip(x, ux, double(image.width) - 1);
    clip(y, uy, double(image.height) - 1);
    return lo < hi;
}

// The line across outline q from its start side (corners 3 and 2) to its end side (0 and 1), at
// fraction t of its height from corner 3 (beyond [0, 1] outside it).
ScanLine across_outline(const iquad &q, double t)
{
    return ScanLine{q.p[3].x + t * (q.p[2].x - q.p[3].x), q.p[3].y + t * (q.p[2].y - q.p[3].y),
                    q.p[0].x + t * (q.p[1].x - q.p[0].x), q.p[0].y + t * (q.p[1].y - q.p[0].y)};
}

// Lines from the start side of outline q (corners 3 and 2) to its end side (0 and 1), at the given
// fractions of its height from corner 3, each reaching past the outline as far as asked and the
// image allows; a line across the image is cut at its edges (an outline holds zones the frame may
// cut), and one that misses it is left out.
void add_lines(std::vector<ScanLine> &lines, const iquad &q, double module_px, const img &image,
               const std::vector<double> &at, Reach reach = Reach::kBeyondZones)
{
    for (const double t : at) {
        ScanLine l = across_outline(q, t);
        const double length = std::hypot(l.x1 - l.x0, l.y1 - l.y0);
        if (length > 0) {
            const double ux = (l.x1 - l.x0) / length, uy = (l.y1 - l.y0) / length;
            if (reach == Reach::kImage) {
                double lo = 0, hi = 0;
                if (!inside_image(l.x0, l.y0, ux, uy, image, lo, hi))
                    continue;
                l = {l.x0 + ux * lo, l.y0 + uy * lo, l.x0 + ux * hi, l.y0 + uy * hi, -lo, length - lo};
            } else {
                const double want = module_px > 0 ? kBeyondModules * module_px : kBeyondFraction * length;
                const double before = reach_inside(l.x0, l.y0, -ux, -uy, want, image);
                const double after = reach_inside(l.x1, l.y1, ux, uy, want, image);
                l = {l.x0 - ux * before, l.y0 - uy * before, l.x1 + ux * after, l.y1 + uy * after, before,
                     before + length};
            }
        }
        lines.push_back(l);
    }
}

// The same line from its end to its start: its samples in reverse order.
ScanLine reversed(const ScanLine &l)
{
    const double length = std::hypot(l.x1 - l.x0, l.y1 - l.y0);
    return ScanLine{l.x1, l.y1, l.x0, l.y0, length - l.outline_to, length - l.outline_from, l.step, l.rows};
}

// Steps at most this many pixels along a line laid on whole pixels.
constexpr double kLongestStep = 1.12;
// Pixels along the minor axis that a line laid on whole pixels averages on either side, at most:
// noise moves a narrow bar's edges on one line of pixels, where damage printed over the bars moves
// them on every line it crosses (a line between pixels averaged two of them across the bars).
constexpr int kAlongBars = 1;
// How far, in pixels, the bars' edges may slant across those pixels.
constexpr double kBarSlant = 0.25;

// The line shortened to start and end at whole pixels of its major axis, sampled there and, for a
// line far from the axes, at even steps between them: a sample between two pixels across the bars
// averages them, and at two pixels a module the narrow bars and spaces of a blurred print lose
// their contrast wherever the samples fall between pixels (the finder reads such a line where they
// happen to fall on pixels, the samples of a line at one pixel a step drift between the two). Near
// an axis each sample averages a pixel on either side along the bars too.
ScanLine on_pixels(const ScanLine &l)
{
    const double length = std::hypot(l.x1 - l.x0, l.y1 - l.y0);
    if (!(length > 0))
        return l;
    const double ux = (l.x1 - l.x0) / length, uy = (l.y1 - l.y0) / length;
    const bool along_x = std::fabs(ux) >= std::fabs(uy);
    const double p0 = along_x ? l.x0 : l.y0, p1 = along_x ? l.x1 : l.y1;
    const double major = std::max(std::fabs(ux), std::fabs(uy));
    const int per_pixel = int(std::ceil(1 / (major * kLongestStep)));
    const double whole_step = 1 / major; // pixels along the line from one whole pixel to the next
    // Distances along the line of the first and last whole pixels inside it.
    const double first = (p1 >= p0 ? std::ceil(p0) - p0 : p0 - std::floor(p0)) * whole_step;
    const double last = (p1 >= p0 ? std::floor(p1) - p0 : p0 - std::ceil(p1)) * whole_step;
    if (!(last > first))
        return l;
    ScanLine on = l;
    on.step = whole_step / per_pixel;
    const double slant = std::min(std::fabs(ux), std::fabs(uy)) / major; // pixels a pixel across
    on.rows = kAlongBars * slant <= kBarSlant ? kAlongBars : int(kBarSlant / slant);
    on.x0 = l.x0 + ux * first, on.y0 = l.y0 + uy * first;
    on.x1 = l.x0 + ux * last, on.y1 = l.y0 + uy * last;
    on.outline_from = l.outline_from - first;
    on.outline_to = l.outline_to - first;
    return on;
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
// PDF417 rows only. `keep_going` is asked before each line (a large PDF417 gets a line through
// each of its rows); false once it says stop.
bool fill_scans(Scans &scans, hbx_polyscan *ps, const std::vector<ScanLine> &lines, const img &source,
                const img &filtered, const hbxr_info &reader, bool pdf417, const std::function<bool()> &keep_going)
{
    const uint32_t flags = pdf417 ? kPdf417ScanFlags : kLinearScanFlags;
    const int symbology = pdf417 ? HBX_SYMBOLOGY_PDF417 : HBX_SYMBOLOGY_NONE;
    const int wavelength = reader.wavelength > 0 ? reader.wavelength : 0;
    std::vector<std::vector<double>> profiles;
    std::vector<hbx_scanline_result> reads;
    hbx_linear_reset_polyscan(ps);
    for (const ScanLine &l : lines) {
        if (!keep_going())
            return false;
        const std::vector<double> samples = sample_line(source, l, reader);
        hbx_scanline_result out{};
        if (hbx_linear_decode_scanline(ps, &out, samples.data(), int(samples.size()), reader.pixel_size, flags,
                                       symbology, -1) != 0)
            continue;
        scans.coords.insert(scans.coords.end(), {l.x0, l.y0, l.x1, l.y1});
        profiles.push_back(sample_line(filtered, l, reader));
        reads.push_back(out);
    }
    if (!keep_going())
        return false;
    // The profiles once every line is a scan: each is loaded into the slot its line was decoded to.
    for (size_t i = 0; i < reads.size(); ++i)
        hbx_linear_ref(ps, profiles[i].data(), int(profiles[i].size()), int(i), reads[i].symbol_start,
                       reads[i].symbol_start + reads[i].symbol_length, wavelength);
    scans.count = int(reads.size());
    scans.first_start = reads.empty() ? 0 : reads.front().symbol_start;
    return true;
}

// A character's decodability may hold the confirmation's own measure beneath it (the bars less the
// line's print gain), which is no grade: the code's parameters show the standard's alone.
void drop_margins(hbx_param &node)
{
    for (int i = 0; i < node.child_count; ++i) {
        hbx_param &child = node.children[i];
        const bool margins = child.id == hbx_param_decodability && child.child_count > 0 &&
                             std::all_of(child.children, child.children + child.child_count,
                                         [](const hbx_param &m) { return m.id == hbx_param_decodability; });
        if (margins)
            hbx_param_free(&child);
        else
            drop_margins(child);
    }
}

} // namespace

std::string DecodeManager::verify_linear(Code &c, int aperture_um)
{
    if (c.plugin_index < 0 || c.plugin_index >= linear_.count)
        return "the finder holds no read of it";
    hbx_linear_find_result &e = linear_.entries[size_t(c.plugin_index)];
    if (!e.polyscan || !e.parts || e.part_count == 0)
        return "the finder holds no read of it";
    hbx_polyscan *ps = e.polyscan;
    const img source = image_record(image_);
    const img filtered = image_record(filtered_);

    const bool pdf417 = c.kind == HBX_DEC_MGR_KIND_PDF417;
    Scans scans;
    if (!fill_scans(scans, ps, scan_lines(e, pdf417, source), source, filtered, reader_, pdf417,
                    [this] { return keep_going(); }))
        return {};
    // Graded only when the lines read the symbol the code holds.
    if (scans.count == 0)
        return "no grading line across the symbol lies within the image";
    if (combined_message(ps) != c.message)
        return "the grading lines across the symbol do not read its message (damage, or too few lines read it)";
    if (hbx_linear_avg(ps, aperture_um, nullptr, uint64_t(scan_time_)) != 0)
        return "its grading lines could not be combined";

    const iquad &q = e.parts[0].quad;
    const double height_mm = std::hypot(q.p[2].x - q.p[3].x, q.p[2].y - q.p[3].y) * reader_.pixel_size / 1000;
    hbx_param root{};
    const int n = hbx_linear_get_params(&root, ps, scans.coords.data(), nullptr, scans.first_start, 1, height_mm,
                                        c.module_size, 1);
    drop_margins(root);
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
    return {};
}

namespace {

// The symbologies whose reads the lines across them must confirm, and how: every linear symbol of
// one row (the rows of a stacked symbol and PDF417 are read and checked as one by the library).
bool confirm_policy(const hbx_linear_find_result &e, const std::string &message, ConfirmPolicy &p)
{
    if (e.symbology == HBX_SYMBOLOGY_PDF417 || e.part_count != 1)
        return false;
    const bool ean = e.symbology == HBX_SYMBOLOGY_EAN_UPC;
    // EAN/UPC's check digit, and an ITF-14's (a GTIN-14); the add-on's parity is no printed character.
    const bool itf14 = e.symbology == HBX_SYMBOLOGY_ITF && message.size() == 14;
    p.printed_check = ean || itf14 ? 0 : -1;
    // An add-on's digits follow the main symbol's after a space.
    p.add_on = ean && message.find(' ') != std::string::npos;
    // ISO/IEC 15420 gives EAN-13, UPC-A and UPC-E add-ons, not EAN-8 (of 8 digits).
    p.main_alone = ean && !p.add_on && message.size() != 8;
    // MSI's digits are any four bits, and a Codabar character one wide element from another.
    p.self_checking = e.symbology == HBX_SYMBOLOGY_CODE39 || e.symbology == HBX_SYMBOLOGY_ITF ||
                      e.symbology == HBX_SYMBOLOGY_CODE128 || e.symbology == HBX_SYMBOLOGY_CODE93 ||
                      e.symbology == HBX_SYMBOLOGY_DATABAR;
    // An ITF character is two wide of five bars, or of five spaces, each set interleaved with the
    // other character's: damage over a bar and a space beside it changes one element of each, and
    // no character into another. A Code 39 character's bars and spaces are its own.
    p.check_needed = e.symbology != HBX_SYMBOLOGY_ITF;
    // GS1 DataBar's check character counts its characters (DataBar Expanded) or is of a symbol of
    // fixed length (Omnidirectional, Limited): no piece of a symbol keeps it.
    p.zones_tell = e.symbology != HBX_SYMBOLOGY_DATABAR;
    return true;
}

using PolyscanOwner = std::unique_ptr<hbx_polyscan, decltype(&hbx_linear_free)>;

// Lines laid across a symbol to confirm its read, over the bars' whole length (see bars_extent):
// damage that spares the middle of the bars (a streak over most of their height) changes no read
// there.
constexpr int kConfirmLines = 24;
constexpr double kConfirmFrom = 0.03, kConfirmTo = 0.97;
// Lines nearer the bars' ends, that only refuse a read: a streak over all but a band there may
// change a character into one that keeps the checks on every line above. They do not confirm, for
// they may miss bars shorter than the outline (an add-on's, under its digits).
constexpr double kEdgeFrom = 0.01, kEdgeTo = 0.99;
// Symbols a line is read past, at most, on its way to the symbol: a line reads the first symbol
// along it, and symbols printed side by side on one row lie on the same line.
constexpr int kMaxSymbolsPassed = 8;
// Modules by which a read may fall short of the symbol's bars at either end and still span them.
constexpr double kCoverModules = 3;
// Modules a zone may fall short of the edge of a symbol read beside it and still end there.
constexpr double kZoneEndSlack = 1.5;
// A profile step that keeps one sample of each scan's profile: the rule reads no profile.
constexpr int kNoProfile = 1 << 16;

// One line laid across the symbol: its samples, the read of the first symbol along it that does
// not end before the symbol's bars (samples [first, last) decoded), the end of a symbol read before
// that one, and what the line says of the read being judged.
struct ConfirmLine {
    const ScanLine *line = nullptr;
    std::span<const double> samples;
    double pitch = 0;  // micrometres a sample
    double module = 0; // samples a module, as the finder measured it
    int first = 0, last = 0;
    hbx_scanline_result out{};
    double passed_end = -1;
    LineRead read;

    double from() const { return first + double(out.symbol_start); }
    double to() const { return from() + out.symbol_length; }
    // Samples a module of its read, or as the finder measured it.
    double read_module() const { return out.x_dimension > 0 && pitch > 0 ? out.x_dimension / pitch : module; }
    int decode(hbx_polyscan *ps, hbx_scanline_result &r) const
    {
        return hbx_linear_decode_scanline(ps, &r, samples.data() + first, last - first, pitch, kLinearScanFlags,
                                          HBX_SYMBOLOGY_NONE, -1);
    }
};

// How much of a line is read: all of it to the image's edges, as the finder reads a line (at low
// contrast a line that starts in a quiet zone often reads nothing), or its part across the outline
// and a few modules beyond, as verification reads it (much noise in a long zone ahead of a symbol
// reads as a start there, and a symbol's end that reaches the image's edge as more of it).
enum class Span { kImage, kOutline };

// Decodes the line into ps (the image span past the symbols that end before `bars_from`); whether
// a read remains.
bool decode_span(hbx_polyscan *ps, ConfirmLine &c, Span span, double bars_from, double beyond)
{
    const int n = int(c.samples.size());
    c.passed_end = -1;
    if (span == Span::kOutline) {
        c.first = std::clamp(int(c.line->outline_from / c.line->pixels_per_sample() - beyond), 0, n - 1);
        c.last = std::clamp(int(std::ceil(c.line->outline_to / c.line->pixels_per_sample() + beyond)), c.first + 1, n);
        hbx_linear_reset_polyscan(ps);
        c.out = hbx_scanline_result{};
        return c.decode(ps, c.out) == 0 && c.to() >= bars_from;
    }
    c.first = 0, c.last = n;
    for (int passed = 0; passed <= kMaxSymbolsPassed && c.first < n - 1; ++passed) {
        hbx_linear_reset_polyscan(ps);
        c.out = hbx_scanline_result{};
        if (c.decode(ps, c.out) != 0)
            return false;
        if (c.to() >= bars_from)
            return true;
        c.passed_end = c.to();
        c.first = int(std::ceil(c.passed_end));
    }
    return false;
}

// Whether a symbol read on the line ends (before the read) or starts (after it) where the zone of
// `modules` beside the read ends.
bool symbol_beyond(const ConfirmLine &c, hbx_polyscan *scratch, bool after, double modules)
{
    const double module = c.read_module();
    if (!after)
        return c.passed_end >= 0 && c.from() - modules * module - c.passed_end <= kZoneEndSlack * module;
    const int from = int(std::ceil(c.to()));
    hbx_linear_reset_polyscan(scratch);
    hbx_scanline_result next{};
    return from < int(c.samples.size()) - 1 &&
           hbx_linear_decode_scanline(scratch, &next, c.samples.data() + from, int(c.samples.size()) - from, c.pitch,
                                      kLinearScanFlags, HBX_SYMBOLOGY_NONE, -1) == 0 &&
           next.symbol_start <= (modules + kZoneEndSlack) * module;
}

// The zones beside a line's read, in its reading order (a read right to left requires the zone
// before it after it along the line). A narrow zone that ends at another symbol's bars, read on
// the same line, is the read's own: symbols printed side by side with narrow zones are read and
// fail by them, where a piece of a symbol has the bars of no read beyond its zone.
ZonePair zones_of(const ConfirmLine &c, hbx_polyscan *scratch)
{
    const double module = c.read_module();
    const bool reversed = (c.out.direction & HBX_DIRECTION_REVERSED) != 0;
    ZonePair z = measure_zones(c.samples, int(c.from()), int(c.to()), module,
                               reversed ? c.out.right_quiet_zone : c.out.left_quiet_zone,
                               reversed ? c.out.left_quiet_zone : c.out.right_quiet_zone);
    if (!zone_own(z.before))
        z.before.symbol_beyond = symbol_beyond(c, scratch, false, z.before.modules);
    if (!zone_own(z.after))
        z.after.symbol_beyond = symbol_beyond(c, scratch, true, z.after.modules);
    return z;
}

// ISO/IEC 15420: an add-on of 2 or 5 digits, 20 or 47 modules wide, stands 7 to 12 modules after
// its main symbol.
constexpr double kAddOnFrom = 7, kAddOnGap = 12, kAddOn2 = 20, kAddOn5 = 47;

// Modules a zone after a main symbol may exceed the widest gap before an add-on and still end at it.
constexpr double kAddOnGapSlack = 1;

// Whether a line's read of a main symbol alone has bars where an add-on `width` modules wide lies
// beside it.
bool add_on_bars(const ConfirmLine &c, double width)
{
    const double module = c.read_module();
    const bool reversed = (c.out.direction & HBX_DIRECTION_REVERSED) != 0;
    const double near = kAddOnFrom * module, far = (kAddOnGap + width) * module;
    const double from = reversed ? c.from() - far : c.to() + near, to = reversed ? c.from() - near : c.to() + far;
    return holds_bars(c.samples, int(c.from()), int(c.to()), int(from), int(std::ceil(to)));
}

// The lines decoded again into ps and graded on their own samples: whether a read is the symbol's
// must not depend on an aperture chosen for grading it. Each line gets its scan's grading (a line
// that does not decode again reads nothing); the check characters of their combined read.
std::vector<CheckRead> grade_on_samples(hbx_polyscan *ps, const std::vector<ConfirmLine *> &lines, int wavelength,
                                        uint64_t time, double xdim)
{
    hbx_linear_reset_polyscan(ps);
    std::vector<double> coords;
    std::vector<ConfirmLine *> scans;
    std::vector<hbx_scanline_result> reads;
    std::vector<LineRead::Outcome> outcomes;
    for (ConfirmLine *c : lines) {
        hbx_scanline_result out{};
        if (c->decode(ps, out) == 0) {
            coords.insert(coords.end(), {c->line->x0, c->line->y0, c->line->x1, c->line->y1});
            scans.push_back(c);
            reads.push_back(out);
            outcomes.push_back(c->read.outcome);
        }
        c->read.outcome = LineRead::Outcome::kNoDecode; // until its scan's grading reaches it
    }
    for (size_t k = 0; k < scans.size(); ++k)
        hbx_linear_ref(ps, scans[k]->samples.data() + scans[k]->first, scans[k]->last - scans[k]->first, int(k),
                       reads[k].symbol_start, reads[k].symbol_start + reads[k].symbol_length, wavelength);
    std::vector<CheckRead> checks;
    if (scans.empty() || hbx_linear_avg(ps, 0, nullptr, time) != 0)
        return checks;
    hbx_param root{};
    if (hbx_linear_get_params(&root, ps, coords.data(), nullptr, 0, 1, 0, xdim, kNoProfile) > 0) {
        const hbx_param *graded = hbx_param_find(&root, hbx_param_individual_scans, 0);
        for (size_t k = 0; graded && k < scans.size() && int(k) < graded->child_count; ++k) {
            scans[k]->read.outcome = outcomes[k];
            add_grading(scans[k]->read, graded->children[k]);
        }
        checks = tree_checks(root);
    }
    hbx_param_free(&root);
    return checks;
}

// How far the bars run past an outline: the finder sizes an outline from the lines that agreed on
// its read, and where damage covers most of the bars' height, that may be the damaged part alone,
// the band it spares (which reads the symbol's own data) outside it. Lines are laid beyond each
// side of the outline, a step apart, while each holds the bars of its middle line (a damaged line
// holds most of them), at most kBarsReach of its height.
constexpr double kBarsStep = 1.0 / 23; // of the outline's height: the confirming lines' spacing
constexpr double kBarsReach = 2;
// Correlation with the middle line's bars at which a line holds the same bars: the digits under the
// bars, an add-on's above them and the paper beyond have little; a line that JPEG loss and blur
// smear across the bars' ends has some (0.6 took in two such lines of a DataBar Expanded, which
// read nothing and outnumbered those that confirm), a line a void or streak damages most.
constexpr double kSameBars = 0.7;

// Modules over which the light is taken as even: what changes slower than the bars (glare, light
// falling off across a pack) is no bar, and paper beyond the bars under the same light would
// otherwise hold the middle line's "bars".
constexpr double kEvenLightModules = 4;

// The reflectances of `count` samples along the line across outline q at fraction t of its height,
// less their mean over `window` samples about each: the bars alone.
std::vector<double> across(const img &image, const iquad &q, double t, int count, int window, const hbxr_info &reader)
{
    ScanLine l = across_outline(q, t);
    l.step = std::max(std::hypot(l.x1 - l.x0, l.y1 - l.y0), 1.0) / std::max(count - 1, 1);
    std::vector<double> v = sample_line(image, l, reader);
    v.resize(size_t(count), v.empty() ? 0 : v.back());
    std::vector<double> sum(v.size() + 1, 0.0);
    for (size_t i = 0; i < v.size(); ++i)
        sum[i + 1] = sum[i] + v[i];
    std::vector<double> bars(v.size());
    const int n = int(v.size()), half = window / 2;
    for (int i = 0; i < n; ++i) {
        const int a = std::max(0, i - half), b = std::min(n, i + half + 1);
        bars[size_t(i)] = v[size_t(i)] - (sum[size_t(b)] - sum[size_t(a)]) / (b - a);
    }
    return bars;
}

// Pearson's correlation of a and b (of the same length); 0 where either is flat.
double correlation(const std::vector<double> &a, const std::vector<double> &b)
{
    const double n = double(a.size());
    if (a.empty() || a.size() != b.size())
        return 0;
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i)
        ma += a[i], mb += b[i];
    ma /= n, mb /= n;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// The bars' extent along the height of outline q, as fractions of it from corner 3: [lo, hi], lo
// at most 0, hi at least 1.
std::pair<double, double> bars_extent(const img &image, const iquad &q, double module_px, const hbxr_info &reader)
{
    const double width = std::max(std::hypot(q.p[0].x - q.p[3].x, q.p[0].y - q.p[3].y),
                                  std::hypot(q.p[1].x - q.p[2].x, q.p[1].y - q.p[2].y));
    const int count = std::max(2, int(std::ceil(width)) + 1);
    // Samples lie about a pixel apart.
    const int window = 2 * std::max(1, int(std::lround(kEvenLightModules * module_px / 2))) + 1;
    const std::vector<double> middle = across(image, q, 0.5, count, window, reader);
    const auto reach = [&](double from, double step) {
        double t = from;
        for (int k = 1; k * kBarsStep <= kBarsReach; ++k) {
            const double next = from + step * k * kBarsStep;
            const ScanLine l = across_outline(q, next);
            const auto outside = [&](double px, double py) {
                return px < 0 || py < 0 || px > double(image.width) - 1 || py > double(image.height) - 1;
            };
            if (outside(l.x0, l.y0) || outside(l.x1, l.y1) ||
                correlation(middle, across(image, q, next, count, window, reader)) < kSameBars)
                break;
            t = next;
        }
        return t;
    };
    return {reach(0, -1), reach(1, 1)};
}


// ISO/IEC 15420: every EAN/UPC character is 7 modules wide from an edge to the similar edge of the
// next, whatever its digit and however the print spreads the bars. A streak one module wide over
// the whole height may leave the pattern of another symbol whose check digit agrees by chance, on
// every line alike and, where the edges fall between pixels, with no grade telling; but it takes a
// module from one character and gives it to the next, which no print does.
struct EanLayout {
    size_t edges;                       // the bars' edges of the symbol
    std::vector<std::vector<int>> runs; // the edges where its characters start and end, by half
};
const EanLayout kEanLayouts[] = {
    {34, {{3, 7, 11, 15, 19, 23, 27}}},                               // UPC-E
    {44, {{3, 7, 11, 15, 19}, {24, 28, 32, 36, 40}}},                 // EAN-8
    {60, {{3, 7, 11, 15, 19, 23, 27}, {32, 36, 40, 44, 48, 52, 56}}}, // EAN-13, UPC-A
};
// Modules a character may differ from the widths of the others (a straight line through them, for
// the module changes across a symbol seen in perspective): clean prints of 2 to 2.7 pixels a module
// blurred by up to 1.2 pixels stay within 0.2, a character given or robbed of a module is 1 out.
constexpr double kCharacterSlack = 0.5;

// Whether the characters of an EAN/UPC read in samples [from, to) of a line (its bars and a little
// of its quiet zones) are 7 modules wide each, read either way along it; true where its edges are
// not the symbol's count.
bool characters_whole(std::span<const double> samples, int from, int to)
{
    from = std::max(from, 0), to = std::min(to, int(samples.size()));
    if (to - from < 2)
        return true;
    const auto [lo, hi] = std::minmax_element(samples.begin() + from, samples.begin() + to);
    const double level = (*lo + *hi) / 2;
    std::vector<double> edges;
    for (int i = std::max(from, 1); i < to; ++i)
        if ((samples[size_t(i) - 1] - level) * (samples[size_t(i)] - level) < 0)
            edges.push_back(i - 1 + (samples[size_t(i) - 1] - level) / (samples[size_t(i) - 1] - samples[size_t(i)]));
    const auto layout = std::find_if(std::begin(kEanLayouts), std::end(kEanLayouts),
                                     [&](const EanLayout &l) { return l.edges == edges.size(); });
    if (layout == std::end(kEanLayouts))
        return true;
    const auto fits = [&](const std::vector<double> &e) {
        std::vector<double> at, width;
        for (const std::vector<int> &run : layout->runs)
            for (size_t k = 0; k + 1 < run.size(); ++k) {
                at.push_back((e[size_t(run[k])] + e[size_t(run[k + 1])]) / 2);
                width.push_back(e[size_t(run[k + 1])] - e[size_t(run[k])]);
            }
        const double n = double(at.size()), mean_at = std::accumulate(at.begin(), at.end(), 0.0) / n;
        const double mean_width = std::accumulate(width.begin(), width.end(), 0.0) / n;
        double sxy = 0, sxx = 0;
        for (size_t k = 0; k < at.size(); ++k)
            sxy += (at[k] - mean_at) * (width[k] - mean_width), sxx += (at[k] - mean_at) * (at[k] - mean_at);
        const double slope = sxx > 0 ? sxy / sxx : 0;
        for (size_t k = 0; k < at.size(); ++k) {
            const double expected = mean_width + slope * (at[k] - mean_at);
            if (!(std::fabs(width[k] - expected) <= kCharacterSlack * expected / 7))
                return false;
        }
        return true;
    };
    std::vector<double> back(edges.rbegin(), edges.rend());
    for (double &x : back)
        x = -x;
    return fits(edges) || fits(back);
}

} // namespace

bool DecodeManager::confirm_linear(const Code &c, hbx_linear_find_result &e, std::vector<uint16_t> &source_px)
{
    ConfirmPolicy policy;
    if (!e.polyscan || !e.parts || e.part_count == 0 || !confirm_policy(e, c.message, policy))
        return true;
    hbx_polyscan *ps = e.polyscan;
    const img source = image_record(source_px);
    const int wavelength = reader_.wavelength > 0 ? reader_.wavelength : 0;
    PolyscanOwner scratch(hbx_linear_new_polyscan(1), &hbx_linear_free);
    PolyscanOwner beside(hbx_linear_new_polyscan(1), &hbx_linear_free);
    if (!scratch || !beside)
        return false;

    // What a reading of a line says of the read: its characters, or another message across the
    // symbol, in zones of their own?
    const auto judge = [&](ConfirmLine &line, double bars_from, double bars_to) {
        const std::string line_message = combined_message(scratch.get());
        if (line_message.empty())
            return;
        LineRead &read = line.read;
        const ZonePair z = zones_of(line, beside.get());
        read.zones_own = zone_own(z.before) && zone_own(z.after);
        read.zones_whole = zone_whole(z.before) && zone_whole(z.after);
        // A line that read the main symbol of a symbol with an add-on, and not the add-on, read a
        // part; one that read the same data as characters told otherwise agrees. Neither confirms
        // nor contradicts the read.
        const bool part = c.message.size() > line_message.size() && c.message.starts_with(line_message) &&
                          c.message[line_message.size()] == ' ';
        if (hbx_linear_compare(scratch.get(), ps) == 0) {
            read.outcome = LineRead::Outcome::kSame;
            // Bars that start where an add-on starts, not beyond a quiet zone, and read as no symbol
            // of their own (another symbol printed beside it with narrow zones).
            const bool reversed = (line.out.direction & HBX_DIRECTION_REVERSED) != 0;
            const double gap = reversed ? z.before.modules : z.after.modules;
            read.add_on_beside = policy.main_alone && gap <= kAddOnGap + kAddOnGapSlack &&
                                 add_on_bars(line, kAddOn2) && !symbol_beyond(line, beside.get(), !reversed, gap);
        } else if (part) {
            const bool two = c.message.size() - c.message.find(' ') - 1 == 2;
            read.add_on_missing = !add_on_bars(line, two ? kAddOn2 : kAddOn5);
        } else if (line_message != c.message) {
            read.outcome = LineRead::Outcome::kOther;
            const double tolerance = kCoverModules * line.module;
            read.covers = line.from() <= bars_from + tolerance && line.to() >= bars_to - tolerance;
            // Another message across the symbol is judged as the read is, on its own line.
            if (read.covers && read.zones_own) {
                const std::vector<CheckRead> checks =
                    grade_on_samples(beside.get(), {&line}, wavelength, uint64_t(scan_time_), c.module_size);
                read.checks_agree = std::all_of(checks.begin(), checks.end(), [](CheckRead k) { return k.agrees; });
            }
        }
    };

    // Each line read as the finder reads it, and where that does not read the same characters, over
    // the outline alone too: each reading is evidence.
    std::vector<ScanLine> geometry;
    const iquad &q = e.parts[0].quad;
    const auto [lo, hi] = bars_extent(source, q, e.module_size, reader_);
    const auto over_bars = [lo = lo, hi = hi](double from, double to) {
        return std::vector<double>{lo + from * (hi - lo), lo + to * (hi - lo)};
    };
    const std::vector<double> confirm_span = over_bars(kConfirmFrom, kConfirmTo);
    add_lines(geometry, q, e.module_size, source, spread(kConfirmLines, confirm_span[0], confirm_span[1]),
              Reach::kImage);
    const size_t confirming = geometry.size();
    add_lines(geometry, q, e.module_size, source, over_bars(kEdgeFrom, kEdgeTo), Reach::kImage);
    for (ScanLine &l : geometry)
        l = on_pixels(l);
    // An edge line lies within a pixel or two of the bars' ends.
    for (size_t i = confirming; i < geometry.size(); ++i)
        geometry[i].rows = 0;
    // The finder reads a line both ways, and at a few samples a module a decode may find a symbol's
    // start one way only: a line that reads no same characters forwards is read backwards too.
    struct Way {
        bool back;
        Span span;
    };
    constexpr Way kWays[] = {
        {false, Span::kImage}, {false, Span::kOutline}, {true, Span::kImage}, {true, Span::kOutline}};
    std::vector<ScanLine> backwards(geometry.size());
    std::vector<std::vector<double>> samples(geometry.size()), samples_back(geometry.size());
    const bool whole_characters_tell = e.symbology == HBX_SYMBOLOGY_EAN_UPC && !policy.add_on;
    std::vector<ConfirmLine> readings;
    readings.reserve(std::size(kWays) * geometry.size());
    for (size_t i = 0; i < geometry.size(); ++i) {
        // Asked between lines: stopped, the read stays unconfirmed.
        if (!keep_going())
            return false;
        samples[i] = sample_line(source, geometry[i], reader_);
        for (const Way way : kWays) {
            if (way.back && samples_back[i].empty()) {
                backwards[i] = reversed(geometry[i]);
                samples_back[i].assign(samples[i].rbegin(), samples[i].rend());
            }
            const ScanLine &l = way.back ? backwards[i] : geometry[i];
            ConfirmLine &line = readings.emplace_back();
            line.line = &l;
            line.samples = way.back ? samples_back[i] : samples[i];
            line.pitch = reader_.pixel_size * l.pixels_per_sample();
            line.module = e.module_size / l.pixels_per_sample();
            line.read.line = int(i);
            line.read.backwards = way.back;
            // The symbol's bars lie inside the zones its outline holds; read backwards, the zone
            // after the symbol comes first.
            const double zone_first = e.margins[way.back ? 1 : 0], zone_last = e.margins[way.back ? 0 : 1];
            const double bars_from = l.outline_from / l.pixels_per_sample() + zone_first * line.module;
            const double bars_to = l.outline_to / l.pixels_per_sample() - zone_last * line.module;
            if (decode_span(scratch.get(), line, way.span, bars_from - line.module, kBeyondModules * line.module))
                judge(line, bars_from, bars_to);
            // A line whose characters are not whole read damage, not the symbol: it confirms nothing.
            if (line.read.outcome == LineRead::Outcome::kSame && whole_characters_tell &&
                !characters_whole(line.samples, int(line.from() - line.read_module()),
                                  int(std::ceil(line.to() + line.read_module()))))
                line.read.outcome = LineRead::Outcome::kNoDecode;
            if (line.read.outcome == LineRead::Outcome::kSame)
                break;
        }
    }
    std::vector<ConfirmLine *> same;
    for (ConfirmLine &line : readings)
        if (line.read.outcome == LineRead::Outcome::kSame && size_t(line.read.line) < confirming)
            same.push_back(&line);
    if (same.empty())
        return false;
    ReadEvidence evidence;
    // Pixels, not samples: samples between whole pixels measure no more of the print.
    evidence.measured = e.module_size >= kMeasuredModule;
    evidence.line_count = int(confirming);
    evidence.edge_lines = int(geometry.size() - confirming);
    evidence.checks = grade_on_samples(ps, same, wavelength, uint64_t(scan_time_), c.module_size);
    for (const ConfirmLine &line : readings)
        evidence.lines.push_back(line.read);
    return message_stands(evidence, policy);
}

} // namespace hbx::decmgr
