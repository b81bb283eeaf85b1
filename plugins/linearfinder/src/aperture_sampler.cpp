// Scan lines sampled through a Gaussian aperture from one filtered copy of the image.
//
// get_scanline sums, for each sample, the bilinear samples at offsets -a .. a in whole-pixel steps
// around it, weighted by a Gaussian. At small pixels a Laetus line costs hundreds of bilinear
// samples per sample (a is 7.5 pixels at 10 um), and a search lays hundreds of such lines across a
// dense 2D symbol. The sum is linear in the pixels and its offsets are whole pixels from the first
// one: it is the bilinear sample, at that first offset, of the image filtered once by the same
// weights. The filtered image is made in tiles as the lines reach them, so that a few lines cost
// little more than they did and many lines no more than one filtering of the image.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <hbx/sampling.h>

#include "finder.h"

namespace hbx::linear_finder {

namespace {

constexpr int kTile = 32;

} // namespace

ApertureSampler::ApertureSampler(const img &image, double aperture) : image_(image), aperture_(aperture)
{
    if (!(aperture > 1) || !std::isfinite(aperture) || aperture > kMaxAperture || image.data == nullptr ||
        image.width < 1 || image.height < 1)
        return;
    // The offsets as get_scanline steps through them, with their weights along each axis.
    for (double o = -aperture; o <= aperture; o += 1.0) {
        offsets_.push_back(o);
        weights_.push_back(std::exp(-(o * o) / (2.0 * aperture)));
    }
    scale_ = 1.0 / (65535.0 * std::numbers::pi * aperture * aperture);
    // Filtered values are read from one pixel before the first offset to one beyond the image.
    origin_ = int(std::floor(offsets_.front())) - 1;
    cols_ = (image.width + 2 - origin_ + kTile - 1) / kTile;
    rows_ = (image.height + 2 - origin_ + kTile - 1) / kTile;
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
    const int64_t x0 = origin_ + int64_t(tx) * kTile, y0 = origin_ + int64_t(ty) * kTile;
    // Rows first: each filtered row of the tile sums J rows of these.
    std::vector<double> rows(size_t(kTile + J - 1) * kTile);
    for (int r = 0; r < kTile + J - 1; ++r)
        for (int c = 0; c < kTile; ++c) {
            double s = 0;
            for (int j = 0; j < J; ++j)
                s += weights_[size_t(j)] * pixel(x0 + c + j, y0 + r);
            rows[size_t(r) * kTile + size_t(c)] = s;
        }
    t.resize(size_t(kTile) * kTile);
    for (int r = 0; r < kTile; ++r)
        for (int c = 0; c < kTile; ++c) {
            double s = 0;
            for (int j = 0; j < J; ++j)
                s += weights_[size_t(j)] * rows[size_t(r + j) * kTile + size_t(c)];
            t[size_t(r) * kTile + size_t(c)] = s * scale_;
        }
    return t.data();
}

double ApertureSampler::filtered(int64_t x, int64_t y)
{
    const int64_t u = x - origin_, v = y - origin_;
    if (u < 0 || v < 0 || u >= int64_t(cols_) * kTile || v >= int64_t(rows_) * kTile)
        return direct(x, y);
    const double *t = tile(int(u / kTile), int(v / kTile));
    return t[size_t(v % kTile) * kTile + size_t(u % kTile)];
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
