#include <hbx/sampling.h>

#include "interp_cache.hpp"
#include "pixel_access.hpp"

#include <climits>
#include <cmath>
#include <limits>
#include <numbers>

namespace hbx::img {
namespace {

constexpr double no_value = std::numeric_limits<double>::quiet_NaN();
// The largest Gaussian aperture of a scan line, pixels.
constexpr double kMaxScanAperture = 1000;

// Integer neighbour coordinate of a sample; far-out coordinates are limited so that the
// conversion is defined (every border rule reads the same there).
std::int64_t floor_coord(double v)
{
    return std::int64_t(limit(std::floor(v), -1e15, 1e15));
}

// Bilinear interpolation of normalised pixels around (floor x, floor y); `pixel` gives the
// neighbours by the caller's border rule.
template <class Pixel>
double bilinear_normalised(double x, double y, Pixel &&pixel)
{
    if (std::isnan(x) || std::isnan(y))
        return no_value;
    const std::int64_t c = floor_coord(x), r = floor_coord(y);
    const double fx = x - std::floor(x), fy = y - std::floor(y);
    const double p00 = pixel(c, r), p10 = pixel(c + 1, r);
    const double p01 = pixel(c, r + 1), p11 = pixel(c + 1, r + 1);
    return p00 + (p10 - p00) * fx + (p01 - p00) * fy + (p00 - p10 - p01 + p11) * fx * fy;
}

double clamped_normalised(const ::img &im, std::int64_t x, std::int64_t y)
{
    return clamped_pixel(im, x, y) / 65535.0;
}

double zero_outside(const ::img &im, std::int64_t x, std::int64_t y)
{
    if (x < 0 || y < 0 || x >= im.width || y >= im.height)
        return 0.0;
    return im.data[x + y * std::int64_t(im.width)] / 65535.0;
}

// Reflection about the edge pixels without repeating them: period 2 (n - 1).
std::int64_t mirror(std::int64_t v, std::int64_t n)
{
    if (n == 1)
        return 0;
    const std::int64_t period = 2 * (n - 1);
    v %= period;
    if (v < 0)
        v += period;
    return v < n ? v : period - v;
}

std::int64_t wrap(std::int64_t v, std::int64_t n)
{
    v %= n;
    return v < 0 ? v + n : v;
}

double pixel_normalised(const ::img &im, std::int64_t x, std::int64_t y, unsigned mode)
{
    if (is_empty(im))
        return no_value;
    if (x >= 0 && y >= 0 && x < im.width && y < im.height)
        return im.data[x + y * std::int64_t(im.width)] / 65535.0;
    switch (mode) {
    case IMG_BORDER_WHITE:
        return 1.0;
    case IMG_BORDER_BLACK:
        return 0.0;
    case IMG_BORDER_INVERT:
        return clamped_normalised(im, x, y) < 0.5 ? 1.0 : 0.0;
    case IMG_BORDER_WRAP:
        return clamped_normalised(im, wrap(x, im.width), wrap(y, im.height));
    case IMG_BORDER_MIRROR:
        return clamped_normalised(im, mirror(x, im.width), mirror(y, im.height));
    case IMG_BORDER_NAN:
    case IMG_BORDER_SKIP:
        return no_value;
    default:
        return clamped_normalised(im, x, y);
    }
}

struct V {
    double x, y;
    V operator+(V o) const { return {x + o.x, y + o.y}; }
    V operator-(V o) const { return {x - o.x, y - o.y}; }
    V operator*(double k) const { return {x * k, y * k}; }
};

V corner(const iquad &q, int i)
{
    return {double(q.p[i].x), double(q.p[i].y)};
}

double len(V v)
{
    return std::hypot(v.x, v.y);
}

// Bilinear sample of get_scanline at (x, y), neighbours clamped into the image.
double bilinear_clamped(const ::img &im, double x, double y)
{
    return bilinear_normalised(x, y, [&](std::int64_t c, std::int64_t r) { return clamped_normalised(im, c, r); });
}

// The same through the cache: the Gaussian sums of neighbouring samples share most points.
double scan_sample(InterpCache &cache, const ::img &im, double x, double y)
{
    return cache.get(x, y, [&](double sx, double sy) { return bilinear_clamped(im, sx, sy); });
}

} // namespace
} // namespace hbx::img

using namespace hbx::img;

extern "C" {

double get_pixel_normalised(const img *im, int x, int y, unsigned mode)
{
    return pixel_normalised(*im, x, y, mode);
}

int get_scanline(double *out, int n, const img *im, const struct dpoint *from, const struct dpoint *to,
                 double aperture)
{
    return get_scanline_part(out, 0, n, n, im, from, to, aperture);
}

int get_scanline_part(double *out, int first, int count, int n, const img *im, const struct dpoint *from,
                      const struct dpoint *to, double aperture)
{
    if (n <= 0 || count <= 0)
        return 0;
    if (first < 0 || first > n - count)
        return -1;
    // Each sample sums (2 aperture + 1)^2 points: an aperture beyond any image's is refused.
    if (is_empty(*im) || !std::isfinite(aperture) || aperture > kMaxScanAperture)
        return -1;
    InterpCache &cache = InterpCache::local();
    cache.clear();
    const double dx = to->x - from->x, dy = to->y - from->y;
    for (int i = first; i < first + count; ++i) {
        const double t = double(i) / n;
        const double x = from->x + dx * t, y = from->y + dy * t;
        if (aperture < 0) {
            out[i - first] = std::isnan(x) || std::isnan(y)
                         ? no_value
                         : clamped_normalised(*im, std::int64_t(limit(x, -1.0, im->width)),
                                              std::int64_t(limit(y, -1.0, im->height)));
        } else if (aperture <= 1) {
            // The points of one line are all different: a cache lookup per sample would never hit.
            out[i - first] = bilinear_clamped(*im, x, y);
        } else {
            // The Gaussian sum keeps its unnormalised scale: profiles are read relative to their own
            // levels, and stored scans were measured with it.
            double sum = 0.0;
            const double norm = std::numbers::pi * aperture * aperture;
            for (double oy = -aperture; oy <= aperture; oy += 1.0)
                for (double ox = -aperture; ox <= aperture; ox += 1.0)
                    sum += scan_sample(cache, *im, x + ox, y + oy) *
                           std::exp(-(ox * ox + oy * oy) / (2.0 * aperture)) / norm;
            out[i - first] = sum;
        }
    }
    return 0;
}

int getscans(scan_samples *scans, int count, int n, dline *lines, const iquad *q, const img *im, double extend,
             double margin, double spacing)
{
    const V p0 = corner(*q, 0), p1 = corner(*q, 1), p2 = corner(*q, 2), p3 = corner(*q, 3);

    const double d = (len(p3 - p2) + len(p1 - p0)) / 2.0;
    const int wanted = count;
    if (count > 1) {
        if (margin < 0)
            margin = 0.5 / count;
        else if (0.5 * spacing > margin * d)
            margin = spacing / (2.0 * d);
        // The margin is a fraction of the side yet compared with a length in pixels; kept so that
        // scans fall where callers expect them.
        if (count * spacing > d - 2.0 * margin) {
            const double fit = d / spacing;
            // Never more scans than the caller has room for.
            count = fit >= wanted ? wanted : std::max(1, fit >= 1.0 ? int(fit) : 1);
        }
    }
    if (count <= 0)
        return 0;

    const double theta = std::atan2(p1.y - p2.y, p1.x - p2.x);
    const V u = V{std::cos(theta), std::sin(theta)} * extend;
    V start, end, step_start{0, 0}, step_end{0, 0};
    if (count == 1) {
        start = (p2 + p3) * 0.5 - u;
        end = (p1 + p0) * 0.5 + u;
    } else {
        start = p2 + (p3 - p2) * margin - u;
        end = p1 + (p0 - p1) * margin + u;
        const double f = (1.0 - 2.0 * margin) / (count - 1);
        step_start = (p3 - p2) * f;
        step_end = (p0 - p1) * f;
    }

    InterpCache &cache = InterpCache::local();
    cache.clear();
    const bool empty = is_empty(*im);
    for (int k = 0; k < count; ++k, start = start + step_start, end = end + step_end) {
        lines[k] = dline{{start.x, start.y}, {end.x, end.y}};
        scans[k].count = std::max(n, 0);
        const V delta = end - start;
        for (int j = 0; j < n; ++j) {
            const double t = double(j) / n;
            const double x = start.x + delta.x * t, y = start.y + delta.y * t;
            scans[k].values[j] = empty ? 0.0 : cache.get(x, y, [&](double sx, double sy) {
                return bilinear_normalised(sx, sy, [&](std::int64_t c, std::int64_t r) { return zero_outside(*im, c, r); });
            });
        }
    }
    return count;
}

int resample_iquad(img *out, const img *src, const iquad *q, int mode)
{
    const V p0 = corner(*q, 0), p1 = corner(*q, 1), p2 = corner(*q, 2), p3 = corner(*q, 3);

    const double wd = (len(p1 - p2) + len(p0 - p3)) / 2.0;
    const double hd = (len(p2 - p3) + len(p0 - p1)) / 2.0;
    // Sizes beyond what an img can hold are refused rather than wrapped.
    if (!(wd < INT_MAX) || !(hd < INT_MAX) || wd * hd > double(INT_MAX))
        return -1;
    const int w = int(wd), h = int(hd);
    img_alloc(out, w, h);
    if (w == 0 || h == 0)
        return 0;
    std::fill_n(out->data, std::size_t(w) * std::size_t(h), uint16_t(0));

    // Both row ends advance one pixel per row along the sides P2P3 and P1P0.
    const auto unit = [&](V v) {
        const double l = len(v);
        return l > 0 ? v * (1.0 / l) : V{0, 0};
    };
    const V down_start = unit(p3 - p2), down_end = unit(p0 - p1);
    V s = p2, e = p1;
    const bool skip_border = mode == IMG_BORDER_SKIP;
    InterpCache &cache = InterpCache::local();
    cache.clear();
    for (int i = 0; i < h; ++i, s = s + down_start, e = e + down_end) {
        uint16_t *row = out->data + std::size_t(i) * std::size_t(w);
        int kept = 0;
        const V delta = e - s;
        for (int k = 0; k < w; ++k) {
            const double t = double(k) / w;
            const double x = s.x + delta.x * t, y = s.y + delta.y * t;
            // Mode 7 keeps only samples whose four neighbours lie inside the image, packed to the
            // start of the row; the rest of such a row stays 0.
            if (skip_border && !(x >= 1 && x < src->width - 1 && y >= 1 && y < src->height - 1))
                continue;
            const double v = cache.get(x, y, [&](double sx, double sy) {
                return bilinear_normalised(sx, sy, [&](std::int64_t c, std::int64_t r) {
                    return pixel_normalised(*src, c, r, unsigned(mode));
                });
            }) * 65535.0;
            // Samples with no value (NaN border) are stored as 0.
            row[kept++] = v > 65535.0 ? 65535 : (v > 0.0 ? uint16_t(v) : 0);
        }
    }
    return 0;
}

} // extern "C"
