#include "qr_dpm.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <hbx/image/dpm_binarise.hpp>
#include <hbx/spectrum.h>

namespace hbx::qr {

namespace {

std::vector<uint16_t> pixels_of(const OwnedImg &im)
{
    const GreyView v = im.view();
    return std::vector<uint16_t>(v.data, v.data + v.size());
}

} // namespace

int sauvola_window_px(int window_um, double pixel_size_um, int width, int height)
{
    if (!(pixel_size_um > 0) || !std::isfinite(pixel_size_um))
        return 0;
    const double w = std::trunc(double(window_um) / pixel_size_um);
    const int widest = std::max({width, height, 1});
    if (!(w > 0))
        return 0;
    return w >= double(widest) ? widest : int(w);
}

bool dpm_binarise(const Handle &h, unsigned stick_length, uint16_t threshold, StickImages &out)
{
    const int w = h.width(), ht = h.height();
    const GreyView src{h.pixels, w, ht};

    int window = 0;
    if (threshold == 0) {
        window = sauvola_window_px(h.settings.sauvola_win_um, h.reader_info.pixel_size, w, ht);
        if (window <= 0)
            return false;
    }

    int len = int(std::min(stick_length, 1u << 20));
    if (stick_length == 0 && !src.empty()) {
        const ::img im = src.as_img();
        const double period = img_dom_period(&im);
        len = std::isfinite(period) && period > 0 && period < 1e6 ? int(period) : 0;
    }

    const BinaryPair sticks =
        join_dots(threshold != 0 ? threshold_pair(src, threshold) : sauvola_pair(src, window, h.settings.sauvola_k), len);
    StickImages fresh{pixels_of(sticks.normal), pixels_of(sticks.inverted)};
    out = std::move(fresh);
    return true;
}

bool dpm_binarise(Handle &h, unsigned stick_length, uint16_t threshold)
{
    StickImages images;
    if (!dpm_binarise(std::as_const(h), stick_length, threshold, images))
        return false;
    h.stick = std::move(images.normal);
    h.stick_inverted = std::move(images.inverted);
    return true;
}

} // namespace hbx::qr
