// The scan-line search from the binary map to L offers, over symbols made by zint and rendered
// the way a camera sees them: the finder L is offered at the true corner along the true legs,
// images without a symbol offer none, known regions are not scanned, and the continue callback
// cancels between lines.

#include "finder/finder_probe.h"
#include "finder_fixture.h"
#include "stage_result.h"

#include <hbx/photo_render.h>
#include <hbx/symbol_render.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace hbx::dmx;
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
        const double d = distance(l.corner, corner);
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
    double aperture = 0; // pixels; 0: 0.8 module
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
    // The plug-in's default aperture, five pixels, on larger modules.
    for (int angle = 0; angle < 360; angle += 15)
        cases.push_back({1 + (angle / 15 * 4) % 15, angle, angle % 30 == 0, 5.5 + (angle % 45) / 15.0, 0.8, 500, 5});
    return cases;
}

class FinderL : public ::testing::TestWithParam<SymbolCase> {};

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
    o.aperturePx = c.aperture > 0 ? c.aperture : 0.8 * c.ppm;
    const LProbeResult res = valueOf(probeLOffers(r.image.get()->data, r.image.width(), r.image.height(), o));
    EXPECT_EQ(res.status, 2);
    std::string why;
    EXPECT_TRUE(offersFinderL(res, r.geometry[0], c.ppm, why))
        << sym.rows << "x" << sym.cols << " at " << c.angle << " degrees" << (c.inverted ? ", inverted: " : ": ")
        << why;
}

INSTANTIATE_TEST_SUITE_P(RenderedSymbols, FinderL, ::testing::ValuesIn(symbolCases()),
                         [](const ::testing::TestParamInfo<SymbolCase> &i) {
                             return "s" + std::to_string(8 + 2 * i.param.size) + "_a" + std::to_string(i.param.angle) +
                                    (i.param.inverted ? "_inv" : "") + (i.param.aperture > 0 ? "_ap5" : "");
                         });

// Several symbols in one image, one of them light on dark: each finder L is offered.
TEST(FinderL, EverySymbolOfAnImage)
{
    t::SymbolOptions small, large;
    small.option_2 = 3;
    small.option_3 = large.option_3 = DM_SQUARE;
    large.option_2 = 9;
    const t::Symbol a = t::make_symbol(BARCODE_DATAMATRIX, dataFor(14), small);
    const t::Symbol b = t::make_symbol(BARCODE_DATAMATRIX, dataFor(26), large);
    t::Placement pa, pb, pc;
    pa.cx = 80, pa.cy = 90, pa.ppm = 5, pa.angle_deg = 30;
    pb.cx = 250, pb.cy = 130, pb.ppm = 4.5, pb.angle_deg = -100;
    pc.cx = 420, pc.cy = 90, pc.ppm = 5, pc.angle_deg = 160, pc.inverted = true;
    t::Scene scene;
    scene.width = 520;
    scene.height = 260;
    scene.blur_sigma = 0.6;
    scene.noise_sigma = 500;
    scene.supersample = 4;
    const t::Rendered r = t::render(scene, {{&a, pa}, {&b, pb}, {&a, pc}});
    LProbeOptions o;
    o.aperturePx = 3.6;
    const LProbeResult res = valueOf(probeLOffers(r.image.get()->data, r.image.width(), r.image.height(), o));
    EXPECT_EQ(res.status, 2);
    const double ppm[] = {pa.ppm, pb.ppm, pc.ppm};
    for (size_t i = 0; i < 3; ++i) {
        std::string why;
        EXPECT_TRUE(offersFinderL(res, r.geometry[i], ppm[i], why)) << "symbol " << i << ": " << why;
    }
}

// Images without a symbol: nothing in them has two long straight edges near a right angle.
TEST(FinderL, NoneWithoutASymbol)
{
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
        const LProbeResult res = valueOf(probeLOffers(s.pixels.data(), w, h, o));
        EXPECT_EQ(res.status, 2) << s.name;
        EXPECT_TRUE(res.offers.empty()) << s.name << ": " << res.offers.size() << " offers";
    }
}

// A symbol inside a known region is not scanned: no transition inside it is followed.
TEST(ScanLineSearch, KnownRegionsAreNotScanned)
{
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
    const LProbeResult open = valueOf(probeLOffers(r.image.get()->data, r.image.width(), r.image.height(), o));
    ASSERT_FALSE(open.segments.empty());

    // The outline grown by two modules covers the symbol and its edges.
    std::array<Point, 4> q;
    const Point centre = midpoint(toDecoder(c[0]), toDecoder(c[2]));
    for (size_t i = 0; i < 4; ++i) {
        const Point v = toDecoder(c[i]);
        const double d = distance(v, centre);
        q[i] = {centre.x + (v.x - centre.x) * (d + 2 * p.ppm) / d, centre.y + (v.y - centre.y) * (d + 2 * p.ppm) / d};
    }
    o.knownRegions = {q};
    const LProbeResult blocked = valueOf(probeLOffers(r.image.get()->data, r.image.width(), r.image.height(), o));
    EXPECT_EQ(blocked.status, 2);
    EXPECT_TRUE(blocked.offers.empty());
    for (const DMXLineSegment &s : blocked.segments) {
        EXPECT_FALSE(insidePolygon(s.seed, q)) << s.seed.x << "," << s.seed.y;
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
    t::SymbolOptions so;
    so.option_2 = 10;
    so.option_3 = DM_SQUARE;
    const t::Symbol sym = t::make_symbol(BARCODE_DATAMATRIX, dataFor(32), so);
    t::Placement p;
    p.ppm = 4;
    const t::Rendered r = t::render_single(sym, p, {}, 12);
    LProbeOptions o;
    o.aperturePx = 3.2;
    const LProbeResult full = valueOf(probeLOffers(r.image.get()->data, r.image.width(), r.image.height(), o));
    ASSERT_EQ(full.status, 2);
    ASSERT_GT(full.scanLines, 6);

    for (int after : {0, 1, 5, full.scanLines - 1}) {
        CancelAt state{after, 0};
        o.cont = cancelAfter;
        o.ctx = reinterpret_cast<DecodeContext *>(&state);
        const LProbeResult res = valueOf(probeLOffers(r.image.get()->data, r.image.width(), r.image.height(), o));
        EXPECT_EQ(res.status, 22) << after;
        // The refusing poll is the last: no line after it was started.
        EXPECT_EQ(state.polls, after + 1);
        EXPECT_EQ(res.scanLines, after + 1);
        if (after == 0) {
            EXPECT_TRUE(res.segments.empty());
        }
    }
}

} // namespace

namespace {

using hbx::dmx::test::DrawnMap;
using hbx::dmx::test::RecordingDecoder;

struct Polls {
    RecordingDecoder *d = nullptr;
    std::vector<size_t> transitionsAtPoll;
};

int recordPoll(DecodeContext *ctx, int)
{
    Polls *p = reinterpret_cast<Polls *>(ctx);
    p->transitionsAtPoll.push_back(p->d->transitions.size());
    return 1;
}

class ScanLines : public ::testing::Test {
protected:
    // Aperture 4: U = 5, granularity 3 U = 15 pixels.
    RecordingDecoder &make(DrawnMap &m, double aperture = 4)
    {
        m.build();
        d_ = std::make_unique<RecordingDecoder>(m, aperture, tuning_);
        polls_.d = d_.get();
        d_->setContinue(recordPoll, reinterpret_cast<DecodeContext *>(&polls_), 0);
        return *d_;
    }
    Tuning tuning_;
    std::unique_ptr<RecordingDecoder> d_;
    Polls polls_;
};

// Each half-line runs from the border to the line's point; a transition is the first pixel of the
// new colour.
TEST_F(ScanLines, TransitionsAreTheFirstPixelOfTheNewColour)
{
    DrawnMap m(100, 100);
    m.rect(40.5, -1, 60.5, 101); // dark columns 41..60
    RecordingDecoder &d = make(m);
    EXPECT_FALSE(valueOf(d.searchHorizontal({51, 51}, 0)));
    ASSERT_EQ(d.transitions.size(), 2u);
    EXPECT_EQ(d.transitions[0].at.x, 41);
    EXPECT_EQ(d.transitions[0].direction, DirRight);
    EXPECT_EQ(d.transitions[1].at.x, 60);
    EXPECT_EQ(d.transitions[1].direction, DirLeft);
    EXPECT_EQ(d.transitions[1].at.y, 51);
}

// A known region is skipped, and the colour change at the far side of a skipped stretch is no
// transition: the stretch's first pixel only sets the colour.
TEST_F(ScanLines, KnownRegionsAreSkipped)
{
    DrawnMap m(100, 100);
    m.rect(10.5, -1, 20.5, 101); // inside the known region
    m.rect(25.5, -1, 45.5, 101); // begins inside it, ends outside (columns 26..45)
    RecordingDecoder &d = make(m);
    d.known.push_back({Point{-5, -5}, Point{30, -5}, Point{30, 105}, Point{-5, 105}});
    valueOf(d.searchHorizontal({60, 50}, 0));
    ASSERT_EQ(d.transitions.size(), 1u);
    EXPECT_EQ(d.transitions[0].at.x, 46); // leaving the bar; entering it was inside the region
}

// An outline whose corners lie on the scan line (a symbol turned 45 degrees) is blocked between
// those corners instead of failing the search.
TEST_F(ScanLines, AnOutlineThroughTwoCornersIsBlocked)
{
    DrawnMap m(120, 100);
    m.rect(40.5, -1, 50.5, 101);
    RecordingDecoder &d = make(m);
    d.known.push_back({Point{50, 10}, Point{90, 50}, Point{50, 90}, Point{10, 50}});
    valueOf(d.searchHorizontal({110, 50}, 0));
    EXPECT_TRUE(d.transitions.empty());
}

// In an area decode the half-line is cut to the region, also where it enters through a corner.
TEST_F(ScanLines, AreaLinesThroughARegionCornerAreScanned)
{
    DrawnMap m(100, 100);
    m.rect(25.5, -1, 30.5, 101); // columns 26..30
    m.rect(70.5, -1, 75.5, 101); // columns 71..75
    m.rect(-1, -1, 5.5, 101);    // columns 0..5, outside the region: never read
    m.build();
    SearchRegion diamond;
    diamond.set({Point{50, 10}, Point{90, 50}, Point{50, 90}, Point{10, 50}});
    diamond.centre = {50, 50};
    RecordingDecoder d(*m.map, diamond, 4);
    d.setRunFlags({false, true, true, true}); // a failed-area decode
    d.setThresholdFlags(true, false, true, true);
    EXPECT_FALSE(valueOf(d.searchHorizontal({50, 50}, 0)));
    std::vector<double> xs;
    for (const auto &t : d.transitions)
        xs.push_back(t.at.x);
    EXPECT_EQ(xs, (std::vector<double>{26, 31, 75, 70}));
}

// Lines are placed coarse to fine per axis while their spacing is at least the granularity; a
// point outside the map is skipped without polling.
TEST_F(ScanLines, LevelsStopAtTheGranularityPerAxis)
{
    {
        DrawnMap m(50, 50); // narrower and shorter than 4 g: the centre lines only
        RecordingDecoder &d = make(m);
        EXPECT_EQ(d.searchLoop(true, true, 1), 2);
        EXPECT_EQ(polls_.transitionsAtPoll.size(), 2u);
    }
    polls_.transitionsAtPoll.clear();
    {
        // 200 x 50: vertical lines at 101 -+ 50, then -+ 25 and -+ 75; no horizontal level.
        DrawnMap m(200, 50);
        m.rect(-1, 30.5, 201, 40.5); // a dark band that only vertical lines cross
        RecordingDecoder &d = make(m);
        // Strict edges: every crossing is followed, also those of an edge already stored.
        d.setRunFlags({false, false, false, false});
        EXPECT_EQ(d.searchLoop(true, true, 1), 2);
        EXPECT_EQ(polls_.transitionsAtPoll.size(), 8u);
        std::vector<double> xs;
        for (const auto &t : d.transitions)
            if (t.direction == DirUp)
                xs.push_back(t.at.x);
        // Each line enters and leaves the band.
        EXPECT_EQ(xs, (std::vector<double>{101, 101, 51, 51, 151, 151, 76, 76, 126, 126, 26, 26, 176, 176}));
    }
}

// With tolerant edges a crossing well inside a long stored edge, dark on the same side, is not
// followed again; the search finds the same and keeps both band edges.
TEST_F(ScanLines, CrossingsOfALongStoredEdgeAreNotFollowedAgain)
{
    const auto run = [this](bool tolerant, std::vector<double> &xs, int &longEdges) {
        DrawnMap m(200, 50);
        m.rect(-1, 30.5, 201, 40.5);
        RecordingDecoder &d = make(m);
        if (!tolerant)
            d.setRunFlags({false, false, false, false});
        const int found = d.searchLoop(true, true, 1);
        for (const auto &t : d.transitions)
            if (t.direction == DirUp)
                xs.push_back(t.at.x);
        longEdges = 0;
        for (const DMXLineSegment &s : d.segments())
            if (s.isLong && std::abs(s.p0().y - s.p1().y) < 1 && std::abs(s.p0().x - s.p1().x) > 150)
                ++longEdges;
        return found;
    };
    std::vector<double> strict, tolerant;
    int strictEdges = 0, tolerantEdges = 0;
    EXPECT_EQ(run(false, strict, strictEdges), run(true, tolerant, tolerantEdges));
    EXPECT_EQ(strict.size(), 14u);
    EXPECT_LT(tolerant.size(), strict.size());
    for (double x : tolerant)
        EXPECT_NE(std::find(strict.begin(), strict.end(), x), strict.end());
    EXPECT_GE(tolerantEdges, 2);
}

// Stripes of 3 pixels the height of the frame: every finer level's refit drops their edges as too
// long, and each line crossing one then walked it again to the frame's ends. Each edge is walked
// once, by the centre line, whatever the number of levels, and still ends the search stored.
TEST_F(ScanLines, StripeEdgesAreWalkedOnceWhateverTheLevels)
{
    for (const int side : {120, 240, 480}) {
        SCOPED_TRACE(side);
        DrawnMap m(side, side);
        int edges = 0;
        for (int x = 3; x + 3 < side; x += 6, edges += 2)
            m.rect(x - 0.5, -1, x + 2.5, side + 1); // dark columns x..x+2
        RecordingDecoder &d = make(m);
        EXPECT_EQ(d.searchLoop(true, true, 1), 2);
        EXPECT_EQ(int(d.transitions.size()), edges);
        const auto fullHeight = [side](const DMXLineSegment &s) { return std::abs(s.p0().y - s.p1().y) > side - 10; };
        int stored = 0;
        for (const DMXLineSegment &s : d.segments())
            stored += s.isLong && fullHeight(s) ? 1 : 0;
        EXPECT_EQ(stored, edges);
        // Each finer level's refit drops them as too long again, measuring each once only: a
        // measurement walks the frame's height.
        EXPECT_EQ(std::count_if(d.refitMeasured.begin(), d.refitMeasured.end(), fullHeight), edges);
    }
}

struct OuterEdgeSettings final : Settings {
    int get_int(const char *, int d) const override { return d; }
    double get_double(const char *, double d) const override { return d; }
    bool get_bool(const char *key, bool d) const override { return std::string(key) == "outerEdgesOnly" ? true : d; }
    std::string get_string(const char *, const char *d) const override { return d; }
};

// With outer edges first, the first pass follows only the first transition of each half-line
// and the second pass all but that one.
TEST_F(ScanLines, OuterEdgesFirstTakesTwoPasses)
{
    tuning_ = readTuning(OuterEdgeSettings{});
    DrawnMap m(50, 50);
    m.rect(4.5, -1, 8.5, 51);   // columns 5..8
    m.rect(11.5, -1, 15.5, 51); // columns 12..15
    RecordingDecoder &d = make(m);
    const int passes = d.setThresholdFlags(true, false, false, true);
    ASSERT_EQ(passes, 2);
    EXPECT_EQ(d.searchLoop(true, true, passes), 2);
    std::vector<double> xs;
    for (const auto &t : d.transitions)
        xs.push_back(t.at.x);
    EXPECT_EQ(xs, (std::vector<double>{5, 9, 12, 16}));
    // Polls: horizontal and vertical centre lines per pass; the first pass saw one transition.
    EXPECT_EQ(polls_.transitionsAtPoll, (std::vector<size_t>{0, 1, 1, 4}));
    EXPECT_FALSE(d.outerEdgesOnly());
    // A reference-area decode switches outer edges off: one pass.
    tuning_ = readTuning(OuterEdgeSettings{});
    RecordingDecoder &r = make(m);
    EXPECT_EQ(r.setThresholdFlags(true, true, true, false), 1);
    EXPECT_FALSE(r.outerEdgesOnly());
}

struct CancelSecondPass {
    int polls = 0;
    int cancelAt = 0; // 0: never
    const VirtualBWMap *map = nullptr;
    std::vector<int> polarity;
};

int cancelSecond(DecodeContext *ctx, int)
{
    auto *c = reinterpret_cast<CancelSecondPass *>(ctx);
    c->polarity.push_back(c->map->polarity());
    return ++c->polls == c->cancelAt ? 0 : 1;
}

// A precomputed (Sauvola) map is searched once more inverted when nothing was found, and is
// inverted back afterwards, also when the second search is cancelled.
TEST_F(ScanLines, APrecomputedMapIsSearchedInBothPolarities)
{
    DrawnMap m(50, 50);
    m.rect(10.5, 10.5, 30.5, 30.5);
    m.build();
    m.map = std::make_unique<BinaryBWMap>(m.grey, 40, 0.15);
    ASSERT_FALSE(m.map->isGlobalThreshold());
    for (int cancelAt : {0, 3}) {
        RecordingDecoder d(m, 4);
        CancelSecondPass c{0, cancelAt, m.map.get(), {}};
        d.setContinue(cancelSecond, reinterpret_cast<DecodeContext *>(&c), 0);
        EXPECT_EQ(d.runSearch(false, false, true), cancelAt ? 22 : 2);
        // Two centre lines per search: normal polarity, then inverted.
        EXPECT_EQ(c.polarity, (cancelAt ? std::vector<int>{0, 0, 1} : std::vector<int>{0, 0, 1, 1}));
        EXPECT_EQ(m.map->polarity(), 0);
    }
}

// A reference-area decode counts what the after-scan pairing finds after every line.
TEST_F(ScanLines, ReferenceDecodePairsAfterEveryLine)
{
    DrawnMap m(200, 50);
    m.build();
    SearchRegion area;
    area.set({Point{5, 5}, Point{195, 5}, Point{195, 45}, Point{5, 45}});
    area.centre = {101, 26};
    for (int finds : {-1, 3}) {
        RecordingDecoder d(*m.map, area, 4);
        d.setRunFlags({false, false, false, true});
        EXPECT_EQ(d.setThresholdFlags(true, true, true, false), 1);
        d.afterScanFinds = finds;
        EXPECT_EQ(d.searchLoop(true, true, 1), finds < 0 ? 2 : 0);
        // The centre pass, then six vertical lines; a find ends the search at once.
        EXPECT_EQ(d.afterScans, finds < 0 ? 7 : finds);
    }
}

} // namespace

namespace {

// Segments inside a decoded symbol are forgotten; a segment reaching out of it stays.
TEST(ScanLineSearch, SegmentsInsideAShapeAreForgotten)
{
    hbx::dmx::test::DrawnMap m(100, 100);
    m.build();
    hbx::dmx::test::RecordingDecoder d(m, 4);
    const DMXLineSegment inside({20, 20}, {60, 20}, kDark), across({20, 30}, {90, 30}, kDark),
        outside({10, 90}, {90, 90}, kLight);
    for (const DMXLineSegment &s : {inside, across, outside})
        d.segments().insert(s);
    // A shape's corners: c0 top-left, c1 top-right, c2 bottom-left, c3 bottom-right.
    const std::array<Point, 4> shape{Point{10, 10}, Point{70, 10}, Point{10, 70}, Point{70, 70}};
    d.forgetSegmentsInsideShape(shape);
    ASSERT_EQ(d.segments().size(), 2u);
    for (const DMXLineSegment &s : d.segments())
        EXPECT_FALSE(equalsRounded(s.p0(), inside.p0()));
    const auto sides = Decoder::shapeSides(shape);
    EXPECT_TRUE(quasiEquals(sides[1].b(), shape[3], kPointIdentity));
    EXPECT_TRUE(quasiEquals(sides[2].b(), shape[2], kPointIdentity));
}

// A finer scan line that crosses a stored leg again follows it into the same segment, end for
// end: that copy is not paired again. Once the leg is no longer stored (dropped by a refit or
// forgotten), crossing it pairs it as the first time.
TEST(ScanLineSearch, AStoredEdgeFollowedAgainIsNotPairedAgain)
{
    hbx::dmx::test::DrawnMap m(140, 140);
    m.rect(20.5, 20.5, 30.5, 120.5);  // the vertical leg: columns 21..30, rows 21..120
    m.rect(20.5, 110.5, 120.5, 120.5); // the horizontal leg: rows 111..120
    m.build();
    hbx::dmx::test::RecordingDecoder d(m, 4); // long length 30 pixels
    bool found = false;
    ASSERT_FALSE(valueOf(d.followTransition(DirUp, {70, 120}, found)));
    ASSERT_EQ(d.segments().size(), 1u);
    ASSERT_FALSE(valueOf(d.followTransition(DirRight, {21, 60}, found)));
    const size_t stored = d.segments().size();
    const size_t offers = d.candidate.offers.size();
    ASSERT_GT(offers, 0u) << "the two outer edges form the L";

    // The same outer edge from further down, and from the other side of the boundary (a scan
    // leaving the leg to the left ends its walk on the light pixels, another segment).
    ASSERT_FALSE(valueOf(d.followTransition(DirRight, {21, 90}, found)));
    EXPECT_EQ(d.candidate.offers.size(), offers);
    EXPECT_EQ(d.segments().size(), stored);
    ASSERT_FALSE(valueOf(d.followTransition(DirLeft, {20, 75}, found)));
    EXPECT_GT(d.candidate.offers.size(), offers);

    // Forgotten, the leg is paired again when crossed.
    const std::array<Point, 4> leftOfBar{Point{0, 0}, Point{26, 0}, Point{26, 140}, Point{0, 140}};
    d.forgetSegmentsIn(leftOfBar);
    const size_t before = d.candidate.offers.size();
    ASSERT_FALSE(valueOf(d.followTransition(DirRight, {21, 90}, found)));
    EXPECT_GT(d.candidate.offers.size(), before);
    EXPECT_FALSE(found);
}

} // namespace

namespace {

// Small, thin and blocky images with apertures from under a pixel to several: the search ends
// with a status every time (the sanitizers watch every pixel read).
TEST(ScanLineSearch, OddImagesEndWithAStatus)
{
    uint32_t rng = 7;
    auto next = [&] {
        rng = rng * 1664525u + 1013904223u;
        return rng >> 8;
    };
    for (int round = 0; round < 120; ++round) {
        const int w = 1 + int(next() % 48), h = 1 + int(next() % 48);
        const int block = 1 + int(next() % 6);
        std::vector<uint16_t> px(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t cell = uint32_t((x / block) * 7919 + (y / block) * 104729 + round * 31);
                px[size_t(y) * size_t(w) + size_t(x)] = (cell * 2654435761u >> 20) & 1 ? 52000 : 6000;
            }
        LProbeOptions o;
        o.aperturePx = 0.3 + double(next() % 60) / 10.0;
        o.sauvola = next() % 2 == 0;
        const Result<LProbeResult> r = probeLOffers(px.data(), w, h, o);
        if (r.ok()) {
            EXPECT_TRUE(r->status == 2 || r->status == 6 || r->status == 7) << w << "x" << h << ": " << r->status;
        } else {
            // The map set-up may find no contrast or no region to measure.
            EXPECT_TRUE(r.status() == 6 || r.status() == 14) << w << "x" << h << ": " << r.status();
        }
    }
}

} // namespace

// Scan lines go from one change of state to the next through the map's index; reading every
// pixel instead must give the same search: the same offers, segments and scan lines, in both
// polarities, around known regions (where lines resume at fractional points) and on blank,
// busy and several-symbol photographs.
TEST(ScanLineSearch, ChangeIndexWalksLikeEveryPixel)
{
    const t::PhotoSetOptions base{.zint_barcode = BARCODE_DATAMATRIX, .max_version = 20, .min_ppm = 3, .max_ppm = 6,
                                  .width = 400, .height = 300};
    struct Case {
        t::PhotoClass kind;
        int index;
        bool known; // a known region with fractional corners
    };
    const Case cases[] = {{t::PhotoClass::Several, 1, true},        {t::PhotoClass::Inverted, 2, false},
                          {t::PhotoClass::BusyBackground, 3, false}, {t::PhotoClass::UnevenLight, 4, true},
                          {t::PhotoClass::Blank, 5, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << t::photo_class_name(c.kind) << " " << c.index);
        const t::PhotoCase photo = t::make_photo_case(c.kind, c.index, base);
        const img &im = *photo.image.get();
        LProbeOptions o;
        o.aperturePx = 3;
        if (c.known)
            o.knownRegions = {{Point{120.3, 80.7}, Point{260.6, 95.2}, Point{250.1, 210.9}, Point{110.4, 200.3}}};
        const LProbeResult indexed = valueOf(probeLOffers(im.data, im.width, im.height, o));
        o.pixelWalk = true;
        const LProbeResult walked = valueOf(probeLOffers(im.data, im.width, im.height, o));
        EXPECT_EQ(indexed.status, walked.status);
        EXPECT_EQ(indexed.scanLines, walked.scanLines);
        // The same points, unset (NaN) ones included.
        const auto same = [](Point a, Point b) {
            return (a.x == b.x || (std::isnan(a.x) && std::isnan(b.x))) &&
                   (a.y == b.y || (std::isnan(a.y) && std::isnan(b.y)));
        };
        ASSERT_EQ(indexed.offers.size(), walked.offers.size());
        for (size_t i = 0; i < indexed.offers.size(); ++i)
            EXPECT_TRUE(same(indexed.offers[i].corner, walked.offers[i].corner)) << i;
        ASSERT_EQ(indexed.segments.size(), walked.segments.size());
        for (size_t i = 0; i < indexed.segments.size(); ++i) {
            const DMXLineSegment &a = indexed.segments[i], &b = walked.segments[i];
            EXPECT_TRUE(same(a.seed, b.seed) && same(a.p0(), b.p0()) && same(a.p1(), b.p1())) << i;
        }
    }
}
