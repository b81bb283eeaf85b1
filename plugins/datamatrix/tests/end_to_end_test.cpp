// Data Matrix symbols in images, located and decoded through the plug-in's exported interface
// only, as a decode manager drives it (the module is loaded with dlopen).
#include "host_context.h"
#include "plugin_module.h"

#include <hbx/blur.h>
#include <hbx/ini.h>
#include <hbx/photo_render.h>
#include <hbx/symbol_render.h>

#include <hbx/image/png_read.hpp>
#include <hbx/test_files.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Api {
    explicit Api(const Module &m)
        : init(HBX_FN(m, hbxdmx_init)), test_init(HBX_FN(m, hbxdmx_test_init)),
          set_callbacks(HBX_FN(m, hbxdmx_set_callbacks)), decode(HBX_FN(m, hbxdmx_decode)),
          decode_stick(HBX_FN(m, hbxdmx_decode_stick)),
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
    decltype(&hbxdmx_decode_stick) decode_stick;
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
    void SetUp() override { ASSERT_TRUE(module.loaded()) << module.error(); }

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

// A symbol on a label full of bar codes, PDF417 and printed marks, which offer many Ls that are
// no symbol (most in the same few places): the symbol is read all the same, and nothing else.
TEST_F(EndToEnd, SymbolAmongBarCodesAndText)
{
    namespace t = hbx::test;
    const t::Symbol dm = dataMatrix("among bars 0123456789");
    const t::Symbol others[] = {t::make_symbol(BARCODE_CODE128, "HBX-0123456789-ABC"),
                                t::make_symbol(BARCODE_EANX, "4006381333931"),
                                t::make_symbol(BARCODE_PDF417, "PDF417 label text 0123456789 HBX"),
                                t::make_symbol(BARCODE_CODABAR, "A40156B")};
    const double xs[] = {170, 560, 180, 560}, ys[] = {120, 120, 430, 440};
    std::vector<std::pair<const t::Symbol *, t::Placement>> drawn;
    for (size_t k = 0; k < 4; ++k)
        drawn.emplace_back(&others[k], t::Placement{.cx = xs[k], .cy = ys[k], .ppm = k == 2 ? 2.0 : 3.0,
                                                    .angle_deg = k % 2 == 0 ? 3.0 : 90.0, .quiet_zone = 10});
    drawn.emplace_back(&dm, t::Placement{.cx = 370, .cy = 280, .ppm = 5, .angle_deg = 8});
    t::Scene scene{.width = 720, .height = 560, .background = 52000, .blur_sigma = 0.6, .noise_sigma = 300,
                   .seed = 7, .supersample = 2};
    t::Rendered paper = t::render(scene, drawn);
    t::print_clutter(paper.image, paper.geometry, 2, 160, 11);
    const auto got = decodeImage(*paper.image.get(), 10, 0, 5);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, "among bars 0123456789");
}

// Symbols photographed at a slant, the far side 0.8 or 0.7 of the near one: the clock tracks do
// not run parallel to the legs across from them, so the open sides are turned to find them.
TEST_F(EndToEnd, SymbolsPhotographedInPerspective)
{
    namespace t = hbx::test;
    struct Case {
        int n;             // the message's number
        double angle, tilt; // symbol turn and the direction of the far side, in degrees
        int padding;       // characters added to the message (the symbol's size)
        double far = 0.8;  // the far side's scale
    };
    // Rectangles of 12 x 26 modules have no padding.
    const Case cases[] = {
        {11, 134, 178, 18}, {21, 252, 81, 6}, {25, 334, 18, 6}, {26, 358, 7, 12},
        {29, 257, 305, 6},  {30, 230, 46, 12}, {4, 280, 49, 0},  {28, 225, 303, 0},
        // Read by the size their own tracks give, after a slow search that failed on another
        // size: that size must not stay behind.
        {18, 174, 238, 12}, {57, 99, 18, 6}, {115, 282, 5, 18, 0.7},
        // Each side's turn refined by a half step.
        {42, 69, 280, 12}, {97, 90, 359, 6}, {17, 79, 14, 6, 0.7},
        // Rectangles whose short track alone was seen before the turns.
        {16, 77, 325, 0}, {92, 335, 314, 0, 0.7}};
    for (const Case &k : cases) {
        const std::string data = "SLANT " + std::to_string(k.n * 7919 % 100000) + " ABCDEFGH" +
                                 std::string(size_t(k.padding), 'x');
        SCOPED_TRACE(data);
        const t::Symbol s = dataMatrix(data);
        ASSERT_EQ(s.rows == 12, k.padding == 0);
        const t::Placement p{.cx = 400, .cy = 300, .ppm = 5, .angle_deg = k.angle, .quiet_zone = 4,
                             .dark = 8000, .light = 50000};
        const t::Scene scene{.width = 800, .height = 600, .background = 50000, .seed = uint32_t(k.n + 1),
                             .supersample = 3};
        const t::Rendered paper = t::render(scene, {{&s, p}});
        t::Photo photo;
        photo.far_scale = k.far;
        photo.tilt_deg = k.tilt;
        photo.extent = (s.cols + 8) * p.ppm * std::sqrt(2.0);
        photo.blur_sigma = 0.6;
        photo.noise_sigma = 400;
        photo.jpeg_quality = 85;
        photo.seed = uint32_t(k.n + 1);
        const t::Image im = t::photograph(paper.image, photo);
        // The aperture of a station set up for the far side's modules.
        const auto got = decodeImage(*im.get(), 10, 35);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].message, data);
    }
}

// Every size once; rotation, scale, polarity, blur and noise spread over the sizes.
TEST_F(EndToEnd, EverySizeWithVariations)
{
    const double angles[] = {0, 90, 180, 270, 17, 33, 0, 8};
    const double ppms[] = {3, 4, 5, 6, 8, 12};
    int failures = 0;
    for (int size = 1; size <= 48; ++size) {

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

std::filesystem::path samplesDir()
{
    return hbx::test::shared_samples_dir() / "datamatrix";
}

// The photograph as a station's decode manager hands it to the decode at full size: filtered by
// the measuring aperture, a Gaussian of sigma aperture / pixel size / 4 (its default settings, on a
// reader whose optics blur less than the aperture).
hbx::OwnedImg apertureFiltered(const img &raw, int apertureUm, double pixelSizeUm)
{
    hbx::OwnedImg out(raw.width, raw.height);
    gauss_blur(&raw, out.get(), nullptr, apertureUm / pixelSizeUm / 4);
    return out;
}

// Photographs: printed symbols in uneven light, a label with its text beside the symbol, and a
// dot-peened mark on scratched metal.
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
        const auto im = hbx::read_png_grey((dir / k.file).string(), hbx::PngScale::Linear);
        ASSERT_TRUE(im);
        const auto got = decodeImage(*im->get(), 10, 0, k.ppm);
        EXPECT_EQ(got.size(), 1u);
        if (!got.empty()) {
            EXPECT_EQ(got[0].message, k.message);
        }
    }

    // The dot-peened mark (modules of about 26.5 pixels, dots of 15 to 25 pixels). Its outline
    // comes back in the photograph's pixels with the quiet-zone ring: the mark spans about x
    // 190 .. 570, the ring a module more each way.
    const auto photo = hbx::read_png_grey((dir / "dpm-dot-peen.png").string(), hbx::PngScale::Linear);
    ASSERT_TRUE(photo);
    const int w = photo->width(), h = photo->height();
    const hbx::GreyView px = photo->view();
    const auto expectSpan = [&](const iquad &q, int left, int right, int tolerance) {
        int minX = w, maxX = 0;
        for (const ipoint &p : q.p) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
        }
        EXPECT_NEAR(minX, left, tolerance);
        EXPECT_NEAR(maxX, right, tolerance);
    };
    // One decode of a context with the photograph as its raw image and `filtered` as its
    // aperture-filtered one, by `run`; the message of its only symbol.
    const auto stationDecode = [&](const uint16_t *filtered, auto run) -> std::string {
        HostContext host(w, h, 10.0);
        host.raw.assign(px.data, px.data + px.size());
        host.filtered.assign(filtered, filtered + px.size());
        DMXPluginHandle *hd = api.init(&host.ctx, 0, "dmx", nullptr);
        EXPECT_NE(hd, nullptr);
        g_areas.clear();
        api.set_callbacks(hd, nullptr, record_area);
        run(hd);
        TDecMgrDecodeInfo d{};
        std::string msg;
        if (api.get_dec_info(hd, &d, 0) == 0) {
            msg.assign(size_t(d.MessageLength), '\0');
            api.get_tx_msg(hd, msg.data(), 0);
        }
        EXPECT_NE(api.get_dec_info(hd, &d, 1), 0);
        api.free(hd);
        EXPECT_EQ(g_areas.size(), 1u);
        return msg;
    };

    // Reduced: shrunk by three and box-blurred, the dots join into the L.
    EXPECT_EQ(stationDecode(px.data, [&](DMXPluginHandle *hd) { api.decode_big(hd); }), "TELESIS1");
    if (!g_areas.empty())
        expectSpan(g_areas[0], 170, 590, 30);

    // Full size: unfiltered, the scratched and speckled outline of each dot ends every edge walk
    // at the gap to the next dot, short of a leg; through the measuring aperture the dots' outline
    // smooths into the L. A station's apertures of 0.5 to 0.8 of the module read the mark through
    // the stand-alone decode of the filtered pixels, and through the station's decode, which takes
    // the context's filtered image.
    for (const int aperture : {130, 160, 210}) {
        SCOPED_TRACE(aperture);
        const hbx::OwnedImg filtered = apertureFiltered(*photo->get(), aperture, 10);
        const auto got = decodeImage(*filtered.get(), 10, aperture);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].message, "TELESIS1");
        expectSpan(got[0].outline, 164, 596, 15);
    }
    const hbx::OwnedImg filtered = apertureFiltered(*photo->get(), 160, 10);
    EXPECT_EQ(stationDecode(filtered.view().data, [&](DMXPluginHandle *hd) { api.decode(hd, 160, nullptr); }),
              "TELESIS1");
    if (!g_areas.empty())
        expectSpan(g_areas[0], 164, 596, 15);
}

} // namespace

namespace {

int g_continues = 0;
// Goes on until the first symbol has been reported, then says stop.
int stopAfterFirst(DecodeContext *, int)
{
    ++g_continues;
    return g_areas.empty() ? 1 : 0;
}

double distance(ipoint p, struct dpoint q)
{
    return std::hypot(p.x - q.x, p.y - q.y);
}

// Several symbols in one image: one result each, outlines (quiet-zone ring included, so one
// module outside the symbol) within a module of the truth; a continue callback that says stop
// after the first symbol leaves exactly one result.
TEST_F(EndToEnd, SeveralSymbolsInOneImage)
{
    const hbx::test::Symbol a = dataMatrix("first one"), b = dataMatrix("second, a little longer"),
                            c = dataMatrix("third 333333");
    hbx::test::Scene scene;
    scene.width = 640;
    scene.height = 480;
    scene.blur_sigma = 0.6;
    scene.noise_sigma = 400;
    const double ppm = 5;
    std::vector<std::pair<const hbx::test::Symbol *, hbx::test::Placement>> placed;
    const double at[3][3] = {{150, 130, 0}, {460, 150, 90}, {300, 350, 20}};
    const hbx::test::Symbol *syms[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        hbx::test::Placement p;
        p.cx = at[i][0];
        p.cy = at[i][1];
        p.angle_deg = at[i][2];
        p.ppm = ppm;
        placed.emplace_back(syms[i], p);
    }
    const hbx::test::Rendered r = hbx::test::render(scene, placed);
    auto got = decodeImage(*r.image.get(), 10, 0, ppm);
    ASSERT_EQ(got.size(), 3u);
    const char *messages[3] = {"first one", "second, a little longer", "third 333333"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(messages[i]);
        int k = 0;
        while (k < 3 && got[size_t(k)].message != messages[i])
            ++k;
        ASSERT_LT(k, 3);
        // The true outline grown by one module: the ring around the symbol.
        const hbx::test::Geometry &g = r.geometry[size_t(i)];
        const struct dpoint truth[4] = {g.to_image(-1, -1), g.to_image(g.cols + 1, -1), g.to_image(g.cols + 1, g.rows + 1),
                                 g.to_image(-1, g.rows + 1)};
        for (const ipoint &p : got[size_t(k)].outline.p) {
            double nearest = 1e9;
            for (const struct dpoint &t : truth)
                nearest = std::min(nearest, distance(p, t));
            EXPECT_LT(nearest, ppm + 1);
        }
    }

    // Stop after the first symbol.
    hbxr_info info{};
    info.width = uint16_t(r.image.width());
    info.height = uint16_t(r.image.height());
    info.pixel_size = 10;
    info.pixel_max = 65535;
    DMXPluginHandle *h = api.test_init();
    g_continues = 0;
    api.set_callbacks(h, stopAfterFirst, record_area);
    g_areas.clear();
    api.test_decode(h, 40, r.image.get()->data, &info);
    TDecMgrDecodeInfo d{};
    EXPECT_EQ(api.get_dec_info(h, &d, 0), 0);
    EXPECT_NE(api.get_dec_info(h, &d, 1), 0);
    EXPECT_EQ(g_areas.size(), 1u);
    api.free(h);
}

} // namespace

namespace {

// The context path as the decode manager drives it: the reduced decode of a large image gives
// outlines and module centres in full-image pixels, and the plain decode reads the same symbol.
TEST_F(EndToEnd, ContextPathAndReducedDecodeOfALargeImage)
{
    const hbx::test::Symbol s = dataMatrix("reduced by three", 5); // 18x18
    hbx::test::Scene scene;
    scene.width = 1280;
    scene.height = 1024;
    scene.blur_sigma = 1.0;
    scene.noise_sigma = 400;
    scene.supersample = 2;
    const double ppm = 24;
    hbx::test::Placement p;
    p.cx = 700;
    p.cy = 480;
    p.ppm = ppm;
    p.angle_deg = 10;
    const hbx::test::Rendered r = hbx::test::render(scene, {{&s, p}});
    const hbx::test::Geometry &g = r.geometry[0];

    HostContext host(1280, 1024, 10.0);
    std::memcpy(host.raw.data(), r.image.get()->data, host.raw.size() * 2);
    host.filtered = host.raw;
    std::unique_ptr<ini, void (*)(ini *)> store(ini_parse("[dmx]\nscale=3\n"), ini_free);
    ASSERT_NE(store, nullptr);
    host.ctx.store = store.get();
    DMXPluginHandle *h = api.init(&host.ctx, 0, "dmx", nullptr);
    ASSERT_NE(h, nullptr);
    g_areas.clear();
    api.set_callbacks(h, nullptr, record_area);
    api.decode_big(h);
    ASSERT_EQ(g_areas.size(), 1u);
    TDecMgrDecodeInfo d{};
    ASSERT_EQ(api.get_dec_info(h, &d, 0), 0);
    std::string msg(size_t(d.MessageLength), '\0');
    api.get_tx_msg(h, msg.data(), 0);
    EXPECT_EQ(msg, "reduced by three");

    // The outline is the ring's outer boundary: one module outside the symbol.
    const struct dpoint truth[4] = {g.to_image(-1, -1), g.to_image(g.cols + 1, -1), g.to_image(g.cols + 1, g.rows + 1),
                                    g.to_image(-1, g.rows + 1)};
    for (const ipoint &q : g_areas[0].p) {
        double nearest = 1e9;
        for (const struct dpoint &t : truth)
            nearest = std::min(nearest, distance(q, t));
        EXPECT_LT(nearest, ppm) << q.x << "," << q.y;
    }
    // Module centres row by row from the ring beside the bottom leg, in full-image pixels.
    const int count = api.get_dec_mod_count(h, 0);
    ASSERT_EQ(count, (s.rows + 2) * (s.cols + 2));
    std::vector<struct dpoint> centres(static_cast<size_t>(count));
    ASSERT_EQ(api.get_dec_mod_centres(h, 0, centres.data(), count), 0);
    const int C = s.cols + 2;
    double worst = 0;
    for (int row = 1; row <= s.rows; ++row)
        for (int col = 1; col <= s.cols; ++col) {
            const struct dpoint t = g.module_centre(s.rows - row, col - 1), c = centres[size_t(row * C + col)];
            worst = std::max(worst, std::hypot(t.x - c.x, t.y - c.y));
        }
    EXPECT_LT(worst, 0.4 * ppm);

    // The full-resolution decode through the context finds the same symbol.
    g_areas.clear();
    EXPECT_EQ(api.decode(h, int(0.8 * ppm * 10), nullptr), 0);
    ASSERT_EQ(api.get_dec_info(h, &d, 0), 0);
    EXPECT_EQ(d.MessageLength, 16);
    api.free(h);
}


// A dot-peened mark (separate round dots on a grey part) through the DPM pass of the context: the
// stick images join the dots, the mark is read from the DPM image at full resolution.
TEST_F(EndToEnd, DottedSymbolThroughTheStickPass)
{
    const hbx::test::Symbol s = dataMatrix("DOT 0815", 0);
    const double ppm = 9;
    hbx::test::Placement p;
    p.ppm = ppm;
    p.angle_deg = 6;
    p.dots = true;
    p.dot_diameter = 0.65;
    p.dark = 14000;
    p.light = 42000;
    hbx::test::Scene scene;
    scene.blur_sigma = 0.8;
    scene.noise_sigma = 600;
    scene.seed = 5;
    const hbx::test::Rendered r = hbx::test::render_single(s, p, scene, 3 * ppm);
    const int w = r.image.width(), hgt = r.image.height();
    HostContext host(w, hgt, 10.0);
    std::memcpy(host.raw.data(), r.image.get()->data, host.raw.size() * 2);
    host.filtered = host.raw;
    host.dpm = host.raw;
    host.ctx.dpm_ref.reference = 0.5;
    DMXPluginHandle *h = api.init(&host.ctx, 0, "dmx", nullptr);
    ASSERT_NE(h, nullptr);
    g_areas.clear();
    api.set_callbacks(h, nullptr, record_area);
    EXPECT_EQ(api.decode_stick(h, int(0.8 * ppm * 10), nullptr), 0);
    TDecMgrDecodeInfo d{};
    ASSERT_EQ(api.get_dec_info(h, &d, 0), 0);
    std::string msg(size_t(d.MessageLength), '\0');
    api.get_tx_msg(h, msg.data(), 0);
    EXPECT_EQ(msg, "DOT 0815");
    EXPECT_EQ(g_areas.size(), 1u);
    api.free(h);
}

} // namespace

namespace {

// Fixtures of our own making: perspective, uneven light with a hot spot, ink spread with voids
// and a scratch, and dot-printed modules at low contrast.
TEST_F(EndToEnd, HardRenderedFixtures)
{
    struct Case {
        const char *file;
        double ppm;
        const char *message;
    };
    const Case cases[] = {
        {"perspective_20x20.png", 6, "perspective 2468"},
        {"uneven_light_24x24.png", 5, "uneven light 13579"},
        {"print_defects_26x26.png", 5, "print defects 97531"},
        {"low_contrast_dots_18x18.png", 7, "low contrast"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.file);
        const auto im = hbx::read_png_grey(std::string(HBX_TEST_DATA) + "/" + k.file, hbx::PngScale::Linear);
        ASSERT_TRUE(im);
        const auto got = decodeImage(*im->get(), 10, 0, k.ppm);
        EXPECT_EQ(got.size(), 1u);
        if (!got.empty()) {
            EXPECT_EQ(got[0].message, k.message);
        }
    }
}

} // namespace

namespace {

// A large symbol whose first decode attempts fail used to be reported again and again: a failed
// attempt left its module count behind, a later attempt answered "decoded" without a message,
// and every find-next stored the same unmeasured result. One result, with the message.
TEST_F(EndToEnd, SymbolAfterFailedAttemptsIsReportedOnce)
{
    const std::string data = "Size 23 of the table";
    const hbx::test::Symbol s = dataMatrix(data, 23); // 132x132
    hbx::test::Placement p;
    p.ppm = 5;
    p.angle_deg = 8;
    hbx::test::Scene scene;
    scene.blur_sigma = 0.5;
    scene.noise_sigma = 300;
    scene.seed = 23;
    scene.supersample = 3;
    const hbx::test::Rendered r = hbx::test::render_single(s, p, scene, 20);
    const auto got = decodeImage(*r.image.get(), 10, 0, p.ppm);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, data);
}

} // namespace

namespace {

// Large clean modules read with an aperture small for them: the bands beside a leg then cover only
// the symbol's first data row or column, which may be nearly all dark or all light; no refusal of
// an L may take that for a wide bar or for the flat bands beside a bar code's bars.
TEST_F(EndToEnd, LargeModulesWhateverTheDataBesideTheLegs)
{
    hbx::test::Scene scene;
    scene.width = 640;
    scene.height = 480;
    scene.supersample = 3;
    // The message read from its symbol in the middle of the scene, with each aperture (in um, at
    // 10 um a pixel).
    const auto readAt = [&](const char *message, double ppm, std::initializer_list<int> apertures) {
        const hbx::test::Symbol s = dataMatrix(message);
        hbx::test::Placement at;
        at.cx = 320;
        at.cy = 240;
        at.ppm = ppm;
        at.dark = 4000;
        at.light = 52000;
        const hbx::test::Rendered r = hbx::test::render(scene, {{&s, at}});
        for (const int aperture : apertures) {
            const auto got = decodeImage(*r.image.get(), 10, aperture, ppm);
            ASSERT_EQ(got.size(), 1u) << message << " at " << ppm << " px a module, aperture " << aperture;
            EXPECT_EQ(got[0].message, message);
        }
    };
    // The last five have such a row or column beside a leg; apertures of 2 and 4 pixels.
    for (const char *message :
         {"REPORT MODE 56", "SCAN 54", "0123456789", "WLSYJXBXGZMQ", "HQOFJBMVKS", "SBOW", "XG", "EQY"})
        for (const double ppm : {8.0, 12.0})
            readAt(message, ppm, {20, 40});
    // Modules wider than the finder's gap length (7.5 apertures) are read with an aperture that
    // fits them: 20 px modules with a 16 px aperture.
    for (const char *message : {"REPORT MODE 56", "SCAN 54", "XG"})
        readAt(message, 20, {160});
}

} // namespace
