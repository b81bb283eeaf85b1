// The main job until the desktop program takes it over: shows what the libraries built so far do,
// on data made here, and says what it did.
#include <hbx/fmt.h>
#include <hbx/img.h>
#include <hbx/ini.h>
#include <hbx/rs.h>
#include <hbx/hist.h>
#include <hbx/dmx_plugin.h>
#include <hbx/param_tree.h>

#include <hbx/grading/grade.hpp>
#include <hbx/image/png_read.hpp>

#include <dlfcn.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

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

// One parameter node as "value [grade]" by its kind.
std::string param_text(const hbx_param &p)
{
    auto value = [](const hbx_param_value &v) {
        char buf[64];
        switch (v.type) {
        case hbx_type_int:
            std::snprintf(buf, sizeof buf, "%d", v.u.i);
            break;
        case hbx_type_double:
            std::snprintf(buf, sizeof buf, "%.*f", v.u.d.decimals, v.u.d.value);
            break;
        case hbx_type_bool:
            std::snprintf(buf, sizeof buf, "%s", v.u.b.value ? "yes" : "no");
            break;
        default:
            buf[0] = 0;
        }
        return std::string(buf);
    };
    if (!p.valid)
        return "-";
    switch (p.kind) {
    case hbx_kind_iso: {
        std::string t = p.p.iso.has_value ? value(p.p.iso.value) : "";
        if (p.p.iso.has_grade)
            t += (t.empty() ? "grade " : "  grade ") + value(p.p.iso.grade);
        return t;
    }
    case hbx_kind_base:
    case hbx_kind_percent:
        return value(p.p.base) + (p.kind == hbx_kind_percent ? " %" : "");
    case hbx_kind_dim: {
        std::string t = value(p.p.dim.value) + " um";
        if (p.p.dim.flags & HBX_DIM_SECOND)
            t += " (" + value(p.p.dim.second) + " %)";
        return t;
    }
    case hbx_kind_string:
        return std::string(p.p.string.text ? p.p.string.text : "");
    case hbx_kind_param_array:
    case hbx_kind_param_loc_array:
        return std::to_string(p.child_count) + " entries";
    default:
        return "";
    }
}

// The Data Matrix plug-in on a sample image, loaded and driven through its stand-alone test path
// as a decode manager would.
void datamatrix_sample(const char *path)
{
    std::string error;
    const auto image = hbx::read_png_grey(path, hbx::PngScale::Stored, &error);
    if (!image) {
        std::printf("datamatrix: cannot read %s: %s\n", path, error.c_str());
        return;
    }
    const int width = image->width(), height = image->height();
    const uint16_t *pixels = image->get()->data;
    void *module = dlopen(HBXDMX_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::printf("datamatrix: cannot load the plug-in: %s\n", dlerror());
        return;
    }
#define DMX_FN(name) reinterpret_cast<decltype(&name)>(dlsym(module, #name))
    const auto test_init = DMX_FN(hbxdmx_test_init);
    const auto test_decode = DMX_FN(hbxdmx_test_decode);
    const auto get_dec_info = DMX_FN(hbxdmx_get_dec_info);
    const auto get_tx_msg = DMX_FN(hbxdmx_get_tx_msg);
    const auto test_verify = DMX_FN(hbxdmx_test_verify);
    const auto get_param_list = DMX_FN(hbxdmx_get_param_list);
    const auto free_param_list = DMX_FN(hbxdmx_free_param_list);
    const auto free_handle = DMX_FN(hbxdmx_free);
#undef DMX_FN
    if (!test_init || !test_decode || !get_dec_info || !get_tx_msg || !test_verify || !get_param_list ||
        !free_param_list || !free_handle) {
        std::printf("datamatrix: the plug-in lacks an export\n");
        dlclose(module);
        return;
    }
    hbxr_info info{};
    info.width = uint16_t(width);
    info.height = uint16_t(height);
    info.pixel_size = 25.0; // micrometres per pixel on the object
    info.pixel_min = 0;
    info.pixel_max = 65535;
    const int aperture = 125; // micrometres: 0.8 X of the sample's 150 um modules

    DMXPluginHandle *h = test_init();
    test_decode(h, aperture, pixels, &info);
    int symbols = 0;
    for (int i = 0;; ++i) {
        TDecMgrDecodeInfo dec{};
        if (get_dec_info(h, &dec, i) != 0)
            break;
        ++symbols;
        std::string message(size_t(std::max(0, dec.MessageLength)), '\0');
        get_tx_msg(h, message.data(), i);
        std::printf("datamatrix: %s (%dx%d): \"%s\", module %.0f um\n", path, width, height, message.c_str(),
                    dec.ModuleSize);
    }
    if (symbols == 0)
        std::printf("datamatrix: %s (%dx%d): no symbol decoded\n", path, width, height);
    test_verify(h, aperture, pixels);
    for (int i = 0; i < symbols; ++i) {
        THBXTopLevelParam *list = nullptr;
        const int n = get_param_list(h, &list, i);
        for (int k = 0; k < n; ++k) {
            const hbx_param &p = list[k].param;
            if (p.id != hbx_param_overall || !p.p.iso.has_grade)
                continue;
            const double g = p.p.iso.grade.type == hbx_type_double ? p.p.iso.grade.u.d.value : p.p.iso.grade.u.i;
            // The letter of the grade as printed, to one decimal.
            std::printf("datamatrix: overall grade %.1f (%c)\n", g, hbx::grading::grade_letter(std::round(10 * g) / 10));
        }
        for (int k = 0; k < n; ++k) {
            const hbx_param &p = list[k].param;
            std::printf("  %-28s %s\n", hbx_param_id_name(p.id), param_text(p).c_str());
            // The fixed pattern damage is shown with its segments.
            if (p.id == hbx_param_fixed_pattern_damage)
                for (int c = 0; c < p.child_count; ++c)
                    std::printf("    %-26s %s\n", hbx_param_id_name(p.children[c].id), param_text(p.children[c]).c_str());
        }
        free_param_list(h, list, n, i);
    }
    free_handle(h);
    dlclose(module);
}

} // namespace

int main(int argc, char **argv)
{
    std::setlocale(LC_ALL, "");
    image_record();
    reed_solomon();
    ini_store();
    // Numbers of the grade report in the "C" form.
    std::setlocale(LC_NUMERIC, "C");
    datamatrix_sample(argc > 1 ? argv[1] : HBX_SAMPLE_DIR "/sample-dmx.png");
    return 0;
}
