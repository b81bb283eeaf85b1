#include <hbx/image/dpm_binarise.hpp>

#include <hbx/dpm_stick.h>
#include <hbx/threshold.h>

namespace hbx {

BinaryPair sauvola_pair(GreyView grey, int window, double k)
{
    BinaryPair out;
    const ::img src = grey.as_img();
    sauvola2(out.normal.get(), out.inverted.get(), &src, window, k);
    return out;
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
