// The refit of the stored segments between the levels of the scan-line search: every level
// re-measures the ends of the stored segments along the map and drops those longer than the
// level's interval limit. The refit is a hot spot of images full of bars, so it takes short cuts;
// these tests pin the segment set after every level of a whole search on rendered labels, so
// that no short cut may change a single number of it.

#include "finder_fixture.h"

#include "finder/leg_segments.h"
#include "image/binary_map.h"

#include <hbx/photo_render.h>
#include <hbx/symbol_render.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace hbx::dmx;
using hbx::dmx::test::DrawnMap;
using hbx::dmx::test::RecordingDecoder;

namespace ht = hbx::test;

namespace {

// FNV-1a over the bytes of every number a segment holds.
class Fingerprint {
public:
    void add(double v)
    {
        const auto bits = std::bit_cast<uint64_t>(v);
        for (int i = 0; i < 8; ++i)
            byte(uint8_t(bits >> (8 * i)));
    }
    void add(int64_t v) { add(std::bit_cast<double>(v)); }
    void add(const LineSegment2D &l)
    {
        for (double v : {l.a().x, l.a().y, l.b().x, l.b().y, l.angle(), l.directionX(), l.directionY()})
            add(v);
    }
    void add(const DMXLineSegment &s)
    {
        add(s.line);
        add(s.seed.x);
        add(s.seed.y);
        const auto colour = s.colour();
        add(int64_t(colour.ok() ? *colour : 1000) * 16 + (s.isLong ? 2 : 0) + (s.measured ? 1 : 0));
        add(int64_t(s.settledPolarity));
        add(s.settledLine);
    }
    uint64_t value() const { return h_; }

private:
    void byte(uint8_t b)
    {
        h_ ^= b;
        h_ *= 1099511628211ull;
    }
    uint64_t h_ = 14695981039346656037ull;
};

// A label without Data Matrix, as in the benchmark's class of such scenes but smaller: linear
// bar codes and PDF417 among printed marks, photographed for odd indices.
ht::Image labelScene(int index)
{
    std::mt19937 rng(uint32_t(index) * 6151u + 11u);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const int kinds[] = {BARCODE_CODE128, BARCODE_PDF417, BARCODE_EANX, BARCODE_CODABAR};
    const char *datas[] = {"HBX-0123456789", "PDF417 HBX 0123", "4006381333931", "A40156B"};
    std::vector<ht::Symbol> symbols;
    std::vector<ht::Placement> places;
    for (int k = 0; k < 3; ++k) {
        const int which = (index + k) % 4;
        symbols.push_back(ht::make_symbol(kinds[which], datas[which]));
        places.push_back(ht::Placement{.cx = 130 + k * 190 + uni(-10, 10),
                                       .cy = 150 + (k % 2) * 190 + uni(-10, 10),
                                       .ppm = uni(2, 3),
                                       .angle_deg = uni(-8, 8) + (k == 1 ? 90 : 0),
                                       .quiet_zone = 8});
    }
    std::vector<std::pair<const ht::Symbol *, ht::Placement>> drawn;
    for (size_t k = 0; k < symbols.size(); ++k)
        drawn.emplace_back(&symbols[k], places[k]);
    ht::Scene scene{.width = 640, .height = 480, .background = 52000, .seed = uint32_t(index + 1), .supersample = 2};
    ht::Rendered paper = ht::render(scene, drawn);
    ht::print_clutter(paper.image, paper.geometry, 8, 60, uint32_t(index + 3));
    if (index % 2 == 0)
        return std::move(paper.image);
    ht::Photo ph{.far_scale = 0.85, .tilt_deg = uni(0, 360), .light_low = 0.7, .light_angle_deg = uni(0, 360),
                 .blur_sigma = 0.6, .noise_sigma = 500, .jpeg_quality = 85, .seed = uint32_t(index + 1)};
    return ht::photograph(paper.image, ph);
}

struct RefitRecord {
    std::vector<uint64_t> levels; // the fingerprint of the set after each refit
    std::vector<size_t> sizes;
};

// The whole search as a find runs it (both polarities of a Sauvola map), recording the set after
// every refit.
RefitRecord searchRecordingRefits(const ht::Image &image)
{
    const img &im = *image.get();
    DrawnMap m(im.width, im.height);
    std::memcpy(m.pixels.data(), im.data, m.pixels.size() * sizeof(uint16_t));
    m.build();
    m.map = std::make_unique<BinaryBWMap>(m.grey, 80, 0.15);
    RecordingDecoder d(m, 4);
    RefitRecord r;
    d.afterRefit = [&r](const Decoder &dec) {
        Fingerprint f;
        for (const DMXLineSegment &s : dec.segments())
            f.add(s);
        r.levels.push_back(f.value());
        r.sizes.push_back(dec.segments().size());
    };
    EXPECT_EQ(d.runSearch(false, false, true), StatusNoSymbol);
    return r;
}

std::string hex(const std::vector<uint64_t> &v)
{
    std::string out;
    char buf[24];
    for (uint64_t x : v) {
        std::snprintf(buf, sizeof buf, "0x%016llx, ", static_cast<unsigned long long>(x));
        out += buf;
    }
    return out;
}

// The sets after every level, as the plain walk of every stored segment along the map gave them
// (the levels recorded again when crossings of long stored edges were no longer followed, and
// again when crossings without a grey step across them were no longer followed: the refit is
// unchanged, its input smaller, and each new level was checked against the plain walk of the set
// before it; and again when two legs on one line were no longer united across a quiet zone, nor a
// leg dropped that bridging a quiet zone made too long: the sets keep a few more segments; and
// again when a leg that bridging a quiet zone made longer by a leg, short of the level's limit,
// was kept bridging a unit: a few more again; and again when one made longer by two units was:
// a few more again; and again when a crossing counted as on a long stored edge only where the
// map's edge ran along that segment there: a few more crossings followed, a few more segments).
TEST(SegmentRefit, EveryLevelLeavesTheSetAsThePlainWalkDid)
{
    struct Case {
        int scene;
        std::vector<size_t> sizes;
        std::vector<uint64_t> levels;
    };
    const std::vector<Case> cases = {
        {0,
         {39, 212, 205, 204, 39, 212, 206, 217},
         {0x1fcb3c3b6c6ba8ba, 0xa8a1b85ce11bd068, 0x92e7ab75266a43f5, 0x64e6fd5dfe369285, 0xe90243d63844dc6b,
          0x8bef1ccc7abab454, 0x478155f3d96cfab4, 0xd423f38a944da709}},
        {1,
         {70, 163, 150, 177, 61, 152, 143, 156},
         {0x360c1ecf45fdd124, 0x2021f09c0c27f5a8, 0xf4d49fd2a711ba95, 0x2c81003e95da6b69, 0x7d68519d4020df7f,
          0xe3a2e3f538372c7a, 0x0cdc8ae8c3cbf914, 0xb4ee628ecaf43902}},
        {2,
         {77, 245, 285, 155, 76, 246, 278, 164},
         {0x7478b471d1d1d9db, 0xaaf07f7f461b6f18, 0x8d626ca004f69ba2, 0xdafcc5b0dcee4813, 0x639bfa6999116595,
          0x99b2bb28dc739a49, 0x181891cf8fefe468, 0x2d025e5c3a6be260}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("scene " + std::to_string(c.scene));
        const RefitRecord r = searchRecordingRefits(labelScene(c.scene));
        EXPECT_EQ(r.sizes, c.sizes) << ::testing::PrintToString(r.sizes);
        EXPECT_EQ(r.levels, c.levels) << hex(r.levels);
    }
}

// The end measurement as it was first written: every probe read through the map with its bounds
// checked, and all four walks made, one after the other.
Status plainWalk(const LineSegment2D &line, uint8_t c, double step, double limit, const VirtualBWMap &map, Point &r0,
                 Point &r1)
{
    const UnitDirection left = directionOfAngle(line.angle() + 90.0);
    const UnitDirection right = directionOfAngle(line.angle() - 90.0);
    const double ux = line.directionX(), uy = line.directionY();
    const Point start = line.a();
    double lx = start.x + step * left.x, ly = start.y + step * left.y;
    double rx = start.x + step * right.x, ry = start.y + step * right.y;
    const double len = line.length();
    const int maxSteps = len > 0 && len < 1e9 ? int(len) : 0;
    for (int i = 0; i < maxSteps && !(map.containsInterior({lx, ly}) && map.containsInterior({rx, ry})); ++i) {
        lx += ux;
        ly += uy;
        rx += ux;
        ry += uy;
    }
    const int8_t rightState = c == kDark ? int8_t(-1) : int8_t(0);
    const int8_t leftState = c == kDark ? int8_t(0) : int8_t(-1);
    Status status = StatusOk;
    const auto next = [&](bool move) -> int {
        if (move) {
            lx += ux;
            ly += uy;
            rx += ux;
            ry += uy;
        }
        const Result<int8_t> rightRead = map.state({rx, ry});
        if (!rightRead.ok()) {
            status = rightRead.status();
            return -1;
        }
        if (*rightRead != rightState)
            return 0;
        const Result<int8_t> leftRead = map.state({lx, ly});
        if (!leftRead.ok()) {
            status = leftRead.status();
            return -1;
        }
        return *leftRead == leftState ? 1 : 0;
    };
    const auto back = [&] {
        const Point mid = hbx::midpoint({lx, ly}, {rx, ry});
        return Point{mid.x - 0.5 * ux, mid.y - 0.5 * uy};
    };
    r0 = start;
    long m = 0;
    int on = next(false);
    for (; on == 0; on = next(true))
        ++m;
    if (on < 0)
        return status;
    if (m > limit)
        r0 = back();
    do
        on = next(true);
    while (on > 0);
    if (on < 0)
        return status;
    r1 = back();
    m = 1;
    for (;;) {
        on = next(true);
        if (on == 0) {
            if (++m > limit)
                return StatusOk;
            continue;
        }
        while (on > 0)
            on = next(true);
        if (on < 0)
            return status;
        if (++m > limit)
            return StatusOk;
        r1 = back();
        m = 1;
    }
}

Status plainMeasure(DMXLineSegment &s, double step, double limit, const VirtualBWMap &map)
{
    const uint8_t c = *s.colour();
    const uint8_t reversed = c == kDark ? kLight : kDark;
    Point r0, r1;
    LineSegment2D forward = s.line;
    DMX_TRY(plainWalk(forward, c, step, limit, map, r0, r1));
    forward.through(r1, r0);
    DMX_TRY(plainWalk(forward, reversed, step, limit, map, r0, r1));
    const Point forwardA = r1, forwardB = r0;
    LineSegment2D fromEnd(s.line.b(), s.line.a());
    DMX_TRY(plainWalk(fromEnd, reversed, step, limit, map, r0, r1));
    fromEnd.through(r1, r0);
    DMX_TRY(plainWalk(fromEnd, c, step, limit, map, r0, r1));
    if (roundedDistance(r0, r1) > roundedDistance(forwardA, forwardB))
        s.line.through(r0, r1);
    else
        s.line.through(forwardA, forwardB);
    s.measured = true;
    return StatusOk;
}

// Segments along the edges of a map and at random, many near or across its borders, each
// measured three times over (the later measurements start from ends a walk found, where walks
// repeat one another): every result, to the bit, and every status as the plain measurement's.
// A measurement for a refit that stopped early as too long must be one the refit drops.
struct Compared {
    int measurements = 0;
    int statuses = 0;
    int tooLong = 0;
};

// The segments start right of `left` and below `top`.
void compareMeasurements(const VirtualBWMap &map, uint32_t seed, int count, Compared &tally, double left = 0,
                         double top = 0)
{
    std::mt19937 rng(seed);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const double w = map.width(), h = map.height();
    for (int k = 0; k < count; ++k) {
        const Point a{uni(left - 3, w + 2), uni(top - 3, h + 2)};
        const double angle = uni(0, 360) * std::numbers::pi / 180, len = uni(2, 0.6 * std::max(w - left, h - top));
        Point b{a.x + len * std::cos(angle), a.y + len * std::sin(angle)};
        if (k % 4 == 0)
            b = {std::round(b.x) + 0.5 * (k % 8 == 0), std::round(a.y)}; // along a row, from whole or half pixels
        DMXLineSegment fast(a, b, k % 2 ? kDark : kLight);
        DMXLineSegment plain = fast;
        const double step = k % 3 == 0 ? 1.0 : 0.75, limit = k % 5 == 0 ? 2.5 : 9;
        for (int round = 0; round < 3; ++round) {
            const double longest = fast.length() * uni(0.5, 1.5);
            DMXLineSegment refitted = fast;
            bool tooLong = false;
            const Status refit = refitted.measureEnds(step, limit, map, longest, tooLong);
            const Status got = fast.measureEnds(step, limit, map);
            const Status want = plainMeasure(plain, step, limit, map);
            ASSERT_EQ(got, want) << "segment " << k << " round " << round;
            Fingerprint f, g;
            f.add(fast);
            g.add(plain);
            ASSERT_EQ(f.value(), g.value()) << "segment " << k << " round " << round;
            ++tally.measurements;
            if (tooLong) {
                ASSERT_EQ(refit, StatusOk);
                ASSERT_TRUE(want == StatusOutsideImage || plain.length() > longest) << "segment " << k;
                ++tally.tooLong;
            } else {
                ASSERT_EQ(refit, want) << "segment " << k << " round " << round;
                Fingerprint h;
                h.add(refitted);
                ASSERT_EQ(h.value(), g.value()) << "segment " << k << " round " << round;
            }
            if (got != StatusOk) {
                ++tally.statuses;
                break;
            }
        }
    }
}

TEST(SegmentRefit, MeasurementsEndAsThePlainWalks)
{
    Compared tally;
    // A rendered label on the packed two-level map, in both polarities.
    {
        const ht::Image image = labelScene(1);
        const img &im = *image.get();
        DrawnMap m(im.width, im.height);
        std::memcpy(m.pixels.data(), im.data, m.pixels.size() * sizeof(uint16_t));
        m.build();
        BinaryBWMap sauvola(m.grey, 80, 0.15);
        ASSERT_NE(sauvola.packedStates(), nullptr);
        compareMeasurements(sauvola, 3, 1500, tally);
        sauvola.invert();
        compareMeasurements(sauvola, 4, 1500, tally);
    }
    // Drawn bars on the global threshold read on the fly (no packed states), and on a small map
    // where most walks meet a border.
    for (const int size : {200, 24}) {
        DrawnMap m(size, size * 3 / 4);
        for (int i = 0; i < 6; ++i)
            m.rect(4.3 + i * size / 7.0, 2.6, 4.3 + i * size / 7.0 + size / 14.0, size * 0.6 + i, i % 2 == 0);
        VirtualBWMap &map = m.build();
        ASSERT_EQ(map.packedStates(), nullptr);
        compareMeasurements(map, uint32_t(size), 800, tally);
    }
    // Packed maps too wide or too tall for the walks' fast reads, with bars near their far ends.
    for (const auto &[width, height] : {std::pair{32800, 24}, std::pair{24, 32800}}) {
        DrawnMap m(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int along = width > height ? x : y, across = width > height ? y : x;
                if (along > 32690 && (along - 32690) % 20 < 9 && across > 4 && across < 19 + along % 3)
                    m.pixels[size_t(y) * size_t(width) + size_t(x)] = DrawnMap::kDarkGrey;
            }
        m.build();
        BinaryBWMap sauvola(m.grey, 80, 0.15);
        ASSERT_NE(sauvola.packedStates(), nullptr);
        compareMeasurements(sauvola, uint32_t(width), 60, tally, width > height ? 32640 : 0,
                            width > height ? 0 : 32640);
    }
    EXPECT_GT(tally.measurements, 8000);
    EXPECT_GT(tally.statuses, 300);
    EXPECT_GT(tally.tooLong, 300);
}

// The old refit, as the rule the set must follow: every segment re-measured (unless settled),
// those not longer than the limit inserted into a new set in the order of the old one.
SegmentSet rebuiltRefit(const SegmentSet &old, const Decoder &d)
{
    SegmentSet kept;
    for (const DMXLineSegment &s : old) {
        DMXLineSegment copy = s;
        if (!s.settledOn(d.map())) {
            const Status measured = copy.measureEnds(0.25 * d.unit(), d.gapLength(), d.map());
            if (measured == StatusOutsideImage)
                continue;
            expectOk(measured);
            if (sameLine(copy.line, s.line)) {
                copy.settledLine = copy.line;
                copy.settledPolarity = int(d.map().polarity());
            }
        }
        if (!(copy.length() > d.intervalLimit()))
            kept.insert(copy);
    }
    return kept;
}

uint64_t fingerprintOf(const SegmentSet &set)
{
    Fingerprint f;
    for (const DMXLineSegment &s : set)
        f.add(s);
    return f.value();
}

// Many segments along a few bar edges, some a hair apart, so that re-measured segments often
// round like others (stored, settled or moved themselves): the set keeps, of those, the result
// of the segment that came first, as a rebuilt set would, and its grid finds what it holds.
TEST(SegmentRefit, SegmentsThatRoundAlikeKeepTheEarliest)
{
    DrawnMap m(240, 240);
    m.rect(40.3, 30.2, 70.6, 200.4);
    m.rect(120.1, 50.7, 200.2, 90.5);
    m.rect(150.4, 120.2, 160.8, 220.6);
    m.build();
    RecordingDecoder d(m, 4);
    std::mt19937 rng(7);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    // Claimed edges: (x0, y0, x1, y1, light on the left), each placed many times with jitter.
    const std::vector<std::array<double, 5>> edges = {
        {40, 190, 40, 40, 1}, {70.5, 40, 70.5, 190, 1}, {125, 50.5, 195, 50.5, 1},
        {195, 90.5, 125, 90.5, 1}, {150.5, 130, 150.5, 215, 0}, {161, 215, 161, 130, 0}};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int k = 0; k < 60; ++k) {
            const auto &e = edges[size_t(k) % edges.size()];
            const double j = k % 3 == 0 ? 1e-9 : 0.6;
            const Point a{e[0] + uni(-j, j), e[1] + uni(-3, 3) * (e[0] == e[2])};
            const Point b{e[2] + uni(-j, j), e[3] + uni(-3, 3) * (e[0] == e[2])};
            d.segments().insert(DMXLineSegment(a, b, e[4] != 0 ? kLight : kDark));
        }
        d.setIntervalLimit(round == 2 ? 100 : 400);
        const SegmentSet expected = rebuiltRefit(d.segments(), d);
        expectOk(d.refitSegments());
        EXPECT_EQ(d.segments().size(), expected.size());
        EXPECT_EQ(fingerprintOf(d.segments()), fingerprintOf(expected));
        // The grid holds every stored segment, and nothing else.
        std::vector<const DMXLineSegment *> stored;
        for (const DMXLineSegment &s : d.segments())
            stored.push_back(&s);
        std::sort(stored.begin(), stored.end());
        for (const DMXLineSegment &s : d.segments()) {
            const auto near = d.segments().near(s, 0);
            EXPECT_NE(std::find(near.begin(), near.end(), &s), near.end());
            for (const DMXLineSegment *t : near)
                EXPECT_TRUE(std::binary_search(stored.begin(), stored.end(), t));
        }
    }
}

} // namespace
