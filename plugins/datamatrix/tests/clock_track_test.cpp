// Clock tracks of rendered zint symbols, found from the true open sides: module counts, module
// centres and colours, the corner test, damaged tracks, and the limits of the fixed arrays.
#include "clock_track_scene.h"
#include "core/dmx_status.h"
#include "stage_result.h"
#include "tracks/clock_track.h"
#include "tracks/clock_track_candidate.h"
#include "tracks/clock_track_sides.h"

#include <hbx/test_status.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using hbx::test::statusOf;

namespace hbx::dmx {
namespace {

using test::SceneOptions;
using test::TrackScene;

// Both tracks of a scene, built and evaluated the way the L candidate does it.
struct Tracks {
    ClockTrackCandidate p, q;
    ClockTrack a, b;
    int evaluatedA = 0, evaluatedB = 0;

    Tracks(const TrackScene &s, bool fullSearch = false)
        : p(withSampling(s.candidate1(), s, fullSearch)), q(withSampling(s.candidate2(), s, fullSearch)),
          a(track(p, q)), b(track(q, p))
    {
        evaluatedA = valueOf(a.evaluate());
        evaluatedB = valueOf(b.evaluate());
    }

private:
    static ClockTrackCandidate withSampling(ClockTrackCandidate c, const TrackScene &s, bool fullSearch)
    {
        ClockTrackCandidate out(c.fittedSide(), c.inner(), c.outer(), s.sampling(fullSearch));
        out.setBase(c.baseLine());
        return out;
    }
    static ClockTrack track(ClockTrackCandidate &c, ClockTrackCandidate &other)
    {
        if (!valueOf(c.setTrack(false, true)))
            throw std::runtime_error("setTrack failed");
        return ClockTrack(c, other, true);
    }
};

// Module i of track A is column i + 1 of the top row; module i of track B is row rows - 2 - i of
// the right column. Every centre must fall within a third of a module of the true one and carry
// the encoder's colour.
void expectModulesOnSymbol(const TrackScene &s, const ClockTrack &a, const ClockTrack &b)
{
    const double tol = s.ppm() / 3;
    for (int i = 0; i < a.moduleCount(); ++i) {
        const Point t = s.at(i + 1.5, 0.5);
        EXPECT_LT(distance(a.module(i).centre(), t), tol) << "A " << i;
        EXPECT_EQ(a.module(i).nominalState(), s.symbol().dark(0, i + 1) ? kStateDark : kStateLight) << "A " << i;
    }
    for (int i = 0; i < b.moduleCount(); ++i) {
        const Point t = s.at(s.cols() - 0.5, s.rows() - 1.5 - i);
        EXPECT_LT(distance(b.module(i).centre(), t), tol) << "B " << i;
        EXPECT_EQ(b.module(i).nominalState(), s.symbol().dark(s.rows() - 2 - i, s.cols() - 1) ? kStateDark : kStateLight)
            << "B " << i;
    }
    // The corner modules: the L's ends and the far corner.
    EXPECT_LT(distance(a.startModule().centre(), s.at(0.5, 0.5)), tol);
    EXPECT_LT(distance(a.endModule().centre(), s.at(s.cols() - 0.5, 0.5)), tol);
    EXPECT_LT(distance(b.startModule().centre(), s.at(s.cols() - 0.5, s.rows() - 0.5)), tol);
    EXPECT_LT(distance(b.endModule().centre(), s.at(s.cols() - 0.5, 0.5)), tol);
}

struct SizeCase {
    int option; // zint size option
    double ppm;
    double angle;
    bool inverted;
    bool fullSearch;
};

// Every size with one data region side to side, the rectangular and the DMRE sizes, with angles,
// polarities and both sampling modes spread over the sizes.
std::vector<SizeCase> sizeCases()
{
    std::vector<SizeCase> cases;
    const double angles[] = {0, 17, -33, 98, 181, 263, 45, -71};
    int k = 0;
    for (int option = 1; option <= 48; ++option) {
        if (option > 9 && option <= 24)
            continue; // several regions per side: below
        const double ppm = option <= 24 ? 5.5 : 4.2;
        cases.push_back({option, ppm, angles[k % 8], k % 3 == 1, k % 4 == 3});
        ++k;
    }
    return cases;
}

TEST(ClockTrack, CountsAndModulesMatchEverySize)
{
    for (const SizeCase &c : sizeCases()) {
        const hbx::test::Symbol sym = test::dataMatrixOfSize(c.option, "12");
        SCOPED_TRACE(std::to_string(sym.rows) + "x" + std::to_string(sym.cols) + " angle " + std::to_string(c.angle) +
                     (c.inverted ? " inverted" : "") + (c.fullSearch ? " full search" : ""));
        const TrackScene s(sym, {.ppm = c.ppm, .angle = c.angle, .inverted = c.inverted});
        Tracks t(s, c.fullSearch);
        ASSERT_EQ(t.evaluatedA, 1);
        ASSERT_EQ(t.evaluatedB, 1);
        EXPECT_EQ(t.a.moduleCount(), sym.cols - 2);
        EXPECT_EQ(t.b.moduleCount(), sym.rows - 2);
        EXPECT_TRUE(t.a.meetsAtCorner(t.b));
        EXPECT_TRUE(t.b.meetsAtCorner(t.a));
        // Printed without growth: dark and light modules are equally wide.
        EXPECT_NEAR(t.a.bias(), 0, 0.15);
        EXPECT_NEAR(t.a.medianPairWidth(), 2 * c.ppm, 0.3 * c.ppm);
        expectModulesOnSymbol(s, t.a, t.b);
    }
}

// Several data regions per side: the tracks run on across the region borders, so their counts
// are the symbol's less its two corner modules, up to the 142 of 144 x 144 (143 colour changes).
TEST(ClockTrack, MultiRegionTracksRunAcrossTheRegions)
{
    const SizeCase cases[] = {
        {10, 4.5, 12, false, false}, // 32 x 32
        {15, 4, -140, true, false},  // 52 x 52
        {19, 3.5, 60, false, true},  // 88 x 88
        {24, 3, 7, false, false},    // 144 x 144
    };
    for (const SizeCase &c : cases) {
        const hbx::test::Symbol sym = test::dataMatrixOfSize(c.option, "12");
        SCOPED_TRACE(std::to_string(sym.rows) + "x" + std::to_string(sym.cols));
        const TrackScene s(sym, {.ppm = c.ppm, .angle = c.angle, .inverted = c.inverted});
        Tracks t(s, c.fullSearch);
        ASSERT_EQ(t.evaluatedA, 1);
        ASSERT_EQ(t.evaluatedB, 1);
        EXPECT_EQ(t.a.moduleCount(), sym.cols - 2);
        EXPECT_EQ(t.b.moduleCount(), sym.rows - 2);
        EXPECT_TRUE(t.a.meetsAtCorner(t.b));
        expectModulesOnSymbol(s, t.a, t.b);
    }
}

// Grown dark modules shift every dark/light boundary; the bias measures it and the module
// centres stay on the true centres.
TEST(ClockTrack, PrintGrowthIsMeasuredAndCompensated)
{
    const hbx::test::Symbol sym = test::dataMatrixOfSize(5, "12"); // 18 x 18
    const double ppm = 7;
    for (const double growth : {1.2, -1.0}) {
        SCOPED_TRACE(growth);
        const TrackScene s(sym, {.ppm = ppm, .angle = 21, .growth = growth});
        Tracks t(s);
        ASSERT_EQ(t.evaluatedA, 1);
        ASSERT_EQ(t.evaluatedB, 1);
        EXPECT_EQ(t.a.moduleCount(), 16);
        EXPECT_EQ(t.b.moduleCount(), 16);
        // Dark runs of ppm + 2 growth against light runs of ppm - 2 growth.
        EXPECT_NEAR(t.a.bias(), 2 * growth / ppm, 0.12);
        EXPECT_NEAR(t.b.bias(), 2 * growth / ppm, 0.12);
        expectModulesOnSymbol(s, t.a, t.b);
    }
}

hbx::test::Symbol withModules(hbx::test::Symbol sym, int row, int firstCol, int lastCol, bool dark)
{
    for (int c = firstCol; c <= lastCol; ++c)
        sym.modules[size_t(row) * size_t(sym.cols) + size_t(c)] = dark ? 1 : 0;
    return sym;
}

// One module of a track printed in the wrong colour merges three runs into one: the pairs beside
// it are dropped from the pitch and the walk steps over it on the predicted pitch.
TEST(ClockTrack, DamageWithinToleranceIsBridged)
{
    const hbx::test::Symbol clean = test::dataMatrixOfSize(8, "12"); // 24 x 24
    struct Damage {
        const char *name;
        int row, first, last;
        bool dark;
    };
    const Damage cases[] = {
        {"light module filled", 0, 5, 5, true},
        {"dark module missing", 0, 12, 12, false},
        {"two light modules filled", 0, 7, 9, true},
        {"module near the far corner", 0, 21, 21, true},
        {"module near the L", 0, 1, 1, true},
        {"fourteen modules dark", 0, 6, 19, true},
    };
    for (const Damage &d : cases) {
        SCOPED_TRACE(d.name);
        const hbx::test::Symbol sym = withModules(clean, d.row, d.first, d.last, d.dark);
        const TrackScene s(sym, {.ppm = 5, .angle = 27});
        Tracks t(s);
        ASSERT_EQ(t.evaluatedA, 1);
        ASSERT_EQ(t.evaluatedB, 1);
        EXPECT_EQ(t.a.moduleCount(), 22);
        EXPECT_EQ(t.b.moduleCount(), 22);
        EXPECT_TRUE(t.a.meetsAtCorner(t.b));
        // The placed centres stay on the true ones across the damage.
        for (int i = 0; i < t.a.moduleCount(); ++i)
            EXPECT_LT(distance(t.a.module(i).centre(), s.at(i + 1.5, 0.5)), s.ppm() / 3) << i;
    }
}

// A track without enough regular pairs left gives no modules.
TEST(ClockTrack, DamageBeyondToleranceIsRefused)
{
    const hbx::test::Symbol clean = test::dataMatrixOfSize(8, "12"); // 24 x 24
    // The top row dark from its third module to the far corner: three pairs remain.
    const TrackScene s(withModules(clean, 0, 2, 22, true), {.ppm = 5, .angle = -12});
    Tracks t(s);
    EXPECT_EQ(t.evaluatedA, 0);
    EXPECT_EQ(t.evaluatedB, 1);
    EXPECT_EQ(t.a.moduleCount(), 0);
    // Every other light module of the top row filled.
    hbx::test::Symbol irregular = clean;
    for (int c = 3; c < 22; c += 4)
        irregular = withModules(irregular, 0, c, c, true);
    const TrackScene s2(irregular, {.ppm = 5, .angle = 40});
    Tracks t2(s2);
    // The pairs of three dark and one light module outnumber the true ones: the pitch locks on
    // to them and the count comes out wrong, which no size accepts beside the other track's 22.
    ASSERT_EQ(t2.evaluatedB, 1);
    EXPECT_EQ(t2.b.moduleCount(), 22);
    EXPECT_NE(t2.a.moduleCount(), 22);
}

// The fixed pattern as a map of its own: vertical stripes of given widths starting dark on a
// light ground, the track along the middle of the stripes.
class StripeScene {
public:
    StripeScene(const std::vector<int> &runs, int lead = 6) : lead_(lead)
    {
        width_ = lead;
        for (int r : runs)
            width_ += r;
        end_ = width_;
        width_ += 6;
        pixels_.assign(size_t(width_) * size_t(kHeight), 52000);
        int x = lead;
        bool dark = true;
        for (int r : runs) {
            for (int i = 0; i < r; ++i, ++x)
                if (dark)
                    for (int y = 2; y < kHeight - 2; ++y)
                        pixels_[size_t(y) * size_t(width_) + size_t(x)] = 6000;
            dark = !dark;
        }
        grey_.setDpmReference(0, 0, 0, 0, -1);
        BinarisationSettings settings;
        settings.sauvolaDecode = false;
        expectOk(makeBinaryMap(grey_, region_, map_, settings, 2.0, uint16_t(width_), uint16_t(kHeight), pixels_.data()));
    }

    // A side whose leg starts at the stripes' first column (at the track start minus the
    // leading light), the track one pixel below the fitted side.
    // h is the half-module width: the track lies h below the fitted side, on row 8. It starts
    // at the first stripe's edge, or `start` when given.
    ClockTrack track(ClockTrackCandidate &c, ClockTrackCandidate &other, double h, double start = -1) const
    {
        if (start < 0)
            start = lead_ - 0.5;
        c.setFittedSide(LineSegment2D({0, 8 - h}, {double(end_), 8 - h}));
        c.setBase(LineSegment2D({start, kHeight - 1.0}, {start, 0}));
        c.offsetSide(h);
        return ClockTrack(c, other, false);
    }
    ClockTrackCandidate side() const { return ClockTrackCandidate(LineSegment2D(), sampling()); }
    ClockTrackCandidate farSide() const
    {
        return ClockTrackCandidate(LineSegment2D({end_ - 0.5, double(kHeight - 1)}, {end_ - 0.5, 0}), sampling());
    }
    TrackSampling sampling() const { return {map_.get(), 2.5, true}; }

    static constexpr int kHeight = 16;

private:
    int lead_;
    int width_ = 0;
    int end_ = 0;
    std::vector<uint16_t> pixels_;
    GreyArray grey_{0, 65535};
    SearchRegion region_;
    std::unique_ptr<VirtualBWMap> map_;
};

std::vector<int> equalRuns(int count, int width)
{
    return std::vector<int>(size_t(count), width);
}

// 144 runs make 143 colour changes and fill the point array with the track end; one more run
// is one change too many.
TEST(ClockTrack, ColourChangesUpToTheArrayLimit)
{
    {
        const StripeScene s(equalRuns(144, 2));
        ClockTrackCandidate p = s.side(), q = s.farSide();
        ClockTrack t = s.track(p, q, 1);
        ASSERT_TRUE(valueOf(t.scan()));
        EXPECT_EQ(t.transitionCount(), 145);
        // Runs of 2 pixels: pairs of 4, all kept.
        EXPECT_NEAR(t.medianPairWidth(), 4, 0.01);
        EXPECT_EQ(t.pairCount(), 143);
        EXPECT_EQ(valueOf(t.evaluate()), 1);
        EXPECT_EQ(t.moduleCount(), 142);
    }
    {
        const StripeScene s(equalRuns(145, 2));
        ClockTrackCandidate p = s.side(), q = s.farSide();
        ClockTrack t = s.track(p, q, 1);
        EXPECT_EQ(statusOf([&] { return t.scan(); }), StatusClockTrack);
    }
}

// A leading light stretch is skipped; one pair 30 % wider than the rest is dropped from the
// median and the bias.
TEST(ClockTrack, LightLeadAndOneWidePair)
{
    std::vector<int> runs = equalRuns(22, 5);
    runs[8] = 8; // a dark run: the two pairs it belongs to measure 13 against 10
    const StripeScene s(runs, 9);
    ClockTrackCandidate p = s.side(), q = s.farSide();
    ClockTrack t = s.track(p, q, 2.5, 0);
    ASSERT_TRUE(valueOf(t.scan()));
    // Read at whole pixels (full search): the first dark pixel itself.
    EXPECT_NEAR(t.transition(0).x, 9, 0.01);
    EXPECT_NEAR(t.medianPairWidth(), 10, 0.01);
    EXPECT_EQ(t.pairCount(), 21 - 2);
    // The first pair starts at the first dark pixel, half a pixel late.
    for (int i = 0; i < t.pairCount(); ++i)
        EXPECT_NEAR(t.pair(i).width(), 10, t.pair(i).index == 0 ? 0.5 : 0.01);
    EXPECT_EQ(valueOf(t.evaluate()), 1);
    EXPECT_NEAR(t.bias(), 0, 1e-9);
}

// A track that ends on a dark module has an even number of pairs: the reference pair is the one
// with a transition at the track's middle, ties going to the pair whose dark run ends there,
// then to the pair nearer the track start. The walks from it lay every stripe.
TEST(ClockTrack, EvenPairCountReferenceNearTheMiddle)
{
    std::vector<int> runs = equalRuns(21, 5);
    runs.back() = 7; // the last dark run clearly longer than the light one before it
    const int lead = 6;
    const StripeScene s(runs, lead);
    ClockTrackCandidate p = s.side(), q = s.farSide();
    ClockTrack t = s.track(p, q, 2.5);
    ASSERT_TRUE(valueOf(t.scan()));
    EXPECT_EQ(t.transitionCount(), 22);
    EXPECT_EQ(t.pairCount(), 20);
    EXPECT_EQ(t.referencePosition(), -1);
    ASSERT_EQ(valueOf(t.evaluate()), 1);
    // Transition 11 is the middle: pairs 9, 10 and 11 hold it; 9 and 11 end a dark run there
    // (equal runs offer both ends), and pair 9 lies nearer the start.
    EXPECT_EQ(t.pair(t.referencePosition()).index, 9);
    // The walk ends on the last dark stripe and adds a light module after it as the end module.
    EXPECT_EQ(t.moduleCount(), 20);
    // Stripe k covers [lead - 0.5 + 5k, lead - 0.5 + 5(k + 1)); module i is stripe i + 1.
    for (int i = 0; i < 19; ++i)
        EXPECT_NEAR(t.module(i).centre().x, lead - 0.5 + 5 * (i + 1) + 2.5, 0.6) << i;
}

// An open side as the side fit hands it over: valleys at the zero entries of its list, an edge
// scan that records what it was run with and fits a line of its own.
struct FakeSide {
    struct Probe {
        LineSegment2D probe;
        int count = -1;
        double position = 0;
        uint8_t colour = 127;
    };
    static inline std::vector<std::pair<LineSegment2D, uint8_t>> scans;
    static inline bool scanSucceeds = true;

    Result<uint8_t> pickTransitions(const std::vector<int> &list, int, const int *)
    {
        in.count = out.count = int(list.size());
        return in.colour;
    }
    Status setSampling(const int *) { return StatusOk; }
    void setBase(const LineSegment2D &l) { reference = l; }
    void setSideColour(uint8_t c) { out.colour = c; }
    void setFittedLine(const LineSegment2D &l) { fitted = l; }
    Result<bool> scanInward(bool fit)
    {
        scans.push_back({reference, out.colour});
        if (fit)
            fitted = LineSegment2D({0, 5}, {40, 5});
        return scanSucceeds;
    }
    Result<bool> nextValley(const std::vector<int> &list, size_t &p, double *middle, double drop)
    {
        EXPECT_EQ(drop, 0.15);
        for (size_t i = p; i < list.size(); ++i)
            if (list[i] == 0) {
                in = {LineSegment2D({0, 9}, {40, 9}), int(i) + 7, 20.0 + i, 0};
                out = {LineSegment2D({0, 1}, {40, 1}), int(i), 2.0 + i, 127};
                *middle = (in.position + out.position) / 2;
                p = i + 1;
                return true;
            }
        return false;
    }
    const LineSegment2D &fittedLine() const { return fitted; }
    const LineSegment2D &referenceLine() const { return reference; }
    const Probe &inner() const { return in; }
    const Probe &outer() const { return out; }

    LineSegment2D reference, fitted;
    Probe in, out;
};

// One candidate per valley with the side's probes; tracking runs the side's edge scan with the
// candidate's leg and side colour and takes its fitted line.
TEST(ClockTrack, CandidatesFromOpenSides)
{
    const StripeScene s(equalRuns(8, 5), 12);
    std::vector<ClockTrackCandidate> out;
    const int context = 0;
    expectOk(collectSideCandidates<FakeSide>(std::vector<int>{3, 0, 4, 4, 0, 5}, out, &context, s.sampling()));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].inner().count, 8);
    EXPECT_EQ(out[1].outer().count, 4);
    EXPECT_DOUBLE_EQ(out[1].valleyMiddle(), (24.0 + 6.0) / 2);

    FakeSide::scans.clear();
    ClockTrackCandidate &c = out[0];
    const LineSegment2D leg({0, 15}, {0, 0});
    c.setBase(leg);
    ASSERT_TRUE(valueOf(c.setTrack(false, false)));
    ASSERT_EQ(FakeSide::scans.size(), 1u);
    EXPECT_DOUBLE_EQ(FakeSide::scans[0].first.a().y, 15);
    // The outer probe runs above the stripes, on the light ground.
    EXPECT_EQ(FakeSide::scans[0].second, 255);
    EXPECT_DOUBLE_EQ(c.fittedSide().a().y, 5);
    // u = 8: h = 40 / 18, below the fitted line (against the leg, which points up).
    EXPECT_NEAR(c.offsetLine().a().y, 5 + 40.0 / 18, 1e-9);
    FakeSide::scanSucceeds = false;
    EXPECT_FALSE(valueOf(out[1].setTrack(false, false)));
    FakeSide::scanSucceeds = true;

    // The fast form: the given side line, probes picked from the whole list.
    ClockTrackCandidate f = valueOf(
        fastSideCandidate<FakeSide>(LineSegment2D({0, 3}, {40, 3}), std::vector<int>{1, 2}, &context, s.sampling()));
    EXPECT_EQ(f.inner().count, 2);
    EXPECT_DOUBLE_EQ(f.fittedSide().a().y, 3);
}

// Once the size is known the modules are spread evenly: count + 2 modules over the track.
TEST(ClockTrack, FixedPlacementLaysTheTrueCentres)
{
    const hbx::test::Symbol sym = test::dataMatrixOfSize(27, "12"); // 12 x 26
    const TrackScene s(sym, {.ppm = 5, .angle = 133});
    ClockTrackCandidate p = s.candidate1(), q = s.candidate2();
    ASSERT_TRUE(valueOf(p.setTrack(false, true)));
    ASSERT_TRUE(valueOf(q.setTrack(false, true)));
    ClockTrack a(p, q, true), b(q, p, true);
    expectOk(a.placeModules(24));
    expectOk(b.placeModules(10));
    EXPECT_EQ(a.moduleCount(), 24);
    expectModulesOnSymbol(s, a, b);
    EXPECT_TRUE(a.meetsAtCorner(b));
    EXPECT_EQ(statusOf([&] { return a.placeModules(ClockTrack::kMaxModules + 1); }), StatusInvalid);
}

// Tracks that stop short of each other's corner fail the corner test.
TEST(ClockTrack, TracksApartFailTheCornerTest)
{
    const hbx::test::Symbol sym = test::dataMatrixOfSize(6, "12"); // 20 x 20
    const TrackScene s(sym, {.ppm = 5, .angle = 8});
    ClockTrackCandidate p = s.candidate1(), q = s.candidate2();
    ASSERT_TRUE(valueOf(p.setTrack(false, true)));
    ASSERT_TRUE(valueOf(q.setTrack(false, true)));
    // Track B ends two modules below the top edge.
    ClockTrackCandidate lowered(s.line(0, 2, s.cols(), 2), s.sampling());
    ClockTrack a(p, q, true), b(q, lowered, true);
    ASSERT_EQ(valueOf(a.evaluate()), 1);
    ASSERT_EQ(valueOf(b.evaluate()), 1);
    EXPECT_FALSE(a.meetsAtCorner(b));
    EXPECT_FALSE(b.meetsAtCorner(a));
}

// The track line: half a module inside the side, the side colour from the outer probe, and
// every accessor refused until a track has trimmed the line.
TEST(ClockTrack, CandidateTrackLine)
{
    const hbx::test::Symbol sym = test::dataMatrixOfSize(4, "12"); // 16 x 16
    const TrackScene s(sym, {.ppm = 6, .angle = 75, .inverted = true});
    ClockTrackCandidate p = s.candidate1();
    EXPECT_EQ(statusOf([&] { return p.trackLine(); }), StatusClockTrack);
    EXPECT_EQ(statusOf([&] { return p.halfModule(); }), StatusClockTrack);
    EXPECT_EQ(statusOf([&] { return p.referenceLine(); }), StatusClockTrack);
    // A refit is asked for but the side has none.
    EXPECT_EQ(statusOf([&] { return p.setTrack(false, false); }), StatusGeometry);
    // Side length over 2 x 16 half modules; the side distance gives the same.
    for (const bool useSideDistance : {false, true}) {
        ClockTrackCandidate c = s.candidate1();
        c.inner().scanLine = s.line(0, 0.5, s.cols(), 0.5);
        c.inner().scanLine = LineSegment2D(s.at(0, 0), s.at(s.cols(), 0));
        ASSERT_TRUE(valueOf(c.setTrack(useSideDistance, true)));
        EXPECT_EQ(c.sideColour(), 255);
        if (!useSideDistance) {
            EXPECT_NEAR(c.offsetLine().distanceTo(s.at(5, 0.5)), 0, 1e-6);
        }
    }
    // The refit runs and may refuse the side.
    ClockTrackCandidate r = s.candidate1();
    int refits = 0;
    r.setRefit([&](ClockTrackCandidate &) -> Result<bool> { return ++refits > 1; });
    EXPECT_FALSE(valueOf(r.setTrack(false, false)));
    EXPECT_TRUE(valueOf(r.setTrack(false, false)));
    EXPECT_EQ(refits, 2);
    // An unset inner count.
    ClockTrackCandidate u = s.candidate1();
    u.inner().count = -1;
    EXPECT_EQ(statusOf([&] { return u.setTrack(false, true); }), StatusInvalid);
    // A probe outside the image.
    ClockTrackCandidate o = s.candidate1();
    o.outer().scanLine = LineSegment2D({-50, -50}, {-10, -50});
    EXPECT_FALSE(valueOf(o.setTrack(false, true)));
    // The colour read is kept for the probe it was read on only: a probe moved off the image and
    // back is read again, and the colour comes back from the read.
    ClockTrackCandidate m = s.candidate1();
    ASSERT_TRUE(valueOf(m.setTrack(false, true)));
    const LineSegment2D probe = m.outer().scanLine;
    m.outer().scanLine = LineSegment2D({-50, -50}, {-10, -50});
    EXPECT_FALSE(valueOf(m.setTrack(false, true)));
    m.outer().scanLine = probe;
    m.outer().colour = 0;
    ASSERT_TRUE(valueOf(m.setTrack(false, true)));
    EXPECT_EQ(m.sideColour(), 255);
}

} // namespace
} // namespace hbx::dmx
