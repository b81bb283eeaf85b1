// Grey values between pixel centres and along segments of a work image.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "qr_geometry.h"
#include "qr_handle.h"

namespace hbx::qr {

// The weighted sum of a bilinear read rounded to the nearest integer, halves up: v - trunc(v) is
// exact, so no sum of v and 0.5 can round across an integer. Values below 0 end at 0 whichever way
// they round.
inline uint16_t round_grey(double v)
{
    if (!(v > 0))
        return 0;
    const long t = long(std::min(v, 65536.0));
    const long r = v - double(t) >= 0.5 ? t + 1 : t;
    return uint16_t(std::min(r, 65535L));
}

uint16_t bilinear_clamped(const GreyView &im, double x, double y);

// The four weights of a bilinear read at fractions fx, fy of a pixel: reads that share them (points a
// whole number of pixels apart) weigh each their own four pixels.
struct BilinearWeights {
    double w00, w10, w01, w11;

    BilinearWeights(double fx, double fy)
        : w00((1 - fx) * (1 - fy)), w10(fx * (1 - fy)), w01((1 - fx) * fy), w11(fx * fy)
    {
    }
    // p: the top left of the four pixels, stride: the image width.
    uint16_t read(const uint16_t *p, int stride) const
    {
        return round_grey(w00 * p[0] + w10 * p[1] + w01 * p[stride] + w11 * p[stride + 1]);
    }
};

// Bilinear value at (x, y): neighbours clamped into the image, weights from the unclamped
// truncated position, rounded to the nearest integer. Not-a-number coordinates read as 0.
inline uint16_t bilinear(const GreyView &im, double x, double y)
{
    // Away from the last row and column no neighbour needs clamping (not-a-number fails the test).
    if (x >= 0 && y >= 0 && x < im.width - 1 && y < im.height - 1) {
        const int x0 = int(x), y0 = int(y);
        const uint16_t *p = im.data + size_t(y0) * size_t(im.width) + size_t(x0);
        return BilinearWeights(x - x0, y - y0).read(p, im.width);
    }
    return bilinear_clamped(im, x, y);
}

// The samples of line_profile one at a time, each computed when asked for: a search that stops
// early reads no more of the line than it needs.
class LineSamples {
public:
    LineSamples(const GreyView &im, Point from, Point to, int extra, int k);
    size_t size() const { return count_; }
    uint16_t operator[](size_t j) const
    {
        // A point: the samples before and beyond it are the point itself.
        if (n_ == 0)
            return bilinear(im_, from_.x, from_.y);
        const long i = first_ + long(j);
        return bilinear(im_, from_.x + d_.x * double(i) / n_, from_.y + d_.y * double(i) / n_);
    }

private:
    const GreyView &im_;
    Point from_, d_;
    double n_ = 0;
    long first_ = 0; // index of sample 0 along the line
    size_t count_ = 0;
};

// Samples every 1/k pixel from `extra` pixels before `from` to `extra` pixels beyond `to`
// (k <= 0 counts as 1). A segment far longer than the image is cut at twice the image's perimeter:
// farther samples only repeat border pixels.
std::vector<uint16_t> line_profile(const GreyView &im, Point from, Point to, int extra, int k);

// Otsu's threshold of the pixels within `half` pixels of `centre` (a square window, cut by the image;
// 0 when it holds none).
uint16_t threshold_around(const GreyView &im, Point centre, double half);

} // namespace hbx::qr
