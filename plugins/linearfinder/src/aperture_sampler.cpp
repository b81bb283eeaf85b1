// Scan lines sampled through a Gaussian aperture from one filtered copy of the image.
//
// get_scanline sums, for each sample, the bilinear samples at offsets -a .. a in whole-pixel steps
// around it, weighted by a Gaussian. At small pixels a Laetus line costs hundreds of bilinear
// samples per sample (a is 7.5 pixels at 10 um), and a search lays hundreds of such lines across a
// dense 2D symbol. The sum is linear in the pixels and its offsets are whole pixels from the first
// one: it is the bilinear sample, at that first offset, of the image filtered once by the same
// weights. The filtered image is made in tiles as the lines reach them, so that a few lines cost
// little more than they did and many lines no more than one filtering of the image.
//
// The weights exp(-r^2 / (2 a)) spread over sqrt(a) pixels, far less than the radius a of the sum
// once a is large: at the largest Laetus aperture (1 cm at 15 um pixels, a = 333) each sample of
// get_scanline sums 445,000 points, nearly all with weights below 1e-9 of the largest. Offsets
// beyond kTailSpreads spreads are left out, so that filtering costs in proportion to the spread and
// no aperture takes more than a few filterings of the image.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <hbx/sampling.h>

#include "finder.h"

namespace hbx::linear_finder {

namespace {

// Least side of a tile; a tile is at least as large as the filter, so that its rows pass sums no
// more than twice the rows it keeps.
constexpr int kLeastTile = 32;
// Weights beyond this many spreads of the Gaussian from its centre are left out: they make less
// than 1e-9 of the sum.
constexpr double kTailSpreads = 6.5;

} // namespace

ApertureSampler::ApertureSampler(const img &image, double aperture) : image_(image), aperture_(aperture)
{
    if (!(aperture > 1) || !std::isfinite(aperture) || aperture > kMaxAperture || image.data == nullptr ||
        image.width < 1 || image.height < 1)
        return;
    // The offsets as get_scanline steps through them, within the Gaussian's tails, with their
    // weights along each axis.
    const double reach = kTailSpreads * std::sqrt(aperture);
    const double skipped = std::max(0.0, std::ceil(aperture - reach));
    for (double o = -aperture + skipped; o <= std::min(aperture, reach); o += 1.0) {
        offsets_.push_back(o);
        weights_.push_back(std::exp(-(o * o) / (2.0 * aperture)));
    }
    scale_ = 1.0 / (65535.0 * std::numbers::pi * aperture * aperture);
    tile_ = std::max(kLeastTile, int(offsets_.size()));
    // Filtered values are read from one pixel before the first offset to one beyond the image.
    origin_ = int(std::floor(offsets_.front())) - 1;
    cols_ = (image.width + 2 - origin_ + tile_ - 1) / tile_;
    rows_ = (image.height + 2 - origin_ + tile_ - 1) / tile_;
    tiles_.resize(size_t(cols_) * size_t(rows_));
}

double ApertureSampler::pixel(int64_t x, int64_t y) const
{
    x = std::clamp<int64_t>(x, 0, image_.width - 1);
    y = std::clamp<int64_t>(y, 0, image_.height - 1);
    return image_.data[size_t(x) + size_t(y) * size_t(image_.width)];
}

// The filtered value whose bilinear samples are the aperture's sums: the weighted pixels from
// (x, y) to (x + J - 1, y + J - 1), J being the number of offsets, each read clamped.
double ApertureSampler::direct(int64_t x, int64_t y) const
{
    const size_t J = offsets_.size();
    double sum = 0;
    for (size_t jy = 0; jy < J; ++jy) {
        double row = 0;
        for (size_t jx = 0; jx < J; ++jx)
            row += weights_[jx] * pixel(x + int64_t(jx), y + int64_t(jy));
        sum += weights_[jy] * row;
    }
    return sum * scale_;
}

const double *ApertureSampler::tile(int tx, int ty)
{
    std::vector<double> &t = tiles_[size_t(ty) * size_t(cols_) + size_t(tx)];
    if (!t.empty())
        return t.data();
    const int J = int(offsets_.size());
    const int T = tile_;
    const int64_t x0 = origin_ + int64_t(tx) * T, y0 = origin_ + int64_t(ty) * T;
    // Rows first: each filtered row of the tile sums J rows of these.
    std::vector<double> rows(size_t(T + J - 1) * size_t(T));
    for (int r = 0; r < T + J - 1; ++r)
        for (int c = 0; c < T; ++c) {
            double s = 0;
            for (int j = 0; j < J; ++j)
                s += weights_[size_t(j)] * pixel(x0 + c + j, y0 + r);
            rows[size_t(r) * size_t(T) + size_t(c)] = s;
        }
    t.resize(size_t(T) * size_t(T));
    for (int r = 0; r < T; ++r)
        for (int c = 0; c < T; ++c) {
            double s = 0;
            for (int j = 0; j < J; ++j)
                s += weights_[size_t(j)] * rows[size_t(r + j) * size_t(T) + size_t(c)];
            t[size_t(r) * size_t(T) + size_t(c)] = s * scale_;
        }
    return t.data();
}

double ApertureSampler::filtered(int64_t x, int64_t y)
{
    const int64_t u = x - origin_, v = y - origin_;
    if (u < 0 || v < 0 || u >= int64_t(cols_) * tile_ || v >= int64_t(rows_) * tile_)
        return direct(x, y);
    const double *t = tile(int(u / tile_), int(v / tile_));
    return t[size_t(v % tile_) * size_t(tile_) + size_t(u % tile_)];
}

bool ApertureSampler::sample(double *out, int n, Point from, Point to)
{
    // Lines run inside the image; anything else is left to get_scanline.
    const auto near = [](Point p) { return std::fabs(p.x) < 1e7 && std::fabs(p.y) < 1e7; };
    if (offsets_.empty() || !near(from) || !near(to))
        return get_scanline(out, n, &image_, &from, &to, aperture_) == 0;
    const double dx = to.x - from.x, dy = to.y - from.y;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / n;
        const double x = from.x + dx * t + offsets_.front(), y = from.y + dy * t + offsets_.front();
        const auto c = int64_t(std::floor(x)), r = int64_t(std::floor(y));
        const double fx = x - std::floor(x), fy = y - std::floor(y);
        const double p00 = filtered(c, r), p10 = filtered(c + 1, r);
        const double p01 = filtered(c, r + 1), p11 = filtered(c + 1, r + 1);
        out[i] = p00 + (p10 - p00) * fx + (p01 - p00) * fy + (p00 - p10 - p01 + p11) * fx * fy;
    }
    return true;
}

} // namespace hbx::linear_finder
