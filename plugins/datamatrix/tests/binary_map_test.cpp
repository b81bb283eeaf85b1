// Binary maps of rendered Data Matrix symbols: every module centre must read the colour the
// encoder gave it, in both polarities, for global and Sauvola maps, printed and dot-peened.
#include "grid/bitmap.h"
#include "grid/module.h"
#include "image/binarisation.h"
#include "image/binary_map.h"
#include "image/grey_levels.h"
#include "image/transitions.h"

#include "core/dmx_status.h"
#include "stage_result.h"

#include <hbx/symbol_render.h>

#include <hbx/test_status.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

using hbx::test::statusOf;

namespace hbx::dmx {
namespace {

// Keys and values of an INI section for readBinarisationSettings.
struct FakeSection {
    std::map<std::string, double> values;
    bool get_bool(const char *k, bool d) const { return values.count(k) ? values.at(k) != 0 : d; }
    double get_double(const char *k, double d) const { return values.count(k) ? values.at(k) : d; }
    int get_int(const char *k, int d) const { return values.count(k) ? int(values.at(k)) : d; }
};

// The same through the decoder's settings interface.
struct SectionSettings final : Settings {
    FakeSection section;
    int get_int(const char *k, int d) const override { return section.get_int(k, d); }
    double get_double(const char *k, double d) const override { return section.get_double(k, d); }
    bool get_bool(const char *k, bool d) const override { return section.get_bool(k, d); }
    std::string get_string(const char *, const char *d) const override { return d; }
};

// The renderer puts pixel centres at +0.5; the decoder at whole numbers.
Point toDecoder(struct dpoint p)
{
    return {p.x - 0.5, p.y - 0.5};
}

const test::Symbol &dataMatrix()
{
    static const test::Symbol s = test::make_symbol(BARCODE_DATAMATRIX, "Binary map 0123456789");
    return s;
}

// A decoder's grey levels and map over one rendered image, with its tuning statics restored.
struct Decoded {
    test::Rendered rendered;
    GreyArray grey{0, 65535};
    SearchRegion region;
    std::unique_ptr<VirtualBWMap> map;
    BinarisationSettings settings;
    double aperturePx;

    Decoded(test::Rendered r, double ppm, bool sauvola, int stick) : rendered(std::move(r)), aperturePx(0.8 * ppm)
    {
        // 10 um pixels and an aperture of 0.8 module, as a reader would have.
        FakeSection ini;
        ini.values["sauvolaDecode"] = sauvola;
        settings = valueOf(readBinarisationSettings(ini, aperturePx * 10, 10));
        grey.setDpmReference(0, 0, 0, 0, stick);
        grey.setGradingFlags(settings.continuousGrading);
    }
    ModuleImage image() const { return {&grey, map.get()}; }
    uint16_t width() const { return uint16_t(rendered.image.width()); }
    uint16_t height() const { return uint16_t(rendered.image.height()); }
    const uint16_t *pixels() const { return rendered.image.get()->data; }
    void wholeImage() { expectOk(makeBinaryMap(grey, region, map, settings, aperturePx, width(), height(), pixels())); }
    // The symbol's outline grown by one module of quiet zone.
    void setSymbolRegion()
    {
        const test::Geometry &g = rendered.geometry[0];
        const std::array<struct dpoint, 4> c{g.to_image(-1, -1), g.to_image(g.cols + 1, -1),
                                             g.to_image(g.cols + 1, g.height + 1), g.to_image(-1, g.height + 1)};
        iquad q;
        for (size_t i = 0; i < 4; ++i) {
            const Point p = rounded(toDecoder(c[i]));
            q.p[i] = {int(p.x), int(p.y)};
        }
        region.set(q);
    }
    // Module centres whose map state differs from the encoder's colour.
    int wrongModules(bool raw) const
    {
        const test::Symbol &s = dataMatrix();
        const test::Geometry &g = rendered.geometry[0];
        int wrong = 0;
        for (int r = 0; r < s.rows; ++r)
            for (int c = 0; c < s.cols; ++c) {
                const Point p = toDecoder(g.module_centre(r, c));
                const int8_t st = valueOf(raw ? map->rawState(p) : map->state(p));
                wrong += st != (s.dark(r, c) ? kStateDark : kStateLight);
            }
        return wrong;
    }
    int wrongModuleStates() const
    {
        const test::Symbol &s = dataMatrix();
        const test::Geometry &g = rendered.geometry[0];
        int wrong = 0;
        for (int r = 0; r < s.rows; ++r)
            for (int c = 0; c < s.cols; ++c) {
                const int8_t st = valueOf(grey.moduleState(*map, toDecoder(g.module_centre(r, c))));
                wrong += st != (s.dark(r, c) ? kStateDark : kStateLight);
            }
        return wrong;
    }
};

struct RenderCase {
    const char *name;
    bool inverted;
    bool dots;
    bool sauvola;
    int stick;
    double ppm;
    double angle;
    double blur;
    double noise;
};

test::Rendered renderCase(const RenderCase &c)
{
    test::Placement p;
    p.ppm = c.ppm;
    p.angle_deg = c.angle;
    p.inverted = c.inverted;
    p.dots = c.dots;
    p.dot_diameter = 0.7;
    test::Scene scene;
    scene.blur_sigma = c.blur;
    scene.noise_sigma = c.noise;
    scene.seed = 7;
    return test::render_single(dataMatrix(), p, scene, 3 * c.ppm);
}

TEST(BinaryMap, EveryModuleCentreReadsItsColour)
{
    const RenderCase cases[] = {
        {"printed global", false, false, false, -1, 6, 0, 0, 0},
        {"printed global rotated noisy", false, false, false, -1, 5.3, 23, 0.8, 800},
        {"printed Sauvola rotated noisy", false, false, true, -1, 5.3, 23, 0.8, 800},
        {"inverted global", true, false, false, -1, 6, 10, 0.5, 300},
        {"inverted Sauvola", true, false, true, -1, 6, 10, 0.5, 300},
        {"dots global stick", false, true, false, 8, 8, 0, 0.6, 300},
        {"dots Sauvola period stick", false, true, true, 0, 8, 7, 0.6, 300},
        {"inverted dots Sauvola stick", true, true, true, 8, 8, 0, 0.6, 300},
        {"dots global no stick", false, true, false, -1, 8, 31, 0.6, 300},
    };
    for (const RenderCase &c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d(renderCase(c), c.ppm, c.sauvola, c.stick);
        d.wholeImage();
        ASSERT_TRUE(d.map);
        EXPECT_EQ(&d.map->grey(), &d.grey); // the map reads this decoder's grey levels
        // A light-on-dark symbol reads like a dark-on-light one once inverted.
        if (c.inverted)
            d.map->invert();
        EXPECT_EQ(d.wrongModules(false), 0);
        EXPECT_EQ(d.wrongModules(true), 0);
        EXPECT_EQ(d.wrongModuleStates(), 0);
        // The other polarity reads every module the other way.
        d.map->invert();
        const int modules = dataMatrix().rows * dataMatrix().cols;
        EXPECT_EQ(d.wrongModules(true), modules);
        EXPECT_EQ(d.map->isGlobalThreshold(), !c.sauvola && c.stick < 0);
    }
}

TEST(BinaryMap, ModulesSampleTheCurrentMap)
{
    const RenderCase c{"printed", false, false, false, -1, 6, 15, 0.7, 300};
    Decoded d(renderCase(c), c.ppm, false, -1);
    d.wholeImage();
    d.grey.setGradingFlags(0);
    const test::Symbol &s = dataMatrix();
    const test::Geometry &g = d.rendered.geometry[0];
    int grade4 = 0;
    for (int r = 0; r < s.rows; ++r)
        for (int col = 0; col < s.cols; ++col) {
            Module m(toDecoder(g.module_centre(r, col)));
            m.setNominalState(s.dark(r, col) ? kStateDark : kStateLight);
            EXPECT_EQ(valueOf(m.state(d.image())), m.nominalState());
            EXPECT_NEAR(valueOf(m.reflectance(d.image())), s.dark(r, col) ? 6000 : 52000, 6000);
            grade4 += valueOf(m.matchedGrade(d.image())) == 4;
        }
    // A clean render modulates fully nearly everywhere.
    EXPECT_GT(grade4, s.rows * s.cols * 9 / 10);

    // Without a map (or grey levels) there is nothing to sample.
    d.map.reset();
    Module m(Point{10, 10});
    EXPECT_EQ(statusOf([&] { return m.state(d.image()); }), StatusInvalid);
    EXPECT_EQ(statusOf([&] { return m.reflectance(ModuleImage{}); }), StatusInvalid);
}

TEST(BinaryMap, StickImagesJoinTheDotsOfARow)
{
    // Dots of 0.6 module at 10 pixels a module: the midpoint of two dark neighbours is light
    // until the dots are joined with a stick of one module.
    const RenderCase c{"dots", false, true, false, 10, 10, 0, 0, 0};
    test::Rendered r = renderCase(c);
    Decoded d(std::move(r), c.ppm, false, 10);
    d.wholeImage();
    const test::Symbol &s = dataMatrix();
    const test::Geometry &g = d.rendered.geometry[0];
    int pairs = 0;
    for (int row = 0; row < s.rows; ++row)
        for (int col = 0; col + 1 < s.cols; ++col) {
            if (!s.dark(row, col) || !s.dark(row, col + 1))
                continue;
            const Point mid = midpoint(toDecoder(g.module_centre(row, col)), toDecoder(g.module_centre(row, col + 1)));
            EXPECT_EQ(valueOf(d.map->rawState(mid)), kStateLight) << row << "," << col;
            EXPECT_EQ(valueOf(d.map->state(mid)), kStateDark) << row << "," << col;
            // Modules sample the raw map unless told otherwise.
            Module m(mid);
            EXPECT_EQ(valueOf(m.state(d.image())), kStateLight);
            Module joined(mid);
            joined.setUseRawMap(false);
            EXPECT_EQ(valueOf(joined.state(d.image())), kStateDark);
            ++pairs;
        }
    EXPECT_GT(pairs, 20);
    EXPECT_FALSE(d.map->isGlobalThreshold());
}

TEST(BinaryMap, FlatImageHasNoContrast)
{
    for (bool area : {false, true}) {
        const std::vector<uint16_t> flat(64 * 64, 31000);
        GreyArray grey(0, 65535);
        SearchRegion region;
        std::unique_ptr<VirtualBWMap> map;
        BinarisationSettings s;
        s.sauvolaDecode = false;
        s.otsuRDA = true;
        if (area) {
            region.set(iquad{{{10, 10}, {50, 10}, {50, 50}, {10, 50}}});
            EXPECT_EQ(statusOf([&] { return makeAreaMap(grey, region, map, s, 64, 64, flat.data()); }), StatusNoContrast);
        } else {
            EXPECT_EQ(statusOf([&] { return makeBinaryMap(grey, region, map, s, 3, 64, 64, flat.data()); }),
                      StatusNoContrast);
        }
        EXPECT_FALSE(map);
    }
}

// A map is flat in a polarity only when every pixel the search reads there has one state: a
// single dark pixel, even the last one, makes it a map to scan.
TEST(BinaryMap, FlatOnlyWithoutAnyOtherPixel)
{
    struct Case {
        const char *name;
        int speck; // index of a dark pixel; -1: none
        bool sauvola;
    };
    for (const Case &c : {Case{"blank", -1, false}, Case{"blank, Sauvola", -1, true},
                          Case{"last pixel dark", 64 * 48 - 1, false}, Case{"first pixel dark", 0, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> px(64 * 48, 50000);
        if (c.speck >= 0)
            px[size_t(c.speck)] = 0;
        GreyArray grey(0, 65535);
        expectOk(grey.setImage(64, 48, px.data()));
        grey.setDpmReference(0, 0, 0, 0, -1); // no dot joining
        std::unique_ptr<VirtualBWMap> map;
        if (c.sauvola)
            map = std::make_unique<BinaryBWMap>(grey, 15, 0.3);
        else
            map = std::make_unique<BinaryBWMap>(grey, uint16_t(30000));
        EXPECT_EQ(map->searchFlat(), c.speck < 0);
        map->invert();
        // The global threshold's inverted image is the complement; Sauvola's inverted rule may
        // read a lone dark speck as light like its ground.
        if (!c.sauvola || c.speck < 0) {
            EXPECT_EQ(map->searchFlat(), c.speck < 0);
        }
    }
    Decoded d(renderCase({"symbol", false, false, true, -1, 4, 0, 0.5, 300}), 4, true, -1);
    d.wholeImage();
    EXPECT_FALSE(d.map->searchFlat());
}

TEST(BinaryMap, The15415ThresholdIsSetOnEveryPath)
{
    struct Path {
        const char *name;
        bool sauvola;
        bool area;
        bool otsu;
    };
    const Path paths[] = {{"whole image circle", false, false, false},
                          {"whole image Sauvola rows", true, false, false},
                          {"area Otsu", false, true, true},
                          {"area rows", false, true, false},
                          {"failed area Sauvola", true, true, false}};
    const RenderCase c{"printed", false, false, false, -1, 6, 12, 0.7, 300};
    for (const Path &p : paths) {
        SCOPED_TRACE(p.name);
        Decoded d(renderCase(c), c.ppm, p.sauvola, -1);
        d.settings.otsuRDA = p.otsu;
        if (p.area) {
            d.setSymbolRegion();
            if (p.sauvola)
                expectOk(makeFailedAreaMap(d.grey, d.region, d.map, d.settings, d.width(), d.height(), d.pixels(), 20000));
            else
                expectOk(makeAreaMap(d.grey, d.region, d.map, d.settings, d.width(), d.height(), d.pixels()));
        } else {
            d.wholeImage();
        }
        const uint16_t t = valueOf(d.grey.threshold15415());
        EXPECT_GT(t, 12000);
        EXPECT_LT(t, 46000);
        EXPECT_EQ(d.wrongModuleStates(), 0);
        EXPECT_EQ(d.wrongModules(true), 0);
    }
}

TEST(BinaryMap, AreaMaps)
{
    const RenderCase c{"printed", false, false, false, -1, 6, 0, 0.5, 0};
    {
        // A direct part mark's own threshold decides; the extremes are the full range.
        Decoded d(renderCase(c), c.ppm, false, -1);
        d.grey.setDpmReference(1.0, 52000, 6000, 50000, -1);
        d.setSymbolRegion();
        expectOk(makeAreaMap(d.grey, d.region, d.map, d.settings, d.width(), d.height(), d.pixels()));
        EXPECT_EQ(valueOf(d.grey.threshold()), 50000);
        EXPECT_EQ(d.grey.minimum(), 0);
        EXPECT_EQ(d.grey.maximum(), 65535);
        EXPECT_TRUE(d.map->isGlobalThreshold());
        const Point centre = d.region.centre;
        const Point want = toDecoder(d.rendered.geometry[0].to_image(dataMatrix().cols / 2.0, dataMatrix().rows / 2.0));
        EXPECT_NEAR(centre.x, want.x, 1.0);
        EXPECT_NEAR(centre.y, want.y, 1.0);
    }
    {
        // The failed-area decode takes the threshold it is given.
        Decoded d(renderCase(c), c.ppm, false, -1);
        d.setSymbolRegion();
        expectOk(makeFailedAreaMap(d.grey, d.region, d.map, d.settings, d.width(), d.height(), d.pixels(), 51000));
        auto *t = dynamic_cast<ThresholdBWMap *>(d.map.get());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->threshold(), 51000);
        EXPECT_EQ(statusOf([&] {
                      return makeFailedAreaMap(d.grey, d.region, d.map, d.settings, d.width(), d.height(), d.pixels(),
                                               70000);
                  }),
                  StatusInvalid);
    }
    Decoded d(renderCase(c), c.ppm, false, -1);
    // Diagonals that do not cross (a bow tie), and no region at all.
    d.region.set(iquad{{{0, 0}, {40, 40}, {40, 0}, {0, 40}}});
    EXPECT_EQ(statusOf([&] { return makeAreaMap(d.grey, d.region, d.map, d.settings, d.width(), d.height(), d.pixels()); }),
              StatusGeometry);
    d.region = SearchRegion{};
    EXPECT_EQ(statusOf([&] { return makeAreaMap(d.grey, d.region, d.map, d.settings, d.width(), d.height(), d.pixels()); }),
              kMapSetUpFailed);
}

TEST(BinaryMap, PixelReadsAndBounds)
{
    // 3 x 2 pixels.
    const std::vector<uint16_t> px{0, 60000, 60000, 0, 0, 60000};
    GreyArray grey(0, 65535);
    expectOk(grey.setImage(3, 2, px.data()));
    {
        ThresholdBWMap t(grey, 30000);
        EXPECT_TRUE(valueOf(t.pixelAt(0.6, 0)));   // 36000 interpolated
        EXPECT_FALSE(valueOf(t.pixelAt(0.4, 0)));  // 24000
        EXPECT_FALSE(valueOf(t.pixelAt(0.45, 0.9))); // (27000 top, 0 bottom) mixed
        t.invert();
        EXPECT_FALSE(valueOf(t.pixelAt(0.6, 0)));
        EXPECT_TRUE(valueOf(t.pixel(0, 0)));
        EXPECT_EQ(statusOf([&] { return t.pixel(3, 0); }), StatusOutsideImage);
        EXPECT_EQ(statusOf([&] { return t.pixel(-1, 0); }), StatusOutsideImage);
    }
    grey.setDpmReference(0, 0, 0, 0, 0); // stick from the period: none in so small an image
    BinaryBWMap b(grey, uint16_t(30000));
    EXPECT_TRUE(b.hasStickImages());
    EXPECT_FALSE(b.isGlobalThreshold());
    EXPECT_FALSE(valueOf(b.pixelAt(0.4, 0))); // rounds to (0, 0)
    EXPECT_TRUE(valueOf(b.pixelAt(0.5, 0)));  // rounds to (1, 0)
    EXPECT_TRUE(valueOf(b.pixelAt(1.6, -0.4)));
    EXPECT_EQ(statusOf([&] { return b.pixelAt(-0.5, 0); }), StatusOutsideImage);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(valueOf(b.pixel(x, y)), valueOf(b.rawPixel(x, y)));

    b.invert();
    EXPECT_TRUE(valueOf(b.pixel(0, 0)));
    EXPECT_FALSE(valueOf(b.rawPixel(1, 0)));
    b.invert();
    EXPECT_FALSE(valueOf(b.pixel(0, 0)));

    // Rounded and unrounded point reads.
    EXPECT_TRUE(b.contains({-0.49, 1.49}));
    EXPECT_FALSE(b.contains({2.5, 0}));
    EXPECT_TRUE(b.containsInterior({0.5, 0.5}));
    EXPECT_FALSE(b.containsInterior({0, 0.5}));
    EXPECT_EQ(valueOf(b.state({0.9, 0.2})), kStateLight);
    EXPECT_EQ(statusOf([&] { return b.state({-0.5, 0}); }), StatusOutsideImage);
    EXPECT_EQ(statusOf([&] { return b.stateAt({-0.1, 0}); }), StatusOutsideImage);
    EXPECT_EQ(valueOf(b.stateAt({2, 1})), kStateLight);
    EXPECT_EQ(statusOf([&] { return b.rawState({1, 1.5}); }), StatusOutsideImage);
}

TEST(BinaryMap, SettingsFromTheSection)
{
    // A section without keys: the defaults, whatever an earlier decoder read.
    FakeSection none;
    // Aperture 12.5 um at 7.3 um pixels: window trunc(250 / 7.3) = 34 pixels.
    BinarisationSettings s = valueOf(readBinarisationSettings(none, 12.5, 7.3));
    EXPECT_TRUE(s.sauvolaDecode);
    EXPECT_DOUBLE_EQ(s.sauvolaK, 0.15);
    EXPECT_EQ(s.sauvolaWinMicrons, 250);
    EXPECT_EQ(s.sauvolaWindowPx, 34);
    EXPECT_TRUE(s.otsuRDA);
    EXPECT_EQ(s.continuousGrading, 3);
    const GreyLevelSettings g = greyLevelSettings(readOptions(none));
    EXPECT_DOUBLE_EQ(g.pointTolerance, 0.001);
    EXPECT_DOUBLE_EQ(g.circleApertures, 20);
    EXPECT_DOUBLE_EQ(g.rmaxVarianceTolerance, 1.5);
    EXPECT_EQ(g.histMinMaxPercentage, 1);
    EXPECT_EQ(g.modUseOtsu, 2);

    FakeSection set;
    set.values = {{"sauvolaDecode", 0}, {"sauvolaWinMicrons", 100}, {"otsuRDA", 0},
                  {"GreyArray::histMinMaxPercentage", 0}, {"Module::modUseOtsu", 1}, {"sauvolaK", 0.3}};
    s = valueOf(readBinarisationSettings(set, 12.5, 10));
    EXPECT_FALSE(s.sauvolaDecode);
    EXPECT_FALSE(s.otsuRDA);
    EXPECT_EQ(s.sauvolaWindowPx, 10);
    EXPECT_DOUBLE_EQ(s.sauvolaK, 0.3);
    EXPECT_EQ(s.histMinMaxPercentage, 0);
    EXPECT_EQ(s.modUseOtsu, 1);
    const GreyLevelSettings gs = greyLevelSettings(readOptions(set));
    EXPECT_EQ(gs.histMinMaxPercentage, 0);
    EXPECT_EQ(gs.modUseOtsu, 1);
    EXPECT_EQ(statusOf([&] { return readBinarisationSettings(set, 12.5, 0); }), StatusInvalid);

    const ApertureLengths a = valueOf(ApertureLengths::fromMicrons(50, 20));
    EXPECT_DOUBLE_EQ(a.aperture, 2.5);
    EXPECT_DOUBLE_EQ(a.unit, 3.125);
    EXPECT_DOUBLE_EQ(a.gap, 18.75);
    EXPECT_DOUBLE_EQ(a.longLeg, 18.75);
    EXPECT_EQ(statusOf([] { return ApertureLengths::fromMicrons(50, 0); }), StatusInvalid);
}

TEST(BinaryMap, TuningKeysReachTheGreyLevelsAndGeometry)
{
    SectionSettings ini;
    ini.section.values = {{"Point::quasiIdenticalityThreshold", 0.01},
                          {"GreyArray::circThresholdApertureMultiplier", 12},
                          {"GreyArray::rmaxVariancetolerance", 2.5},
                          {"LineSegment2D::colinearityTolerance", 3},
                          {"sauvolaDecode", 0}};
    const Options o = readOptions(ini);
    EXPECT_FALSE(valueOf(binarisationSettings(o, 100, 10)).sauvolaDecode);
    const GreyLevelSettings g = greyLevelSettings(o);
    EXPECT_DOUBLE_EQ(g.pointTolerance, 0.01);
    EXPECT_DOUBLE_EQ(g.circleApertures, 12);
    EXPECT_DOUBLE_EQ(g.rmaxVarianceTolerance, 2.5);
    EXPECT_DOUBLE_EQ(o.tuning.colinearityTolerance, 3);
    const Options none = readOptions(SectionSettings{});
    EXPECT_DOUBLE_EQ(greyLevelSettings(none).pointTolerance, 0.001);
    EXPECT_DOUBLE_EQ(none.tuning.colinearityTolerance, 5);
}

TEST(BinaryMap, ModuleGridIsBoundsChecked)
{
    Bitmap<Module> grid(3, 2, Module(Point{1, 1}));
    grid.at(2, 1).setFlags(ModuleFlagClockTrack);
    EXPECT_EQ(valueOf(grid.element(2, 1)).flags(), uint32_t(ModuleFlagClockTrack));
    EXPECT_EQ(valueOf(grid.element(1, 1)).flags(), 0u);
    struct Cell {
        int col, row;
    };
    for (const Cell c : {Cell{3, 0}, Cell{0, 2}, Cell{-1, 0}, Cell{0, -1}})
        EXPECT_EQ(statusOf([&] { return grid.element(c.col, c.row); }), StatusInvalid) << c.col << "," << c.row;
    EXPECT_EQ(statusOf([&] { return grid.resize(-1, 2); }), StatusInvalid);
}

// A line probe reads what state() reads, at every rounded point and at the borders (and without
// the checks a pixel inside), from the packed states of a precomputed map (both polarities, rows
// not a whole number of words, with and without dot joining) and from a map that thresholds on
// the fly.
TEST(BinaryMap, ALineProbeReadsTheMapsStates)
{
    constexpr int kW = 131, kH = 37;
    std::vector<uint16_t> px(size_t(kW) * kH);
    uint32_t seed = 12345;
    for (size_t i = 0; i < px.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Blobs of a few pixels, so that the Sauvola map has runs of both states.
        px[i] = uint16_t(((i % kW) / 5 + (i / kW) / 3 + (seed >> 30)) % 3 == 0 ? 6000 : 52000);
    }
    for (int stick : {-1, 2}) {
        GreyArray grey(0, 65535);
        expectOk(grey.setImage(kW, kH, px.data()));
        grey.setDpmReference(0, 0, 0, 0, stick);
        std::vector<std::unique_ptr<VirtualBWMap>> maps;
        maps.push_back(std::make_unique<BinaryBWMap>(grey, 15, 0.3));
        maps.push_back(std::make_unique<BinaryBWMap>(grey, uint16_t(30000)));
        maps.push_back(std::make_unique<ThresholdBWMap>(grey, uint16_t(30000)));
        for (auto &map : maps) {
            for (int polarity = 0; polarity < 2; ++polarity) {
                SCOPED_TRACE("stick " + std::to_string(stick) + ", polarity " + std::to_string(polarity));
                EXPECT_EQ(map->packedStates() != nullptr, map->searchPixels() != nullptr);
                const LineProbe probe(*map);
                int differ = 0;
                for (double y = -1.0; y <= kH + 0.5; y += 0.25)
                    for (double x = -1.0; x <= kW + 0.5; x += 0.25)
                        for (double nudge : {0.0, 1e-12, -1e-12, 0.49999999999999994 - 0.5}) {
                            const Point p{x + nudge, y - nudge};
                            const Result<int8_t> a = probe.state(p), b = map->state(p);
                            differ += a.ok() != b.ok() || (a.ok() && *a != *b) ? 1 : 0;
                            // A point a pixel inside is read without the checks.
                            if (probe.packed() && p.x >= 1 && p.y >= 1 && p.x <= kW - 2 && p.y <= kH - 2)
                                differ += probe.packedStateInside(p) != *b ? 1 : 0;
                        }
                EXPECT_EQ(differ, 0);
                map->invert();
            }
        }
    }
}

// The changes of state (light: not 0) along every row and column of a map, read pixel by pixel:
// stepping on from each change reaches the next one, forwards and backwards.
void expectIndexOfPixels(const TransitionIndex &index, const std::vector<uint16_t> &pixels, int w, int h)
{
    const auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(w) + size_t(x)] != 0; };
    for (int y = 0; y < h; ++y) {
        std::optional<int> forward = index.nextInRow(y, 0, 1), back = index.nextInRow(y, w - 1, -1);
        for (int x = 1; x < w; ++x)
            if (at(x, y) != at(x - 1, y)) {
                ASSERT_EQ(forward, x) << "row " << y;
                forward = index.nextInRow(y, x, 1);
            }
        for (int x = w - 2; x >= 0; --x)
            if (at(x, y) != at(x + 1, y)) {
                ASSERT_EQ(back, x) << "row " << y;
                back = index.nextInRow(y, x, -1);
            }
        ASSERT_FALSE(forward || back) << "row " << y;
    }
    for (int x = 0; x < w; ++x) {
        std::optional<int> forward = index.nextInColumn(x, 0, 1);
        for (int y = 1; y < h; ++y)
            if (at(x, y) != at(x, y - 1)) {
                ASSERT_EQ(forward, y) << "column " << x;
                forward = index.nextInColumn(x, y, 1);
            }
        ASSERT_FALSE(forward) << "column " << x;
    }
}

// The left `w` columns of an image.
std::vector<uint16_t> leftColumns(const img &im, int w)
{
    std::vector<uint16_t> out;
    for (int y = 0; y < im.height; ++y) {
        const uint16_t *row = im.data + size_t(y) * size_t(im.width);
        out.insert(out.end(), row, row + w);
    }
    return out;
}

// The packed states and the index built from them, on maps of both polarities of a rotated noisy
// render and on random maps of runs and of lone pixels (levels other than 0 and 65535 among
// them), at widths that end inside a word and below one word.
TEST(BinaryMap, PackedStatesAndTheirIndexFollowThePixels)
{
    std::vector<std::pair<std::string, std::vector<uint16_t>>> maps;
    std::vector<int> widths, heights;
    const RenderCase c{"Sauvola", false, false, true, -1, 5.3, 23, 0.8, 800};
    Decoded d(renderCase(c), c.ppm, c.sauvola, c.stick);
    d.wholeImage();
    const auto *binary = dynamic_cast<const BinaryBWMap *>(d.map.get());
    ASSERT_NE(binary, nullptr);
    for (const img *im : {&binary->normalImage(), &binary->invertedImage()})
        for (const int w : {im->width, im->width - 1, im->width - 17, 47, 31, 15, 1}) {
            maps.emplace_back(std::string(im == &binary->normalImage() ? "normal " : "inverted ") + std::to_string(w),
                              leftColumns(*im, w));
            widths.push_back(w);
            heights.push_back(im->height);
        }
    std::mt19937 random(22);
    for (const int w : {1, 2, 16, 33, 64, 95, 130}) {
        const int h = 40;
        for (const int run : {1, 3, 12}) {
            std::vector<uint16_t> pixels(size_t(w) * size_t(h));
            uint16_t state = 0;
            for (uint16_t &p : pixels) {
                if (random() % unsigned(run) == 0)
                    state = random() % 3 == 0 ? uint16_t(random()) : uint16_t(65535 - state);
                p = state;
            }
            maps.emplace_back("random " + std::to_string(w) + " runs " + std::to_string(run), std::move(pixels));
            widths.push_back(w);
            heights.push_back(h);
        }
    }
    for (size_t i = 0; i < maps.size(); ++i) {
        SCOPED_TRACE(maps[i].first);
        const int w = widths[i], h = heights[i];
        const uint16_t *pixels = maps[i].second.data();
        const PackedStates packed(pixels, w, h);
        for (const PackVectors vectors : {PackVectors::Narrow, PackVectors::Pixels}) {
            const PackedStates other(pixels, w, h, vectors);
            EXPECT_TRUE(std::equal(packed.words(), packed.words() + packed.stride() * size_t(h), other.words()));
        }
        int differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differ += PackedStates::light(packed.words(), packed.stride(), x, y) !=
                          (pixels[size_t(y) * size_t(w) + size_t(x)] != 0);
        EXPECT_EQ(differ, 0);
        // Bits past a row's end stay clear.
        for (int y = 0; y < h && w % 64 != 0; ++y)
            EXPECT_EQ(packed.words()[size_t(y) * packed.stride() + packed.stride() - 1] >> (w % 64), 0u) << y;
        expectIndexOfPixels(TransitionIndex(packed.words(), packed.stride(), w, h), maps[i].second, w, h);
    }
}

} // namespace
} // namespace hbx::dmx
