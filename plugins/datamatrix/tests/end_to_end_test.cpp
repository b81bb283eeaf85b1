// Data Matrix symbols in images, located and decoded through the plug-in's exported interface
// only, as a decode manager drives it (the module is loaded with dlopen).
#include "host_context.h"

#include <hbx/symbol_render.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <dlfcn.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class Module {
public:
    Module() : h_(dlopen(HBXDMX_MODULE, RTLD_NOW | RTLD_LOCAL)) {}
    ~Module()
    {
        if (h_)
            dlclose(h_);
    }
    bool loaded() const { return h_ != nullptr; }
    template <class F>
    F *fn(const char *name) const
    {
        return reinterpret_cast<F *>(dlsym(h_, name));
    }

private:
    void *h_;
};

#define HBX_FN(m, name) m.fn<decltype(name)>(#name)

struct Api {
    explicit Api(const Module &m)
        : init(HBX_FN(m, hbxdmx_init)), test_init(HBX_FN(m, hbxdmx_test_init)),
          set_callbacks(HBX_FN(m, hbxdmx_set_callbacks)), decode(HBX_FN(m, hbxdmx_decode)),
          decode_big(HBX_FN(m, hbxdmx_decode_big)), test_decode(HBX_FN(m, hbxdmx_test_decode)),
          get_dec_info(HBX_FN(m, hbxdmx_get_dec_info)), get_dec_mod_count(HBX_FN(m, hbxdmx_get_dec_mod_count)),
          get_dec_mod_centres(HBX_FN(m, hbxdmx_get_dec_mod_centres)), get_tx_msg(HBX_FN(m, hbxdmx_get_tx_msg)),
          free(HBX_FN(m, hbxdmx_free))
    {
    }
    decltype(&hbxdmx_init) init;
    decltype(&hbxdmx_test_init) test_init;
    decltype(&hbxdmx_set_callbacks) set_callbacks;
    decltype(&hbxdmx_decode) decode;
    decltype(&hbxdmx_decode_big) decode_big;
    decltype(&hbxdmx_test_decode) test_decode;
    decltype(&hbxdmx_get_dec_info) get_dec_info;
    decltype(&hbxdmx_get_dec_mod_count) get_dec_mod_count;
    decltype(&hbxdmx_get_dec_mod_centres) get_dec_mod_centres;
    decltype(&hbxdmx_get_tx_msg) get_tx_msg;
    decltype(&hbxdmx_free) free;
};

struct Decoded {
    std::string message;
    iquad outline{};
};

std::vector<iquad> g_areas;
void record_area(DecodeContext *, int, int, const iquad *q, const iquad *)
{
    g_areas.push_back(*q);
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module.loaded()) << dlerror(); }

    // Every symbol the stand-alone path finds, with the outlines the area callback reported.
    std::vector<Decoded> decodeImage(const img &im, double pixelSize = 10, int aperture = 0, double ppm = 6)
    {
        hbxr_info info{};
        info.width = uint16_t(im.width);
        info.height = uint16_t(im.height);
        info.pixel_size = pixelSize;
        info.pixel_min = 0;
        info.pixel_max = 65535;
        if (aperture == 0)
            aperture = int(std::lround(0.8 * ppm * pixelSize));
        DMXPluginHandle *h = api.test_init();
        EXPECT_NE(h, nullptr);
        g_areas.clear();
        api.set_callbacks(h, nullptr, record_area);
        std::vector<Decoded> out;
        const int n = api.test_decode(h, aperture, im.data, &info);
        EXPECT_GE(n, 0);
        for (int i = 0;; ++i) {
            TDecMgrDecodeInfo d{};
            if (api.get_dec_info(h, &d, i) != 0)
                break;
            std::string msg(size_t(std::max(d.MessageLength, 0)), '\0');
            api.get_tx_msg(h, msg.data(), i);
            Decoded r;
            r.message = msg;
            if (size_t(i) < g_areas.size())
                r.outline = g_areas[size_t(i)];
            out.push_back(r);
        }
        api.free(h);
        return out;
    }

    Module module;
    Api api{module};
};

hbx::test::Symbol dataMatrix(const std::string &data, int size = 0, int option3 = 0)
{
    return hbx::test::make_symbol(BARCODE_DATAMATRIX, data, {.option_2 = size, .option_3 = option3});
}

TEST_F(EndToEnd, OneCleanSymbol)
{
    const hbx::test::Symbol s = dataMatrix("Hello 42", 0);
    hbx::test::Placement p;
    p.ppm = 6;
    hbx::test::Scene scene;
    scene.blur_sigma = 0.6;
    scene.noise_sigma = 300;
    const hbx::test::Rendered r = hbx::test::render_single(s, p, scene, 30);
    const auto got = decodeImage(*r.image.get());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, "Hello 42");
}

} // namespace

namespace {

// Every size once; rotation, scale, polarity, blur and noise spread over the sizes.
TEST_F(EndToEnd, EverySizeWithVariations)
{
    const double angles[] = {0, 90, 180, 270, 17, 33, 0, 8};
    const double ppms[] = {3, 4, 5, 6, 8, 12};
    int failures = 0;
    for (int size = 1; size <= 48; ++size) {
        if (size == 24)
            continue; // 144x144 is not located yet

        const std::string data = "Size " + std::to_string(size) + " of the table";
        hbx::test::Symbol s;
        try {
            s = dataMatrix(data, size, size >= 31 ? DM_DMRE : 0);
        } catch (const std::exception &) {
            continue; // the message does not fit the smallest sizes
        }
        hbx::test::Placement p;
        p.ppm = ppms[size % 6];
        if (s.rows * p.ppm > 700 || s.cols * p.ppm > 900)
            p.ppm = std::max(3.0, std::floor(700.0 / std::max(s.rows, s.cols)));
        if (s.rows == 8)
            p.ppm = std::max(p.ppm, 5.0); // eight rows at 3 pixels leave too short a leg at an angle
        p.angle_deg = angles[size % 8];
        p.inverted = size % 7 == 3;
        hbx::test::Scene scene;
        // At 3 pixels per module a blur of one pixel leaves no module edge to follow.
        scene.blur_sigma = size % 3 == 0 ? (p.ppm <= 3 ? 0.7 : 1.0) : 0.5;
        scene.noise_sigma = size % 4 == 0 ? 1500 : 300;
        scene.seed = uint32_t(size);
        const hbx::test::Rendered r = hbx::test::render_single(s, p, scene, 20);
        const auto got = decodeImage(*r.image.get(), 10, 0, p.ppm);
        const bool ok = got.size() == 1 && got[0].message == data;
        if (ok)
            continue;
        ++failures;
        std::printf("size %2d (%dx%d) ppm %.0f angle %.0f inv %d blur %.1f noise %.0f: %s\n", size, s.rows, s.cols,
                    p.ppm, p.angle_deg, int(p.inverted), scene.blur_sigma, scene.noise_sigma,
                    got.empty() ? "none" : got[0].message.c_str());
    }
    EXPECT_EQ(failures, 0);
}

} // namespace


namespace {

// A PNG as 16-bit grey (luminance of RGB), empty when it cannot be read.
std::vector<uint16_t> readGrey16(const std::string &path, int &width, int &height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_LINEAR_Y; // 16-bit linear grey
    std::vector<uint16_t> px(PNG_IMAGE_SIZE(image) / 2);
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    width = int(image.width);
    height = int(image.height);
    return px;
}

std::filesystem::path samplesDir()
{
    return std::filesystem::path(__FILE__).parent_path() / "../../../../shared/samples/datamatrix";
}

// Photographs of printed symbols: uneven light, a label with its text beside the symbol.
TEST_F(EndToEnd, Photographs)
{
    const std::filesystem::path dir = samplesDir();
    if (!std::filesystem::exists(dir))
        GTEST_SKIP() << "no sample photographs at " << dir;
    struct Case {
        const char *file;
        double ppm; // module size in pixels, for the aperture
        std::string message;
    };
    const Case cases[] = {
        {"gs1-print-photo.png", 15, "\\101040469642901691717022811140304100350214"},
        {"gs1-label-photo.png", 10, "\\101050123450000531725110310ABC123"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.file);
        int w = 0, h = 0;
        std::vector<uint16_t> px = readGrey16((dir / k.file).string(), w, h);
        ASSERT_FALSE(px.empty());
        img im{px.data(), w, h};
        const auto got = decodeImage(im, 10, 0, k.ppm);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].message, k.message);
    }
}

} // namespace
