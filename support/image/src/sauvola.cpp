// Sauvola local binarisation: light where a pixel reaches mean * (1 - (1 - stddev / R) * k) of
// its window, R = 32767 (the dynamic range of the standard deviation of 16-bit values).
#include <hbx/threshold.h>

#include <hbx/c_boundary.h>
#include "pixel_access.hpp"

#include <hbx/image/owned_img.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <type_traits>
#include <vector>

namespace hbx::img {
namespace {

// The row loops built once more for AVX2 where the processor has it, chosen when the library
// loads: four doubles a step instead of two, the same operations and so the same bits (no fused
// multiply-add is enabled).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define HBX_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define HBX_WIDE_VECTORS
#endif

// Exact floor(sum / area), by a reciprocal product corrected to the integer quotient (sums stay
// far below 2^63, so signed conversions serve).
int64_t mean_floor(int64_t sum, int64_t area, double inv_area)
{
    auto q = int64_t(double(sum) * inv_area);
    if (q * area > sum)
        --q;
    else if ((q + 1) * area <= sum)
        ++q;
    return q;
}

// An integer 0 <= v < 2^52 as a double, by its bits, in a form that vectorises.
double exact_double(int64_t v)
{
    return std::bit_cast<double>(uint64_t(v) | 0x4330000000000000u) - 0x1p52;
}

// The same for an integer-valued 0 <= v < 2^52 held in a double, in double arithmetic alone so
// that a row of them vectorises: the nearest integer to the reciprocal product is the quotient or
// one above it, and every product here is exact.
double floor_quotient(double v, double area, double inv_area)
{
    const double q = v * inv_area;
    const double r = (q + 0x1p52) - 0x1p52;
    return r - double(r * area > v);
}

// int(v), with values no int holds (a wild k) taken as 0 instead of undefined; the thresholds
// then wrap into 16 bits as the stored levels do.
uint16_t threshold16(double v)
{
    const bool fits = v > -2147483648.0 && v < 2147483648.0;
    return uint16_t(int(fits ? v : 0.0));
}

// Source index of every position of a line of n pixels with a border of `border` on both sides,
// as the mirrored border of img_pad lays it out: reflected about the edge pixel, a border wider
// than the image reflecting the line as bordered so far. `limit` is the shorter side of the image,
// which bounds every reflection step on both axes; under 2 the edge pixel repeats instead. The
// middle of the map is the line itself: map[border + x] = x.
std::vector<int> border_map(int n, int border, int limit)
{
    std::vector<int> map(static_cast<size_t>(n));
    std::iota(map.begin(), map.end(), 0);
    if (limit < 2) {
        std::vector<int> out(size_t(n) + 2 * size_t(border));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = std::clamp(int(i) - border, 0, n - 1);
        return out;
    }
    for (int remaining = border; remaining > 0;) {
        const int step = std::min(remaining, limit - 1);
        const int len = int(map.size());
        std::vector<int> out(size_t(len) + 2 * size_t(step));
        for (int i = 0; i < int(out.size()); ++i) {
            const int j = i - step;
            out[size_t(i)] = map[size_t(j < 0 ? -j : j >= len ? 2 * (len - 1) - j : j)];
        }
        map = std::move(out);
        limit += 2 * step;
        remaining -= step;
    }
    return map;
}

// Whether any of four outputs is undecided (1; the others hold 0 or 65535).
bool undecided4(const uint16_t *o)
{
    uint64_t v;
    std::memcpy(&v, o, sizeof v);
    constexpr uint64_t kLow = 0x0001000100010001u;
    return (v & ~(v >> 15) & kLow) != 0;
}

// The rule at one pixel of level p from its window's floored mean m and mean square sq.
void apply_rule(uint16_t p, double m, double sq, double k, uint16_t &o, uint16_t &oi)
{
    // floor(E[p^2]) >= floor(E[p])^2, so the variance is never negative.
    const double t = 1 - (1 - std::sqrt(sq - m * m) * (1.0 / 32767)) * k;
    o = p >= threshold16(m * t) ? 65535 : 0;
    oi = 65535 - p >= threshold16((65535 - m) * t) ? 65535 : 0;
}

// The rule's answer for a level v where it is certain without the square root, for 0 <= k <= 1:
// the threshold is u = m (1 - k) + b sd with b = m k / R, and v is light when v + 1 > u. With
// a = v + 1 - m (1 - k), "a > b sd" is decided by squares wherever a and b sd are half a level
// apart or more, far beyond the rounding of either formula; a threshold above 65000 (which may
// wrap) and pixels that close to their threshold answer 1, for apply_rule to settle.
uint16_t certain_level(double v, double m, double var, double one_minus_k, double k_over_range)
{
    const double a = v + 1 - m * one_minus_k;
    const double b = m * k_over_range;
    // Plain and-ed comparisons and a double chosen before it is narrowed keep the loop
    // vectorisable.
    const bool light = (a > 0) & (a * a - b * b * var > a + 1);
    const bool dark = (a <= -0.5) & (m <= 65000);
    const double level = light ? 65535.0 : dark ? 0.0 : 1.0;
    return uint16_t(int(level));
}

// One row of outputs from the window sums: 64-bit integers, or for windows up to 1024 pixels
// (sums of squares below 2^52) the same integers held exactly in doubles, which floor_quotient
// floors in a loop that vectorises; there most pixels are decided without a square root.
template <class Sum>
HBX_WIDE_VECTORS void threshold_row(const uint16_t *__restrict p, const Sum *__restrict sums, const Sum *__restrict squares,
                   uint16_t *__restrict o, uint16_t *__restrict oi, int w, int64_t area, double k)
{
    const double inv_area = 1.0 / double(area), area_d = double(area);
    const auto floors = [&](int x, double &m, double &sq) {
        if constexpr (std::is_same_v<Sum, int64_t>) {
            m = double(mean_floor(sums[x], area, inv_area));
            sq = double(mean_floor(squares[x], area, inv_area));
        } else {
            m = floor_quotient(sums[x], area_d, inv_area);
            sq = floor_quotient(squares[x], area_d, inv_area);
        }
    };
    if (std::is_same_v<Sum, int64_t> || !(k >= 0 && k <= 1)) {
        for (int x = 0; x < w; ++x) {
            double m, sq;
            floors(x, m, sq);
            apply_rule(p[x], m, sq, k, o[x], oi[x]);
        }
        return;
    }
    const double one_minus_k = 1 - k, k_over_range = k / 32767;
    for (int x = 0; x < w; ++x) {
        double m, sq;
        floors(x, m, sq);
        const double var = sq - m * m;
        o[x] = certain_level(p[x], m, var, one_minus_k, k_over_range);
        oi[x] = certain_level(65535 - p[x], 65535 - m, var, one_minus_k, k_over_range);
    }
    // The undecided pixels (1 in either output) are few: found four at a time.
    for (int x = 0; x < w; x += 4) {
        if (x + 4 <= w && !undecided4(o + x) && !undecided4(oi + x))
            continue;
        for (int i = x; i < std::min(x + 4, w); ++i) {
            if (o[i] != 1 && oi[i] != 1)
                continue;
            double m, sq;
            floors(i, m, sq);
            apply_rule(p[i], m, sq, k, o[i], oi[i]);
        }
    }
}


// The rule's answer for a level v against an estimate u of its threshold that lies within
// `margin` of the rule's own: where v is that far above u, or a level more below it, the exact
// threshold and its truncation answer the same; a threshold that may reach 65536 (and wrap into
// 16 bits) and the pixels that close answer 1, for apply_rule to settle.
uint16_t certain_single(float v, float u, float margin)
{
    const bool light = v >= u + margin;
    const bool dark = (v + 1 + margin <= u) & (u + margin <= 65535.0f);
    // Exclusive answers or-ed, 16-bit throughout, keep the loop vectorisable.
    return uint16_t(uint16_t(light ? 0xFFFF : 0) | uint16_t(dark ? 0 : 1));
}

// One span of outputs of the tile path, from the window sums s and the prefix sums pq of the
// column squares (window x is pq[x + e] - pq[x]), for 0 <= k <= 1: an estimate of each threshold,
// eight pixels a step, decides nearly every pixel; the exact rule takes the few others (found a
// block at a time). The estimate: the floored mean m exactly (a single-precision quotient within
// a unit of it, set right by its remainder); the mean square unfloored, in doubles, so that the
// variance is under 1 above the rule's before its rounding to single precision (a relative
// 2^-24), and the deviation at most 1.00001 above it and 0.001 below (a flat window's variance
// that rounds below 0 gives NaN, which decides no pixel); then the threshold in single
// precision, each step within a few 2^-24 of its value (0.03 of a level at the end). The
// deviation's slack moves a threshold by at most 65535 / 32767 * k * 1.00001; the margin
// 2.01 k + 0.1 holds both, less the rounding of its own sums (0.004).
HBX_WIDE_VECTORS void threshold_span(const uint16_t *__restrict p, const uint32_t *__restrict s,
                                     const int64_t *__restrict pq, int e, uint16_t *__restrict o,
                                     uint16_t *__restrict oi, int n, int64_t area, double k)
{
    const double inv_area = 1.0 / double(area);
    const float half_inv_area = float(2.0 / double(area)), one_minus_k = float(1 - k),
                k_over_range = float(k / 32767), margin = float(2.01 * k + 0.1);
    const uint32_t a = uint32_t(area);
    constexpr int kBlock = 256;
    // The block's means and variances, each in a loop of one element width.
    int32_t means[kBlock];
    float vars[kBlock];
    for (int x0 = 0; x0 < n; x0 += kBlock) {
        const int len = std::min(n - x0, kBlock);
        const uint32_t *sb = s + x0;
        for (int i = 0; i < len; ++i) {
            // Sums below 2^32: halved to stay in a signed 32-bit lane for the estimate.
            const int32_t guess = int32_t(float(int32_t(sb[i] >> 1)) * half_inv_area);
            const int32_t r = int32_t(sb[i] - uint32_t(guess) * a);
            means[i] = guess + int32_t(r >= int32_t(a)) - int32_t(r < 0);
        }
        const int64_t *lead = pq + x0 + e, *trail = pq + x0;
        for (int i = 0; i < len; ++i) {
            const double md = double(means[i]);
            vars[i] = float(exact_double(lead[i] - trail[i]) * inv_area - md * md);
        }
        uint16_t unsure = 0;
        const uint16_t *pb = p + x0;
        uint16_t *ob = o + x0, *oib = oi + x0;
        for (int i = 0; i < len; ++i) {
            const float mf = float(means[i]), t = one_minus_k + std::sqrt(vars[i]) * k_over_range;
            const float v = float(pb[i]);
            const uint16_t lo = certain_single(v, mf * t, margin), li = certain_single(65535 - v, (65535 - mf) * t, margin);
            ob[i] = lo;
            oib[i] = li;
            unsure |= uint16_t((lo == 1) | (li == 1));
        }
        if (unsure == 0)
            continue;
        const double area_d = double(area);
        for (int x = x0; x < x0 + len; ++x) {
            if (o[x] != 1 && oi[x] != 1)
                continue;
            const double m = double(mean_floor(int64_t(s[x]), area, inv_area));
            const double sq = floor_quotient(exact_double(pq[x + e] - pq[x]), area_d, inv_area);
            apply_rule(p[x], m, sq, k, o[x], oi[x]);
        }
    }
}

// Window sums: per source column over the e rows of the window, kept by adding the row that
// enters and taking away the one that leaves; along the bordered row as differences of prefix
// sums, which are kept modulo 2^64 (a long row's may pass 2^63) while every difference, one
// window's sum, stays below 2^63. The cost does not depend on the window; no allocation per row.
template <class Sum>
HBX_WIDE_VECTORS void binarise_rows(::img &light, ::img &dark, const ::img &src, int e, double k, const std::vector<int> &cols,
                   const std::vector<int> &rows)
{
    const int w = src.width, h = src.height, pw = int(cols.size());
    const auto row = [&](int py) { return src.data + size_t(rows[size_t(py)]) * size_t(w); };
    // The first window's rows, each source row once with the times the border repeats it: a
    // window far taller than the image costs no more than the image.
    std::vector<int64_t> col_sum(size_t(w), 0), col_sq(size_t(w), 0), times(size_t(h), 0);
    for (int py = 0; py < e; ++py)
        ++times[size_t(rows[size_t(py)])];
    for (int r = 0; r < h; ++r) {
        const int64_t n = times[size_t(r)];
        const uint16_t *p = src.data + size_t(r) * size_t(w);
        for (int x = 0; n > 0 && x < w; ++x) {
            col_sum[size_t(x)] += n * p[x];
            col_sq[size_t(x)] += n * (int64_t(p[x]) * p[x]);
        }
    }

    const int64_t area = int64_t(e) * int64_t(e);
    std::vector<Sum> sums(static_cast<size_t>(w)), squares(static_cast<size_t>(w));
    std::vector<uint64_t> prefix(size_t(pw) + 1, 0), prefix_sq(size_t(pw) + 1, 0);
    const int *c = cols.data();
    for (int y = 0; y < h; ++y) {
        uint64_t *ps = prefix.data(), *pq = prefix_sq.data();
        for (int i = 0; i < pw; ++i) {
            ps[i + 1] = ps[i] + uint64_t(col_sum[size_t(c[i])]);
            pq[i + 1] = pq[i] + uint64_t(col_sq[size_t(c[i])]);
        }
        Sum *s = sums.data(), *q = squares.data();
        for (int x = 0; x < w; ++x) {
            const auto sum = int64_t(ps[x + e] - ps[x]), square = int64_t(pq[x + e] - pq[x]);
            if constexpr (std::is_same_v<Sum, int64_t>) {
                s[x] = sum;
                q[x] = square;
            } else {
                s[x] = exact_double(sum);
                q[x] = exact_double(square);
            }
        }
        const size_t at = size_t(y) * size_t(w);
        threshold_row(src.data + at, s, q, light.data + at, dark.data + at, w, area, k);
        if (y + 1 < h) {
            const uint16_t *enter = row(y + e), *leave = row(y);
            for (int x = 0; x < w; ++x) {
                const int64_t a = enter[x], b = leave[x];
                col_sum[size_t(x)] += a - b;
                col_sq[size_t(x)] += a * a - b * b;
            }
        }
    }
}

// The largest half window: sums of squares of 16-bit levels over a window of 2 * 16383 + 1
// pixels a side stay below 2^63.
constexpr int kMaxSauvolaHalf = 16383;

// The tiles below are decided as a whole where bounds on every window over them settle the rule:
// a blank or evenly lit area then costs no square root, no sum of squares and no per-pixel rule.
constexpr int kTile = 32;

#if defined(__GNUC__) && !defined(__clang__)
// 32 bytes of T as one vector.
template <class T>
struct Vector;
template <>
struct Vector<uint16_t> {
    typedef uint16_t type __attribute__((vector_size(32)));
};
template <>
struct Vector<uint32_t> {
    typedef uint32_t type __attribute__((vector_size(32)));
};
template <>
struct Vector<int64_t> {
    typedef int64_t type __attribute__((vector_size(32)));
};
#endif

// The least and greatest of the values of a tile, rows of `n` values `stride` apart: a whole
// tile's columns a vector's worth at a time, kept apart until the last row.
template <class T>
HBX_WIDE_VECTORS void tile_range(const T *s, size_t stride, int rows, int n, T &least, T &greatest)
{
    T l = std::numeric_limits<T>::max(), h = 0;
    int x = 0;
#if defined(__GNUC__) && !defined(__clang__)
    if (n == kTile) {
        using V = typename Vector<T>::type;
        constexpr int kLanes = int(sizeof(V) / sizeof(T)), kVectors = kTile / kLanes;
        V lv[kVectors], hv[kVectors];
        for (int j = 0; j < kVectors; ++j) {
            lv[j] = V{} + l;
            hv[j] = V{};
        }
        for (int y = 0; y < rows; ++y)
            for (int j = 0; j < kVectors; ++j) {
                V v;
                std::memcpy(&v, s + size_t(y) * stride + size_t(j * kLanes), sizeof v);
                lv[j] = v < lv[j] ? v : lv[j];
                hv[j] = v > hv[j] ? v : hv[j];
            }
        for (int j = 0; j < kVectors; ++j)
            for (int i = 0; i < kLanes; ++i) {
                l = std::min(l, T(lv[j][i]));
                h = std::max(h, T(hv[j][i]));
            }
        x = n;
    }
#endif
    for (int y = 0; y < rows && x < n; ++y)
        for (int i = x; i < n; ++i) {
            l = std::min(l, s[size_t(y) * stride + size_t(i)]);
            h = std::max(h, s[size_t(y) * stride + size_t(i)]);
        }
    least = l;
    greatest = h;
}

// Lowest and highest level of every tile of kTile x kTile pixels, and of the tiles within
// `reach` tiles of each (every pixel that a window over the tile reads, its mirrored border
// included, as reflections never carry a pixel further from the window's centre).
struct TileExtremes {
    int cols = 0;
    int rows = 0;
    std::vector<uint16_t> lo, hi, near_lo, near_hi;
};

HBX_WIDE_VECTORS TileExtremes tile_extremes(const ::img &src, int reach)
{
    const int w = src.width, h = src.height;
    TileExtremes t;
    t.cols = (w + kTile - 1) / kTile;
    t.rows = (h + kTile - 1) / kTile;
    const size_t n = size_t(t.cols) * size_t(t.rows);
    t.lo.resize(n);
    t.hi.resize(n);
    for (int ty = 0; ty < t.rows; ++ty) {
        const int y0 = ty * kTile, y1 = std::min(h, y0 + kTile);
        for (int tx = 0; tx < t.cols; ++tx) {
            const int x0 = tx * kTile, x1 = std::min(w, x0 + kTile);
            const size_t i = size_t(ty) * size_t(t.cols) + size_t(tx);
            tile_range(src.data + size_t(y0) * size_t(w) + size_t(x0), size_t(w), y1 - y0, x1 - x0, t.lo[i], t.hi[i]);
        }
    }
    // The neighbourhood's extremes, along rows and then along columns.
    std::vector<uint16_t> row_lo(n), row_hi(n);
    for (int ty = 0; ty < t.rows; ++ty)
        for (int tx = 0; tx < t.cols; ++tx) {
            const size_t base = size_t(ty) * size_t(t.cols);
            const auto first = ptrdiff_t(base) + std::max(0, tx - reach);
            const auto last = ptrdiff_t(base) + std::min(t.cols - 1, tx + reach) + 1;
            row_lo[base + size_t(tx)] = *std::min_element(t.lo.begin() + first, t.lo.begin() + last);
            row_hi[base + size_t(tx)] = *std::max_element(t.hi.begin() + first, t.hi.begin() + last);
        }
    t.near_lo.resize(n);
    t.near_hi.resize(n);
    for (int ty = 0; ty < t.rows; ++ty)
        for (int tx = 0; tx < t.cols; ++tx) {
            uint16_t l = 65535, u = 0;
            for (int j = std::max(0, ty - reach); j <= std::min(t.rows - 1, ty + reach); ++j) {
                l = std::min(l, row_lo[size_t(j) * size_t(t.cols) + size_t(tx)]);
                u = std::max(u, row_hi[size_t(j) * size_t(t.cols) + size_t(tx)]);
            }
            t.near_lo[size_t(ty) * size_t(t.cols) + size_t(tx)] = l;
            t.near_hi[size_t(ty) * size_t(t.cols) + size_t(tx)] = u;
        }
    return t;
}

// What a tile comes out as: bit 0 light in the output, bit 1 light in the inverted output, or
// kUndecided for the rule at every pixel.
constexpr uint8_t kUndecided = 4;

// The verdict of the tile of pixels lo..hi whose windows have sums smin..smax over `area`
// pixels, all of levels near_lo..near_hi, for 0 <= k <= 1. The floored mean m lies in
// floor(smin / area)..floor(smax / area); the computed variance, floor(E[p^2]) - m^2, at most
// (near_hi - near_lo)^2 / 4 + 2 near_hi, its root bounding the deviation; so the factor t of
// the rule lies between 1 - k and 1 - k + k sd / 32767 and the threshold int(m t) between
// floor of the least and the greatest product. Each bound keeps a margin of a level and a
// relative 1e-9, far beyond the rounding of the rule's arithmetic; a threshold that may reach
// 65535 (and wrap into 16 bits) leaves the tile undecided.
uint8_t tile_verdict(uint16_t lo, uint16_t hi, uint16_t near_lo, uint16_t near_hi, uint32_t smin, uint32_t smax,
                     int64_t area, double k)
{
    const double m_lo = double(int64_t(smin) / area), m_hi = double(int64_t(smax) / area);
    const double range = double(near_hi) - double(near_lo);
    const double sd = std::sqrt(range * range / 4 + 2 * double(near_hi)) + 1;
    const double t_lo = std::max(0.0, 1 - k - 1e-9), t_hi = 1 - k + k * sd / 32767 + 1e-9;
    const auto upper = [&](double m) { return m * t_hi * (1 + 1e-9) + 1; };
    const auto lower = [&](double m) { return m * t_lo * (1 - 1e-9) - 1; };
    // Greatest thresholds of the output and of the inverted output.
    const double top = upper(m_hi), top_inverted = upper(65535 - m_lo);
    if (!(top < 65535 && top_inverted < 65535))
        return kUndecided;
    uint8_t verdict = 0;
    if (double(lo) >= top)
        verdict |= 1;
    else if (!(double(hi) + 1 < lower(m_lo)))
        return kUndecided;
    if (65535 - double(hi) >= top_inverted)
        verdict |= 2;
    else if (!(65535 - double(lo) + 1 < lower(65535 - m_hi)))
        return kUndecided;
    return verdict;
}


// p[i + 1] = b[0] + ... + b[i], p[0] = 0. A plain running sum waits on each addition; here a
// vector's worth of sums is taken at a time, and only the carry from one vector to the next
// waits.
void running_sums(const int64_t *__restrict b, int64_t *__restrict p, int n)
{
    p[0] = 0;
    int i = 0;
#if defined(__GNUC__) && !defined(__clang__)
    using V = Vector<int64_t>::type;
    const V zero{};
    V carry{};
    for (; i + 4 <= n; i += 4) {
        V v;
        std::memcpy(&v, b + i, sizeof v);
        // Lane j adds lane j - s, for s = 1, 2 (lanes before the first add zeros).
        v += __builtin_shuffle(zero, v, V{0, 4, 5, 6});
        v += __builtin_shuffle(zero, v, V{0, 1, 4, 5});
        const V out = v + carry;
        std::memcpy(p + i + 1, &out, sizeof out);
        carry += __builtin_shuffle(v, V{3, 3, 3, 3});
    }
#endif
    for (; i < n; ++i)
        p[i + 1] = p[i] + b[i];
}

// The sums of e consecutive column sums along a row, s[x] = b[x] + ... + b[x + e - 1] for
// x < w (modulo 2^32), each slid from the one before by the column that enters and the one that
// leaves, a vector's worth at a time as in running_sums.
HBX_WIDE_VECTORS void window_sums(const uint32_t *__restrict b, int e, int w, uint32_t *__restrict s)
{
    uint32_t sum = 0;
    for (int i = 0; i < e; ++i)
        sum += b[i];
    s[0] = sum;
    int x = 1;
#if defined(__GNUC__) && !defined(__clang__)
    using V = Vector<uint32_t>::type;
    const V zero{};
    V carry{};
    carry += sum;
    for (; x + 8 <= w; x += 8) {
        V enter, leave;
        std::memcpy(&enter, b + x + e - 1, sizeof enter);
        std::memcpy(&leave, b + x - 1, sizeof leave);
        V v = enter - leave;
        v += __builtin_shuffle(zero, v, V{0, 8, 9, 10, 11, 12, 13, 14});
        v += __builtin_shuffle(zero, v, V{0, 1, 8, 9, 10, 11, 12, 13});
        v += __builtin_shuffle(zero, v, V{0, 1, 2, 3, 8, 9, 10, 11});
        v += carry;
        std::memcpy(s + x, &v, sizeof v);
        carry = __builtin_shuffle(v, V{7, 7, 7, 7, 7, 7, 7, 7});
    }
#endif
    for (; x < w; ++x)
        s[x] = s[x - 1] + b[x + e - 1] - b[x - 1];
}


// Whether border_map's `cols` reflect each border once about the edge pixel (a border narrower
// than the image): then each border is the columns beside the edge in reverse order.
bool single_reflection(const std::vector<int> &cols, int half, int w)
{
    for (int i = 0; i < half; ++i)
        if (cols[size_t(i)] != half - i || cols[size_t(half + w + i)] != w - 2 - i)
            return false;
    return true;
}

// A row of per-column values laid out as its bordered row: the image's columns from `half` on,
// the reflected positions on either side copied from them (border_map's `cols`), as reversed
// copies where `single` (single_reflection), which vectorise where the look-ups do not.
template <class T>
void fill_borders(T *bordered, int half, int w, const int *__restrict c, bool single)
{
    const T *columns = bordered + half;
    if (single) {
        const T *left = columns + half, *right = columns + w - 2;
        T *after = bordered + half + w;
        for (int i = 0; i < half; ++i) {
            bordered[i] = left[-i];
            after[i] = right[-i];
        }
        return;
    }
    for (int i = 0; i < half; ++i) {
        bordered[i] = columns[c[i]];
        bordered[half + w + i] = columns[c[half + w + i]];
    }
}

// Sums of squares of the window's rows per source column, as a bordered row, brought to a row
// only when a row needs them: by sliding when that is cheaper than summing the window's rows
// afresh.
class ColumnSquares {
public:
    ColumnSquares(int width, int e, const int *cols, bool single)
        : sums_(size_t(width) + size_t(e) - 1), width_(width), e_(e), cols_(cols), single_(single)
    {
    }

    template <class Row>
    const int64_t *at(int y, const Row &row)
    {
        if (row_ == y)
            return sums_.data();
        const int w = width_, half = e_ / 2;
        int64_t *s = sums_.data() + half;
        if (row_ >= 0 && 2 * int64_t(y - row_) <= e_) {
            for (int r = row_ + 1; r <= y; ++r) {
                const uint16_t *enter = row(r + e_ - 1), *leave = row(r - 1);
                for (int x = 0; x < w; ++x)
                    s[x] += int64_t(enter[x]) * enter[x] - int64_t(leave[x]) * leave[x];
            }
        } else {
            std::fill_n(s, w, 0);
            for (int r = y; r < y + e_; ++r) {
                const uint16_t *p = row(r);
                for (int x = 0; x < w; ++x)
                    s[x] += int64_t(p[x]) * p[x];
            }
        }
        fill_borders(sums_.data(), half, w, cols_, single_);
        row_ = y;
        return sums_.data();
    }

private:
    std::vector<int64_t> sums_;
    int width_;
    int e_;
    const int *cols_;
    bool single_;
    int row_ = -1;
};

// The rule for 0 <= k <= 1 and windows of at most 255 pixels a side (sums below 2^32), by bands
// of one tile row: the window sums of the band first (32-bit, slid along the row modulo 2^32,
// exact as every window's sum is below 2^32), then each tile either filled from its verdict or,
// where bounds cannot decide it, the rule at every pixel with the sums of squares as well.
HBX_WIDE_VECTORS void binarise_tiles(::img &light, ::img &dark, const ::img &src, int e, double k,
                                     const std::vector<int> &cols, const std::vector<int> &rows)
{
    const int w = src.width, h = src.height, pw = int(cols.size()), half = e / 2;
    const auto row = [&](int py) { return src.data + size_t(rows[size_t(py)]) * size_t(w); };
    const int64_t area = int64_t(e) * int64_t(e);
    const TileExtremes tiles = tile_extremes(src, (half + kTile - 1) / kTile);
    const int *c = cols.data();

    // The column sums live in the middle of their bordered row.
    std::vector<uint32_t> bordered(static_cast<size_t>(pw), 0);
    uint32_t *col_sum = bordered.data() + half;
    for (int py = 0; py < e; ++py) {
        const uint16_t *p = row(py);
        for (int x = 0; x < w; ++x)
            col_sum[x] += p[x];
    }
    const bool single = single_reflection(cols, half, w);
    ColumnSquares squares(w, e, c, single);
    std::vector<uint32_t> band(size_t(kTile) * size_t(w));
    std::vector<uint8_t> verdicts(size_t(tiles.cols));
    std::vector<int64_t> prefix_sq(size_t(pw) + 1, 0);
    for (int y0 = 0; y0 < h; y0 += kTile) {
        const int y1 = std::min(h, y0 + kTile);
        for (int y = y0; y < y1; ++y) {
            if (y > 0) {
                const uint16_t *enter = row(y + e - 1), *leave = row(y - 1);
                for (int x = 0; x < w; ++x)
                    col_sum[x] += uint32_t(enter[x]) - uint32_t(leave[x]);
            }
            fill_borders(bordered.data(), half, w, c, single);
            window_sums(bordered.data(), e, w, band.data() + size_t(y - y0) * size_t(w));
        }
        const size_t tile_row = size_t(y0 / kTile) * size_t(tiles.cols);
        for (int tx = 0; tx < tiles.cols; ++tx) {
            const int x0 = tx * kTile, x1 = std::min(w, x0 + kTile);
            uint32_t smin, smax;
            tile_range(band.data() + size_t(x0), size_t(w), y1 - y0, x1 - x0, smin, smax);
            const size_t i = tile_row + size_t(tx);
            verdicts[size_t(tx)] =
                tile_verdict(tiles.lo[i], tiles.hi[i], tiles.near_lo[i], tiles.near_hi[i], smin, smax, area, k);
        }
        for (int y = y0; y < y1; ++y) {
            const size_t at = size_t(y) * size_t(w);
            const uint32_t *s = band.data() + size_t(y - y0) * size_t(w);
            // Runs of tiles with one verdict.
            for (int tx = 0; tx < tiles.cols;) {
                const uint8_t v = verdicts[size_t(tx)];
                int end = tx + 1;
                while (end < tiles.cols && verdicts[size_t(end)] == v)
                    ++end;
                const int x0 = tx * kTile, x1 = std::min(w, end * kTile), n = x1 - x0;
                tx = end;
                if (v != kUndecided) {
                    std::fill_n(light.data + at + size_t(x0), n, uint16_t(v & 1 ? 65535 : 0));
                    std::fill_n(dark.data + at + size_t(x0), n, uint16_t(v & 2 ? 65535 : 0));
                    continue;
                }
                int64_t *pq = prefix_sq.data();
                running_sums(squares.at(y, row) + x0, pq, n + e - 1);
                threshold_span(src.data + at + size_t(x0), s + x0, pq, e, light.data + at + size_t(x0),
                               dark.data + at + size_t(x0), n, area, k);
            }
        }
    }
}

void binarise(::img *out, ::img *out_inverted, const ::img &src, int window, double k)
{
    if (is_empty(src)) {
        img_alloc(out, 0, 0);
        if (out_inverted)
            img_alloc(out_inverted, 0, 0);
        return;
    }
    const int w = src.width, h = src.height;
    // Windows above 2 * kMaxSauvolaHalf + 1 pixels are taken as that: their sums of squares would
    // pass 64 bits, their border maps gigabytes.
    const int half = std::min(window > 1 ? window / 2 : 0, kMaxSauvolaHalf);
    const int e = 2 * half + 1;
    // The mirrored border is read through index maps rather than a bordered copy of the image.
    const int shorter = std::min(w, h);
    const std::vector<int> cols = border_map(w, half, shorter), rows = border_map(h, half, shorter);

    // An output that is the source is written once every row has been read; the rows are
    // written through unaliased pointers.
    const bool shared = out_inverted == out || (out->data && out_inverted && out_inverted->data == out->data);
    const bool aliased = shared || out->data == src.data || (out_inverted && out_inverted->data == src.data);
    hbx::OwnedImg light_copy, dark_copy;
    ::img *light = out, *dark = out_inverted ? out_inverted : dark_copy.get();
    if (aliased) {
        light = light_copy.get();
        dark = dark_copy.get();
    }
    img_alloc(light, w, h);
    img_alloc(dark, w, h);

    // Doubles hold the sums of squares exactly below 2^52 (windows up to 1024 pixels); the tiles'
    // prefix sums of squares along a row stay below 2^63 for rows under 2^31 / e pixels. Tiles are decided
    // from bounds only where the factor keeps the threshold growing with mean and deviation.
    const bool short_rows = int64_t(cols.size()) * e < (int64_t(1) << 31);
    if (e <= 255 && short_rows && k >= 0 && k <= 1)
        binarise_tiles(*light, *dark, src, e, k, cols, rows);
    else if (int64_t(e) * e > (int64_t(1) << 20) || !short_rows)
        binarise_rows<int64_t>(*light, *dark, src, e, k, cols, rows);
    else
        binarise_rows<double>(*light, *dark, src, e, k, cols, rows);
    if (aliased) {
        img_clone(out, light);
        if (out_inverted)
            img_clone(out_inverted, dark);
    }
}

} // namespace
} // namespace hbx::img

extern "C" {

void sauvola2(img *out, img *out_inverted, const img *src, int window, double k)
{
    if (out == nullptr || out_inverted == nullptr || src == nullptr)
        return;
    hbx::guarded(0, [&] {
        hbx::img::binarise(out, out_inverted, *src, window, k);
        return 0;
    });
}

void sauvola(img *out, const img *src, int window, double k)
{
    if (out == nullptr || src == nullptr)
        return;
    hbx::guarded(0, [&] {
        hbx::img::binarise(out, nullptr, *src, window, k);
        return 0;
    });
}

} // extern "C"
