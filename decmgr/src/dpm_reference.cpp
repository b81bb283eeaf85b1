#include "dpm_reference.h"

#include <hbx/hist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace hbx::decmgr {

namespace {

struct FreeDeleter {
    void operator()(uint32_t *p) const { std::free(p); }
};

// Otsu's split of the pixels and the level of each side: the median of its pixels, which is the
// level of the module centres and not pulled toward the threshold by the blurred edges of dots.
struct Classes {
    uint16_t threshold = 0;
    double dark_mean = 0;
    double light_mean = 0;
};

// The median value among the bins from..to of h holding n pixels.
double median(const uint32_t *h, int from, int to, uint64_t n)
{
    uint64_t seen = 0;
    for (int v = from; v <= to; ++v) {
        seen += h[v];
        if (2 * seen >= n)
            return v;
    }
    return to;
}

Classes classes(const img &im, const irect *rect, const iquad *quad)
{
    uint64_t count = 0;
    const std::unique_ptr<uint32_t, FreeDeleter> h(hist_new_from_img(&im, rect, quad, &count));
    Classes c;
    if (!h || count == 0)
        return c;
    const int t = otsu_hist(h.get(), HIST_BINS, size_t(count));
    uint64_t dark = 0;
    for (int v = 0; v <= t; ++v) // the dark class is 0..t
        dark += h.get()[v];
    c.threshold = uint16_t(t);
    c.dark_mean = dark > 0 ? median(h.get(), 0, t, dark) : 0;
    // A uniform region has no light class of its own: its one level is the light level.
    c.light_mean = count > dark ? median(h.get(), t + 1, HIST_BINS - 1, count - dark) : c.dark_mean;
    return c;
}

} // namespace

double dpm_gain(const img &src, const irect *roi)
{
    const double light = std::max(1.0, classes(src, roi, nullptr).light_mean);
    return kDpmLightLevel * 65535.0 / light;
}

void apply_gain(std::span<uint16_t> dst, std::span<const uint16_t> src, double gain)
{
    const size_t n = std::min(dst.size(), src.size());
    for (size_t i = 0; i < n; ++i)
        dst[i] = uint16_t(std::min(65535.0, std::round(src[i] * gain)));
}

hbx_dpm_ref dpm_reference(const img &dpm, const iquad *quad, double gain, uint16_t pixel_max)
{
    const Classes c = classes(dpm, nullptr, quad);
    hbx_dpm_ref r{};
    r.light_mean = c.light_mean;
    r.dark_mean = c.dark_mean;
    r.threshold = c.threshold;
    r.stick_len = -1;
    const double full = pixel_max > 0 ? pixel_max : 65535.0;
    r.reference = gain * full / 65535.0 * 88.0 / 78.0;
    return r;
}

} // namespace hbx::decmgr
