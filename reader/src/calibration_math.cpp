#include "calibration_math.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <hbx/hist.h>

namespace hbx::reader {

int maximum_reflectance(GreyView image, const iquad &area)
{
    constexpr int kBins = 100;
    irect r{};
    iquad2irect(&r, &area);
    const img record = image.as_img();
    clip_irect(&record, &r);
    std::array<uint32_t, kBins> count{};
    size_t total = 0;
    for (int y = r.y0; y <= r.y1; ++y) {
        for (int x = r.x0; x <= r.x1; ++x) {
            if (xy_in_iquad(double(x), double(y), &area) == 0)
                continue;
            const uint16_t v = image.at(x, y);
            ++count[size_t(std::lround(v * double(kBins - 1) / 65535.0))];
            ++total;
        }
    }
    const int t = otsu_hist(count.data(), kBins, total);
    int peak = 0;
    uint32_t peak_count = 0;
    for (int b = std::clamp(t, 0, kBins - 1); b < kBins; ++b) {
        if (count[size_t(b)] > peak_count) {
            peak = b;
            peak_count = count[size_t(b)];
        }
    }
    int b = peak;
    if (peak <= kBins - 2) {
        while (b < kBins - 1 && count[size_t(b)] > 0.01 * peak_count)
            ++b;
    }
    return int(std::lround(b * 65535.0 / (kBins - 1)));
}

double segment_mean(GreyView image, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += image.at(x, y);
    return std::round(sum / double(x1 - x0) / double(y1 - y0));
}

std::vector<FieldLevel> field_levels(std::span<const double> lit_means, std::span<const double> dark_means,
                                     double target)
{
    std::vector<FieldLevel> out;
    if (dark_means.empty() || lit_means.size() != dark_means.size())
        return out;
    const double darkest = *std::min_element(dark_means.begin(), dark_means.end());
    for (size_t i = 0; i < lit_means.size(); ++i) {
        const double offset = dark_means[i] - darkest;
        out.push_back({offset, (lit_means[i] - offset) / target + offset});
    }
    return out;
}

} // namespace hbx::reader
