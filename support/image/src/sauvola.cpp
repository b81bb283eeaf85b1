// Sauvola local binarisation: light where a pixel reaches mean * (1 - (1 - stddev / R) * k) of
// its window, R = 32767 (the dynamic range of the standard deviation of 16-bit values).
#include <hbx/threshold.h>

#include <hbx/c_boundary.h>
#include "bordered.h"

#include <cmath>
#include <vector>

namespace hbx::img {
namespace {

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

// int(v), with values no int holds (a wild k) taken as 0 instead of undefined.
int truncate(double v)
{
    return v > -2147483648.0 && v < 2147483648.0 ? int(v) : 0;
}

void binarise(::img *out, ::img *out_inverted, const ::img &src, int window, double k)
{
    if (is_empty(src)) {
        img_alloc(out, 0, 0);
        if (out_inverted)
            img_alloc(out_inverted, 0, 0);
        return;
    }
    const int half = window > 1 ? window / 2 : 0;
    const int e = 2 * half + 1;
    const OwnedImg padded = bordered(src, half);
    const int w = src.width, h = src.height, pw = padded.width();

    // Running sums: per padded column over the e rows of the window, then along the row over e
    // columns, so the cost does not depend on the window.
    std::vector<int64_t> col_sum(size_t(pw), 0), col_sq(size_t(pw), 0);
    auto add_row = [&](int py, bool add) {
        const uint16_t *p = padded.row(py);
        int64_t *cs = col_sum.data(), *cq = col_sq.data();
        if (add) {
            for (int x = 0; x < pw; ++x) {
                cs[x] += p[x];
                cq[x] += int64_t(p[x]) * p[x];
            }
        } else {
            for (int x = 0; x < pw; ++x) {
                cs[x] -= p[x];
                cq[x] -= int64_t(p[x]) * p[x];
            }
        }
    };
    for (int py = 0; py < e - 1; ++py)
        add_row(py, true);

    OwnedImg light(w, h), dark(w, h);
    const int64_t area = int64_t(e) * int64_t(e);
    const double inv_area = 1.0 / double(area);
    const double inv_range = 1.0 / 32767;
    // Per row: window means and variances by running sums, then the thresholds in a separate loop
    // the compiler can vectorise.
    std::vector<double> mean(static_cast<size_t>(w)), sd(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        add_row(y + e - 1, true);
        int64_t sum = 0, sum_sq = 0;
        for (int i = 0; i < e; ++i) {
            sum += col_sum[size_t(i)];
            sum_sq += col_sq[size_t(i)];
        }
        for (int x = 0; x < w; ++x) {
            const int64_t m = mean_floor(sum, area, inv_area);
            const int64_t sq = mean_floor(sum_sq, area, inv_area);
            mean[size_t(x)] = double(m);
            // floor(E[p^2]) >= floor(E[p])^2, so the variance is never negative.
            sd[size_t(x)] = double(sq - m * m);
            if (x + 1 < w) {
                sum += col_sum[size_t(x + e)] - col_sum[size_t(x)];
                sum_sq += col_sq[size_t(x + e)] - col_sq[size_t(x)];
            }
        }
        for (int x = 0; x < w; ++x)
            sd[size_t(x)] = std::sqrt(sd[size_t(x)]);

        const uint16_t *p = padded.row(y + half) + half;
        uint16_t *o = light.row(y), *oi = dark.row(y);
        for (int x = 0; x < w; ++x) {
            const double m = mean[size_t(x)];
            const double t = 1 - (1 - sd[size_t(x)] * inv_range) * k;
            // The thresholds wrap into 16 bits as the stored levels do.
            const auto T = uint16_t(truncate(m * t));
            const auto Ti = uint16_t(truncate((65535 - m) * t));
            o[x] = p[x] >= T ? 65535 : 0;
            oi[x] = 65535 - p[x] >= Ti ? 65535 : 0;
        }
        add_row(y, false);
    }
    light.copy_into(out);
    if (out_inverted)
        dark.copy_into(out_inverted);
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
