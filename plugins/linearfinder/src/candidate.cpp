// Candidate decoding: two scan lines across each member segment of an angle peak, decoded through a
// polyscan of the linear decoding library, checked against each other and turned into the symbol's
// quadrilateral.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include <hbx/c_boundary.h>
#include <hbx/sampling.h>

#include "finder.h"
#include "stacked.h"

namespace hbx::linear_finder {

namespace {

constexpr uint32_t kReversed = HBX_DIRECTION_REVERSED;
constexpr int kNormalFlags = HBX_SCAN_GS1 | HBX_SCAN_NO_PDF417;
constexpr int kPdfFlags = HBX_SCAN_GS1;

Point pt(double x, double y) { return Point{x, y}; }
bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
ipoint to_i(Point p) { return ipoint{int32_t(std::lround(p.x)), int32_t(std::lround(p.y))}; }

Point start_of(const hbx_scanline_result &r) { return pt(r.caller[0], r.caller[1]); }
Point from_of(const hbx_scanline_result &r) { return pt(r.caller[4], r.caller[5]); }
Point to_of(const hbx_scanline_result &r) { return pt(r.caller[6], r.caller[7]); }

void draw_line(const hbx_visual_cbs *ops, ipoint a, ipoint b, int32_t colour)
{
    ops->line(a.x, a.y, b.x, b.y, colour);
}

// The n samples of the line from a to b (bilinear): the search's last line when it is this one, else
// sampled into the search's memo (or `own` without one). Empty when sampling fails.
std::span<const double> line_samples(const Search &in, std::vector<double> &own, Point a, Point b, int n)
{
    std::vector<double> &samples = in.memo != nullptr ? in.memo->samples : own;
    const std::array<double, 5> line{a.x, a.y, b.x, b.y, double(n)};
    if (in.memo == nullptr || in.memo->sampled != line) {
        if (in.memo != nullptr)
            in.memo->sampled = {};
        samples.resize(static_cast<size_t>(n));
        if (get_scanline(samples.data(), n, in.image, &a, &b, 0) != 0)
            return {};
        if (in.memo != nullptr) {
            in.memo->sampled = line;
            ++in.memo->counts.sampled;
        }
    }
    return std::span<const double>(samples).first(static_cast<size_t>(n));
}

// Samples the line from a to b (n samples, bilinear) and decodes them, from sample `first` up to
// sample `last` (the line's end when negative), into ps.
int sample_and_decode(const Search &in, hbx_polyscan *ps, hbx_scanline_result &rec, Point a, Point b, int n,
                      uint32_t flags, int symbology, int first = 0, int last = -1)
{
    std::vector<double> own;
    const std::span<const double> samples = line_samples(in, own, a, b, n);
    if (samples.empty())
        return -1;
    const int end = last < 0 ? n : std::min(last, n);
    if (in.memo != nullptr) {
        ++in.memo->counts.decoded;
        in.memo->counts.samples += end - first;
    }
    return hbx_linear_decode_scanline(ps, &rec, samples.data() + first, end - first, in.pixel_size, flags, symbology,
                                      -1);
}

// Decodes the samples `first` to `last` of the line again, past a symbol read before them or short
// of one read after them: the record's start (caller area 0..1) moves to sample `first`, from which
// its positions count. A line that decodes nothing may leave the record as it was: it is emptied
// first, so that it locates no symbol of the line before.
int decode_line_part(const Search &in, hbx_polyscan *ps, hbx_scanline_result &rec, const dline &line, int n,
                     int first, int last, uint32_t flags, int symbology)
{
    hbx_scanline_result fresh{};
    std::copy(std::begin(rec.caller), std::end(rec.caller), std::begin(fresh.caller));
    rec = fresh;
    rec.caller[0] = line.a.x + (line.b.x - line.a.x) * first / n;
    rec.caller[1] = line.a.y + (line.b.y - line.a.y) * first / n;
    return sample_and_decode(in, ps, rec, line.a, line.b, n, flags, symbology, first, last);
}

// Decodes the line again from sample `first` on, past a symbol read before it.
int decode_line_from(const Search &in, hbx_polyscan *ps, hbx_scanline_result &rec, const dline &line, int n,
                     int first, uint32_t flags, int symbology)
{
    return decode_line_part(in, ps, rec, line, n, first, n, flags, symbology);
}

// The narrowest light stretch taken for a quiet zone between symbols on one line, in samples.
constexpr int kLeastQuietSamples = 10;

struct LightStretch {
    int middle = 0, width = 0;
};

// The widest light stretch of the line's samples from `from` to `to` (lighter than halfway between
// their darkest and lightest), leaving out one that reaches `to` where `closed`; its middle `to`
// when there is none.
LightStretch widest_light(std::span<const double> samples, int from, int to, bool closed)
{
    LightStretch widest{to, 0};
    if (!(from >= 0 && from < to && to <= int(samples.size())))
        return widest;
    const auto part = samples.subspan(size_t(from), size_t(to - from));
    const auto [lo, hi] = std::minmax_element(part.begin(), part.end());
    const double mid = (*lo + *hi) / 2;
    for (int i = from, start = -1; i <= to; ++i) {
        if (i < to && samples[size_t(i)] > mid) {
            start = start < 0 ? i : start;
            continue;
        }
        const int run = start < 0 ? 0 : i - start;
        if (run > widest.width && !(closed && i == to)) {
            widest.width = run;
            widest.middle = i - 1 - run / 2;
        }
        start = -1;
    }
    return widest;
}

// Least spread of reflectance about a candidate (its tenth to its ninetieth percentile) from which
// what_lies_beside judges it, and of a line's samples from which repeats_end_to_end does.
constexpr double kMinContrast = 0.05;
// Alike stripes a line must cross, at least, to be judged a field of them.
constexpr int kLeastPeriods = 16;
// Share of the contrast by which a sample may differ from the samples a period on and still repeat
// them: noise, and the rounding of the period.
constexpr double kRepeatTolerance = 0.15;

// Whether the samples of a line repeat with one period from end to end (at least kLeastPeriods of
// them): every sample within kRepeatTolerance of the contrast of the two samples about a period on,
// the first and last edges less than a period from the ends. Every symbology has bars or spaces of
// two widths in each symbol (its start and stop patterns differ from its characters), so such a line
// holds no symbol: a field of fine stripes, whose candidates lie on every row of pixels in every
// strip of columns the Hough search is done in, each read with a line across the whole frame.
bool repeats_end_to_end(std::span<const double> samples)
{
    const size_t n = samples.size();
    if (n < size_t(4 * kLeastPeriods))
        return false;
    // The tenth and ninetieth percentiles, from every third sample to a 256th of their range: most
    // lines are decoded after this, and sorting all their samples cost a few percent of a sheet's
    // search.
    constexpr size_t kStride = 3;
    double bottom = samples[0], top = samples[0];
    for (size_t i = 0; i < n; i += kStride)
        bottom = std::min(bottom, samples[i]), top = std::max(top, samples[i]);
    const double range = top - bottom;
    if (!(range >= kMinContrast))
        return false;
    std::array<size_t, 256> histogram{};
    size_t counted = 0;
    for (size_t i = 0; i < n; i += kStride, ++counted)
        ++histogram[std::min(size_t(255), static_cast<size_t>(std::max(0.0, (samples[i] - bottom) / range * 256)))];
    const auto percentile = [&](size_t tenths) {
        size_t below = histogram[0], bin = 0;
        while (bin < 255 && below * 10 < counted * tenths)
            below += histogram[++bin];
        return bottom + range * (double(bin) + 0.5) / 256;
    };
    const double dark = percentile(1), light = percentile(9);
    const double contrast = light - dark;
    if (!(contrast >= kMinContrast))
        return false;
    // Edges where the samples cross the middle grey, between a dark and a light beyond a band that
    // noise does not cross; the rising ones give the period.
    const double mid = (dark + light) / 2, lo = dark + contrast / 4, hi = light - contrast / 4;
    std::vector<double> rises;
    double crossed = -1, first = -1, last = -1; // the last middle crossing; the first and last edges
    int state = 0;
    for (size_t i = 1; i < n; ++i) {
        const double a = samples[i - 1], b = samples[i];
        if ((a < mid) != (b < mid))
            crossed = double(i - 1) + (mid - a) / (b - a);
        const int now = b > hi ? 1 : b < lo ? -1 : 0;
        if (now == 0 || now == state)
            continue;
        if (state != 0 && crossed >= 0) {
            if (first < 0)
                first = crossed;
            last = crossed;
            // Rises a period apart, or no field: a line across a symbol ends its walk here.
            if (now > 0) {
                const size_t k = rises.size();
                if (k >= 2 && std::fabs(crossed - rises[k - 1] - (rises[1] - rises[0])) > (rises[1] - rises[0]) / 2)
                    return false;
                rises.push_back(crossed);
            }
        }
        state = now;
    }
    if (rises.size() < size_t(kLeastPeriods) + 1)
        return false;
    const double period = (rises.back() - rises.front()) / double(rises.size() - 1);
    if (!(period >= 2) || first > period || last < double(n - 1) - period)
        return false;
    const double tolerance = kRepeatTolerance * contrast;
    // From the first edge to a period before the last: the samples at the ends of a line lie on the
    // image's border, where the pixels beyond are the border's own.
    for (auto i = static_cast<size_t>(first); double(i) + period <= last; ++i) {
        const double at = double(i) + period;
        const auto k = static_cast<size_t>(at);
        const double v = samples[i], p = samples[k], q = samples[std::min(k + 1, n - 1)];
        if (v < std::min(p, q) - tolerance || v > std::max(p, q) + tolerance)
            return false;
    }
    return true;
}

// The middle of the widest light stretch from `from` to `to`: between a candidate and a symbol read
// beyond it, the quiet zones that part the candidate's symbol from that one; `to` when there is none.
int middle_of_widest_light(std::span<const double> samples, int from, int to)
{
    return widest_light(samples, from, to, false).middle;
}

// What decode_first_line answers for a line it refused without decoding it.
constexpr int kRefusedLine = -3;

// Pixels about lines whose samples repeat from end to end within which a later first line is refused
// unsampled. The candidates of a field of stripes lie on every row of pixels, their lines tilted by
// the strips' angle bins: one pixel at both ends of one line left most of them to be sampled, more
// of them the longer the lines. A symbol such a line may read lies across the nearly parallel lines
// within this band on either side, and would have broken their repeat, unless it is under twice
// this band tall.
constexpr double kPeriodicBand = 2;

// A candidate's first line into a freshly reset polyscan, refused at once (kRefusedLine) when a line
// of the same pass and direction that decoded nothing before in this search runs within `near`
// pixels of it, when lines whose samples repeat from end to end lie within kPeriodicBand of its
// every point, or when its own samples repeat from end to end (repeats_end_to_end).
int decode_first_line(const Search &in, hbx_polyscan *ps, hbx_scanline_result &rec, const dline &line, int n,
                      bool pdf_pass, double near)
{
    const uint32_t flags = pdf_pass ? kPdfFlags : kNormalFlags;
    const int symbology = pdf_pass ? HBX_SYMBOLOGY_PDF417 : HBX_SYMBOLOGY_NONE;
    if (in.memo != nullptr &&
        (in.memo->refused[pdf_pass].covers(line, near) || in.memo->periodic.spans(line, kPeriodicBand)))
        return kRefusedLine;
    std::vector<double> own;
    if (repeats_end_to_end(line_samples(in, own, line.a, line.b, n))) {
        if (in.memo != nullptr)
            in.memo->periodic.add(line);
        return kRefusedLine;
    }
    int rc = sample_and_decode(in, ps, rec, line.a, line.b, n, flags, symbology);
    // A line read only with a fault its decoder found (a stop missing where the line left the
    // image, a digit the symbology does not have) gives no message: it read nothing of use.
    if (rc == 0 && hbx_linear_stitch_scans(ps) != 0)
        rc = -1; // the one scan was left out of the combination: no decode of it is usable
    if (rc != 0 && in.memo != nullptr)
        in.memo->refused[pdf_pass].add(line);
    return rc;
}

// Symbols a scan line is read past, at most, on its way to the candidate: a line reads the first
// symbol along it, and symbols printed side by side on one row lie on the same line. As many as the
// longest line holds of the narrowest symbols (an EAN-8 or a UPC-E at 2 to 2.5 pixels a module spans
// 128 pixels or more): 8 left the far end of a sheet's rows of 10 to 12 symbols unread.
constexpr int kMaxSymbolsPassed = kMaxScanSamples / 128 + 1;

// Lines are kept by direction in steps of this many radians; lines within a pixel of each other
// over a few hundred pixels differ by less.
constexpr double kDirectionStep = 0.005;

int direction_key(const dline &l)
{
    return int(std::lround(std::atan2(l.b.y - l.a.y, l.b.x - l.a.x) / kDirectionStep));
}

// Changes between dark and light along samples: from below lo to above hi or back; the samples at
// which they complete into `at` when given.
int level_changes(std::span<const double> samples, double lo, double hi, std::vector<int> *at = nullptr)
{
    int state = 0, changes = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double v = samples[i];
        const int now = v > hi ? 1 : v < lo ? -1 : 0;
        if (now != 0 && now != state) {
            if (state != 0) {
                ++changes;
                if (at != nullptr)
                    at->push_back(int(i));
            }
            state = now;
        }
    }
    return changes;
}

// Pixels beside a candidate at which what_lies_beside samples along it.
constexpr double kBeside = 1.5;
// Pixels of a candidate's middle that what_lies_beside judges at most: as telling as more, and a
// long candidate's seven lines would cost as much as the scan lines they save.
constexpr double kJudgedLength = 100;
// Changes along either side of a candidate from which it can be no bar: a line along the bars of a
// stacked symbol changes at most twice where it crosses a separator.
constexpr int kMinChangesAlong = 3;
// Changes along either side from which a candidate that changes across at most where it leaves the
// bars' ends lies across the bars of a linear symbol: where its bars' edges lie in line for the Hough
// transform, at a few pixels a module, the judged length crosses a dozen of them or more.
constexpr int kMinChangesAcrossBars = 10;

// Samples of the line from a to b, n of them; false when sampling fails.
bool sample_line(const Search &in, std::vector<double> &out, int n, Point a, Point b)
{
    out.resize(static_cast<size_t>(n));
    return get_scanline(out.data(), n, in.image, &a, &b, 0) == 0;
}

// The middle of a candidate that what lies around it is judged on, at most kJudgedLength pixels,
// with its length; none without a finite length of `least` pixels or more.
std::optional<std::pair<Segment, double>> judged_middle(const Segment &whole, double least)
{
    const double full = std::hypot(whole.x1 - whole.x0, whole.y1 - whole.y0);
    if (!(full >= 2))
        return std::nullopt;
    const double cut = std::max(0.0, (1 - kJudgedLength / full) / 2);
    const Segment c = piece_of(whole, cut, 1 - cut);
    const double len = std::hypot(c.x1 - c.x0, c.y1 - c.y0);
    if (!(len >= least && len <= kJudgedLength + 1))
        return std::nullopt;
    return std::pair{c, len};
}

} // namespace

Beside what_lies_beside(const Search &in, const Segment &whole)
{
    const auto middle_piece = judged_middle(whole, 2);
    if (!middle_piece)
        return Beside::Bars; // no finite length to judge
    // Copies, not a structured binding: the lambdas below capture them, and clang 14 refuses to capture a binding.
    const Segment c = middle_piece->first;
    const double len = middle_piece->second;
    const int n = static_cast<int>(len);
    const double ux = (c.x1 - c.x0) / len, uy = (c.y1 - c.y0) / len;
    // Across: as long as the candidate, through it at a fraction f of its length.
    const auto across_at = [&](double f) {
        const Point m = pt(c.x0 + (c.x1 - c.x0) * f, c.y0 + (c.y1 - c.y0) * f);
        return std::array<Point, 2>{pt(m.x + uy * len / 2, m.y - ux * len / 2), pt(m.x - uy * len / 2, m.y + ux * len / 2)};
    };
    // Along on either side, and across through the middle: dark and light from all three.
    std::vector<double> side[2], across;
    const auto middle = across_at(0.5);
    if (!sample_line(in, side[0], n, pt(c.x0 - uy * kBeside, c.y0 + ux * kBeside), pt(c.x1 - uy * kBeside, c.y1 + ux * kBeside)) ||
        !sample_line(in, side[1], n, pt(c.x0 + uy * kBeside, c.y0 - ux * kBeside), pt(c.x1 + uy * kBeside, c.y1 - ux * kBeside)) ||
        !sample_line(in, across, n, middle[0], middle[1]))
        return Beside::Bars;
    std::vector<double> sorted = side[0];
    sorted.insert(sorted.end(), side[1].begin(), side[1].end());
    sorted.insert(sorted.end(), across.begin(), across.end());
    std::sort(sorted.begin(), sorted.end());
    const double dark = sorted[sorted.size() / 10], light = sorted[sorted.size() * 9 / 10];
    if (!(light - dark >= kMinContrast))
        return Beside::Bars;
    // A band between dark and light that noise does not cross.
    const double lo = dark + (light - dark) / 4, hi = light - (light - dark) / 4;
    const int along = std::min(level_changes(side[0], lo, hi), level_changes(side[1], lo, hi));
    if (along < kMinChangesAlong)
        return Beside::Bars;
    // Across at five places, the middle count of them: one place may lie on the separator between
    // two rows of a stacked symbol, which changes far less often than its rows.
    std::array<int, 5> changes{};
    changes[0] = level_changes(across, lo, hi);
    for (size_t k = 1; k < changes.size(); ++k) {
        const auto ends = across_at(double(k < 3 ? k : k + 1) / 6);
        if (!sample_line(in, across, n, ends[0], ends[1]))
            return Beside::Bars;
        changes[k] = level_changes(across, lo, hi);
    }
    std::nth_element(changes.begin(), changes.begin() + 2, changes.end());
    const int across_changes = changes[2];
    if (along >= kMinChangesAcrossBars && across_changes <= 1)
        return Beside::Across;
    if (4 * along >= 3 * across_changes)
        return Beside::Modules;
    return 2 * along >= across_changes ? Beside::Rows : Beside::Bars;
}

namespace {

// The unit square with direction step `key`, across the lines kept under it.
Point across_step(int key)
{
    const double a = double(key) * kDirectionStep;
    return pt(-std::sin(a), std::cos(a));
}

double dot(Point u, Point p)
{
    return u.x * p.x + u.y * p.y;
}

} // namespace

void FailedLines::add(const dline &line)
{
    // A line without finite ends is near no line (its length is no number), and has no offset to order by.
    if (!finite(line.a) || !finite(line.b))
        return;
    const int key = direction_key(line);
    by_direction_[key].emplace(dot(across_step(key), line.a), line);
    reach_ = std::max({reach_, std::hypot(line.a.x, line.a.y), std::hypot(line.b.x, line.b.y)});
}

bool FailedLines::covers(const dline &line, double near) const
{
    const int key = direction_key(line);
    // The directions beside the line's own, also across the turn from -pi to pi.
    const int half_turn = int(std::lround(std::numbers::pi / kDirectionStep));
    for (int k : {key - 1, key, key + 1, key - 2 * half_turn, key + 2 * half_turn}) {
        const auto found = by_direction_.find(k);
        if (found == by_direction_.end())
            continue;
        for (const auto &added : found->second) {
            const dline &f = added.second;
            const double dx = f.b.x - f.a.x, dy = f.b.y - f.a.y, len = std::hypot(dx, dy);
            if (!(len > 0) || dx * (line.b.x - line.a.x) + dy * (line.b.y - line.a.y) <= 0)
                continue;
            const auto off = [&](Point q) { return std::fabs((q.x - f.a.x) * dy - (q.y - f.a.y) * dx) / len; };
            if (off(line.a) <= near && off(line.b) <= near)
                return true;
        }
    }
    return false;
}

bool FailedLines::spans(const dline &line, double band) const
{
    const double direction = std::atan2(line.b.y - line.a.y, line.b.x - line.a.x);
    // A line f under step k turns from the step's direction by half a step at most: at a point q
    // within `band` of f's line, the offsets square with the step of q and of f's start differ by
    // band + |q - f.a| times half a step at most, and both points lie within reach of the origin.
    const double reach = reach_ + std::max(std::hypot(line.a.x, line.a.y), std::hypot(line.b.x, line.b.y));
    const double slack = band + (kDirectionStep / 2) * reach + 1e-6 * (reach + 1);
    // The parts of the line, from 0 at its start to 1 at its end, within `band` of each line added.
    std::vector<std::pair<double, double>> parts;
    for (const auto &[key, lines] : by_direction_) {
        // Directions a step or so apart, either way along: the turn between them taken into (-pi/2, pi/2].
        const double turn = std::remainder(double(key) * kDirectionStep - direction, std::numbers::pi);
        if (std::fabs(turn) > 1.5 * kDirectionStep)
            continue;
        const Point u = across_step(key);
        const double oa = dot(u, line.a), ob = dot(u, line.b);
        const auto last = lines.upper_bound(std::max(oa, ob) + slack);
        for (auto it = lines.lower_bound(std::min(oa, ob) - slack); it != last; ++it) {
            ++weighed_;
            const dline &f = it->second;
            // Offsets from f times its length: most lines lie beyond the band at both ends on one
            // side, and are passed over before dividing.
            const double dx = f.b.x - f.a.x, dy = f.b.y - f.a.y, len = std::sqrt(dx * dx + dy * dy);
            const auto off = [&](Point q) { return (q.x - f.a.x) * dy - (q.y - f.a.y) * dx; };
            const double ra = off(line.a), rb = off(line.b), reach_f = band * len;
            if (!(len > 0) || (ra > reach_f && rb > reach_f) || (ra < -reach_f && rb < -reach_f))
                continue;
            // The offset from f runs linearly along the line, from fa to fb.
            const double fa = ra / len, fb = rb / len, slope = fb - fa;
            if (std::fabs(slope) < 1e-9) {
                if (std::fabs(fa) <= band)
                    return true;
                continue;
            }
            const double t0 = (-band - fa) / slope, t1 = (band - fa) / slope;
            const double from = std::max(0.0, std::min(t0, t1)), to = std::min(1.0, std::max(t0, t1));
            if (from <= to)
                parts.emplace_back(from, to);
        }
    }
    std::sort(parts.begin(), parts.end());
    double reached = 0;
    for (const auto &[from, to] : parts) {
        if (from > reached)
            return false;
        reached = std::max(reached, to);
        if (reached >= 1)
            return true;
    }
    return false;
}

namespace {

Point quad_middle(const iquad &q)
{
    return Point{(q.p[0].x + q.p[1].x + q.p[2].x + q.p[3].x) / 4.0, (q.p[0].y + q.p[1].y + q.p[2].y + q.p[3].y) / 4.0};
}

// Whether two outlines hold each other's middle: one place.
bool one_place(const iquad &a, const iquad &b)
{
    const Point ma = quad_middle(a), mb = quad_middle(b);
    return xy_in_iquad(ma.x, ma.y, &b) != 0 && xy_in_iquad(mb.x, mb.y, &a) != 0;
}

} // namespace

int ScanMemo::multiscans_failed_at(const iquad &outline) const
{
    int count = 0;
    for (const iquad &q : failed_multiscans)
        count += one_place(q, outline);
    return count;
}

void ScanMemo::multiscan_failed(const iquad &outline)
{
    failed_multiscans.push_back(outline);
}

hbx_polyscan *ScanMemo::multiscan_polyscan()
{
    if (multiscan_scans)
        hbx_linear_reset_polyscan(multiscan_scans.get());
    else
        multiscan_scans.reset(hbx_linear_new_polyscan(kKeptScans));
    return multiscan_scans.get();
}

hbx_polyscan *ScanMemo::take_spare()
{
    if (spare.empty())
        return nullptr;
    hbx_polyscan *ps = spare.back().release();
    spare.pop_back();
    return ps;
}

void ScanMemo::give_spare(hbx_polyscan *ps)
{
    if (ps == nullptr)
        return;
    std::unique_ptr<hbx_polyscan, decltype(&hbx_linear_free)> owned(ps, &hbx_linear_free);
    // One that took the many lines of a PDF417 symbol has grown far beyond the others: freed, so
    // that the caller's slots do not come to hold such polyscans.
    if (hbx_linear_get_numscans(ps) <= kKeptScans)
        spare.push_back(std::move(owned));
}

void ScanMemo::leave_spares(std::span<hbx_linear_find_result> entries)
{
    for (hbx_linear_find_result &e : entries)
        if (e.polyscan == nullptr && e.laetus == nullptr)
            e.polyscan = take_spare();
}

void reserve_parts(hbx_linear_find_result &entry, uint64_t count)
{
    if (entry.part_capacity >= count && entry.parts != nullptr)
        return;
    uint64_t cap = std::max<uint64_t>(entry.part_capacity, 1);
    while (cap < count)
        cap *= 2;
    void *grown = std::realloc(entry.parts, cap * sizeof(hbx_linear_find_part));
    if (grown == nullptr)
        hbx::out_of_memory("realloc");
    entry.parts = static_cast<hbx_linear_find_part *>(grown);
    entry.part_capacity = cap;
}

namespace {

ReadSpan read_span(const hbx_scanline_result &r, const dline &line, int n, double u)
{
    const double length = std::hypot(line.b.x - line.a.x, line.b.y - line.a.y);
    const double step = length / n; // pixels a sample
    const double ux = (line.b.x - line.a.x) / length, uy = (line.b.y - line.a.y) / length;
    const Point st = start_of(r);
    const auto at = [&](double sample) {
        return (st.x + ux * sample * step) * std::cos(u) + (st.y + uy * sample * step) * std::sin(u);
    };
    const double a = at(r.symbol_start), b = at(double(r.symbol_start) + r.symbol_length);
    return ReadSpan{std::min(a, b), std::max(a, b)};
}

} // namespace

std::optional<SymbolRead> symbol_reaching(const Search &in, Point through, double u, ReadSpan own, double tolerance,
                                          std::vector<SymbolRead> *read_past)
{
    const dline line = scan_line_through(u, through, in.bounds);
    const double length = std::hypot(line.b.x - line.a.x, line.b.y - line.a.y);
    if (!(length >= 1))
        return std::nullopt;
    const int n = static_cast<int>(std::min(length, double(kMaxScanSamples)));
    std::unique_ptr<hbx_polyscan, decltype(&hbx_linear_free)> ps(hbx_linear_new_polyscan(1), &hbx_linear_free);
    if (!ps)
        hbx::out_of_memory("calloc");
    hbx_scanline_result r{};
    int rc = decode_line_from(in, ps.get(), r, line, n, 0, kNormalFlags, HBX_SYMBOLOGY_NONE);
    const bool ascending = std::cos(u) * (line.b.x - line.a.x) + std::sin(u) * (line.b.y - line.a.y) > 0;
    for (int first = 0, passed = 0; rc == 0 && passed < kMaxSymbolsPassed; ++passed) {
        if (hbx_linear_stitch_scans(ps.get()) != 0)
            return std::nullopt; // a read with a fault its decoder found is none
        const ReadSpan other = read_span(r, line, n, u);
        // A symbol that ends before the span is another one on the row: the line goes on after it.
        const bool before = ascending ? other.to < own.from + tolerance : other.from > own.to - tolerance;
        const bool reversed = (r.direction & HBX_DIRECTION_REVERSED) != 0;
        const SymbolRead read{r.symbology, other, r.x_dimension / in.pixel_size,
                              ascending != reversed ? other.to : other.from};
        if (!before)
            return read;
        if (read_past != nullptr)
            read_past->push_back(read);
        first = static_cast<int>(std::ceil(first + double(r.symbol_start) + r.symbol_length));
        if (first >= n - 1)
            return std::nullopt;
        r = hbx_scanline_result{};
        hbx_linear_reset_polyscan(ps.get());
        rc = decode_line_from(in, ps.get(), r, line, n, first, kNormalFlags, HBX_SYMBOLOGY_NONE);
    }
    return std::nullopt;
}

namespace {

// Modules by which a read of another symbol may fall short of a read's ends and still cover it.
constexpr double kCoverModules = 3;

// Whether the line through `through` reads a symbol of another symbology over the whole of `own`
// (the first symbol along the line that reaches it). Its bars are the other symbol's.
bool reads_other_over(const Search &in, Point through, double u, int symbology, ReadSpan own, double module_px)
{
    const double tolerance = kCoverModules * module_px;
    const std::optional<SymbolRead> other = symbol_reaching(in, through, u, own, tolerance);
    return other && other->symbology != symbology && other->span.from <= own.from + tolerance &&
           other->span.to >= own.to - tolerance;
}

// The outline of a read reaches along the bars as far as its first and last bars run, which may be
// well beyond the two lines that read it: a candidate that was a piece of a longer one, or damage
// that left part of another symbol's bars looking like a symbol of their own (a void over the
// lower half of an EAN-13 leaves its right half after a quiet zone there, read as ITF). A line
// across each stretch of the outline that its lines leave out (one at least half as long as the
// stretch between them) must not read a symbol of another symbology over the read's bars.
bool another_symbol_beside_lines(const Search &in, const hbx_scanline_result &read, const dline &line, int n,
                                 const Point through[2], double theta, double u, const Point outline[4])
{
    const auto along = [&](Point q) { return q.x * std::cos(theta) + q.y * std::sin(theta); };
    const double t0 = along(through[0]), t1 = along(through[1]);
    const double lines_from = std::min(t0, t1), lines_to = std::max(t0, t1);
    double from = lines_from, to = lines_to;
    for (int k = 0; k < 4; ++k) {
        from = std::min(from, along(outline[k]));
        to = std::max(to, along(outline[k]));
    }
    const double least = (lines_to - lines_from) / 2;
    const ReadSpan own = read_span(read, line, n, u);
    const double module_px = read.x_dimension / in.pixel_size;
    const auto at = [&](double t) {
        const double by = t - t0; // from the first line's point along the bars
        return pt(through[0].x + by * std::cos(theta), through[0].y + by * std::sin(theta));
    };
    return (lines_from - from > least && reads_other_over(in, at((from + lines_from) / 2), u, read.symbology, own, module_px)) ||
           (to - lines_to > least && reads_other_over(in, at((lines_to + to) / 2), u, read.symbology, own, module_px));
}

} // namespace

int decode_candidate(const Search &in, hbx_linear_find_result &entry, const Segment &c, int side, bool pdf_pass,
                     const hbxl_scan_settings &scan, bool short_of_neighbour)
{
    if (in.stopped)
        return -1;
    const double theta = std::atan2(c.y1 - c.y0, c.x1 - c.x0);
    const double u = side == 0 ? theta + std::numbers::pi / 2 : theta - std::numbers::pi / 2;
    const double d = scan.end_ignore / in.pixel_size;
    // A first line that runs within a pixel of one that read nothing samples the same pixels, and
    // within the margin the line keeps from the segment's end it crosses the same bars: it is not
    // decoded again. In a dense 2D symbol or text, the short edges' lines lie a pixel apart.
    const double near = std::min(1.0, d);

    // The slot may have held a pharmacode in an earlier search; a host takes its Laetus record for
    // the code, so a linear read must not leave it behind.
    drop_laetus(entry);
    if (entry.polyscan == nullptr && in.memo != nullptr)
        entry.polyscan = in.memo->take_spare();
    if (entry.polyscan != nullptr) {
        hbx_linear_reset_polyscan(entry.polyscan);
    } else {
        entry.polyscan = hbx_linear_new_polyscan(kKeptScans);
        if (entry.polyscan == nullptr)
            hbx::out_of_memory("calloc");
    }
    hbx_polyscan *ps = entry.polyscan;
    const uint32_t flags = pdf_pass ? kPdfFlags : kNormalFlags;
    const int symbology = pdf_pass ? HBX_SYMBOLOGY_PDF417 : HBX_SYMBOLOGY_NONE;

    hbx_scanline_result rec[2]{};
    Point through[2]{};
    dline lines[2]{};
    int samples[2]{};
    for (int j = 0; j < 2; ++j) {
        const Point cj = point_along(c, j == 1, d);
        const dline line = scan_line_through(u, cj, in.bounds);
        through[j] = cj;
        lines[j] = line;
        rec[j].caller[0] = line.a.x;
        rec[j].caller[1] = line.a.y;
        rec[j].caller[2] = line.b.x;
        rec[j].caller[3] = line.b.y;
        const int m = hbx_linear_get_numscans(ps);
        if (m != j)
            return -1;
        const double length = std::hypot(line.b.x - line.a.x, line.b.y - line.a.y);
        if (!(length >= 1))
            return -2;
        const int n = static_cast<int>(std::min(length, double(kMaxScanSamples)));
        samples[j] = n;
        int rc = j == 0 ? decode_first_line(in, ps, rec[m], line, n, pdf_pass, near)
                        : sample_and_decode(in, ps, rec[m], line.a, line.b, n, flags, symbology);
        // A symbol read that ends before the candidate is another one on the same row: the line is
        // read again from that symbol's last edge (the rest of the line samples the same points).
        // One read or located (a symbol that failed its decode) that starts beyond the candidate is
        // another one too, which the line took instead of the candidate's symbol (a DataBar decode
        // takes the characters of every symbol along the line: the bars of a turned neighbour beyond
        // the candidate's symbol made it read the neighbour's piece or nothing): the line is read
        // again up to the quiet zone between them.
        const double at = std::hypot(cj.x - line.a.x, cj.y - line.a.y) * n / length; // samples
        int only = symbology; // the symbology a part of the line is read for
        for (int first = 0, last = n, passed = 0; passed < kMaxSymbolsPassed; ++passed) {
            const double start = first + double(rec[m].symbol_start);
            const double end = start + rec[m].symbol_length;
            if (rc == 0 && at > end + 10) {
                first = static_cast<int>(std::ceil(end));
            } else if (rec[m].symbol_start > 0 && at < start - 10 && start < last) {
                std::vector<double> own;
                last = middle_of_widest_light(line_samples(in, own, line.a, line.b, n),
                                              static_cast<int>(std::ceil(at)), static_cast<int>(start));
            } else if (short_of_neighbour && !pdf_pass && rc != 0 && rc != kRefusedLine && rec[m].symbol_length == 0 &&
                       last == n) {
                // A DataBar line may read nothing and locate nothing at all, the bars of a turned
                // neighbour beyond its symbol taken for more of its characters: it is read again
                // for a DataBar only (the others end at their stop), up to the widest light stretch
                // beyond the candidate short of the image's edge, where that is a quiet zone wide.
                std::vector<double> own;
                const LightStretch gap = widest_light(line_samples(in, own, line.a, line.b, n),
                                                      static_cast<int>(std::ceil(at)), n, true);
                if (gap.width < kLeastQuietSamples)
                    break;
                last = gap.middle;
                only = HBX_SYMBOLOGY_DATABAR;
            } else {
                break;
            }
            if (first >= last - 1)
                return -1;
            if (j == 0)
                hbx_linear_reset_polyscan(ps);
            else if (hbx_linear_get_numscans(ps) > m) // a line that decoded nothing was not kept
                hbx_linear_delete_last_scan(ps);
            rc = decode_line_part(in, ps, rec[m], line, n, first, last, flags, only);
            if (rc == 0 && j == 0 && hbx_linear_stitch_scans(ps) != 0)
                rc = -1; // as for a first line: a read with a fault its decoder found is none
        }
        if (rc != 0)
            return -1;
        if (j == 1) {
            if (hbx_linear_last_mismatch(ps) != 0) {
                hbx_linear_delete_last_scan(ps);
                return 2;
            }
            hbx_linear_stitch_scans(ps);
            if (hbx_linear_get_nounique(ps) > 1) {
                if ((rec[0].direction & 0x80) != 0) {
                    hbx_linear_delete_last_scan(ps);
                    return 2;
                }
                // Both lines read the symbol; the shorter read takes the longer one's extent.
                const int shorter = rec[0].symbol_length < rec[1].symbol_length ? 0 : 1;
                hbx_scanline_result &sr = rec[shorter];
                const hbx_scanline_result &lr = rec[1 - shorter];
                const int diff = lr.symbol_length - sr.symbol_length;
                sr.symbol_length = lr.symbol_length;
                sr.right_quiet_zone = lr.right_quiet_zone;
                if ((sr.direction & kReversed) != 0)
                    sr.symbol_start -= diff;
                if (shorter == 0)
                    scan_symbol_ends(rec[0], in.pixel_size);
            }
        }
        // Asked once both lines are combined (the first line's own combination only judged it).
        if (j == 1 && hbx_linear_get_incomplete(ps) != 0)
            rec[0].direction |= 0x80;
        scan_symbol_ends(rec[m], in.pixel_size);
        const double e = std::hypot(cj.x - rec[j].caller[0], cj.y - rec[j].caller[1]);
        const double s = rec[j].symbol_start, l = rec[j].symbol_length;
        if (!(e >= s - 10 && e <= s + l + 10))
            return -1;
    }

    iquad q{};
    q.p[0] = to_i(to_of(rec[1]));
    q.p[1] = to_i(to_of(rec[0]));
    q.p[2] = to_i(from_of(rec[0]));
    q.p[3] = to_i(from_of(rec[1]));
    if (in.ops != nullptr && in.ops->line != nullptr) {
        for (int i = 0; i < 4; ++i)
            draw_line(in.ops, q.p[i], q.p[(i + 1) % 4], 0x000000);
        if (in.ops->refresh != nullptr)
            in.ops->refresh();
    }
    if (std::fabs(furthest_from_right_angle(&q)) > scan.max_skew * 2 * std::numbers::pi / 360)
        return -1;
    const dline side_a{from_of(rec[1]), from_of(rec[0])};
    const dline side_b{to_of(rec[1]), to_of(rec[0])};
    if ((rec[0].direction & kReversed) != (rec[1].direction & kReversed))
        return -1;

    const int linktype = hbx_linear_get_linktype(ps);
    const bool two_corners = pdf_pass || linktype > 5;
    Point corner[2][2]{};
    bool one_symbol = !pdf_pass; // whether the bars of the first line run on to the second
    for (int j = 0; j < 2; ++j) {
        const double out_angle = (side == 0) == (j == 0) ? u + std::numbers::pi / 2 : u - std::numbers::pi / 2;
        const hbx_scanline_result &r = rec[j];
        const bool rev = (r.direction & kReversed) != 0;
        const double base = rev ? double(r.symbol_start) + r.symbol_length : double(r.symbol_start);
        const double sign = rev ? -1 : 1;
        const Point st = start_of(r);
        Point light[2], dark[2];
        double h[2]{};
        for (int k = 0; k < 2; ++k) {
            // Pair k: edge positions k (a bar) and k + 2 (the space beside it).
            const double at_space = base + sign * r.edge_position[k + 2];
            const double at_bar = base + sign * r.edge_position[k];
            light[k] = pt(st.x + std::cos(u) * at_space, st.y + std::sin(u) * at_space);
            dark[k] = pt(st.x + std::cos(u) * at_bar, st.y + std::sin(u) * at_bar);
            h[k] = finite(light[k]) && xy_in_iquad(light[k].x, light[k].y, &in.bounds)
                       ? measure_bar_height(in, light[k], dark[k], out_angle, scan.extend_aperture)
                       : 0;
            // Stacked symbols printed a few pixels apart line up their bars, and a candidate along
            // them crosses several: its two lines read rows of two symbols, and the rows between
            // them read as one symbol of them all, that reads nothing and covers them all. One of
            // the first two bars runs on unbroken from the first line to the second.
            if (j == 0 && !one_symbol && h[k] > 0)
                one_symbol = measure_bar_height(in, light[k], dark[k], out_angle + std::numbers::pi,
                                                scan.extend_aperture) >=
                             std::hypot(through[1].x - through[0].x, through[1].y - through[0].y) - 1;
        }
        auto along = [&](int k) {
            return pt(light[k].x + h[k] * std::cos(out_angle), light[k].y + h[k] * std::sin(out_angle));
        };
        if (two_corners) {
            corner[j][0] = along(0);
            corner[j][1] = along(1);
        } else {
            const Point one = along(h[1] < h[0] ? 1 : 0);
            corner[j][0] = corner[j][1] = one;
        }
    }
    if (in.stopped)
        return -1; // a bar's height was not measured
    if (!one_symbol)
        return 3;
    if (in.ops != nullptr && in.ops->point != nullptr && in.ops->refresh != nullptr) {
        const ipoint c0 = to_i(corner[0][0]), c1 = to_i(corner[1][0]);
        in.ops->point(c0.x, c0.y, 7, 0x7F7F7F);
        in.ops->point(c0.x, c0.y, 5, 0xFFFFFF);
        in.ops->point(c1.x, c1.y, 7, 0x7F7F7F);
        in.ops->point(c1.x, c1.y, 5, 0x000000);
        in.ops->refresh();
    }

    Point p[4]{};
    for (int j = 0; j < 2; ++j) {
        int ok_b = 0, ok_a = 0;
        Point on_b{}, on_a{};
        if (two_corners) {
            const dline through{corner[j][0], corner[j][1]};
            ok_b = find_dline_intersection(&on_b, &side_b, &through);
            ok_a = find_dline_intersection(&on_a, &side_a, &through);
        } else {
            ok_b = find_intersection(&on_b, &side_b, &corner[j][0], u);
            ok_a = find_intersection(&on_a, &side_a, &corner[j][0], u);
        }
        if (ok_b != 0 || ok_a != 0 || !finite(on_a) || !finite(on_b))
            return -1;
        // P0 = B x line 0, P1 = B x line 1, P2 = A x line 1, P3 = A x line 0.
        p[j] = on_b;
        p[3 - j] = on_a;
    }
    if (!two_corners && another_symbol_beside_lines(in, rec[0], lines[0], samples[0], through, theta, u, p))
        return -1;

    entry.symbology = rec[0].symbology;
    entry.flags = static_cast<int32_t>(rec[0].direction);
    entry.module_size = (rec[0].x_dimension + rec[1].x_dimension) / (2 * in.pixel_size);
    entry.margins[0] = rec[0].left_quiet_zone;
    entry.margins[1] = rec[0].right_quiet_zone;
    iquad quad{};
    const bool same = int((rec[0].direction & kReversed) != 0) == side;
    const int order[2][4] = {{1, 0, 3, 2}, {0, 1, 2, 3}};
    for (int i = 0; i < 4; ++i)
        quad.p[i] = to_i(p[order[same ? 1 : 0][i]]);
    reserve_parts(entry, 1);
    entry.part_count = 1;
    entry.parts[0] = hbx_linear_find_part{HBXL_PART_LINEAR, quad, -1};

    if (pdf_pass && hbx_linear_get_rowcount(ps) > 0) {
        // A symbol whose rows did not give its message at one place (cut off by the frame's edge,
        // damaged) gives candidates all over it, the pieces of lines across a row of symbols more
        // still, and each scanned its rows again: a crop of ten packed MicroPDF417, five of them
        // cut off, took 23,000 lines, most of them along those five, each scanned twenty times.
        if (in.memo != nullptr && in.memo->multiscans_failed_at(quad) >= kMultiscansAPlace)
            return -1;
        const int rc = pdf417_multiscan(in, entry, scan.pdf417_scans);
        if (rc != 0 && in.memo != nullptr && !in.stopped)
            in.memo->multiscan_failed(quad);
        return rc == 0 ? 0 : -1;
    }
    return 0;
}

// The least height of a composite component in modules: three rows of two modules.
constexpr double kComponentModules = 6;

namespace {

// A line of the multi-scan that read a row, and the length of its read in samples.
struct LineRead {
    Point a, b;
    int n;
    int length;
};

// Lines of the multi-scan's first round, spread over the symbol's height: the later rounds lay
// lines halfway between those before.
constexpr int kFirstRoundLines = 16;

// Every row of a PDF417 symbol or composite component is as long as the others; a read shorter by
// at least a row address pattern (10 modules) is a piece of a row. Half of that tells them apart.
constexpr double kRowPieceModules = 5;

bool multiscan_assembled(hbx_polyscan *ps)
{
    const int rows = hbx_linear_get_rowcount(ps);
    return rows > 2 && hbx_linear_get_nounique(ps) >= rows / 2;
}

// A line that crosses from one row into the next between its row address patterns may read the
// rest of the row as a narrower row of its own (the right part of a four-column composite row
// reads as a three-column row). Each such piece counts as a distinct decode, as much as a whole
// row, in the votes on the symbol's row layout, and a few of them outvote the three rows of a
// small component. Drops the reads shorter than the longest by `piece` samples or more; whether
// there were any.
bool drop_row_pieces(std::vector<LineRead> &reads, double piece)
{
    const int longest = std::max_element(reads.begin(), reads.end(), [](const LineRead &x, const LineRead &y) {
                            return x.length < y.length;
                        })->length;
    return std::erase_if(reads, [&](const LineRead &r) { return r.length <= longest - piece; }) > 0;
}

} // namespace

int pdf417_multiscan(const Search &in, hbx_linear_find_result &entry, int count)
{
    if (entry.part_count != 1 || entry.parts == nullptr || entry.polyscan == nullptr || count < 1)
        return -1;
    const iquad &q = entry.parts[0].quad;
    const Point p0 = pt(q.p[0].x, q.p[0].y), p1 = pt(q.p[1].x, q.p[1].y);
    const Point p2 = pt(q.p[2].x, q.p[2].y), p3 = pt(q.p[3].x, q.p[3].y);
    // The rows are read into the search's own polyscan, and only a symbol's message gets them read
    // again into the entry's, after the candidate's lines: the entry then holds the scans the reads
    // give, and its room for them, never a failed multi-scan's.
    hbx_polyscan *rows = entry.polyscan;
    if (in.memo != nullptr) {
        rows = in.memo->multiscan_polyscan();
        if (rows == nullptr)
            hbx::out_of_memory("calloc");
    }
    std::vector<LineRead> reads;
    hbx_scanline_result scratch{};
    // Lines 0 .. count across the rows, coarse to fine (every step-th line, then those halfway
    // between, ...): once the lines so far give the whole message, corrected, the rest would only
    // add votes to rows read already. A scan is a large record of the polyscan, and the 271 lines
    // of every symbol held as many scans (some 56 MB each).
    int step = 1;
    while (2 * step * kFirstRoundLines <= count)
        step *= 2;
    for (int round = step; round >= 1; round /= 2) {
        for (int t = 0; t <= count; t += round) {
            if (round != step && t % (2 * round) == 0)
                continue; // an earlier round's line
            if (!in.go_on())
                return -1;
            const double f = double(t) / count;
            Point a = pt(p2.x + (p3.x - p2.x) * f, p2.y + (p3.y - p2.y) * f);
            Point b = pt(p1.x + (p0.x - p1.x) * f, p1.y + (p0.y - p1.y) * f);
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            if (!(len > 0))
                continue;
            const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
            a = pt(a.x - 32 * ux, a.y - 32 * uy);
            b = pt(b.x + 32 * ux, b.y + 32 * uy);
            const double full = len + 64;
            if (!std::isfinite(full) || full < 1 || full >= kMaxScanSamples + 1)
                continue;
            scratch = hbx_scanline_result{};
            if (sample_and_decode(in, rows, scratch, a, b, int(full), kPdfFlags, HBX_SYMBOLOGY_PDF417) == 0)
                reads.push_back(LineRead{a, b, int(full), scratch.symbol_length});
        }
        if (round > 1 && !reads.empty() && hbx_linear_stitch_scans(rows) >= 0 && multiscan_assembled(rows) &&
            hbx_linear_msglen(rows) > 0)
            break;
    }
    hbx_linear_stitch_scans(rows);
    // Reads the lines that read a row into ps again, in order, asking the host between them; false
    // when it said stop, unless `whole`.
    const auto read_again = [&](hbx_polyscan *ps, bool whole) {
        for (const LineRead &r : reads) {
            if (!in.go_on() && !whole)
                return false;
            scratch = hbx_scanline_result{};
            sample_and_decode(in, ps, scratch, r.a, r.b, r.n, kPdfFlags, HBX_SYMBOLOGY_PDF417);
        }
        hbx_linear_stitch_scans(ps);
        return true;
    };
    // Pieces of rows can hide the row layout (no row count); then the symbol is read again without them.
    bool pieces_dropped = false;
    if (!reads.empty() && hbx_linear_get_rowcount(rows) == 0 && drop_row_pieces(reads, kRowPieceModules * entry.module_size)) {
        pieces_dropped = true;
        hbx_linear_reset_polyscan(rows);
        if (!read_again(rows, false))
            return -1;
    }
    bool assembled = !reads.empty() && multiscan_assembled(rows);
    if (assembled && rows != entry.polyscan) {
        // A symbol whose message came is kept whole when the host says stop meanwhile: its lines,
        // no more than were read, take milliseconds.
        if (pieces_dropped)
            hbx_linear_reset_polyscan(entry.polyscan);
        read_again(entry.polyscan, true);
        rows = entry.polyscan;
        assembled = multiscan_assembled(rows);
    }
    entry.parts[0].rows = hbx_linear_get_rowcount(rows);
    return assembled ? 0 : -1;
}

namespace {

// The PDF417 pass on the piece of c between the fractions from and to, unless an end lies inside
// an entry found; whether it decoded as PDF417.
bool decode_component_piece(std::span<const hbx_linear_find_result> found, const Search &in,
                            hbx_linear_find_result &entry, const Segment &c, double from, double to,
                            const hbxl_scan_settings &scan)
{
    const Segment piece = piece_of(c, from, to);
    if (inside_found(found, piece))
        return false;
    for (int side = 0; side < 2; ++side)
        if (decode_candidate(in, entry, piece, side, true, scan) == 0 && entry.symbology == HBX_SYMBOLOGY_PDF417)
            return true;
    return false;
}

} // namespace

bool decode_component_half(std::span<const hbx_linear_find_result> found, const Search &in,
                           hbx_linear_find_result &entry, const Segment &c, const hbxl_scan_settings &scan)
{
    return decode_component_piece(found, in, entry, c, 0, 0.5, scan) ||
           decode_component_piece(found, in, entry, c, 0.5, 1, scan);
}

namespace {

// The PDF417 pass on `beyond`, the part of a segment from where it leaves entry e outwards.
bool decode_beyond(std::span<const hbx_linear_find_result> found, const Search &in, hbx_linear_find_result &entry,
                   const Segment &beyond, const hbx_linear_find_result &e, const hbxl_scan_settings &scan)
{
    // A bar of the entry that only pokes out of its outline is too short for the rows of a component.
    if (!(beyond.length >= kComponentModules * e.module_size))
        return false;
    if (decode_component_half(found, in, entry, beyond, scan))
        return true;
    // A separator pattern between the symbol and its component (six modules under an EAN/UPC
    // component) can put a scan line of a half on the edge of a row. The rows at the outer end
    // are the component's for half its least height.
    const double outer = kComponentModules / 2 * e.module_size / beyond.length;
    return outer < 0.5 && decode_component_piece(found, in, entry, beyond, 1 - outer, 1, scan);
}

// A linear symbol that may carry a component: EAN/UPC, and the symbols that flag their linkage.
bool may_carry_component(const hbx_linear_find_result &e)
{
    const int t = link_type(e);
    return e.parts[0].kind == HBXL_PART_LINEAR && ((t >= 1 && t <= 3) || (t >= HBX_LINK_STACKED_LINKED && t <= 9));
}

} // namespace

namespace {

// The part of c from where it leaves the entry found that holds one of its ends to its other end,
// outside every entry; that entry, or none.
const hbx_linear_find_result *part_beyond_found(std::span<const hbx_linear_find_result> found, const Segment &c,
                                                Segment &beyond)
{
    const auto holds = [&](double x, double y) {
        return std::find_if(found.begin(), found.end(), [&](const hbx_linear_find_result &e) {
            return xy_in_iquad(x, y, &e.parts[0].quad) != 0;
        });
    };
    const auto first = holds(c.x0, c.y0), second = holds(c.x1, c.y1);
    if ((first == found.end()) == (second == found.end()))
        return nullptr;
    const bool from_first = first != found.end();
    const hbx_linear_find_result &e = from_first ? *first : *second;
    const Point in_end = from_first ? pt(c.x0, c.y0) : pt(c.x1, c.y1);
    const Point out_end = from_first ? pt(c.x1, c.y1) : pt(c.x0, c.y0);
    const Point exit = ray_exit(std::atan2(out_end.y - in_end.y, out_end.x - in_end.x), in_end, e.parts[0].quad);
    if (!finite(exit))
        return nullptr;
    beyond = c;
    beyond.x0 = exit.x;
    beyond.y0 = exit.y;
    beyond.x1 = out_end.x;
    beyond.y1 = out_end.y;
    beyond.length = std::hypot(out_end.x - exit.x, out_end.y - exit.y);
    return &e;
}

} // namespace

bool component_beyond_found(std::span<const hbx_linear_find_result> found, const Search &in,
                            hbx_linear_find_result &entry, const Segment &c, const hbxl_scan_settings &scan)
{
    Segment beyond;
    const hbx_linear_find_result *e = part_beyond_found(found, c, beyond);
    return e != nullptr && decode_beyond(found, in, entry, beyond, *e, scan);
}

bool component_across_found(std::span<const hbx_linear_find_result> found, const Search &in,
                            hbx_linear_find_result &entry, const Segment &c, const hbxl_scan_settings &scan)
{
    for (const hbx_linear_find_result &e : found) {
        double lo = 0, hi = 0;
        if (!may_carry_component(e) || !through_quad(c, e.parts[0].quad, lo, hi) || !(lo > 0 && hi < 1))
            continue;
        // The part beyond the symbol's top, the side its component lies on (corners 1 and 2).
        const iquad &q = e.parts[0].quad;
        const double up_x = q.p[1].x + q.p[2].x - q.p[0].x - q.p[3].x;
        const double up_y = q.p[1].y + q.p[2].y - q.p[0].y - q.p[3].y;
        const bool top_at_end = (c.x1 - c.x0) * up_x + (c.y1 - c.y0) * up_y > 0;
        Segment beyond = top_at_end ? piece_of(c, hi, 1) : piece_of(c, lo, 0);
        beyond.length = std::hypot(beyond.x1 - beyond.x0, beyond.y1 - beyond.y0);
        if (decode_beyond(found, in, entry, beyond, e, scan))
            return true;
    }
    return false;
}

bool inside_found(std::span<const hbx_linear_find_result> found, const Segment &c)
{
    return std::any_of(found.begin(), found.end(), [&](const hbx_linear_find_result &e) {
        const iquad &q = e.parts[0].quad;
        return xy_in_iquad(c.x0, c.y0, &q) || xy_in_iquad(c.x1, c.y1, &q);
    });
}

namespace {

// Whether an entry holds a symbol read, not a pharmacode or a place located only.
bool read_symbol(const hbx_linear_find_result &e)
{
    return e.message != nullptr && e.laetus == nullptr;
}

// Whether (x, y) lies inside one of the entries found.
bool point_inside_found(std::span<const hbx_linear_find_result> found, double x, double y)
{
    return std::any_of(found.begin(), found.end(), [&](const hbx_linear_find_result &e) {
        return e.part_count > 0 && xy_in_iquad(x, y, &e.parts[0].quad) != 0;
    });
}

// Whether the middle of c lies inside one of the entries found.
bool middle_inside_found(std::span<const hbx_linear_find_result> found, const Segment &c)
{
    return point_inside_found(found, (c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2);
}

// Whether the middle of c lies inside a symbol read among the entries found.
bool middle_inside_read(std::span<const hbx_linear_find_result> found, const Segment &c)
{
    return std::any_of(found.begin(), found.end(), [&](const hbx_linear_find_result &e) {
        return read_symbol(e) && middle_inside_found(std::span(&e, 1), c);
    });
}

} // namespace

bool inside_read(std::span<const hbx_linear_find_result> found, const Segment &c)
{
    return std::any_of(found.begin(), found.end(), [&](const hbx_linear_find_result &e) {
        return read_symbol(e) && inside_found(std::span(&e, 1), c);
    });
}

namespace {

// Reads a symbol with two scan lines across its bars (at angle `bars`), `apart` pixels apart along
// them either side of `mid`, in the given pass; whether that read one symbol (a stacked DataBar's
// row, in the normal pass, not two).
bool decode_across_bars_at(const Search &in, hbx_linear_find_result &entry, Point mid, double bars, bool pdf_pass,
                           double apart, const hbxl_scan_settings &scan, bool short_of_neighbour = false)
{
    // decode_candidate lays its lines end_ignore in from the ends of the bar it is given.
    const double half = scan.end_ignore / in.pixel_size + apart / 2;
    Segment bar;
    bar.x0 = mid.x - half * std::cos(bars), bar.y0 = mid.y - half * std::sin(bars);
    bar.x1 = mid.x + half * std::cos(bars), bar.y1 = mid.y + half * std::sin(bars);
    bar.length = 2 * half;
    return decode_candidate(in, entry, bar, 0, pdf_pass, scan, short_of_neighbour) == 0 &&
           (pdf_pass || !reads_two_rows(entry));
}

// Reads the symbol whose bars (at angle `bars`) a candidate crosses, with two scan lines across
// the bars, `apart` pixels apart along them and centred `shift` pixels along them from the
// candidate's middle, in the given pass (as decode_candidate with `short_of_neighbour`). Whether
// that read a symbol not found before.
bool decode_across_bars(std::span<const hbx_linear_find_result> found, const Search &in,
                        hbx_linear_find_result &entry, const Segment &c, double bars, bool pdf_pass, double shift,
                        double apart, const hbxl_scan_settings &scan, bool short_of_neighbour = false)
{
    if (middle_inside_found(found, c))
        return false;
    const Point mid = pt((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2);
    return decode_across_bars_at(in, entry, pt(mid.x + shift * std::cos(bars), mid.y + shift * std::sin(bars)), bars,
                                 pdf_pass, apart, scan, short_of_neighbour);
}

// The bars a candidate crosses, as the image along its middle gives them.
struct BarsCrossed {
    double angle = 0;      // direction of the bars
    bool rows = false;     // the rows of a PDF417 symbol or composite component, the bars ending at each
    double row_height = 0; // pixels along the bars from one row to the next (rows only)
    double offset = 0;     // pixels square with the candidate, to its left, of the line judged
    double element = 0;    // pixels along the candidate per change of the image crossed
    bool separator = false; // judged twice kBesideRowEdge beside: only a stacked DataBar's row is read
};

// The segment moved by (dx, dy).
Segment shifted(const Segment &s, double dx, double dy)
{
    Segment moved = s;
    moved.x0 += dx, moved.y0 += dy, moved.x1 += dx, moved.y1 += dy;
    return moved;
}

// Least agreement of the image gradient along a candidate (its structure tensor's coherence: 1 all
// one way, 0 every way alike) from which it crosses the bars of one symbol. A row of a matrix
// symbol crossed at its modules' edges agrees too, but beside it the image changes as often.
constexpr double kBarsAgreement = 0.8;
// Least angle between a candidate and the bars it crosses; a candidate nearer to them runs along
// them and is read across them.
constexpr double kLeastCrossing = 20 * std::numbers::pi / 180;

// A candidate that crosses the bars of a symbol at an angle rather than running along them, where
// what_lies_beside sees the image change along it and across it alike: at 3 pixels a module the
// Hough transform joins the edges of neighbouring bars into lines along the rows and columns of
// pixels, which take up the bars' own edge pixels. On a sheet, where the symbols beside one add
// their edges to such a line's votes, nothing but such lines may be left of a turned symbol, and of
// the bars of a PDF417 symbol, whose rows end them every few modules, at any turn. The gradient
// along the candidate gives the bars' direction; along that direction the image must hardly change
// (bars) or change a third as often as along the candidate at most (rows).
std::optional<BarsCrossed> bars_crossed(const Search &in, const Segment &whole, double offset = 0,
                                        bool *disagreed = nullptr)
{
    const auto middle_piece = judged_middle(whole, 8);
    if (!middle_piece)
        return std::nullopt;
    const double len = middle_piece->second;
    const int n = static_cast<int>(len);
    const double ux = (middle_piece->first.x1 - middle_piece->first.x0) / len,
                 uy = (middle_piece->first.y1 - middle_piece->first.y0) / len;
    // Copies, not a structured binding: the lambdas below capture them, and clang 14 refuses to capture a binding.
    const Segment c = shifted(middle_piece->first, -uy * offset, ux * offset);
    // The candidate's line and the lines half a pixel to either side: the gradient along and across it.
    std::vector<double> on, side[2];
    const auto along_at = [&](std::vector<double> &out, double off) {
        return sample_line(in, out, n, pt(c.x0 - uy * off, c.y0 + ux * off), pt(c.x1 - uy * off, c.y1 + ux * off));
    };
    if (!along_at(on, 0) || !along_at(side[0], -0.5) || !along_at(side[1], 0.5))
        return std::nullopt;
    double jaa = 0, jac = 0, jcc = 0;
    for (int i = 1; i + 1 < n; ++i) {
        const double ga = (on[size_t(i) + 1] - on[size_t(i) - 1]) / 2, gc = side[1][size_t(i)] - side[0][size_t(i)];
        jaa += ga * ga, jac += ga * gc, jcc += gc * gc;
    }
    if (!(jaa + jcc > 0) || std::hypot(jaa - jcc, 2 * jac) < kBarsAgreement * (jaa + jcc)) {
        if (disagreed != nullptr)
            *disagreed = true;
        return std::nullopt;
    }
    // The gradient's direction from the candidate's; the bars run across it.
    const double gradient = std::atan2(2 * jac, jaa - jcc) / 2;
    if (std::fabs(gradient) > std::numbers::pi / 2 - kLeastCrossing)
        return std::nullopt;
    BarsCrossed bars;
    bars.offset = offset;
    bars.angle = std::atan2(uy, ux) + gradient + std::numbers::pi / 2;
    std::vector<double> sorted = on;
    std::sort(sorted.begin(), sorted.end());
    const double dark = sorted[sorted.size() / 10], light = sorted[sorted.size() * 9 / 10];
    if (!(light - dark >= kMinContrast))
        return std::nullopt;
    const double lo = dark + (light - dark) / 4, hi = light - (light - dark) / 4;
    const int crossed = level_changes(on, lo, hi);
    // Along the bars through five points of the candidate, the middle count of them.
    std::array<int, 5> changes{};
    std::vector<double> line;
    std::vector<int> at;
    const double bx = std::cos(bars.angle), by = std::sin(bars.angle);
    for (size_t k = 0; k < changes.size(); ++k) {
        const double f = double(k + 1) / 6;
        const Point m = pt(c.x0 + (c.x1 - c.x0) * f, c.y0 + (c.y1 - c.y0) * f);
        if (!sample_line(in, line, n, pt(m.x - bx * len / 2, m.y - by * len / 2), pt(m.x + bx * len / 2, m.y + by * len / 2)))
            return std::nullopt;
        changes[k] = level_changes(line, lo, hi, k == 2 ? &at : nullptr);
    }
    std::array<int, 5> order = changes;
    std::nth_element(order.begin(), order.begin() + 2, order.end());
    const int along_bars = order[2];
    if (crossed < kMinChangesAcrossBars || 3 * along_bars > crossed)
        return std::nullopt;
    bars.element = len / crossed;
    if (along_bars <= 1)
        return bars;
    // Rows: from one change along the bars through the middle to the next, a row or a few alike.
    if (at.size() < 2)
        return std::nullopt;
    int shortest = n;
    for (size_t i = 1; i < at.size(); ++i)
        shortest = std::min(shortest, at[i] - at[i - 1]);
    bars.rows = true;
    bars.row_height = shortest * len / n;
    return bars;
}

// Pixels either side of a crossing candidate at which its bars are judged again where they were not
// on the candidate itself: the Hough transform lays lines along the rows of pixels on the edges
// between the rows of a PDF417 symbol as well as through them, and there the image changes across
// the line as much as along it. Twice as far too: on the separator of a stacked DataBar at 2.6
// pixels a module, whose pattern runs opposite to the rows either side, the image's gradient
// disagreed 1.5 pixels to either side as well (there only a stacked DataBar row is read).
constexpr double kBesideRowEdge = 1.5;

// bars_crossed of a crossing candidate, or of the line beside it (kBesideRowEdge) where the
// candidate lies on the edge between two rows.
std::optional<BarsCrossed> bars_crossed_near(const Search &in, const Segment &c)
{
    bool disagreed = false;
    if (auto bars = bars_crossed(in, c, 0, &disagreed); bars || !disagreed)
        return bars;
    for (const double offset : {-kBesideRowEdge, kBesideRowEdge, -2 * kBesideRowEdge, 2 * kBesideRowEdge}) {
        if (auto bars = bars_crossed(in, c, offset)) {
            bars->separator = std::fabs(offset) > kBesideRowEdge;
            return bars;
        }
    }
    return std::nullopt;
}

// Joins the other row read beside a stacked DataBar's row read beside a crossing candidate into its
// entry where the two make the whole symbol; whether they did. Rows that do not (on a sheet, the
// other row was a neighbour's) are left out: kept apart, they joined into a piece of neither inside
// a symbol read.
bool join_other_row(hbx_linear_find_result &e, const hbx_linear_find_result &row)
{
    if (hbx_linear_combine(e.polyscan, row.polyscan) != 0 || hbx_linear_get_incomplete(e.polyscan) != 0)
        return false;
    reserve_parts(e, e.part_count + row.part_count);
    std::copy_n(row.parts, row.part_count, e.parts + e.part_count);
    e.part_count += row.part_count;
    e.flags &= ~HBXL_FLAG_INCOMPLETE;
    write_message(e);
    return true;
}

// What decode_crossing read: nothing, a symbol, or (lines beside the candidate) a stacked DataBar's
// row, which stands only with its other row.
enum class Crossed { None, Symbol, StackedRow };

// Reads the symbol whose bars a candidate crosses (bars_crossed, judged `bars.offset` beside it):
// two lines across the bars, either side of its middle, of the line judged; in a PDF417 symbol's
// rows, one through its middle and one through the next row, up the bars or down.
Crossed decode_crossing(std::span<const hbx_linear_find_result> found, const Search &in, hbx_linear_find_result &entry,
                        const Segment &whole, const BarsCrossed &bars, const hbxl_scan_settings &scan)
{
    const double len = std::hypot(whole.x1 - whole.x0, whole.y1 - whole.y0);
    const double ux = len > 0 ? (whole.x1 - whole.x0) / len : 0, uy = len > 0 ? (whole.y1 - whole.y0) / len : 0;
    const Segment c = shifted(whole, -uy * bars.offset, ux * bars.offset);
    if (!bars.separator) {
        if (!bars.rows && decode_across_bars(found, in, entry, c, bars.angle, false, 0, kJudgedLength / 2, scan))
            return Crossed::Symbol;
        for (const double toward : {1.0, -1.0})
            if (bars.rows && decode_across_bars(found, in, entry, c, bars.angle, true, toward * bars.row_height / 2,
                                                bars.row_height, scan))
                return Crossed::Symbol;
    }
    // Or a row of a stacked DataBar, a few modules high: lines half a judged length apart pass
    // beyond a symbol of two such rows at a few pixels a module, and a line along its bars crosses
    // the ends of its rows, the separator between them the shortest "row". The candidate runs along
    // a row, on it or on its edge, and the row is read with two lines a module and three modules to
    // one side of it (a DataBar element is two modules wide on average). Nothing but such a row: lines
    // so near a candidate of another symbol read pieces of it (damaged ITF-14, MSI and EAN-13 read
    // short).
    for (const double toward : {1.0, -1.0})
        if (decode_across_bars(found, in, entry, c, bars.angle, false, toward * bars.element, bars.element, scan) &&
            link_type(entry) == HBX_LINK_DATABAR_ROW)
            return Crossed::StackedRow;
    return Crossed::None;
}

// Modules beyond the edge of a stacked DataBar row that was read at which the middle of its other
// row is looked for, nearest first, and those between the two scan lines there: past a separator of
// one module, in a row of five or seven modules (ISO/IEC 24724, the truncated form), whichever the
// row read was and however its measured height fell short or over (at 2.4 px a module and a blur of
// 0.75 px, a row read 6.1 modules high; its other row read 4 modules beyond its edge, not 3.5).
constexpr double kOtherRowModules[] = {3.5, 2.5, 4.5};
constexpr double kOtherRowApartModules = 2;

// Reads into `entry` the other row of a stacked DataBar whose one row, entry `row`, was read along
// its rows (at a few pixels a module no line lies along its short bars): beyond either edge of the
// row along its bars, where no entry found lies. Whether that read a row.
bool decode_other_row(std::span<const hbx_linear_find_result> found, const Search &in,
                      const hbx_linear_find_result &row, hbx_linear_find_result &entry,
                      const hbxl_scan_settings &scan)
{
    if (link_type(row) != HBX_LINK_DATABAR_ROW || row.part_count != 1 || row.parts == nullptr ||
        (row.flags & HBXL_FLAG_INCOMPLETE) == 0 || !(row.module_size > 0))
        return false;
    const iquad &q = row.parts[0].quad;
    // Corners 1-2 hold the first scan line's side, 0-3 the second's: between their middles, the bars.
    const Point a = pt((q.p[1].x + q.p[2].x) / 2.0, (q.p[1].y + q.p[2].y) / 2.0);
    const Point b = pt((q.p[0].x + q.p[3].x) / 2.0, (q.p[0].y + q.p[3].y) / 2.0);
    const double height = std::hypot(b.x - a.x, b.y - a.y);
    if (!(height > 0) || !std::isfinite(height))
        return false;
    const double bars = std::atan2(b.y - a.y, b.x - a.x);
    const Point mid = pt((a.x + b.x) / 2, (a.y + b.y) / 2);
    for (const double beyond : kOtherRowModules) {
        for (const double toward : {1.0, -1.0}) {
            const double at = toward * (height / 2 + beyond * row.module_size);
            const Point other = pt(mid.x + at * std::cos(bars), mid.y + at * std::sin(bars));
            if (point_inside_found(found, other.x, other.y))
                continue;
            if (decode_across_bars_at(in, entry, other, bars, false, kOtherRowApartModules * row.module_size, scan) &&
                link_type(entry) == HBX_LINK_DATABAR_ROW)
                return true;
        }
    }
    return false;
}

// Share of the samples along a candidate's middle, clearly dark or light, that stay on the same
// side of the middle grey `offset` pixels away in the direction `bars`: near 1 where the bars the
// candidate crosses run on that far, about a half beyond their ends (paper, or another symbol).
// None where the candidate's samples have no contrast.
std::optional<double> bars_run_on(const Search &in, const Segment &whole, double bars, double offset)
{
    const auto middle_piece = judged_middle(whole, 8);
    if (!middle_piece)
        return std::nullopt;
    const Segment &c = middle_piece->first;
    const int n = static_cast<int>(middle_piece->second);
    const double dx = offset * std::cos(bars), dy = offset * std::sin(bars);
    std::vector<double> on, moved;
    if (!sample_line(in, on, n, pt(c.x0, c.y0), pt(c.x1, c.y1)) ||
        !sample_line(in, moved, n, pt(c.x0 + dx, c.y0 + dy), pt(c.x1 + dx, c.y1 + dy)))
        return std::nullopt;
    std::vector<double> sorted = on;
    std::sort(sorted.begin(), sorted.end());
    const double dark = sorted[sorted.size() / 10], light = sorted[sorted.size() * 9 / 10];
    if (!(light - dark >= kMinContrast))
        return std::nullopt;
    const double lo = dark + (light - dark) / 4, hi = light - (light - dark) / 4, mid = (dark + light) / 2;
    int clear = 0, kept = 0;
    for (size_t i = 0; i < on.size(); ++i) {
        if (on[i] > lo && on[i] < hi)
            continue;
        ++clear;
        kept += (on[i] < mid) == (moved[i] < mid);
    }
    if (clear == 0)
        return std::nullopt;
    return double(kept) / clear;
}

// Shares of bars_run_on: at least the first, the bars run on; below the second, they have ended.
constexpr double kBarsRunOn = 0.9;
constexpr double kBarsEnded = 0.75;

// The direction of the bars a candidate across them crosses: as the image's gradient gives it where
// it can, else square with the candidate.
double turned_bars(const Search &in, const Segment &c)
{
    const std::optional<BarsCrossed> bars = bars_crossed(in, c);
    return bars && !bars->rows ? bars->angle : std::atan2(c.y1 - c.y0, c.x1 - c.x0) + std::numbers::pi / 2;
}

// Pixels from a candidate across bars to each of the two lines that read it (decode_turned), and
// from it to the middle of the two laid beside it (decode_turned_at_bar_ends).
constexpr double kTurnedOffset = kJudgedLength / 4;

// A candidate that lies across the bars of a symbol: at 4 pixels a module and less, with its bar
// edges on pixel boundaries (each edge then splits between two columns of the edge map), the Hough
// transform can give lines across a symbol before the edges of its bars, and take up their pixels.
// The symbol is read as if the candidate were a bar through its middle: two scan lines along it,
// one to either side. Whether that read a symbol not found before.
bool decode_turned(std::span<const hbx_linear_find_result> found, const Search &in, hbx_linear_find_result &entry,
                   const Segment &c, const hbxl_scan_settings &scan)
{
    // The lines lie within the stretch across the candidate that what_lies_beside found hardly
    // changing, far enough apart for the symbol's ends on them to give its sides, and square with
    // the bars as the image's gradient gives them where it can: bars a few degrees off square with
    // the candidate hardly change along its square either, and lines square with it gave an outline
    // slanted against the bars and cut short along them.
    const double across = turned_bars(in, c);
    return decode_across_bars(found, in, entry, c, across, false, 0, 2 * kTurnedOffset, scan, true);
}

// A candidate across bars that decode_turned did not read may lie along the top or bottom of a
// symbol's bars (the Hough transform joins their ends into a line across them), one of its lines
// beyond the bars, and the symbol never read from it: there both lines go to the side where the
// bars run on, half as far apart. Tried once the peak's other candidates are: lines near the
// bars' ends give an outline cut short where another candidate's give the whole height.
bool decode_turned_at_bar_ends(std::span<const hbx_linear_find_result> found, const Search &in,
                               hbx_linear_find_result &entry, const Segment &c, const hbxl_scan_settings &scan)
{
    const double across = turned_bars(in, c);
    const std::optional<double> ahead = bars_run_on(in, c, across, kTurnedOffset);
    const std::optional<double> behind = bars_run_on(in, c, across, -kTurnedOffset);
    if (!ahead || !behind || (*ahead < kBarsEnded) == (*behind < kBarsEnded) ||
        std::max(*ahead, *behind) < kBarsRunOn)
        return false;
    const double shift = *ahead >= kBarsRunOn ? kTurnedOffset : -kTurnedOffset;
    return decode_across_bars(found, in, entry, c, across, false, shift, kTurnedOffset, scan, true);
}

// Whether `found` holds the same read as `entry` around the same middle: the same symbol read again
// (symbols of the same data side by side have their middles apart).
bool read_before(std::span<const hbx_linear_find_result> found, const hbx_linear_find_result &entry)
{
    const iquad &q = entry.parts[0].quad;
    const Point m = quad_middle(q);
    return std::any_of(found.begin(), found.end(), [&](const hbx_linear_find_result &f) {
        if (f.polyscan == nullptr || f.part_count == 0 || f.parts == nullptr)
            return false;
        const iquad &fq = f.parts[0].quad;
        const Point fm = quad_middle(fq);
        return (xy_in_iquad(m.x, m.y, &fq) || xy_in_iquad(fm.x, fm.y, &q)) &&
               hbx_linear_compare(f.polyscan, entry.polyscan) == 0;
    });
}

} // namespace

// Drops the entries of a peak, or of the whole search (the first n of results), that hold a read
// another one holds around the same middle, keeping the larger outline of the two, as the overlaps
// would at the end; the count left. A bar's edge from end to end ends on the outline its read gives, where rounding puts
// it outside as often as inside, and each such candidate reads the symbol again: once the result
// slots are full, such repeats took the slots of the symbols still to read (15 symbols needed 24
// slots, 40 on a sheet more than the decode manager's 64).
size_t drop_repeated_reads(std::span<hbx_linear_find_result> results, size_t n)
{
    for (size_t i = n; i-- > 1;) {
        for (size_t k = 0; k < i; ++k) {
            if (!read_before(results.subspan(k, 1), results[i]))
                continue;
            if (iquad_area(&results[i].parts[0].quad) > iquad_area(&results[k].parts[0].quad))
                std::swap(results[k], results[i]);
            n = size_t(remove_result(results.data(), int(n), int(i)));
            break;
        }
    }
    return n;
}

namespace {

// The least width of a linear symbol in modules, quiet zones left out (a Code 39 of one character
// is 38): a shorter part of a line across the bars beyond a symbol found holds no other.
constexpr double kLeastSymbolModules = 30;

// A candidate across the bars of a symbol found that runs on beyond it: symbols side by side on
// one row give candidates across them all (at a few pixels a module, upright), and a turned read
// takes the symbol at the candidate's middle only. Another symbol beyond it is read from the part
// outside, as a candidate of its own that lies across bars.
bool decode_turned_beyond(std::span<const hbx_linear_find_result> found, const Search &in,
                          hbx_linear_find_result &entry, const Segment &c, const hbxl_scan_settings &scan)
{
    Segment beyond;
    const hbx_linear_find_result *e = part_beyond_found(found, c, beyond);
    return e != nullptr && e->module_size > 0 && beyond.length >= kLeastSymbolModules * e->module_size &&
           what_lies_beside(in, beyond) == Beside::Across && decode_turned(found, in, entry, beyond, scan);
}

// The least piece of a candidate along stacked symbols' bars that is halved again: four rows of a
// MicroPDF417 at 2 pixels a module.
constexpr double kLeastStackedPiece = 16;

// Where c runs from inside a PDF417 symbol found on beyond it, its stretches outside every entry
// found, of kLeastStackedPiece * 2 pixels or more (from and to, fractions of c): along the bars of
// symbols stacked one above another, each may hold one still to read.
std::vector<std::pair<double, double>> stretches_past_stacked(std::span<const hbx_linear_find_result> found,
                                                              const Segment &c)
{
    std::vector<std::pair<double, double>> out;
    const bool from_stacked = std::any_of(found.begin(), found.end(), [&](const hbx_linear_find_result &e) {
        const iquad &q = e.parts[0].quad;
        return e.symbology == HBX_SYMBOLOGY_PDF417 &&
               (xy_in_iquad(c.x0, c.y0, &q) != 0) != (xy_in_iquad(c.x1, c.y1, &q) != 0);
    });
    if (!from_stacked || !(c.length >= 2 * kLeastStackedPiece) || !std::isfinite(c.length))
        return out;
    constexpr double kStep = 2;
    const int steps = static_cast<int>(c.length / kStep);
    int from = -1; // first step of the stretch outside, or none
    for (int k = 0; k <= steps + 1; ++k) {
        const double f = double(k) / steps;
        const double x = c.x0 + (c.x1 - c.x0) * f, y = c.y0 + (c.y1 - c.y0) * f;
        const bool outside = k <= steps && !point_inside_found(found, x, y);
        if (outside && from < 0)
            from = k;
        if (!outside && from >= 0) {
            if ((k - 1 - from) * kStep >= 2 * kLeastStackedPiece)
                out.emplace_back(double(from) / steps, double(k - 1) / steps);
            from = -1;
        }
    }
    return out;
}

size_t decode_stacked_piece(std::span<hbx_linear_find_result> results, size_t n, const Segment &piece,
                            const Search &in, const hbxl_scan_settings &scan);

// A candidate along the bars of symbols stacked one above another, whose lines read two of them
// (decode_candidate's 3): its halves in the PDF417 pass, and the halves of those whose lines still
// read two, until the lines of a piece lie in one symbol, which then reads whole. Pieces with an end
// inside an entry found are left. The count of entries.
size_t decode_stacked_pieces(std::span<hbx_linear_find_result> results, size_t n, const Segment &c, const Search &in,
                             const hbxl_scan_settings &scan)
{
    if (!(c.length / 2 >= kLeastStackedPiece))
        return n;
    for (const double from : {0.0, 0.5}) {
        if (n >= results.size() || !in.go_on())
            break;
        Segment piece = piece_of(c, from, from + 0.5);
        piece.length = c.length / 2;
        if (!inside_found(results.first(n), piece))
            n = decode_stacked_piece(results, n, piece, in, scan);
    }
    return n;
}

// One piece of such a candidate in the PDF417 pass, and its halves where its lines read two symbols;
// the count of entries.
size_t decode_stacked_piece(std::span<hbx_linear_find_result> results, size_t n, const Segment &piece,
                            const Search &in, const hbxl_scan_settings &scan)
{
    bool two = false;
    for (int side = 0; side < 2; ++side) {
        const int rc = decode_candidate(in, results[n], piece, side, true, scan);
        if (rc == 0 && !read_before(results.first(n), results[n]))
            return n + 1;
        two = two || rc == 3;
    }
    return two ? decode_stacked_pieces(results, n, piece, in, scan) : n;
}

// Pieces of long candidates across bars that may fail in a row before a peak tries no more of
// them. A piece across no bars costs three short lines of samples and no scan line, and is not
// counted: on a sheet of MicroPDF417 in rows the longest candidates were the edges along the tops
// and bottoms of the rows of symbols, and their pieces used up the count before any piece across
// the symbols' rows was tried (40 symbols in ten rows of four: none read).
constexpr int kPiecesFailedInARow = 64;

// A crossing candidate and, when it is longer than two judged lengths, its pieces of one judged
// length each from its first end on: each piece is judged at its own middle.
std::vector<Segment> crossing_pieces(const Segment &c)
{
    std::vector<Segment> pieces{c};
    const double length = std::hypot(c.x1 - c.x0, c.y1 - c.y0);
    if (!(length > 2 * kJudgedLength) || !std::isfinite(length))
        return pieces;
    const int count = static_cast<int>(length / kJudgedLength);
    for (int k = 0; k < count; ++k)
        pieces.push_back(piece_of(c, k / double(count), (k + 1) / double(count)));
    return pieces;
}

} // namespace

int decode_angle_peak(std::span<hbx_linear_find_result> results, const AnglePeak &peak,
                      std::span<const Segment> segments, const Search &in, const hbxl_settings &s,
                      std::span<const hbx_linear_find_result> earlier)
{
    // A symbol's bars spread over neighbouring angle bins, several peaks, and a symbol read across
    // its bars gives candidates to other peaks too: each would read it again (a PDF417 symbol with
    // a multi-scan of its own) into a result slot of its own, the duplicates dropped as overlaps only
    // once every peak is done. On a sheet the duplicates filled the caller's slots before the last
    // peaks came: 64 slots, 40 symbols each read two or three times.
    std::vector<const Segment *> candidates;
    candidates.reserve(peak.members);
    // Long lines across symbols side by side that end in a symbol an earlier peak read: where such a
    // line ends depends on the part of the edge map it was found in (at the strips' borders lines
    // are cut, in narrow strips the lines along the pixel columns take the edge pixels), and the
    // symbols along it that no other line reads are read from its pieces.
    std::vector<const Segment *> beyond_earlier;
    const uint32_t bit = 1u << (peak.index % 32);
    for (const Segment &seg : segments) {
        if ((seg.peak_mask & bit) == 0)
            continue;
        if (!inside_read(earlier, seg))
            candidates.push_back(&seg);
        else if (crossing_pieces(seg).size() > 1)
            beyond_earlier.push_back(&seg);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Segment *a, const Segment *b) { return a->length > b->length; });

    const auto capacity = results.size();
    size_t n = 0;
    std::vector<const Segment *> failed; // for a composite component's edge, once the peak has a symbol
    // Candidates beside which the image changes as often as across them, some of which cross the
    // bars of a symbol at an angle (bars_crossed): read once the others are, as the outline their
    // lines give is the rougher.
    std::vector<const Segment *> crossing;
    // Candidates across bars whose read at their middle failed: their pieces are tried with them.
    std::vector<const Segment *> across;
    // For the Laetus reader: a pharmacode's bars run unbroken too, so candidates beside modules are left out.
    std::vector<const Segment *> for_laetus;
    for_laetus.reserve(candidates.size());
    size_t turned = 0; // symbols read along their candidate (decode_turned)
    for (const Segment *c : candidates) {
        if (n >= capacity && (n = drop_repeated_reads(results, n)) >= capacity)
            break;
        if (!in.go_on())
            break;
        // A segment inside a symbol this peak already gave is one of its bars; a bar that runs on
        // well beyond it may be the edge of its composite component.
        if (inside_found(results.first(n), *c)) {
            for_laetus.push_back(c);
            if (component_beyond_found(results.first(n), in, results[n], *c, s.scan)) {
                ++n;
            } else if (turned > 0 && decode_turned_beyond(results.first(n), in, results[n], *c, s.scan)) {
                ++n;
                ++turned;
            } else {
                // Where a line along a column of stacked symbols ends depends on the part of the edge
                // map it was found in: in a narrow strip of columns nothing but such lines, from one
                // symbol found to another, was left of the symbol between. The middle half of a
                // stretch between two found holds the lines of the one between, not the gaps.
                for (const auto &[from, to] : stretches_past_stacked(results.first(n), *c)) {
                    if (n >= capacity || !in.go_on())
                        break;
                    const double quarter = (to - from) / 4;
                    Segment piece = piece_of(*c, from + quarter, to - quarter);
                    piece.length = c->length * (to - from) / 2;
                    n = decode_stacked_piece(results, n, piece, in, s.scan);
                }
            }
            continue;
        }
        bool across_rows = false;
        bool stacked = false; // lines in two symbols, one above the other
        bool decoded = false;
        // The normal pass reads symbols whose bars run unbroken for the height of a row, the
        // PDF417 pass rows at least two modules high: beside the modules of a matrix symbol or
        // print neither reads anything.
        const Beside beside = what_lies_beside(in, *c);
        if (beside != Beside::Modules && beside != Beside::Across)
            for_laetus.push_back(c);
        if (beside == Beside::Across) {
            if (decode_turned(results.first(n), in, results[n], *c, s.scan)) {
                ++n;
                ++turned;
                continue;
            }
            across.push_back(c);
        }
        if (beside == Beside::Modules)
            crossing.push_back(c);
        for (int attempt = 0; attempt < 4 && !decoded; ++attempt) {
            if (beside == Beside::Modules || beside == Beside::Across || (beside == Beside::Rows && attempt % 2 == 0))
                continue;
            const int rc = decode_candidate(in, results[n], *c, attempt / 2, attempt % 2 == 1, s.scan);
            decoded = rc == 0 && !reads_two_rows(results[n]);
            across_rows = across_rows || (rc == 2 && attempt % 2 == 0) || (rc == 0 && !decoded);
            stacked = stacked || rc == 3;
            if (rc == 0 && !decoded)
                break;
        }
        if (decoded)
            ++n;
        else if (stacked)
            n = decode_stacked_pieces(results, n, *c, in, s.scan);
        else if (across_rows || awaits_rows(results.first(n), *c))
            n = decode_row_pieces(results, n, *c, in, s.scan);
        else
            failed.push_back(c);
    }
    // Pieces of long candidates tried in a row without a read: on a frame without symbols (stripes,
    // text) every long candidate gave pieces that read nothing, each a scan line across the frame.
    int pieces_failed = 0;
    const size_t whole = crossing.size();
    crossing.insert(crossing.end(), across.begin(), across.end());
    const size_t own = crossing.size();
    std::stable_sort(beyond_earlier.begin(), beyond_earlier.end(),
                     [](const Segment *a, const Segment *b) { return a->length > b->length; });
    for (const Segment *c : beyond_earlier)
        if (what_lies_beside(in, *c) == Beside::Modules)
            crossing.push_back(c);
    for (size_t k = 0; k < crossing.size(); ++k) {
        const Segment *c = crossing[k];
        // The candidate as a whole (judged at its middle; one across bars was read so already),
        // then, when it is long, piece by piece: along the rows of pixels the Hough transform joins
        // the rows of symbols printed side by side into one line across them all, whose middle may
        // lie in the gap between two.
        const std::vector<Segment> pieces = crossing_pieces(*c);
        for (size_t p = k < whole ? 0 : 1; p < pieces.size(); ++p) {
            const Segment &piece = pieces[p];
            if (n >= capacity && (n = drop_repeated_reads(results, n)) >= capacity)
                break;
            if (p > 0 && pieces_failed >= kPiecesFailedInARow)
                break;
            if (!in.go_on())
                break;
            // A piece reaches into the symbols beside it: judged by its middle, where it is read.
            if (p == 0 ? inside_found(results.first(n), piece) : middle_inside_found(results.first(n), piece))
                continue;
            if (k >= own && middle_inside_read(earlier, piece))
                continue;
            const std::optional<BarsCrossed> bars = bars_crossed_near(in, piece);
            // Its lines cross a symbol read otherwise beyond the heights measured from that read's
            // lines as often as not: such a read adds nothing, and its outline is the rougher.
            const Crossed read = bars ? decode_crossing(results.first(n), in, results[n], piece, *bars, s.scan)
                                      : Crossed::None;
            if (read != Crossed::None && !read_before(results.first(n), results[n]) &&
                !read_before(earlier, results[n])) {
                pieces_failed = 0;
                // A row read beside the candidate stands with its other row only: alone, its outline
                // (from lines beside a separator or a row's edge) kept the candidates that read both
                // rows from the search.
                if (read == Crossed::Symbol) {
                    ++n, ++turned;
                    if (n < capacity && decode_other_row(results.first(n), in, results[n - 1], results[n], s.scan))
                        ++n, ++turned;
                } else if (n + 1 < capacity &&
                           decode_other_row(results.first(n + 1), in, results[n], results[n + 1], s.scan) &&
                           join_other_row(results[n], results[n + 1])) {
                    ++n, ++turned;
                }
            } else if (p > 0 && bars) {
                ++pieces_failed;
            }
        }
        if (n >= capacity || in.stopped)
            break;
    }
    for (const Segment *c : across) {
        if (n >= capacity || !in.go_on())
            break;
        if (decode_turned_at_bar_ends(results.first(n), in, results[n], *c, s.scan) &&
            !read_before(results.first(n), results[n]) && !read_before(earlier, results[n]))
            ++n, ++turned;
    }
    // A component's edge that ran on into its separator pattern reads in halves. One that runs on
    // into or across the bars of its linear symbol, tried before that symbol was found (it was
    // longer than the symbol's own bars), reads beyond the symbol. A component lies beside its linear symbol,
    // at its angle: a peak that gave no symbol (the bars of text, boxes and blots of a busy label)
    // has none, and its failed candidates are not tried again.
    for (const Segment *c : failed) {
        if (n == 0 || n >= capacity)
            break;
        if (!in.go_on())
            break;
        const auto found = results.first(n);
        const bool got = inside_found(found, *c) ? component_beyond_found(found, in, results[n], *c, s.scan)
                                                 : component_across_found(found, in, results[n], *c, s.scan) ||
                                                       decode_component_half(found, in, results[n], *c, s.scan);
        if (got)
            ++n;
    }
    // Told to stop, the symbols read so far stay: a stop answered late in a sheet's search kept none.
    // The pharmacodes the Laetus reader was reading when told are left out.
    if (!in.stopped && laetus_settings().enabled) {
        const int laetus = read_laetus_candidates(results, n, for_laetus, in, s);
        if (laetus >= 0)
            n = size_t(laetus);
    }
    // Scan lines run across the peak's direction, or along it for symbols read only that way.
    const double scan_angle = peak.direction + (n > 0 && turned == n ? 0 : std::numbers::pi / 2);
    return combine_results(results, int(n), scan_angle);
}

} // namespace hbx::linear_finder
