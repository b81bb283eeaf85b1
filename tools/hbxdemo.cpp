// The main job until the desktop program takes it over: shows what the libraries built so far do,
// on data made here, and says what it did.
#include <hbx/fmt.h>
#include <hbx/img.h>
#include <hbx/ini.h>
#include <hbx/rs.h>
#include <hbx/hist.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

namespace {

void image_record()
{
    img im{};
    img_alloc(&im, 64, 48);
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            im.data[x + y * im.width] = uint16_t(((x / 8 + y / 8) % 2) ? 52000 : 9000);
    img padded{}, back{};
    img_pad(&padded, &im, 5);
    img_crop(&back, &padded, 5);
    bool same = back.width == im.width && back.height == im.height;
    for (int i = 0; same && i < im.width * im.height; ++i)
        same = back.data[i] == im.data[i];
    std::printf("image: %dx%d checkerboard padded to %dx%d and cropped back %s\n", im.width,
                im.height, padded.width, padded.height, same ? "unchanged" : "DIFFERENT");

    uint64_t count = 0;
    uint32_t *h = hist_new_from_img(&im, nullptr, nullptr, &count);
    const int t = otsu_hist(h, HIST_BINS, count);
    std::printf("image: Otsu threshold of the checkerboard %d (dark 9000, light 52000)\n", t);
    std::free(h);
    img_free(&back);
    img_free(&padded);
    img_free(&im);
}

// The ISO/IEC 16022 example symbol "123456": data 142 164 186, check 114 25 5 88 102.
void reed_solomon()
{
    rs_codec *rs = nullptr;
    rs_init_dmx(&rs, 8, 3);
    int word[8] = {142, 164, 186, 0, 0, 0, 0, 0};
    rs_encode(rs, word, word + 3);
    std::printf("reed-solomon: check codewords of 142 164 186:");
    for (int i = 3; i < 8; ++i)
        std::printf(" %d", word[i]);
    std::printf("\n");
    int damaged[8];
    std::copy(word, word + 8, damaged);
    damaged[0] = 7;
    damaged[6] = 200;
    const int n = rs_decode(rs, damaged);
    int pos[8], val[8];
    if (n > 0)
        rs_get_corrections(rs, pos, val);
    std::printf("reed-solomon: two damaged codewords, decoder corrected %d:", n);
    for (int i = 0; i < n; ++i)
        std::printf(" [%d]=%d", pos[i], val[i]);
    std::printf("\n");
    rs_free(rs);
}

void ini_store()
{
    ini *s = ini_new();
    ini_set_double(s, "DMX", "aperture", 0.8);
    ini_set_int(s, "DMX", "modarray", 55);
    char *text = ini_to_str(s);
    ini *back = ini_parse(text);
    std::printf("ini: wrote [DMX] aperture and modarray, read back %.3f and %d\n",
                ini_get_double(back, "DMX", "aperture", -1), ini_get_int(back, "dmx", "MODARRAY", -1));
    std::free(text);
    ini_free(back);
    ini_free(s);
}

} // namespace

int main()
{
    std::setlocale(LC_ALL, "");
    image_record();
    reed_solomon();
    ini_store();
    return 0;
}
