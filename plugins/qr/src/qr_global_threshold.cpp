#include "qr_global_threshold.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <hbx/hist.h>

#include "qr_module_size.h"
#include "qr_otsu.h"

namespace hbx::qr {

namespace {

// Crossing of edge i-j of the quad with the row through y, as the even-odd test computes it.
double crossing(const ipoint &pi, const ipoint &pj, double y)
{
    return (double(pj.x) - pi.x) * (y - pi.y) / (double(pj.y) - pi.y) + pi.x;
}

} // namespace

namespace {

// Pixels [from, to] of one row.
struct Span {
    int from, to;
};

// The pixels of row y inside the quad by the even-odd rule: from each odd crossing (inclusive) to the
// next (exclusive), clipped to the image. At most two spans; returns their number.
int row_spans(const iquad &q, int y, int width, Span out[2])
{
    double c[4];
    int n = 0;
    for (int i = 0, j = 3; i < 4; j = i++)
        if ((q.p[i].y > y) != (q.p[j].y > y))
            c[n++] = crossing(q.p[i], q.p[j], y);
    std::sort(c, c + n);
    int spans = 0;
    for (int k = 0; k + 1 < n; k += 2) {
        const double from = std::clamp(std::ceil(c[k]), 0.0, double(width));
        const double to = std::min(std::ceil(c[k + 1]) - 1, double(width - 1));
        if (to >= from)
            out[spans++] = {int(from), int(to)};
    }
    return spans;
}

std::pair<int, int> row_range(const iquad &q, int height)
{
    int ymin = q.p[0].y, ymax = q.p[0].y;
    for (const ipoint &p : q.p) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    return {std::max(ymin, 0), std::min(ymax, height - 1)};
}

void add_span(Histogram &h, const uint16_t *row, int from, int to, uint64_t &count)
{
    for (int x = from; x <= to; ++x)
        ++h[row[x]];
    if (to >= from)
        count += uint64_t(to - from + 1);
}

// Adds the pixels of span a that lie in none of the spans b to `only`, and those that lie in one of
// them to `both` (when not null).
void split_span(const Span &a, const Span *b, int nb, const uint16_t *row, Histogram &only, uint64_t &only_count,
                Histogram *both, uint64_t &both_count)
{
    int cursor = a.from;
    for (int k = 0; k < nb; ++k) {
        const int from = std::max(a.from, b[k].from), to = std::min(a.to, b[k].to);
        if (from > to)
            continue;
        add_span(only, row, cursor, from - 1, only_count);
        if (both != nullptr)
            add_span(*both, row, from, to, both_count);
        cursor = to + 1;
    }
    add_span(only, row, cursor, a.to, only_count);
}

} // namespace

Histogram histogram_in_quad(const GreyView &im, const iquad &q, uint64_t &count)
{
    Histogram h(65536, 0);
    count = 0;
    if (im.width <= 0 || im.height <= 0)
        return h;
    const auto [ymin, ymax] = row_range(q, im.height);
    for (int y = ymin; y <= ymax; ++y) {
        Span spans[2];
        const int n = row_spans(q, y, im.width, spans);
        const uint16_t *row = im.data + size_t(y) * size_t(im.width);
        for (int k = 0; k < n; ++k)
            add_span(h, row, spans[k].from, spans[k].to, count);
    }
    return h;
}

QuadHistograms histograms_in_quads(const GreyView &im, const iquad &a, const iquad &b)
{
    QuadHistograms r;
    r.a.assign(65536, 0);
    r.b.assign(65536, 0);
    if (im.width <= 0 || im.height <= 0)
        return r;
    // Pixels in both quads are counted once, into a; those in b alone into b; the two are joined at
    // the end. The symbol area lies inside the quiet-zone area, so b alone is mostly empty.
    Histogram both_counts(65536, 0);
    uint64_t both = 0, a_only = 0, b_only = 0;
    const auto [ya0, ya1] = row_range(a, im.height);
    const auto [yb0, yb1] = row_range(b, im.height);
    for (int y = std::min(ya0, yb0); y <= std::max(ya1, yb1); ++y) {
        Span sa[2], sb[2];
        const int na = y >= ya0 && y <= ya1 ? row_spans(a, y, im.width, sa) : 0;
        const int nb = y >= yb0 && y <= yb1 ? row_spans(b, y, im.width, sb) : 0;
        const uint16_t *row = im.data + size_t(y) * size_t(im.width);
        for (int k = 0; k < na; ++k)
            split_span(sa[k], sb, nb, row, r.a, a_only, &both_counts, both);
        uint64_t unused = 0;
        for (int k = 0; k < nb; ++k)
            split_span(sb[k], sa, na, row, r.b, b_only, nullptr, unused);
    }
    for (size_t i = 0; i < 65536; ++i) {
        r.a[i] += both_counts[i];
        r.b[i] += both_counts[i];
    }
    r.a_count = a_only + both;
    r.b_count = b_only + both;
    return r;
}

namespace {

bool inside_image(const iquad &q, int width, int height)
{
    for (const ipoint &p : q.p)
        if (p.x < 0 || p.y < 0 || p.x > width - 1 || p.y > height - 1)
            return false;
    return true;
}

} // namespace

int32_t version_from_finder_distance(double ul_ur_distance, double module_x)
{
    const double v = (ul_ur_distance / module_x - 10) / 4;
    if (!std::isfinite(v))
        return 0;
    // Far beyond any version: only its sign matters to the version step.
    return int32_t(std::lround(std::clamp(v, -1000.0, 1000.0)));
}

void global_threshold(const Handle &h, Symbol &s)
{
    const Settings &st = h.settings;
    const GreyView sample = h.view(h.sample_image);
    const iquad outer = round_quad(symbol_quad(s.geo, st.qz_size));
    s.threshold_accurate = inside_image(outer, h.width(), h.height()) ? 1 : 0;

    // The quiet-zone area for the levels and the global threshold, the symbol with one module around it
    // for the local threshold, gathered in one pass.
    QuadHistograms hists = histograms_in_quads(sample, outer, round_quad(symbol_quad(s.geo, 1)));
    const Histogram &hist = hists.a;
    const uint64_t count = hists.a_count;
    if (st.mean_min_max_percent > 0) {
        size_t n = size_t(uint64_t(st.mean_min_max_percent) * count / 100);
        hist_max_min_n_avg(hist.data(), n == 0 ? 1 : n, &s.light_level, &s.dark_level);
    } else {
        hist_max_min(hist.data(), &s.light_level, &s.dark_level);
    }

    if (h.dpm_ref.reference > 0) {
        s.global_threshold = s.local_threshold = h.dpm_ref.threshold;
    } else {
        switch (st.otsu_modulation) {
        case 1:
            s.global_threshold = otsu_65536(hist, count);
            break;
        case 2:
            s.global_threshold = uint16_t(otsu_hist_15415(hist.data(), HIST_BINS, count));
            break;
        default:
            s.global_threshold = uint16_t((unsigned(s.dark_level) + s.light_level) / 2);
            break;
        }
        s.local_threshold = otsu_65536(hists.b, hists.b_count);
    }

    // Stick images are two-level: anything between their levels separates them.
    const bool stick = h.search_image == WorkImage::Stick || h.search_image == WorkImage::StickInverted;
    s.binary_threshold = stick ? 32767 : s.local_threshold;

    estimate_module_sizes(h, s.geo, s.binary_threshold);
    if (settle_module_sizes(s.geo) != 0) {
        s.status = HBXQR_GLOBAL_THRESHOLD_ERROR;
        return;
    }
    s.provisional_version = version_from_finder_distance(distance(s.geo.ul, s.geo.ur), s.geo.module_x);
}

} // namespace hbx::qr
