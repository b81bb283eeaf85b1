// Histograms of img pixels and the reflectance extremes taken from them.
#include <hbx/hist.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

namespace {

constexpr int kBins = HIST_BINS;

// Mean of `count` pixels whose values sum to `weighted`; 0 when none were taken.
uint16_t mean_value(uint64_t weighted, uint64_t count)
{
    return uint16_t(count > 1 ? std::lround(double(weighted) / double(count)) : long(weighted));
}

// The pixels of one row that xy_in_iquad puts inside a quadrilateral, found from the row's edge
// crossings instead of testing every pixel: the even-odd rule makes them the runs from each odd
// crossing (inclusive) to the next (exclusive). At most two runs, clipped to the image.
struct Span {
    int from, to;
};

struct RowSpans {
    Span span[2];
    int count = 0;
    std::span<const Span> spans() const { return {span, size_t(count)}; }
};

RowSpans quad_row(const iquad &q, int y, int width)
{
    double c[4];
    int n = 0;
    for (int i = 0, j = 3; i < 4; j = i++) {
        const double xi = q.p[i].x, yi = q.p[i].y, xj = q.p[j].x, yj = q.p[j].y;
        // The crossing exactly as xy_in_iquad computes it.
        if ((yi > y) != (yj > y))
            c[n++] = (xj - xi) * (y - yi) / (yj - yi) + xi;
    }
    std::sort(c, c + n);
    RowSpans out;
    for (int k = 0; k + 1 < n; k += 2) {
        const double from = std::clamp(std::ceil(c[k]), 0.0, double(width));
        const double to = std::min(std::ceil(c[k + 1]) - 1, double(width - 1));
        if (to >= from)
            out.span[out.count++] = {int(from), int(to)};
    }
    return out;
}

} // namespace

extern "C" {

uint32_t *hist_new(void)
{
    auto *h = static_cast<uint32_t *>(calloc(kBins, sizeof(uint32_t)));
    if (h == nullptr) {
        perror("calloc");
        exit(1);
    }
    return h;
}

void hist_clear(uint32_t *h)
{
    if (h)
        std::memset(h, 0, kBins * sizeof(uint32_t));
}

} // extern "C"

namespace {

// The pixels hist_img counts, handed to count(row, from, to) a run of one row at a time (inclusive
// columns); returns how many there were.
template <class Count>
uint64_t for_img_runs(const img *im, const irect *rect, const iquad *quad, Count &&count)
{
    uint64_t added = 0;
    const int w = im->width, ht = im->height;
    const uint16_t *p = im->data;
    auto clampx = [&](int x) { return std::clamp(x, 0, w - 1); };
    auto clampy = [&](int y) { return std::clamp(y, 0, ht - 1); };

    if (quad) {
        int ymin = quad->p[0].y, ymax = ymin;
        for (const ipoint &c : quad->p) {
            ymin = std::min(ymin, c.y);
            ymax = std::max(ymax, c.y);
        }
        for (int y = std::max(ymin, 0); y <= std::min(ymax, ht - 1); ++y) {
            const uint16_t *row = p + size_t(y) * size_t(w);
            const RowSpans inside = quad_row(*quad, y, w);
            for (const Span &s : inside.spans()) {
                count(row, s.from, s.to);
                added += uint64_t(s.to - s.from + 1);
            }
        }
    } else {
        int x0 = 0, y0 = 0, x1 = w - 1, y1 = ht - 1;
        if (rect) {
            x0 = clampx(rect->x0), x1 = clampx(rect->x1), y0 = clampy(rect->y0), y1 = clampy(rect->y1);
        }
        for (int y = y0; y <= y1 && x1 >= x0; ++y) {
            count(p + size_t(y) * size_t(w), x0, x1);
            added += uint64_t(x1 - x0 + 1);
        }
    }
    return added;
}

// Set k (1 to 3) of hist_img_interleaved's spare counters.
uint32_t *sets_of(uint32_t *spare, size_t k)
{
    return spare + (k - 1) * size_t(kBins);
}

bool no_pixels(const img *im, const uint32_t *h)
{
    return im == nullptr || h == nullptr || im->data == nullptr || im->width <= 0 || im->height <= 0;
}

// The lowest and highest level of the runs taken (lo() > hi() when none were), kept offset to
// signed values, whose minimum and maximum every x86-64 vector unit has.
struct Extremes {
    int16_t low = INT16_MAX, high = INT16_MIN;

    void take(const uint16_t *row, int from, int to)
    {
        int16_t l = low, u = high; // locals, which the pixels cannot alias
        for (int x = from; x <= to; ++x) {
            const auto v = int16_t(row[x] ^ 0x8000u);
            l = std::min(l, v);
            u = std::max(u, v);
        }
        low = l;
        high = u;
    }
    uint16_t lo() const { return uint16_t(uint16_t(low) ^ 0x8000u); }
    uint16_t hi() const { return uint16_t(uint16_t(high) ^ 0x8000u); }
};

} // namespace

extern "C" {

void hist_img(const img *im, const irect *rect, const iquad *quad, uint32_t *h, uint64_t *count)
{
    if (count)
        *count = 0;
    if (no_pixels(im, h))
        return;
    const uint64_t added = for_img_runs(im, rect, quad, [&](const uint16_t *row, int from, int to) {
        for (int x = from; x <= to; ++x)
            ++h[row[x]];
    });
    if (count)
        *count = added;
}

void hist_img_interleaved(const img *im, uint32_t *h, uint32_t *spare, uint64_t *count, uint16_t *lo,
                          uint16_t *hi)
{
    if (spare == nullptr) {
        hist_img_within(im, nullptr, nullptr, h, count, lo, hi);
        return;
    }
    Extremes extremes;
    uint64_t added = 0;
    if (!no_pixels(im, h)) {
        uint32_t *const sets[4] = {h, sets_of(spare, 1), sets_of(spare, 2), sets_of(spare, 3)};
        added = for_img_runs(im, nullptr, nullptr, [&](const uint16_t *row, int from, int to) {
            extremes.take(row, from, to);
            int x = from;
            for (; x + 3 <= to; x += 4) {
                ++sets[0][row[x]];
                ++sets[1][row[x + 1]];
                ++sets[2][row[x + 2]];
                ++sets[3][row[x + 3]];
            }
            for (; x <= to; ++x)
                ++h[row[x]];
        });
    }
    const uint16_t first = extremes.lo(), last = extremes.hi();
    // Only the levels between the extremes can hold counts in the spare sets.
    for (size_t k = 1; added != 0 && k < 4; ++k) {
        for (size_t i = first; i <= last; ++i)
            h[i] += sets_of(spare, k)[i];
        std::fill(sets_of(spare, k) + first, sets_of(spare, k) + last + 1, 0u);
    }
    if (count)
        *count = added;
    if (lo)
        *lo = first;
    if (hi)
        *hi = last;
}

void hist_img_within(const img *im, const irect *rect, const iquad *quad, uint32_t *h, uint64_t *count,
                     uint16_t *lo, uint16_t *hi)
{
    Extremes extremes;
    uint64_t added = 0;
    if (!no_pixels(im, h))
        added = for_img_runs(im, rect, quad, [&](const uint16_t *row, int from, int to) {
            extremes.take(row, from, to);
            for (int x = from; x <= to; ++x)
                ++h[row[x]];
        });
    if (count)
        *count = added;
    if (lo)
        *lo = extremes.lo();
    if (hi)
        *hi = extremes.hi();
}

uint32_t *hist_new_from_img(const img *im, const irect *rect, const iquad *quad, uint64_t *count)
{
    uint32_t *h = hist_new();
    hist_img(im, rect, quad, h, count);
    return h;
}

void hist_max_min(const uint32_t *h, uint16_t *max, uint16_t *min)
{
    int hi = 0, lo = 0;
    if (h) {
        for (int i = kBins - 1; i >= 0; --i)
            if (h[i]) {
                hi = i;
                break;
            }
        for (int i = 0; i < kBins; ++i)
            if (h[i]) {
                lo = i;
                break;
            }
    }
    if (max)
        *max = uint16_t(hi);
    if (min)
        *min = uint16_t(lo);
}

namespace {

// hist_max_min_n_avg of a histogram whose bins outside lo..hi are empty, reading only those.
void max_min_n_avg_in(const uint32_t *h, size_t n, int lo, int hi, uint16_t *max, uint16_t *min)
{
    if (h == nullptr)
        return;
    if (n == 0)
        n = 1;
    auto take = [&](int from, int step) {
        uint64_t taken = 0, weighted = 0;
        for (int i = from; i >= lo && i <= hi && taken < n; i += step) {
            const uint64_t c = std::min<uint64_t>(h[i], n - taken);
            taken += c;
            weighted += c * uint64_t(i);
        }
        return mean_value(weighted, taken);
    };
    if (max)
        *max = take(hi, -1);
    if (min)
        *min = take(lo, 1);
}

} // namespace

void hist_max_min_n_avg(const uint32_t *h, size_t n, uint16_t *max, uint16_t *min)
{
    max_min_n_avg_in(h, n, 0, kBins - 1, max, min);
}

void hist_max_min_n_avg_within(const uint32_t *h, size_t n, unsigned lo, unsigned hi, uint16_t *max, uint16_t *min)
{
    max_min_n_avg_in(h, n, int(std::min(lo, unsigned(kBins))), int(std::min(hi, unsigned(kBins - 1))), max, min);
}

void hist_max_min_perc(const uint32_t *h, unsigned split, double fraction, uint16_t *max,
                       uint16_t *min)
{
    if (h == nullptr)
        return;
    const int s = int(split & 0xFFFFu);
    uint64_t upper = 0, lower = 0;
    for (int i = 0; i < kBins; ++i)
        (i >= s ? upper : lower) += h[i];

    // Whole bins from the extreme inwards while fewer than the fraction are taken; the bin next to
    // the split is never part of a mean.
    uint64_t count = 0, weighted = 0;
    for (int i = kBins - 1; i > s && double(count) < fraction * double(upper); --i) {
        count += h[i];
        weighted += uint64_t(h[i]) * uint64_t(i);
    }
    if (max)
        *max = mean_value(weighted, count);

    count = weighted = 0;
    for (int i = 0; i < s - 1 && double(count) < fraction * double(lower); ++i) {
        count += h[i];
        weighted += uint64_t(h[i]) * uint64_t(i);
    }
    if (min)
        *min = mean_value(weighted, count);
}

int hist_print(const uint32_t *h, size_t nbins, const char *path)
{
    if (h == nullptr || nbins == 0)
        return -1;
    FILE *f = path ? std::fopen(path, "w") : stdout;
    if (f == nullptr)
        return -1;
    std::fputs("bin, count\n", f);
    const double scale = double(nbins - 1) / 65535.0;
    long j = 0;
    uint64_t running = 0;
    for (int i = 0; i < kBins; ++i) {
        const long c = std::lround(scale * i);
        if (j < c) {
            std::fprintf(f, "%ld, %" PRIu64 "\n", j, running);
            running = h[i];
            ++j;
        } else {
            running += h[i];
        }
    }
    std::fprintf(f, "%ld, %" PRIu64 "\n", j, running);
    if (path)
        std::fclose(f);
    return 0;
}

} // extern "C"
