// Internal steps on hand-made segments and entries: the angle histogram and its peaks, the
// scan-line geometry, the combination of a peak's entries, the removal of entries and the
// resolution of overlapping results.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "finder.h"
#include <hbx/linear_finder_entry.hpp>

namespace lf = hbx::linear_finder;

namespace {

lf::Segment seg_at(double degrees, double length, double x = 100, double y = 100)
{
    const double a = degrees * std::numbers::pi / 180;
    lf::Segment s;
    s.x0 = x;
    s.y0 = y;
    s.x1 = x + length * std::cos(a);
    s.y1 = y + length * std::sin(a);
    return s;
}

hbxl_angle_settings angles(int bins = 180, int threshold = 6, double falloff = 0.5, int lumpiness = 1)
{
    hbxl_angle_settings a{};
    a.num_bins = bins;
    a.peak_threshold = threshold;
    a.n_distances = 24;
    a.lumpiness = lumpiness;
    a.falloff = falloff;
    return a;
}

} // namespace

TEST(AnglePeaks, OppositeOrientationsFallInNeighbouringBins)
{
    std::vector<lf::Segment> segs;
    for (int i = 0; i < 12; ++i)
        segs.push_back(seg_at(30.5, 100));
    for (int i = 0; i < 12; ++i)
        segs.push_back(seg_at(-149.5, 100));
    const auto peaks = lf::find_angle_peaks(segs, 24, angles());
    // Bin 30 and bin 31 both hold 12; only the lower of the plateau is a maximum.
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].bin, 30);
    EXPECT_EQ(peaks[0].height, 12);
    EXPECT_EQ(peaks[0].members, 12u);
    for (size_t i = 0; i < segs.size(); ++i)
        EXPECT_EQ(segs[i].peak_mask, i < 12 ? 1u : 0u) << i;
    EXPECT_NEAR(peaks[0].strength, 12 * 100, 12 * 1.5); // end points truncated to integers
}

TEST(AnglePeaks, OppositeDirectionsAddUpAlongOneLine)
{
    // Eight segments at 40.5 degrees (bin 40) and four drawn the other way, at -139.5 degrees
    // (bin 41), in one widened range: the four are turned round, so the strength is all twelve.
    std::vector<lf::Segment> segs;
    for (int i = 0; i < 8; ++i)
        segs.push_back(seg_at(40.5, 100));
    for (int i = 0; i < 4; ++i)
        segs.push_back(seg_at(-139.5, 100));
    const auto peaks = lf::find_angle_peaks(segs, 24, angles(180, 6, 2.0, 100));
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].members, 12u);
    EXPECT_NEAR(peaks[0].strength, 12 * 100, 12 * 1.5);
    EXPECT_NEAR(peaks[0].direction, 40.5 * std::numbers::pi / 180, 0.01);
}

TEST(AnglePeaks, WrapRangesAndWidening)
{
    {
        SCOPED_TRACE("a maximum in the last bin is compared with bin 0");
        std::vector<lf::Segment> segs;
        for (int i = 0; i < 7; ++i)
            segs.push_back(seg_at(179.5, 50));
        for (int i = 0; i < 9; ++i)
            segs.push_back(seg_at(0.5, 50));
        const auto peaks = lf::find_angle_peaks(segs, 24, angles());
        ASSERT_EQ(peaks.size(), 1u);
        EXPECT_EQ(peaks[0].bin, 0);
        EXPECT_EQ(peaks[0].members, 9u);
    }
    {
        SCOPED_TRACE("falloff 2, lumpiness 1: the range grows while the next bin holds half");
        std::vector<lf::Segment> segs;
        const int counts[] = {2, 6, 10, 6, 4, 1}; // bins 40..45
        for (int b = 0; b < 6; ++b)
            for (int i = 0; i < counts[b]; ++i)
                segs.push_back(seg_at(40.5 + b, 50));
        const auto peaks = lf::find_angle_peaks(segs, 24, angles(180, 6, 2.0, 1));
        ASSERT_EQ(peaks.size(), 1u);
        EXPECT_EQ(peaks[0].bin, 42);
        // 10 -> 6 (6 * 2 >= 10) -> 2 (2 * 2 < 6 stops) on the left; 10 -> 6 -> 4 -> 1 stops on the right.
        EXPECT_EQ(peaks[0].members, 6u + 10 + 6 + 4);
    }
}

TEST(AnglePeaks, ListIsHeldTo32AndBadBinCountsFindNothing)
{
    std::vector<lf::Segment> segs;
    for (int b = 0; b < 45; ++b)
        for (int i = 0; i < 6 + b; ++i)
            segs.push_back(seg_at(4 * b + 0.5, 60));
    const auto peaks = lf::find_angle_peaks(segs, 64, angles());
    ASSERT_EQ(peaks.size(), size_t(lf::kMaxPeaks));
    EXPECT_EQ(peaks[0].height, 6 + 44); // highest first
    for (const lf::Segment &s : segs)
        EXPECT_LE(std::popcount(s.peak_mask), 1);
    EXPECT_TRUE(lf::find_angle_peaks(segs, 24, angles(0)).empty());
    EXPECT_TRUE(lf::find_angle_peaks(segs, 24, angles(-3)).empty());
    std::vector<lf::Segment> none;
    EXPECT_TRUE(lf::find_angle_peaks(none, 24, angles()).empty());
}

TEST(ScanGeometry, CrossingsAndExits)
{
    EXPECT_DOUBLE_EQ(lf::first_crossing(std::vector<double>{0.9, 0.8, 0.2, 0.1}, 0.5, false), 1.5);
    EXPECT_DOUBLE_EQ(lf::first_crossing(std::vector<double>{0.2, 0.4, 0.6}, 0.5, true), 1.5);
    EXPECT_DOUBLE_EQ(lf::first_crossing(std::vector<double>{0.1, 0.4}, 0.5, false), 0);
    EXPECT_DOUBLE_EQ(lf::first_crossing(std::vector<double>{0.9, 0.8, 0.7}, 0.5, false), 3);

    const iquad box{{{0, 0}, {200, 0}, {200, 100}, {0, 100}}};
    // The line runs in the direction asked for, whichever edge is met first.
    for (double deg : {0.0, 180.0, 30.0, -150.0}) {
        const double a = deg * std::numbers::pi / 180;
        const dline l = lf::scan_line_through(a, lf::Point{100, 50}, box);
        EXPECT_GT((l.b.x - l.a.x) * std::cos(a) + (l.b.y - l.a.y) * std::sin(a), 0) << deg;
    }
    const dline outside = lf::scan_line_through(0, lf::Point{100, 500}, box);
    EXPECT_TRUE(std::isnan(outside.a.x));

    const lf::Point up = lf::ray_exit(-std::numbers::pi / 2, lf::Point{50, 60}, box);
    EXPECT_NEAR(up.x, 50, 1e-9);
    EXPECT_NEAR(up.y, 0, 1e-9);
    const lf::Point right = lf::ray_exit(0, lf::Point{150, 60}, box);
    EXPECT_NEAR(right.x, 200, 1e-9);
    EXPECT_TRUE(std::isnan(lf::ray_exit(0, lf::Point{300, 60}, box).x));
}

TEST(ScanGeometry, BarHeightIsTheNearerCrossingAlongEitherLine)
{
    // A dark bar from y = 100 to y = 700 (x 200..209) on light, in a 1000 pixel high image: lines run
    // on to the image border far beyond where they cross the middle level.
    const int w = 400, h = 1000;
    std::vector<uint16_t> px(size_t(w) * h, 60000);
    const auto fill = [&](int x0, int x1, int y0, int y1, uint16_t v) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                px[size_t(y) * w + size_t(x)] = v;
    };
    fill(200, 210, 100, 700, 5000);
    img image{px.data(), w, h};
    lf::Search in;
    in.image = &image;
    in.pixel_size = 80;
    in.bounds = iquad{{{0, 0}, {w, 0}, {w, h}, {0, h}}};
    const double up = -std::numbers::pi / 2, down = std::numbers::pi / 2;
    const lf::Point space{215, 600}, bar{205, 600};
    // Upwards the bar ends 500 pixels on, downwards 100; the space beside it stays light.
    EXPECT_NEAR(lf::measure_bar_height(in, space, bar, up, 99), 500, 1);
    EXPECT_NEAR(lf::measure_bar_height(in, space, bar, down, 99), 100, 1);
    // A blot over the space 50 pixels up ends the measure there.
    fill(212, 219, 520, 550, 5000);
    EXPECT_NEAR(lf::measure_bar_height(in, space, bar, up, 99), 50, 1);
    // Neither line crosses: the length of the shorter line (the space's, which starts further down).
    fill(200, 210, 0, h, 5000);
    EXPECT_EQ(lf::measure_bar_height(in, lf::Point{215, 800}, lf::Point{205, 600}, down, 99), 200);
}

namespace {

// Entries owned by the test, freed as a host frees them.
struct Entries {
    std::vector<hbx_linear_find_result> e;
    explicit Entries(size_t n) : e(n) {}
    ~Entries()
    {
        for (auto &x : e)
            hbx::free_linear_entry(x);
    }
    // A linear entry with parts whose quads are axis-parallel boxes.
    void set(size_t i, std::vector<irect> boxes, int kind = HBXL_PART_LINEAR)
    {
        hbx_linear_find_result &x = e[i];
        lf::reserve_parts(x, boxes.size());
        x.part_count = boxes.size();
        for (size_t k = 0; k < boxes.size(); ++k) {
            const irect &r = boxes[k];
            // Corners 0,1 at the symbol's end (right), 2,3 at its start (left), bars vertical.
            x.parts[k] = hbx_linear_find_part{kind, iquad{{{r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}, {r.x0, r.y0}}}, -1};
        }
        x.message = static_cast<char *>(std::malloc(1));
        x.message[0] = char('A' + i);
        x.message_length = 1;
    }
};

} // namespace

// The maxima past the list's capacity, once the list is searched: only those no peak of the list
// holds, ranked by their segments outside the symbols read, none with fewer than the threshold's,
// and the masks rewritten for them alone.
TEST(AnglePeaks, MaximaLeftOutAreRankedByWhatTheSymbolsReadLeave)
{
    Entries read(1);
    read.set(0, {irect{900, 900, 1100, 1100}});
    std::vector<lf::Segment> segs;
    // 30 maxima 4 bins apart, the b-th 40 + b high: the list of 24 holds b = 6 .. 29.
    const int outside[6] = {40, 10, 0, 30, 3, 0}; // of the 40 + b of each left out
    for (int b = 0; b < 30; ++b)
        for (int i = 0; i < 40 + b; ++i) {
            const bool out = b >= 6 || i < outside[b];
            segs.push_back(seg_at(4 * b + 0.5, 20, out ? 100 : 1000, out ? 100 : 1000));
        }
    const hbxl_angle_settings a = angles();
    std::vector<lf::AnglePeak> listed = lf::find_angle_peaks(segs, 24, a);
    ASSERT_EQ(listed.size(), 24u);
    lf::add_flank_peaks(listed, segs, a); // no flanks: every maximum stands alone
    const auto more = lf::find_left_out_peaks(segs, listed, a, read.e);
    const int bins[] = {0, 12, 4}, heights[] = {40, 30, 10}, members[] = {40, 43, 41};
    ASSERT_EQ(more.size(), 3u);
    for (size_t k = 0; k < more.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(more[k].bin, bins[k]);
        EXPECT_EQ(more[k].height, heights[k]);
        EXPECT_EQ(more[k].members, uint32_t(members[k]));
        EXPECT_EQ(more[k].index, uint32_t(k));
    }
    for (const lf::Segment &s : segs) {
        const int b = int(s.angle * 180 / std::numbers::pi) / 4;
        const uint32_t expected = b == 0 ? 1u : b == 3 ? 2u : b == 1 ? 4u : 0u;
        EXPECT_EQ(s.peak_mask, expected) << "segment " << s.index << " of bin " << 4 * b;
    }
    // Nothing read: every maximum left out is ranked by all of its segments.
    EXPECT_EQ(lf::find_left_out_peaks(segs, listed, a, {}).size(), 6u);
}

// Segments of 40 px, inside the one symbol read (about 1000, 1000) or away from it.
struct BesideRead {
    Entries read{1};
    std::vector<lf::Segment> segs;
    BesideRead() { read.set(0, {irect{900, 900, 1100, 1100}}); }
    void add(double degrees, int count, bool inside)
    {
        for (int i = 0; i < count; ++i)
            segs.push_back(seg_at(degrees, 40, inside ? 1000 : 100, inside ? 1000 : 100));
    }
};

// A symbol's segments spread over neighbouring bins, none reaching the threshold: the window of a
// bin and its two neighbours reaches it; windows overlapping a listed peak's range or a stronger
// window are none, and the masks are rewritten for these peaks alone.
TEST(AnglePeaks, SegmentsSpreadOverNeighbouringBinsMakeAPeak)
{
    std::vector<lf::Segment> segs;
    const auto add = [&](double degrees, int count) {
        for (int i = 0; i < count; ++i)
            segs.push_back(seg_at(degrees, 40));
    };
    add(76.5, 3), add(77.5, 5);                 // a small symbol's bars: 8 over bins 76 and 77
    add(119.5, 2), add(120.5, 2), add(121.5, 2); // 6 over three bins, one window
    add(30.5, 9);                               // a listed peak
    add(31.5, 4);                               // beside it: held by the listed peak's window
    add(150.5, 2), add(151.5, 3);               // 5: below the threshold
    const hbxl_angle_settings a = angles();
    std::vector<lf::AnglePeak> listed = lf::find_angle_peaks(segs, 24, a);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].bin, 30);
    listed[0].hi = 31; // as a flank would hold it
    const auto spread = lf::find_spread_peaks(segs, listed, a);
    ASSERT_EQ(spread.size(), 2u);
    EXPECT_EQ(spread[0].height, 8);
    EXPECT_EQ(spread[0].members, 8u);
    EXPECT_TRUE(spread[0].bin == 76 || spread[0].bin == 77) << spread[0].bin;
    EXPECT_EQ(spread[1].bin, 120);
    EXPECT_EQ(spread[1].members, 6u);
    for (const lf::Segment &s : segs) {
        const int bin = int(s.angle * 180 / std::numbers::pi);
        const uint32_t expected = bin == 76 || bin == 77 ? 1u : bin >= 119 && bin <= 121 ? 2u : 0u;
        EXPECT_EQ(s.peak_mask, expected) << "segment " << s.index << " of bin " << bin;
    }
    // Every bin held by the list: none.
    listed[0].lo = 0, listed[0].hi = 179;
    EXPECT_TRUE(lf::find_spread_peaks(segs, listed, a).empty());
}

// Beside symbols read, the windows count the segments outside them alone, and a window holding a
// listed bin does not hide the free window beside it: on a sheet, a small stacked symbol's segments
// lay beside the bin of a neighbour's peak and were never searched. Where nothing was read, windows
// are judged as before.
TEST(AnglePeaks, SpreadSegmentsBesideSymbolsReadMakeAPeak)
{
    BesideRead b;
    std::vector<lf::Segment> &segs = b.segs;
    const auto add = [&](double degrees, int count, bool inside) { b.add(degrees, count, inside); };
    add(30.5, 9, true);                                                   // a listed peak's
    add(31.5, 4, false);                                                  // its flank
    add(32.5, 1, false), add(33.5, 4, false), add(34.5, 2, false);        // 7 beside it
    add(120.5, 3, true), add(121.5, 3, true);                             // 6 inside the symbol read
    const hbxl_angle_settings a = angles();
    std::vector<lf::AnglePeak> listed = lf::find_angle_peaks(segs, 24, a);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0].bin, 30);
    listed[0].hi = 31; // as a flank would hold it
    const auto beside = lf::find_spread_peaks(segs, listed, a, b.read.e);
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_EQ(beside[0].bin, 33);
    EXPECT_EQ(beside[0].members, 7u);
    // Nothing read: the window over 31 to 33 (9) hides the one over 32 to 34 (7), and the segments of
    // 120 and 121 make a window.
    const auto alone = lf::find_spread_peaks(segs, listed, a);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].members, 6u);
    EXPECT_TRUE(alone[0].bin == 120 || alone[0].bin == 121) << alone[0].bin;
}

// Beside symbols read, a window counts a listed bin for nothing and its other bins as ever: a small
// symbol's segments on both sides of a neighbour's listed bin make a peak, after the windows free of
// the list, whose bins it does not take. And each window of a plateau is a peak: where a stronger
// window holds the lower one's range, the upper one's segments were never searched. (On sheets of
// 80 DataBar Stacked of 3 px a module, each lost a symbol that reads alone.)
TEST(AnglePeaks, SpreadWindowsBesideAListedBinOrAStrongerWindow)
{
    BesideRead b;
    std::vector<lf::Segment> &segs = b.segs;
    const auto add = [&](double degrees, int count, bool inside) { b.add(degrees, count, inside); };
    add(30.5, 9, true);                                                   // a listed peak's
    add(29.5, 3, false), add(31.5, 4, false);                             // 7 on its two sides
    add(122.5, 5, false), add(123.5, 5, false), add(124.5, 5, false);     // a window of 15
    add(125.5, 3, false), add(126.5, 5, false), add(127.5, 5, false);     // 13 over 124 to 126 and 125 to 127
    add(60.5, 9, true);                                                   // another listed peak's
    add(59.5, 5, false), add(61.5, 5, false);                             // 10 on its two sides
    add(62.5, 3, false), add(63.5, 1, false);                             // 9 over 61 to 63
    const hbxl_angle_settings a = angles();
    const std::vector<lf::AnglePeak> listed = lf::find_angle_peaks(segs, 24, a);
    ASSERT_EQ(listed.size(), 2u);
    for (const lf::AnglePeak &p : listed)
        ASSERT_TRUE((p.bin == 30 || p.bin == 60) && p.lo == p.bin && p.hi == p.bin) << p.bin;
    const auto spread = lf::find_spread_peaks(segs, listed, a, b.read.e);
    std::vector<std::array<int, 4>> got; // bin, lo, hi, height
    for (const lf::AnglePeak &p : spread)
        got.push_back({p.bin, p.lo, p.hi, p.height});
    const std::vector<std::array<int, 4>> expected{
        {123, 122, 124, 15}, {126, 125, 127, 13}, {62, 61, 63, 9}, {30, 29, 31, 7}};
    EXPECT_EQ(got, expected);
}

// First lines that decoded nothing cover a later line that runs the same way within the distance
// asked for at both its ends, whatever its direction (also across the turn from -pi to pi).
TEST(ScanGeometry, FailedLinesCoverLinesRunningBesideThem)
{
    const auto line = [](double ax, double ay, double bx, double by) { return dline{{ax, ay}, {bx, by}}; };
    struct Case {
        const char *what;
        dline later;
        bool covered;
    };
    for (const double turn : {0.0, 1.0, 3.14159}) {
        SCOPED_TRACE(turn);
        // Lines across a 1280 x 960 image through its centre, turned by `turn` radians.
        const auto across = [&](double shift, double tilt, bool reversed) {
            const double a = turn + tilt, c = std::cos(a), s = std::sin(a);
            const double x = 640 - s * shift, y = 480 + c * shift;
            const dline l = line(x - 800 * c, y - 800 * s, x + 800 * c, y + 800 * s);
            return reversed ? dline{l.b, l.a} : l;
        };
        lf::FailedLines failed;
        EXPECT_FALSE(failed.covers(across(0, 0, false), 1));
        failed.add(across(0, 0, false));
        const Case cases[] = {
            {"the same line", across(0, 0, false), true},
            {"0.8 pixels beside it", across(0.8, 0, false), true},
            {"1.2 pixels beside it", across(-1.2, 0, false), false},
            {"the same line the other way", across(0, 0, true), false},
            {"turned about the centre, its ends 0.8 pixels off", across(0, 0.8 / 800, false), true},
            {"turned about the centre, its ends 1.6 pixels off", across(0, 1.6 / 800, false), false},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(failed.covers(c.later, 1), c.covered);
        }
        EXPECT_FALSE(failed.covers(across(0.8, 0, false), 0.5));
    }
}

// What spans answers when it weighs every line added: the parts of the line within the band of
// each added line running within 1.5 direction steps of it, either way along, cover it end to end.
bool spans_weighing_all(const std::vector<dline> &added, const dline &line, double band)
{
    const double step = 0.005;
    const double direction = std::atan2(line.b.y - line.a.y, line.b.x - line.a.x);
    std::vector<std::pair<double, double>> parts;
    for (const dline &f : added) {
        const double dx = f.b.x - f.a.x, dy = f.b.y - f.a.y, len = std::hypot(dx, dy);
        const double key = std::lround(std::atan2(dy, dx) / step) * step;
        if (std::fabs(std::remainder(key - direction, std::numbers::pi)) > 1.5 * step)
            continue;
        const double oa = ((line.a.x - f.a.x) * dy - (line.a.y - f.a.y) * dx) / len;
        const double ob = ((line.b.x - f.a.x) * dy - (line.b.y - f.a.y) * dx) / len;
        if (std::fabs(ob - oa) < 1e-9) {
            if (std::fabs(oa) <= band)
                return true;
            continue;
        }
        const double t0 = (-band - oa) / (ob - oa), t1 = (band - oa) / (ob - oa);
        const double from = std::max(0.0, std::min(t0, t1)), to = std::min(1.0, std::max(t0, t1));
        if (from <= to)
            parts.emplace_back(from, to);
    }
    // Covered from the start on while some part begins within what is covered and reaches further.
    double covered = 0;
    for (bool grew = true; grew && covered < 1;) {
        grew = false;
        for (const auto &part : parts)
            if (part.first <= covered && part.second > covered)
                covered = part.second, grew = true;
    }
    return covered >= 1;
}

// Lines whose samples repeat end to end on a field of stripes: one a row or so, tilted a little by
// their strips' angle bins, thousands across a large frame. A later line is judged against those
// that may come within the band of it only, with the answer weighing every line gives: on a 4096
// frame each question weighed every line of its direction, the cost growing with the square of
// the frame's side.
TEST(ScanGeometry, PeriodicLinesSpanALineWeighingOnlyThoseNearIt)
{
    for (const double turn : {0.0, 1.3, -3.1}) {
        SCOPED_TRACE(turn);
        std::srand(7);
        const auto uniform = [](double lo, double hi) { return lo + (hi - lo) * std::rand() / double(RAND_MAX); };
        // Lines across a 4096 x 4096 frame, about `turn`, `row` pixels apart.
        const auto across = [&](double row, double tilt, double shift) {
            const double a = turn + tilt, c = std::cos(a), s = std::sin(a);
            const double x = 2048 - s * (row - 2048), y = 2048 + c * (row - 2048);
            return dline{{x - 2048 * c + shift * c, y - 2048 * s + shift * s}, {x + 2048 * c, y + 2048 * s}};
        };
        lf::FailedLines periodic;
        std::vector<dline> added;
        for (double row = 0; row < 4096; row += uniform(0.6, 1.6)) {
            added.push_back(across(row, uniform(-0.012, 0.012), uniform(0, 400)));
            if (std::rand() % 2 == 0)
                std::swap(added.back().a, added.back().b);
            periodic.add(added.back());
        }
        const long before = periodic.weighed();
        int spanned = 0;
        const int asked = 400;
        for (int k = 0; k < asked; ++k) {
            const dline line = across(uniform(-20, 4116), uniform(-0.012, 0.012), uniform(0, 3000));
            const bool expected = spans_weighing_all(added, line, 2);
            EXPECT_EQ(periodic.spans(line, 2), expected) << k;
            spanned += expected ? 1 : 0;
        }
        EXPECT_GT(spanned, asked / 4); // both answers were given
        EXPECT_LT(spanned, asked);
        // Within 1.5 steps of a line's direction lie about half the lines added (some 1,960 were
        // weighed a question); those whose offsets may come within the band of it are a few dozen.
        EXPECT_LE(double(periodic.weighed() - before) / asked, 100) << added.size() << " lines added";
    }
}

TEST(Results, RemovingAnEntryKeepsLinksOnTheirResults)
{
    Entries es(4);
    for (size_t i = 0; i < 4; ++i)
        es.set(i, {irect{int(100 * i), 0, int(100 * i + 50), 50}});
    es.e[3].linked = &es.e[2];
    es.e[0].linked = &es.e[1];
    EXPECT_EQ(lf::remove_result(es.e.data(), 4, 1), 3);
    EXPECT_EQ(es.e[2].linked, &es.e[1]); // the entry that was 3 points to the one that was 2
    EXPECT_EQ(es.e[0].linked, nullptr);
    EXPECT_EQ(es.e[1].message[0], 'C');
    EXPECT_EQ(es.e[3].parts, nullptr); // the vacated last slot holds nothing to free twice
    EXPECT_EQ(es.e[3].message, nullptr);
}

TEST(Results, CoveredReadsOfOneSymbolAreDropped)
{
    // Bars vertical: the scan direction is 0 (along x).
    {
        SCOPED_TRACE("400 against 380 pixels across the bars");
        Entries es(2);
        es.set(0, {irect{100, 0, 480, 60}});
        es.set(1, {irect{90, 20, 490, 80}});
        ASSERT_EQ(lf::combine_results(es.e, 2, 0), 1);
        EXPECT_EQ(es.e[0].parts[0].quad.p[2].x, 90);
    }
    {
        SCOPED_TRACE("equal widths overlapping both ways both stay");
        Entries es(2);
        es.set(0, {irect{100, 0, 500, 60}});
        es.set(1, {irect{100, 20, 500, 80}});
        EXPECT_EQ(lf::combine_results(es.e, 2, 0), 2);
    }
    {
        SCOPED_TRACE("side by side along the scan direction: no overlap");
        Entries es(2);
        es.set(0, {irect{0, 0, 100, 60}});
        es.set(1, {irect{300, 0, 420, 60}});
        EXPECT_EQ(lf::combine_results(es.e, 2, 0), 2);
    }
    Entries none(1);
    EXPECT_EQ(lf::combine_results(none.e, 0, 0), 0);
}

TEST(Results, OverlapsKeepTheStrongerResult)
{
    {
        SCOPED_TRACE("two parts beat one");
        Entries es(2);
        es.set(0, {irect{0, 0, 100, 50}});
        es.set(1, {irect{10, 10, 110, 40}, irect{10, 60, 110, 90}});
        ASSERT_EQ(lf::resolve_overlaps(es.e.data(), 2), 1);
        EXPECT_EQ(es.e[0].part_count, 2u);
    }
    {
        SCOPED_TRACE("a Laetus result overlapping a linear one is removed");
        Entries es(2);
        es.set(0, {irect{0, 0, 100, 50}}, HBXL_PART_LAETUS);
        es.set(1, {irect{10, 10, 110, 40}});
        ASSERT_EQ(lf::resolve_overlaps(es.e.data(), 2), 1);
        EXPECT_EQ(es.e[0].parts[0].kind, HBXL_PART_LINEAR);
    }
    {
        SCOPED_TRACE("composite partners stay");
        Entries es(2);
        es.set(0, {irect{0, 0, 100, 50}});
        es.set(1, {irect{0, 40, 100, 70}});
        es.e[1].linked = &es.e[0];
        EXPECT_EQ(lf::resolve_overlaps(es.e.data(), 2), 2);
    }
    {
        SCOPED_TRACE("a component linked to the first of three reads of its symbol stays linked to the last");
        Entries es(4);
        es.set(0, {irect{0, 100, 100, 150}});
        es.set(1, {irect{0, 100, 100, 152}});
        es.set(2, {irect{0, 100, 100, 154}});
        es.set(3, {irect{0, 0, 100, 90}});
        es.e[3].linked = &es.e[0];
        ASSERT_EQ(lf::resolve_overlaps(es.e.data(), 4), 2);
        EXPECT_EQ(es.e[0].message[0], 'C');
        EXPECT_EQ(es.e[1].linked, &es.e[0]);
    }
    {
        SCOPED_TRACE("equal parts: the smaller area goes, a tie drops the earlier");
        Entries es(3);
        es.set(0, {irect{0, 0, 100, 50}});
        es.set(1, {irect{10, 10, 60, 40}});
        es.set(2, {irect{500, 0, 600, 50}});
        ASSERT_EQ(lf::resolve_overlaps(es.e.data(), 3), 2);
        EXPECT_EQ(es.e[0].message[0], 'A');
        EXPECT_EQ(es.e[1].message[0], 'C');
    }
}
