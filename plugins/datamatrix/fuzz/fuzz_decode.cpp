// Fuzz target: small grey images through the plug-in's stand-alone decode and the read-back of
// every result. Input: byte 0 width (8 + b % 120), byte 1 height (8 + b % 120), byte 2 the module
// size in pixels for the aperture (2 + b % 14), then pixel bytes (scaled to 16 bits), repeated
// to fill the image. No input may crash, hang or let an exception out.
#include <hbx/dmx_plugin.h>

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const int w = 8 + data[0] % 120, h = 8 + data[1] % 120, ppm = 2 + data[2] % 14;
    const uint8_t *px = data + 3;
    const size_t n = size - 3;
    std::vector<uint16_t> image(size_t(w) * size_t(h));
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint16_t(px[i % n] * 257);
    hbxr_info info{};
    info.width = uint16_t(w);
    info.height = uint16_t(h);
    info.pixel_size = 10;
    info.pixel_max = 65535;
    DMXPluginHandle *hd = hbxdmx_test_init();
    if (!hd)
        return 0;
    hbxdmx_test_decode(hd, 8 * ppm, image.data(), &info);
    for (int i = 0; i < 8; ++i) {
        TDecMgrDecodeInfo d{};
        if (hbxdmx_get_dec_info(hd, &d, i) != 0)
            break;
        std::vector<char> msg(size_t(d.MessageLength > 0 ? d.MessageLength : 1));
        hbxdmx_get_tx_msg(hd, msg.data(), i);
        const int count = hbxdmx_get_dec_mod_count(hd, i);
        if (count > 0 && count < 100000) {
            std::vector<struct dpoint> centres(static_cast<size_t>(count));
            hbxdmx_get_dec_mod_centres(hd, i, centres.data(), count);
        }
    }
    hbxdmx_free(hd);
    return 0;
}
