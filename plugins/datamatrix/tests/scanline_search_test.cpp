// The scan-line search from the binary map to L offers, over symbols made by zint and rendered
// the way a camera sees them: the finder L is offered at the true corner along the true legs,
// images without a symbol offer none, known regions are not scanned, and the continue callback
// cancels between lines.

#include "finder_fixture.h"
#include "finder_probe.h"

#include <hbx/symbol_render.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace hbx::dmx;
using hbx::dmx::test::loadDefaultTuning;
namespace t = hbx::test;

namespace {

// Image coordinates of the renderer (pixel x covers [x, x + 1)) to the decoder's (pixel x is
// centred on x).
Point toDecoder(struct dpoint p)
{
    return {p.x - 0.5, p.y - 0.5};
}

double angleBetween(Point from, Point a, Point b)
{
    const double t1 = std::atan2(a.y - from.y, a.x - from.x), t2 = std::atan2(b.y - from.y, b.x - from.x);
    double d = std::fabs(t1 - t2) * 180.0 / std::numbers::pi;
    return d > 180.0 ? 360.0 - d : d;
}

// The finder L: corner within one module of the symbol's bottom-left corner, one arm towards the
// top-left corner and one towards the bottom-right corner, each covering most of its leg.
bool offersFinderL(const LProbeResult &res, const t::Geometry &g, double ppm, std::string &why)
{
    const auto c = g.corners();
    const Point corner = toDecoder(c[3]), top = toDecoder(c[0]), right = toDecoder(c[2]);
    double best = 1e9;
    for (const LegPair &l : res.offers) {
        const double d = Point::distance(l.corner, corner);
        best = std::min(best, d);
        if (d > ppm)
            continue;
        for (const auto &[a, b] : {std::pair{&l.first, &l.second}, std::pair{&l.second, &l.first}}) {
            const bool alongLeft = angleBetween(l.corner, a->p1(), top) < 5 && a->length() > 0.5 * g.rows * ppm;
            const bool alongBottom = angleBetween(l.corner, b->p1(), right) < 5 && b->length() > 0.5 * g.cols * ppm;
            if (alongLeft && alongBottom)
                return true;
        }
    }
    why = "nearest offered corner " + std::to_string(best) + " px away, " + std::to_string(res.offers.size()) +
          " offers";
    return false;
}

const char *dataFor(int modules)
{
    return modules <= 10 ? "123456" : modules <= 14 ? "HBX0123" : "HBX0123456789";
}

struct SymbolCase {
    int size; // zint size option: 1 = 10 x 10 ... 15 = 52 x 52
    int angle;
    bool inverted;
    double ppm;
    double blur;
    double noise;
};

// Every square size class from 10 x 10 to 52 x 52 and every 15-degree angle in both polarities,
// spread over the cases rather than crossed (rendering is what costs).
std::vector<SymbolCase> symbolCases()
{
    std::vector<SymbolCase> cases;
    const double ppms[] = {3.5, 4.0, 4.5, 5.25, 6.0};
    int k = 0;
    for (int angle = 0; angle < 360; angle += 15) {
        for (bool inverted : {false, true}) {
            cases.push_back({1 + k % 15, angle, inverted, ppms[k % 5], 0.4 + 0.2 * (k % 4), 300.0 + 250.0 * (k % 5)});
            ++k;
        }
    }
    return cases;
}

class FinderL : public ::testing::TestWithParam<SymbolCase> {
protected:
    void SetUp() override { loadDefaultTuning(); }
};

TEST_P(FinderL, OfferedAtTheTrueCorner)
{
    const SymbolCase &c = GetParam();
    t::SymbolOptions so;
    so.option_2 = c.size;
    so.option_3 = DM_SQUARE;
    const t::Symbol sym = t::make_symbol(BARCODE_DATAMATRIX, dataFor(8 + 2 * c.size), so);
    t::Placement p;
    p.ppm = c.ppm;
    p.angle_deg = c.angle;
    p.inverted = c.inverted;
    p.quiet_zone = 3;
    t::Scene scene;
    scene.blur_sigma = c.blur;
    scene.noise_sigma = c.noise;
    scene.seed = uint32_t(c.angle * 31 + c.size);
    scene.supersample = 4;
    const t::Rendered r = t::render_single(sym, p, scene, 12);
    LProbeOptions o;
    o.aperturePx = 0.8 * c.ppm;
    const LProbeResult res = probeLOffers(r.image.get()->data, r.image.width(), r.image.height(), o);
    EXPECT_EQ(res.status, 2);
    std::string why;
    EXPECT_TRUE(offersFinderL(res, r.geometry[0], c.ppm, why))
        << sym.rows << "x" << sym.cols << " at " << c.angle << " degrees" << (c.inverted ? ", inverted: " : ": ")
        << why;
}

INSTANTIATE_TEST_SUITE_P(RenderedSymbols, FinderL, ::testing::ValuesIn(symbolCases()),
                         [](const ::testing::TestParamInfo<SymbolCase> &i) {
                             return "s" + std::to_string(8 + 2 * i.param.size) + "_a" + std::to_string(i.param.angle) +
                                    (i.param.inverted ? "_inv" : "");
                         });

// Images without a symbol: nothing in them has two long straight edges near a right angle.
TEST(FinderL, NoneWithoutASymbol)
{
    loadDefaultTuning();
    const int w = 240, h = 180;
    struct Scene {
        const char *name;
        std::vector<uint16_t> pixels;
    };
    std::vector<Scene> scenes;
    auto make = [&](const char *name, auto f) {
        std::vector<uint16_t> px(size_t(w) * h);
        uint32_t s = 12345;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                s = s * 1664525u + 1013904223u;
                px[size_t(y) * w + size_t(x)] = uint16_t(std::clamp(f(x, y, double(s >> 8) / double(1 << 24)), 0.0, 65535.0));
            }
        scenes.push_back({name, std::move(px)});
    };
    make("flat light", [](int, int, double) { return 50000.0; });
    make("noise", [](int, int, double n) { return 30000.0 + 20000.0 * (n - 0.5); });
    make("gradient", [](int x, int y, double n) { return 8000.0 + 180.0 * x + 60.0 * y + 1500.0 * n; });
    // Small round dots. (A large disc is another matter: its chords are long and straight within
    // the extension band, and two of them at a right angle are a fair L for the candidate to reject.)
    make("dots", [](int x, int y, double n) {
        const bool dark = std::hypot(std::fmod(x + 0.0, 40.0) - 20, std::fmod(y + 0.0, 36.0) - 18) < 9;
        return (dark ? 8000.0 : 50000.0) + 2000.0 * n;
    });
    make("waves", [](int x, int y, double n) {
        return 30000.0 + 18000.0 * std::sin(x / 9.0 + std::sin(y / 23.0) * 2.0) + 1500.0 * n;
    });
    for (const Scene &s : scenes) {
        LProbeOptions o;
        o.aperturePx = 4;
        const LProbeResult res = probeLOffers(s.pixels.data(), w, h, o);
        EXPECT_EQ(res.status, 2) << s.name;
        EXPECT_TRUE(res.offers.empty()) << s.name << ": " << res.offers.size() << " offers";
    }
}

// A symbol inside a known region is not scanned: no transition inside it is followed.
TEST(ScanLineSearch, KnownRegionsAreNotScanned)
{
    loadDefaultTuning();
    t::SymbolOptions so;
    so.option_2 = 5;
    so.option_3 = DM_SQUARE;
    const t::Symbol sym = t::make_symbol(BARCODE_DATAMATRIX, dataFor(18), so);
    t::Placement p;
    p.ppm = 5;
    p.angle_deg = 20;
    const t::Rendered r = t::render_single(sym, p, {}, 12);
    const auto c = r.geometry[0].corners();
    LProbeOptions o;
    o.aperturePx = 4;
    const LProbeResult open = probeLOffers(r.image.get()->data, r.image.width(), r.image.height(), o);
    ASSERT_FALSE(open.segments.empty());

    // The outline grown by two modules covers the symbol and its edges.
    std::array<Point, 4> q;
    const Point centre = Point::midpoint(toDecoder(c[0]), toDecoder(c[2]));
    for (size_t i = 0; i < 4; ++i) {
        const Point v = toDecoder(c[i]);
        const double d = Point::distance(v, centre);
        q[i] = {centre.x + (v.x - centre.x) * (d + 2 * p.ppm) / d, centre.y + (v.y - centre.y) * (d + 2 * p.ppm) / d};
    }
    o.knownRegions = {q};
    const LProbeResult blocked = probeLOffers(r.image.get()->data, r.image.width(), r.image.height(), o);
    EXPECT_EQ(blocked.status, 2);
    EXPECT_TRUE(blocked.offers.empty());
    for (const DMXLineSegment &s : blocked.segments) {
        EXPECT_FALSE(Point::insidePolygon(s.seed, q)) << s.seed.x << "," << s.seed.y;
    }
}

struct CancelAt {
    int after; // polls answered 1 before the 0
    int polls;
};

int cancelAfter(DecodeContext *ctx, int)
{
    CancelAt *c = reinterpret_cast<CancelAt *>(ctx);
    return c->polls++ < c->after ? 1 : 0;
}

// A continue callback that answers 0 stops the search with status 22 before the next scan line.
TEST(ScanLineSearch, ContinueCallbackCancelsBeforeTheNextLine)
{
    loadDefaultTuning();
    t::SymbolOptions so;
    so.option_2 = 10;
    so.option_3 = DM_SQUARE;
    const t::Symbol sym = t::make_symbol(BARCODE_DATAMATRIX, dataFor(32), so);
    t::Placement p;
    p.ppm = 4;
    const t::Rendered r = t::render_single(sym, p, {}, 12);
    LProbeOptions o;
    o.aperturePx = 3.2;
    const LProbeResult full = probeLOffers(r.image.get()->data, r.image.width(), r.image.height(), o);
    ASSERT_EQ(full.status, 2);
    ASSERT_GT(full.scanLines, 6);

    for (int after : {0, 1, 5, full.scanLines - 1}) {
        CancelAt state{after, 0};
        o.cont = cancelAfter;
        o.ctx = reinterpret_cast<DecodeContext *>(&state);
        const LProbeResult res = probeLOffers(r.image.get()->data, r.image.width(), r.image.height(), o);
        EXPECT_EQ(res.status, 22) << after;
        // The refusing poll is the last: no line after it was started.
        EXPECT_EQ(state.polls, after + 1);
        EXPECT_EQ(res.scanLines, after + 1);
        if (after == 0)
            EXPECT_TRUE(res.segments.empty());
    }
}

} // namespace
