#include "qr_global_threshold.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <hbx/hist.h>

#include "qr_module_size.h"
#include "qr_otsu.h"

namespace hbx::qr {

namespace {

// Crossing of edge i-j of the quad with the row through y, as the even-odd test computes it.
double crossing(const ipoint &pi, const ipoint &pj, double y)
{
    return (double(pj.x) - pi.x) * (y - pi.y) / (double(pj.y) - pi.y) + pi.x;
}

} // namespace

Histogram histogram_in_quad(const GreyView &im, const iquad &q, uint64_t &count)
{
    Histogram h(65536, 0);
    count = 0;
    if (im.width <= 0 || im.height <= 0)
        return h;
    int ymin = q.p[0].y, ymax = q.p[0].y;
    for (const ipoint &p : q.p) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    ymin = std::max(ymin, 0);
    ymax = std::min(ymax, im.height - 1);
    for (int y = ymin; y <= ymax; ++y) {
        // A pixel is inside when an odd number of edge crossings lies strictly to its right: the
        // pixels from each odd crossing (inclusive) to the next (exclusive).
        double c[4];
        int n = 0;
        for (int i = 0, j = 3; i < 4; j = i++)
            if ((q.p[i].y > y) != (q.p[j].y > y))
                c[n++] = crossing(q.p[i], q.p[j], y);
        std::sort(c, c + n);
        const uint16_t *row = im.data + size_t(y) * size_t(im.width);
        for (int k = 0; k + 1 < n; k += 2) {
            const double from = std::clamp(std::ceil(c[k]), 0.0, double(im.width));
            const double to = std::min(std::ceil(c[k + 1]) - 1, double(im.width - 1));
            for (int x = int(from); double(x) <= to; ++x)
                ++h[row[x]];
            if (to >= from)
                count += uint64_t(to - from + 1);
        }
    }
    return h;
}

namespace {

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

void global_threshold(const Handle &h, Symbol &s)
{
    const Settings &st = h.settings;
    const GreyView sample = h.view(h.sample_image);
    const iquad outer = round_quad(symbol_quad(s.geo, st.qz_size));
    s.threshold_accurate = inside_image(outer, h.width(), h.height()) ? 1 : 0;

    uint64_t count = 0;
    const Histogram hist = histogram_in_quad(sample, outer, count);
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
            s.global_threshold = otsu_65536(hist, count);
            break;
        case 2:
            s.global_threshold = uint16_t(otsu_hist_15415(hist.data(), HIST_BINS, count));
            break;
        default:
            s.global_threshold = uint16_t((unsigned(s.dark_level) + s.light_level) / 2);
            break;
        }
        uint64_t near_count = 0;
        const Histogram near = histogram_in_quad(sample, round_quad(symbol_quad(s.geo, 1)), near_count);
        s.local_threshold = otsu_65536(near, near_count);
    }

    // Stick images are two-level: anything between their levels separates them.
    const bool stick = h.search_image == WorkImage::Stick || h.search_image == WorkImage::StickInverted;
    s.binary_threshold = stick ? 32767 : s.local_threshold;

    estimate_module_sizes(h, s.geo, s.binary_threshold);
    if (settle_module_sizes(s.geo) != 0) {
        s.status = HBXQR_GLOBAL_THRESHOLD_ERROR;
        return;
    }
    s.provisional_version = version_from_finder_distance(distance(s.geo.ul, s.geo.ur), s.geo.module_x);
}

} // namespace hbx::qr
