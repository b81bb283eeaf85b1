// The Ls that segment pairing offers at a rendered symbol's finder corner, handed to the finder's
// L candidate: each is decodable with leg 1 the left leg and leg 2 the bottom leg, and in one of
// the two polarities the L reads dark, light on dark symbols included.

#include "finder/candidate_pairing.h"
#include "finder/finder_probe.h"
#include "finder_fixture.h"
#include "stage_result.h"

#include <hbx/symbol_render.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <numbers>

using namespace hbx::dmx;
namespace t = hbx::test;

namespace {

Point toDecoder(struct dpoint p)
{
    return {p.x - 0.5, p.y - 0.5};
}

double directionError(const LineSegment2D &leg, Point to)
{
    const double a = std::atan2(leg.b().y - leg.a().y, leg.b().x - leg.a().x);
    const double b = std::atan2(to.y - leg.a().y, to.x - leg.a().x);
    double d = std::fabs(a - b) * 180.0 / std::numbers::pi;
    return d > 180.0 ? 360.0 - d : d;
}

struct Case {
    int angle;
    bool inverted;
};

class PairedCandidate : public ::testing::TestWithParam<Case> {};

TEST_P(PairedCandidate, LegsOfTheRenderedFinder)
{
    t::SymbolOptions so;
    so.option_2 = 6;
    so.option_3 = DM_SQUARE;
    const t::Symbol sym = t::make_symbol(BARCODE_DATAMATRIX, "HBX0123456789", so);
    t::Placement p;
    p.ppm = 5;
    p.angle_deg = GetParam().angle;
    p.inverted = GetParam().inverted;
    t::Scene scene;
    scene.blur_sigma = 0.6;
    scene.noise_sigma = 400;
    scene.supersample = 4;
    const t::Rendered r = t::render_single(sym, p, scene, 12);
    const int w = r.image.width(), h = r.image.height();
    const uint16_t *px = r.image.get()->data;
    LProbeOptions o;
    o.aperturePx = 4;
    const LProbeResult res = valueOf(probeLOffers(px, w, h, o));
    const auto c = r.geometry[0].corners();
    const Point corner = toDecoder(c[3]), topLeft = toDecoder(c[0]), bottomRight = toDecoder(c[2]);

    // The candidate's context: the same map as the search's first pass.
    GreyArray grey(0, 65535);
    SearchRegion region;
    std::unique_ptr<VirtualBWMap> map;
    BinarisationSettings s;
    s.sauvolaWindowPx = 80;
    expectOk(makeBinaryMap(grey, region, map, s, o.aperturePx, uint16_t(w), uint16_t(h), px));
    FinderContext ctx;
    ctx.map = map.get();
    ctx.lengths = ApertureLengths::fromPixels(o.aperturePx);
    ctx.tolerant = true;

    int tried = 0, dark = 0;
    for (const LegPair &l : res.offers) {
        if (distance(l.corner, corner) > p.ppm)
            continue;
        LCandidate candidate(-1);
        CandidatePairing pairing(candidate, ctx);
        test::DrawnMap unused(8, 8);
        unused.build();
        test::RecordingDecoder d(unused, o.aperturePx);
        ASSERT_TRUE(valueOf(pairing.setLegs(l, d)));
        EXPECT_LT(directionError(candidate.leg1().line, topLeft), 5) << "leg 1 is the left leg";
        EXPECT_LT(directionError(candidate.leg2().line, bottomRight), 5) << "leg 2 is the bottom leg";
        // A light L is tried only on an inverted global-threshold map; the pass in which the L
        // reads dark offers it for a plain attempt.
        dark += candidate.lightL() ? 0 : 1;
        ++tried;
    }
    EXPECT_GT(tried, 0);
    EXPECT_GT(dark, 0);
}

INSTANTIATE_TEST_SUITE_P(Angles, PairedCandidate,
                         ::testing::Values(Case{0, false}, Case{45, true}, Case{100, false}, Case{190, true},
                                           Case{275, false}, Case{330, true}));

} // namespace
