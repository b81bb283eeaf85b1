#include <hbx/image/dpm_binarise.hpp>

#include <hbx/dpm_stick.h>
#include <hbx/threshold.h>

#include <algorithm>

namespace hbx {

BinaryPair sauvola_pair(GreyView grey, int window, double k)
{
    BinaryPair out;
    const ::img src = grey.as_img();
    sauvola2(out.normal.get(), out.inverted.get(), &src, window, k);
    return out;
}

bool sauvola_pair(BinaryPair &out, GreyView grey, int window, double k, const std::function<bool()> &keep_going,
                  int band_rows)
{
    // The half of the window sauvola2 takes (it caps windows at 32767 pixels).
    const int half = window > 1 ? std::min(window, 32767) / 2 : 0;
    const int rows = band_rows > 0 ? band_rows : std::max(256, 4 * half);
    // Each band is binarised with the rows its windows reach above and below it: the same window sums
    // as over the whole image, and where a band meets the image's top or bottom the same mirrored
    // border, as long as one reflection about the edge makes that border, that is while the half
    // stays below the shorter side of the image (and so of every band with its reach).
    if (grey.empty() || grey.height <= rows || half >= std::min(grey.width, grey.height)) {
        const ::img src = grey.as_img();
        sauvola2(out.normal.get(), out.inverted.get(), &src, window, k);
        return true;
    }
    img_alloc(out.normal.get(), grey.width, grey.height);
    img_alloc(out.inverted.get(), grey.width, grey.height);
    BinaryPair band; // reused while the bands keep their height
    for (int y0 = 0; y0 < grey.height; y0 += rows) {
        if (y0 > 0 && !keep_going())
            return false;
        const int y1 = std::min(grey.height, y0 + rows);
        const int top = std::max(0, y0 - half), bottom = std::min(grey.height, y1 + half);
        const ::img src = GreyView{grey.row(top), grey.width, bottom - top}.as_img();
        sauvola2(band.normal.get(), band.inverted.get(), &src, window, k);
        const size_t from = size_t(y0 - top) * size_t(grey.width), n = size_t(y1 - y0) * size_t(grey.width);
        std::copy_n(band.normal.get()->data + from, n, out.normal.row(y0));
        std::copy_n(band.inverted.get()->data + from, n, out.inverted.row(y0));
    }
    return true;
}

BinaryPair threshold_pair(GreyView grey, uint16_t threshold)
{
    BinaryPair out;
    if (grey.empty())
        return out;
    out.normal = OwnedImg(grey.width, grey.height);
    out.inverted = OwnedImg(grey.width, grey.height);
    uint16_t *normal = out.normal.get()->data, *inverted = out.inverted.get()->data;
    const size_t n = grey.size();
    for (size_t i = 0; i < n; ++i) {
        const bool light = grey.data[i] >= threshold;
        normal[i] = light ? 65535 : 0;
        inverted[i] = light ? 0 : 65535;
    }
    return out;
}

BinaryPair join_dots(const BinaryPair &pair, int stick_len)
{
    BinaryPair out;
    img_dpm_stick(out.normal.get(), pair.normal.get(), stick_len);
    img_dpm_stick(out.inverted.get(), pair.inverted.get(), stick_len);
    return out;
}

} // namespace hbx
