#include "qr_dpm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <hbx/dpm_stick.h>
#include <hbx/spectrum.h>
#include <hbx/threshold.h>

namespace hbx::qr {

namespace {

// An img record the support library fills; freed with the record.
struct OwnedImg {
    img im{};
    OwnedImg() = default;
    OwnedImg(const OwnedImg &) = delete;
    OwnedImg &operator=(const OwnedImg &) = delete;
    ~OwnedImg() { img_free(&im); }
};

std::vector<uint16_t> pixels_of(const img &im)
{
    const size_t n = size_t(im.width) * size_t(im.height);
    return n == 0 ? std::vector<uint16_t>{} : std::vector<uint16_t>(im.data, im.data + n);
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
    const size_t n = size_t(w) * size_t(ht);
    // The library only reads its source; the record wraps the caller's buffer and is never freed.
    img src{const_cast<uint16_t *>(h.pixels), w, ht};
    if (n == 0 || h.pixels == nullptr)
        src = img{};

    int window = 0;
    if (threshold == 0) {
        window = sauvola_window_px(h.settings.sauvola_win_um, h.reader_info.pixel_size, w, ht);
        if (window <= 0)
            return false;
    }

    int len = int(std::min(stick_length, 1u << 20));
    if (stick_length == 0 && n > 0) {
        const double period = img_dom_period(&src);
        len = std::isfinite(period) && period > 0 && period < 1e6 ? int(period) : 0;
    }

    OwnedImg a, b;
    if (threshold != 0) {
        img_alloc(&a.im, w, ht);
        img_alloc(&b.im, w, ht);
        for (size_t i = 0; i < n; ++i) {
            const bool light = h.pixels[i] >= threshold;
            a.im.data[i] = light ? 65535 : 0;
            b.im.data[i] = light ? 0 : 65535;
        }
    } else {
        sauvola2(&a.im, &b.im, &src, window, h.settings.sauvola_k);
    }
    OwnedImg sa, sb;
    img_dpm_stick(&sa.im, &a.im, len);
    img_dpm_stick(&sb.im, &b.im, len);
    StickImages fresh{pixels_of(sa.im), pixels_of(sb.im)};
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
