#include "qr_global_threshold.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <hbx/hist.h>

#include "qr_module_size.h"

namespace hbx::qr {

namespace {

// Histogram of the pixels inside the quadrilateral (hist_img's point-in-quad rule) into `counts`
// (the handle's reused buffer); returns their count.
uint64_t histogram_in_quad(const GreyView &im, const iquad &q, std::vector<uint32_t> &counts)
{
    counts.assign(HIST_BINS, 0);
    uint64_t count = 0;
    const ::img whole = im.as_img();
    hist_img(&whole, nullptr, &q, counts.data(), &count);
    return count;
}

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
    std::vector<uint32_t> &hist = h.reverse_runs.work_histogram;
    const uint64_t count = histogram_in_quad(sample, outer, hist);
    if (st.mean_min_max_percent > 0) {
        size_t n = size_t(uint64_t(st.mean_min_max_percent) * count / 100);
        hist_max_min_n_avg(hist.data(), n == 0 ? 1 : n, &s.light_level, &s.dark_level);
    } else {
        hist_max_min(hist.data(), &s.light_level, &s.dark_level);
    }

    if (h.dpm_ref.reference > 0) {
        s.global_threshold = s.local_threshold = h.dpm_ref.threshold;
    } else {
        switch (st.otsu_modulation) {
        case 1:
            s.global_threshold = uint16_t(otsu_hist(hist.data(), HIST_BINS, count));
            break;
        case 2:
            s.global_threshold = uint16_t(otsu_hist_15415(hist.data(), HIST_BINS, count));
            break;
        default:
            s.global_threshold = uint16_t((unsigned(s.dark_level) + s.light_level) / 2);
            break;
        }
        const uint64_t symbol_count = histogram_in_quad(sample, round_quad(symbol_quad(s.geo, 1)), hist);
        s.local_threshold = uint16_t(otsu_hist(hist.data(), HIST_BINS, symbol_count));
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
