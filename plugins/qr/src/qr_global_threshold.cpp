#include "qr_global_threshold.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include <hbx/hist.h>

#include "qr_module_size.h"

namespace hbx::qr {

namespace {

// The histogram of the pixels inside a quadrilateral (hist_img's point-in-quad rule) in the handle's
// all-zero buffer, with the lowest and highest level in it; returns it to all zero when done.
class AreaHistogram {
public:
    AreaHistogram(std::vector<uint32_t> &counts, const GreyView &im, const iquad &q) : counts_(counts)
    {
        if (counts_.size() != HIST_BINS)
            counts_.assign(HIST_BINS, 0);
        const ::img whole = im.as_img();
        hist_img_within(&whole, nullptr, &q, counts_.data(), &count_, &lo_, &hi_);
    }
    ~AreaHistogram()
    {
        if (lo_ <= hi_)
            std::fill(counts_.begin() + lo_, counts_.begin() + hi_ + 1, 0u);
    }
    AreaHistogram(const AreaHistogram &) = delete;
    AreaHistogram &operator=(const AreaHistogram &) = delete;

    uint64_t count() const { return count_; }
    int otsu() const { return otsu_hist_within(counts_.data(), count_, lo_, hi_); }
    int otsu_15415() const { return otsu_hist_15415_within(counts_.data(), count_, lo_, hi_); }
    void extremes(size_t n, uint16_t *max, uint16_t *min) const
    {
        hist_max_min_n_avg_within(counts_.data(), n, lo_, hi_, max, min);
    }
    void max_min(uint16_t *max, uint16_t *min) const
    {
        // Both 0 when empty, as the whole histogram's.
        *max = lo_ <= hi_ ? hi_ : 0;
        *min = lo_ <= hi_ ? lo_ : 0;
    }

private:
    std::vector<uint32_t> &counts_;
    uint64_t count_ = 0;
    uint16_t lo_ = 0, hi_ = 0;
};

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

void global_threshold(Handle &h, Symbol &s)
{
    const Settings &st = h.settings;
    const GreyView sample = h.view(h.sample_image);
    const iquad outer = round_quad(symbol_quad(s.geo, st.qz_size));
    s.threshold_accurate = inside_image(outer, h.width(), h.height()) ? 1 : 0;

    // The quiet-zone area for the levels and the global threshold, the symbol with one module around it
    // for the local threshold.
    std::optional<AreaHistogram> hist;
    hist.emplace(h.area_histogram, sample, outer);
    if (st.mean_min_max_percent > 0) {
        size_t n = size_t(uint64_t(st.mean_min_max_percent) * hist->count() / 100);
        hist->extremes(n == 0 ? 1 : n, &s.light_level, &s.dark_level);
    } else {
        hist->max_min(&s.light_level, &s.dark_level);
    }

    if (h.dpm_ref.reference > 0) {
        s.global_threshold = s.local_threshold = h.dpm_ref.threshold;
    } else {
        switch (st.otsu_modulation) {
        case 1:
            s.global_threshold = uint16_t(hist->otsu());
            break;
        case 2:
            s.global_threshold = uint16_t(hist->otsu_15415());
            break;
        default:
            s.global_threshold = uint16_t((unsigned(s.dark_level) + s.light_level) / 2);
            break;
        }
        hist.reset();
        hist.emplace(h.area_histogram, sample, round_quad(symbol_quad(s.geo, 1)));
        s.local_threshold = uint16_t(hist->otsu());
    }

    // Stick images are two-level: anything between their levels separates them.
    const bool stick = h.search_image == WorkImage::Stick || h.search_image == WorkImage::StickInverted;
    s.binary_threshold = stick ? 32767 : s.local_threshold;

    estimate_module_sizes(h, s.geo, s.binary_threshold);
    if (settle_module_sizes(s.geo) != 0) {
        s.status = HBXQR_GLOBAL_THRESHOLD_ERROR;
        return;
    }
    // Slanted: both sides in the module sizes of their own finders, averaged.
    s.provisional_version =
        s.geo.slanted ? version_from_finder_distance((s.geo.modules_ul_ur() + s.geo.modules_ul_dl()) / 2, 1.0)
                      : version_from_finder_distance(distance(s.geo.ul, s.geo.ur), s.geo.module_x);
}

} // namespace hbx::qr
