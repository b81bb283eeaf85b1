// The Data Matrix search over rendered symbols with the finder's L candidates: the finder L is
// tried once, region hints keep the search out, and a stored symbol takes its segments with it.

#include "finder/dmx_search.h"
#include "finder_fixture.h"

#include "core/dmx_status.h"

#include <hbx/symbol_render.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace hbx::dmx;
namespace t = hbx::test;

namespace {

Point toDecoder(struct dpoint p)
{
    return {p.x - 0.5, p.y - 0.5};
}

struct FakeOwner final : DMXSearch::Owner {
    int stores = 0;
    bool decoded = false;
    std::optional<std::array<Point, 4>> outline;
    std::vector<std::array<Point, 4>> stored;
    Status storeSymbol() override
    {
        ++stores;
        return StatusOk;
    }
    bool currentDecoded() const override { return decoded; }
    Result<std::array<Point, 4>> currentOutline() const override
    {
        if (!outline)
            return StatusNotAvailable;
        return *outline;
    }
    std::vector<std::array<Point, 4>> foundOutlines() const override { return stored; }
};

// A rendered symbol with the map and finder context a find run would give it.
struct Scene {
    explicit Scene(double angle)
    {
        t::SymbolOptions so;
        so.option_2 = 7;
        so.option_3 = DM_SQUARE;
        const t::Symbol sym = t::make_symbol(BARCODE_DATAMATRIX, "HBX0123456789", so);
        t::Placement p;
        p.ppm = ppm;
        p.angle_deg = angle;
        t::Scene scene;
        scene.blur_sigma = 0.6;
        scene.noise_sigma = 400;
        scene.supersample = 4;
        rendered = t::render_single(sym, p, scene, 12);
        const auto c = rendered.geometry[0].corners();
        for (size_t i = 0; i < 4; ++i)
            outline[i] = toDecoder(c[i]);
        BinarisationSettings s;
        s.sauvolaWindowPx = int(20 * aperture);
        expectOk(makeBinaryMap(grey, region, map, s, aperture, uint16_t(rendered.image.width()),
                      uint16_t(rendered.image.height()), rendered.image.get()->data));
        ctx.map = map.get();
        ctx.lengths = ApertureLengths::fromPixels(aperture);
        ctx.tuning = &tuning;
        ctx.tolerant = true;
    }
    // The outline grown by `modules` on every side.
    iquad grown(double modules) const
    {
        const Point centre = midpoint(outline[0], outline[2]);
        iquad q{};
        for (size_t i = 0; i < 4; ++i) {
            const double d = distance(outline[i], centre), f = (d + modules * ppm * std::sqrt(2.0)) / d;
            q.p[i].x = int(std::lround(centre.x + (outline[i].x - centre.x) * f));
            q.p[i].y = int(std::lround(centre.y + (outline[i].y - centre.y) * f));
        }
        return q;
    }

    const double ppm = 5, aperture = 4;
    t::Rendered rendered;
    std::array<Point, 4> outline; // top-left, top-right, bottom-right, bottom-left
    GreyArray grey{0, 65535};
    SearchRegion region;
    std::unique_ptr<VirtualBWMap> map;
    Tuning tuning;
    FinderContext ctx;
};

class DMXSearchTest : public ::testing::TestWithParam<double> {};

// The finder L is tried: a failed attempt joins the found list, and the Ls that later scan lines
// offer near a found one are not tried again.
TEST_P(DMXSearchTest, TheFinderLIsTried)
{
    Scene sc(GetParam());
    FakeOwner owner;
    DMXSearch search(*sc.map, sc.region, sc.aperture, sc.ctx, owner);
    search.setRunFlags({true, true, true, false});
    EXPECT_EQ(search.runSearch(false, false, true), 2);
    int atCorner = 0;
    for (const LCandidate &f : search.found())
        atCorner += distance(f.cornerC(), sc.outline[3]) < sc.ppm ? 1 : 0;
    EXPECT_GE(atCorner, 1);
    for (size_t i = 0; i < search.found().size(); ++i)
        for (size_t k = i + 1; k < search.found().size(); ++k)
            EXPECT_FALSE(search.found()[k].isNear(search.found()[i])) << i << " " << k;
    EXPECT_EQ(sc.map->polarity(), 0);
    EXPECT_EQ(owner.stores, 0);
}

// A region hint of any type keeps every scan line out of its outline: nothing there is tried.
TEST_P(DMXSearchTest, HintsKeepTheSearchOut)
{
    Scene sc(GetParam());
    FakeOwner owner;
    const iquad hint = sc.grown(2);
    for (int type : {-1, 0, 1}) {
        DMXSearch search(*sc.map, sc.region, sc.aperture, sc.ctx, owner, std::span(&hint, 1), std::span(&type, 1));
        search.setRunFlags({true, true, true, false});
        EXPECT_EQ(search.runSearch(false, false, true), 2);
        EXPECT_EQ(search.seeds().size(), 1u);
        EXPECT_TRUE(search.found().empty()) << "type " << type;
        const std::array<Point, 4> q = search.seeds()[0].outline();
        for (const DMXLineSegment &g : search.segments())
            EXPECT_FALSE(insidePolygon(g.seed, q)) << "type " << type;
    }
}

INSTANTIATE_TEST_SUITE_P(Angles, DMXSearchTest, ::testing::Values(0.0, 35.0, 160.0, 250.0));

// After a search in both polarities, the stored segments are those of the inverted map: each
// one's dark side reads dark there. Segments kept from the first pass would read light on it.
TEST(DMXSearch, SegmentsBelongToThePolaritySearchedLast)
{
    // Dark bars of a few widths and heights on a light ground: every edge is straight and clean.
    const int w = 240, h = 180;
    std::vector<uint16_t> pixels(size_t(w) * h, 52000);
    const int bars[][4] = {{30, 40, 8, 100}, {50, 40, 4, 100}, {62, 40, 12, 100}, {90, 30, 6, 60}, {120, 60, 40, 6},
                           {120, 80, 40, 10}, {180, 20, 5, 140}, {195, 20, 9, 140}};
    for (const auto &b : bars)
        for (int y = b[1]; y < b[1] + b[3]; ++y)
            for (int x = b[0]; x < b[0] + b[2]; ++x)
                pixels[size_t(y) * w + x] = 9000;
    const double aperture = 3;
    GreyArray grey{0, 65535};
    SearchRegion region;
    std::unique_ptr<VirtualBWMap> map;
    BinarisationSettings bs;
    bs.sauvolaWindowPx = 40;
    expectOk(makeBinaryMap(grey, region, map, bs, aperture, uint16_t(w), uint16_t(h), pixels.data()));
    ASSERT_FALSE(map->isGlobalThreshold());
    Tuning tuning;
    FinderContext ctx;
    ctx.map = map.get();
    ctx.lengths = ApertureLengths::fromPixels(aperture);
    ctx.tuning = &tuning;
    ctx.tolerant = true;
    FakeOwner owner;
    DMXSearch search(*map, region, aperture, ctx, owner);
    search.setRunFlags({true, true, true, false});
    EXPECT_EQ(search.runSearch(false, false, true), StatusNoSymbol);
    ASSERT_EQ(map->polarity(), 0);
    int dark = 0, light = 0;
    for (const DMXLineSegment &g : search.segments()) {
        const Result<uint8_t> colour = g.colour();
        ASSERT_TRUE(colour.ok());
        const double len = g.length();
        // Short pieces at the bars' corners have no clear side.
        if (!(len > 15))
            continue;
        // Left of the walk from p0 to p1 (image y downwards), 1.5 pixels off the middle.
        const double lx = (g.p1().y - g.p0().y) / len, ly = -(g.p1().x - g.p0().x) / len;
        const double side = *colour == kDark ? 1.5 : -1.5;
        const Point m = midpoint(g.p0(), g.p1());
        // The map is back in its first polarity: the inverted map's dark is light here.
        const Result<int8_t> state = map->state({m.x + side * lx, m.y + side * ly});
        ASSERT_TRUE(state.ok());
        (*state == 0 ? light : dark) += 1;
    }
    EXPECT_GT(dark, 10);
    EXPECT_EQ(light, 0) << dark << " on their dark side";
}

// The found and tried lists are looked up by corner: the answers are those of a walk through the
// whole list, for Ls moved by less and by more than a unit or a pixel, on both sides of a lookup
// cell's border, in both comparison modes.
TEST(DMXSearch, TheListsAnswerAsAWalkThroughThem)
{
    Scene sc(35);
    FakeOwner owner;
    DMXSearch search(*sc.map, sc.region, sc.aperture, sc.ctx, owner);
    search.setRunFlags({true, true, true, false});
    EXPECT_EQ(search.runSearch(false, false, true), 2);
    ASSERT_FALSE(search.found().empty());
    const LCandidate model = search.found().front();
    const auto movedTo = [&](Point corner) {
        LCandidate c = model;
        LineSegment2D l1 = model.leg1().line, l2 = model.leg2().line;
        l1.translate(corner.x - model.cornerC().x, corner.y - model.cornerC().y);
        l2.translate(corner.x - model.cornerC().x, corner.y - model.cornerC().y);
        c.moveLegs(l1, l2);
        return c;
    };
    // Listed Ls just before and just after multiples of 16 pixels, on a diagonal: a query between
    // them finds neither in its own cell.
    for (const Point corner : {Point{159.7, 63.8}, Point{160.2, 64.3}}) {
        LCandidate c = movedTo(corner);
        search.addFound(CandidatePairing(c, sc.ctx));
        if (corner.x > 160)
            search.addTried(CandidatePairing(c, sc.ctx));
    }
    const double unit = sc.ctx.lengths.unit;
    const double shifts[] = {-unit - 0.5, -unit + 0.1, -1.1, -0.8, -0.4, 0, 0.45, 0.9, 1.3, unit - 0.1, unit + 0.6};
    int near = 0, same = 0, queries = 0;
    for (const bool fast : {true, false}) {
        sc.ctx.modes.fast = fast;
        for (const double dx : shifts)
            for (const double dy : shifts) {
                LCandidate c = movedTo({160 + dx, 64 + dy});
                const CandidatePairing p(c, sc.ctx);
                const bool walkNear = c.nearAny(search.seeds()) || c.nearAny(search.found());
                const bool walkSame = std::any_of(search.tried().begin(), search.tried().end(),
                                                  [&](const LCandidate &t) { return c.isSame(t); });
                EXPECT_EQ(search.isNearFound(p), walkNear) << fast << " " << dx << " " << dy;
                EXPECT_EQ(search.isSameTried(p), walkSame) << fast << " " << dx << " " << dy;
                near += walkNear ? 1 : 0;
                same += walkSame ? 1 : 0;
                ++queries;
            }
    }
    // Both answers occur: the lookup is put to the test both ways.
    EXPECT_GT(same, 0);
    EXPECT_LT(same, near);
    EXPECT_LT(near, queries);
}

// Storing a decoded symbol forgets the segments inside its outline; the outline of a failed
// candidate stands in for a missing one only with the tuning's excludeBad.
TEST(DMXSearch, StoringForgetsTheSegmentsInside)
{
    Scene sc(20);
    FakeOwner owner;
    DMXSearch search(*sc.map, sc.region, sc.aperture, sc.ctx, owner);
    search.setRunFlags({true, true, true, false});
    // The fake owner decodes nothing: the search ends without a symbol, its segments kept.
    EXPECT_EQ(search.runSearch(false, false, true), StatusNoSymbol);
    const iquad big = sc.grown(0.5);
    std::array<Point, 4> outline;
    for (size_t i = 0; i < 4; ++i)
        outline[i] = {double(big.p[i].x), double(big.p[i].y)};
    auto inside = [&] {
        int n = 0;
        for (const DMXLineSegment &s : search.segments())
            n += insidePolygon(s.p0(), outline) && insidePolygon(s.p1(), outline) ? 1 : 0;
        return n;
    };
    ASSERT_GT(inside(), 0);

    owner.outline = outline;
    expectOk(search.storeSymbol()); // not decoded: the segments stay
    EXPECT_GT(inside(), 0);
    owner.decoded = true;
    const size_t before = search.segments().size();
    expectOk(search.storeSymbol());
    EXPECT_EQ(owner.stores, 2);
    EXPECT_EQ(inside(), 0);
    EXPECT_LT(search.segments().size(), before);

    owner.outline.reset();
    LCandidate seed(big, 0);
    EXPECT_EQ(search.forgetSegmentsInside(&seed), StatusNotAvailable);
    sc.tuning.excludeBad = true;
    EXPECT_EQ(search.forgetSegmentsInside(&seed), StatusOk);
    EXPECT_EQ(search.forgetSegmentsInside(nullptr), StatusNotAvailable);
}

} // namespace
