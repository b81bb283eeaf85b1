// Frames larger than one Hough transform takes at once: the edge map is searched in bands, the
// continue callback asked between them. A line-scan frame (8192 x 640) covered with Code 128
// symbols is read whole, also the symbols a band's border runs across; on stripes drawn for the
// purpose, the bands give long lines from end to end and short ones once each, whole. Bands are
// sized by the edge pixels they search; texture (noise, checkerboards) is no edge of any bar.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zint.h>

#include <hbx/sheet.h>

#include "finder.h"
#include "finder_host.h"

using namespace lftest;
namespace lf = hbx::linear_finder;

namespace {

constexpr double kPpm = 4;
constexpr double kPixel = 330 / kPpm;
constexpr double kBars = 120;  // pixels of bars
constexpr double kPitch = 148; // pixels from one symbol's top to the next one's in a column
constexpr int kWidth = 8192, kHeight = 640, kColumns = 8, kPhases = 4;

struct Sheet {
    std::vector<std::string> messages;
    hbx::test::Rendered rendered;
};

// Columns of symbols one above the other, each of four neighbouring columns a quarter of the pitch
// lower than the one on its left. The gaps between the symbols of a column (28 rows) are narrower
// than that step (37 rows), so that no row lies in the gaps of two of the four: whichever rows the
// bands end at, the border of each runs across the bars of several symbols and lies near others.
const Sheet &sheet()
{
    static const Sheet s = [] {
        Sheet out;
        std::vector<hbx::test::Symbol> symbols;
        std::vector<hbx::test::Placement> places;
        for (int c = 0; c < kColumns; ++c)
            for (int r = 0;; ++r) {
                const double top = 10 + kPitch * (r + (c % kPhases) / double(kPhases));
                if (top + kBars + 10 > kHeight)
                    break;
                out.messages.push_back(std::to_string(c) + std::to_string(r));
                symbols.push_back(hbx::test::make_symbol(BARCODE_CODE128, out.messages.back()));
                hbx::test::Placement p;
                p.ppm = kPpm;
                p.stretch_y = kBars / (symbols.back().height() * kPpm);
                p.quiet_zone = 10;
                p.cx = kWidth * (c + 0.5) / kColumns + 0.3; // bar edges off the pixel grid
                p.cy = top + kBars / 2;
                places.push_back(p);
            }
        hbx::test::Scene sc;
        sc.width = kWidth, sc.height = kHeight;
        sc.blur_sigma = 0.8, sc.noise_sigma = 400, sc.supersample = 2;
        std::vector<std::pair<const hbx::test::Symbol *, hbx::test::Placement>> drawn;
        for (size_t i = 0; i < symbols.size(); ++i)
            drawn.emplace_back(&symbols[i], places[i]);
        out.rendered = hbx::test::render(sc, drawn);
        return out;
    }();
    return s;
}

// Counts the asks; answers 0 from ask `stop_at` on (0: never).
struct Asks {
    int count = 0;
    int stop_at = 0;

    static int ask(void *user)
    {
        auto *a = static_cast<Asks *>(user);
        ++a->count;
        return a->stop_at > 0 && a->count >= a->stop_at ? 0 : 1;
    }
};

// Searches the sheet into r with the settings at hand; the number of asks.
int search_asking(Asks &asks, Results &r)
{
    finder().set_continue_cb(&Asks::ask, &asks);
    find(r, sheet().rendered.image.get(), kPixel);
    finder().set_continue_cb(nullptr, nullptr);
    return asks.count;
}

// The asks of the search's Hough step: with no peak decoded, every ask is one of the transform's.
int transform_asks()
{
    default_settings().angle.min_bars = 10000;
    Asks asks;
    Results r(4);
    const int n = search_asking(asks, r);
    EXPECT_EQ(r.count, 0);
    default_settings();
    return n;
}

// Dark stripes 6 pixels wide on a light 4096 x 1536 frame: 30 from the top row to the bottom one,
// and 200 stairs 70 rows long whose tops lie 7 rows apart, 15 pixels from one another across the
// frame in shuffled order (in an order with a rule, the edges of neighbouring stairs lie along a
// line, which takes up their pixels). Whichever rows the bands end at, stairs cross the borders
// and lie in the overlaps.
struct Stripes {
    static constexpr int kWidth = 4096, kHeight = 1536, kLong = 30, kStairs = 200, kStair = 70;
    static int long_x(int i) { return 60 + 30 * i; }
    static int stair_x(int j)
    {
        static const std::vector<int> slots = [] {
            std::vector<int> v(kStairs);
            for (int k = 0; k < kStairs; ++k)
                v[size_t(k)] = k;
            std::mt19937 rng(7);
            for (size_t k = v.size() - 1; k > 0; --k) // Fisher-Yates: the same order everywhere
                std::swap(v[k], v[rng() % (k + 1)]);
            return v;
        }();
        return 1000 + 15 * slots[size_t(j)];
    }
    static int stair_y(int j) { return 20 + 7 * j; }

    static const hbx::test::Image &image()
    {
        static const hbx::test::Image im = [] {
            hbx::test::Image out(kWidth, kHeight);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    out.at(x, y) = 52000;
            auto stripe = [&](int x0, int y0, int y1) {
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x0 + 6; ++x)
                        out.at(x, y) = 6000;
            };
            for (int i = 0; i < kLong; ++i)
                stripe(long_x(i), 0, kHeight);
            for (int j = 0; j < kStairs; ++j)
                stripe(stair_x(j), stair_y(j), stair_y(j) + kStair);
            return out;
        }();
        return im;
    }
};

// The stripes turned a quarter: rows for columns, so that the long lines and the stairs run across
// the borders of strips of columns (every row along a long stripe's edge is an edge from end to end).
const hbx::test::Image &turned_stripes()
{
    static const hbx::test::Image im = [] {
        const hbx::test::Image &in = Stripes::image();
        hbx::test::Image out(Stripes::kHeight, Stripes::kWidth);
        for (int y = 0; y < Stripes::kWidth; ++y)
            for (int x = 0; x < Stripes::kHeight; ++x)
                out.at(x, y) = in.at(y, x);
        return out;
    }();
    return im;
}

// Upper and lower rows of the segments along the edge of a stripe between pixels x - 1 and x (both
// ends within 1.5 pixels of it), upper first, in order of those.
std::vector<std::pair<double, double>> rows_along(const std::vector<lf::Segment> &segments, int x)
{
    std::vector<std::pair<double, double>> rows;
    for (const lf::Segment &s : segments)
        if (std::fabs(s.x0 + 0.5 - x) <= 1.5 && std::fabs(s.x1 + 0.5 - x) <= 1.5)
            rows.emplace_back(std::min(s.y0, s.y1), std::max(s.y0, s.y1));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The upright segments of the stair from x, y: both ends within 2 pixels of it.
std::vector<lf::Segment> on_stair(const std::vector<lf::Segment> &segments, int x, int y)
{
    std::vector<lf::Segment> on;
    for (const lf::Segment &s : segments)
        if (std::min(s.x0, s.x1) >= x - 2 && std::max(s.x0, s.x1) <= x + 8 && std::min(s.y0, s.y1) >= y - 2 &&
            std::max(s.y0, s.y1) <= y + Stripes::kStair + 2 && std::fabs(s.x1 - s.x0) <= 3)
            on.push_back(s);
    return on;
}

} // namespace

// Asked before each band and once more when the segments are found; an answer of 0 between bands
// ends the search there with nothing, without a further ask.
TEST(LargeImage, ContinueCallbackAskedDuringTheTransform)
{
    ASSERT_GE(transform_asks(), 3);
    default_settings();
    Asks stopping;
    stopping.stop_at = 2;
    Results r(64);
    EXPECT_EQ(search_asking(stopping, r), 2);
    EXPECT_EQ(r.count, 0);
}

// Every symbol read once with its message, its outline around its own centre, as when the frame
// is searched by one transform.
TEST(LargeImage, SymbolsAcrossBandBordersAreRead)
{
    ASSERT_GE(transform_asks(), 3) << "the frame is searched by one transform";
    default_settings();
    Results r(64);
    find(r, sheet().rendered.image.get(), kPixel);
    std::vector<int> reads(sheet().messages.size(), 0);
    for (int i = 0; i < r.count; ++i) {
        const hbx_linear_find_result &e = r.entries[size_t(i)];
        const auto at = std::find(sheet().messages.begin(), sheet().messages.end(), message_of(e));
        ASSERT_NE(at, sheet().messages.end()) << "read " << message_of(e);
        const size_t k = size_t(at - sheet().messages.begin());
        ++reads[k];
        const hbx::test::Geometry &g = sheet().rendered.geometry[k];
        const struct dpoint centre = g.to_image(g.cols / 2.0, g.height / 2);
        ASSERT_GE(e.part_count, 1u);
        EXPECT_NE(xy_in_iquad(centre.x, centre.y, &e.parts[0].quad), 0) << message_of(e);
    }
    for (size_t k = 0; k < reads.size(); ++k)
        EXPECT_EQ(reads[k], 1) << sheet().messages[k];
}

// Each edge of a long stripe is covered from the top row to the bottom one by the pieces of the
// bands it runs through. Each stair gives a segment or two (its edges), never more (a stair in an
// overlap is kept from one band), the longer whole (a stair across a border lies whole in one band;
// the transform itself may end the walk along the other edge early).
// Turned a quarter, the same holds across the borders of strips of columns.
TEST(LargeImage, BandsKeepLongLinesWholeAndShortOnesOnce)
{
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "upright");
        hbxl_settings s{};
        lf::read_linear_settings(s, nullptr, "linear");
        Asks asks;
        s.continue_cb = &Asks::ask;
        s.continue_user = &asks;
        std::vector<lf::Segment> segments =
            lf::hough_segments(*(turned ? turned_stripes() : Stripes::image()).get(), s, 1);
        // Turned, a row along a long stripe's edge holds 1,536 edge pixels: four strips at least.
        ASSERT_GE(asks.count, turned ? 4 : 2) << "the frame is searched in too few parts";
        if (turned)
            for (lf::Segment &g : segments) {
                std::swap(g.x0, g.y0);
                std::swap(g.x1, g.y1);
            }
        for (int i = 0; i < Stripes::kLong; ++i)
            for (int x : {Stripes::long_x(i), Stripes::long_x(i) + 6}) {
                SCOPED_TRACE(testing::Message() << "long stripe edge at " << x);
                const auto rows = rows_along(segments, x);
                ASSERT_FALSE(rows.empty());
                EXPECT_LE(rows.front().first, 2);
                double reached = rows.front().second;
                for (const auto &[upper, lower] : rows) {
                    EXPECT_LE(upper, reached + 2) << "rows " << reached << " to " << upper << " uncovered";
                    reached = std::max(reached, lower);
                }
                EXPECT_GE(reached, Stripes::kHeight - 3);
            }
        for (int j = 0; j < Stripes::kStairs; ++j) {
            SCOPED_TRACE(testing::Message() << "stair at " << Stripes::stair_x(j) << ", " << Stripes::stair_y(j));
            const std::vector<lf::Segment> on = on_stair(segments, Stripes::stair_x(j), Stripes::stair_y(j));
            EXPECT_LE(on.size(), 2u);
            double longest = 0;
            for (const lf::Segment &g : on)
                longest = std::max(longest, std::fabs(g.y1 - g.y0));
            EXPECT_GE(longest, Stripes::kStair - 6);
        }
    }
}

// Every band searches no more edge pixels than one transform may take, where a band of fewer own
// rows helps: a band's own rows were at least as many as its overlap, so that a dense frame (3 px
// stripes 4096 pixels wide, some 1,400 edge pixels a row) gave bands of 276,000 edge pixels. The
// bands still cover every row once and search every row a band owns plus its overlap.
TEST(LargeImage, BandsSizedByTheEdgePixelsTheySearch)
{
    constexpr int kOverlap = 101, kGap = 21;
    for (const long per_row : {400L, 1400L}) {
        SCOPED_TRACE(std::to_string(per_row) + " edge pixels a row");
        const std::vector<long> rows(4096, per_row);
        const std::vector<lf::Band> bands = lf::plan_bands(rows, kOverlap, kGap);
        ASSERT_FALSE(bands.empty());
        EXPECT_EQ(bands.front().top, 0);
        EXPECT_EQ(bands.front().from, 0);
        EXPECT_EQ(bands.back().to, 4096);
        for (size_t k = 0; k < bands.size(); ++k) {
            const lf::Band &b = bands[k];
            EXPECT_LE(per_row * (b.bottom - b.top), lf::kTransformEdgePixels) << "band " << k;
            EXPECT_LT(b.from, b.to);
            EXPECT_GE(b.bottom, std::min(4096, b.to - kGap + kOverlap));
            if (k > 0) {
                EXPECT_EQ(b.from, bands[k - 1].to);
                EXPECT_EQ(b.top, bands[k - 1].to - kGap);
            }
        }
    }
}

// The tiles of 3 px stripes' edge map (two edge pixels in three, as the edges of stripes
// 4096 wide came, 2,730 a row): every tile searches no more edge pixels than one transform may
// take, owns its pixels alone and searches its own ones plus the overlap right and below, and
// every edge pixel is searched by two transforms or fewer at 1024 and 4096 pixels a side. Bands
// of whole rows owned a row each at 4096 and searched each edge pixel about 100 times.
TEST(LargeImage, TilesSearchEachEdgePixelAboutTwiceAtAnySize)
{
    constexpr int kOverlap = 101, kGap = 21;
    for (const int side : {1024, 4096}) {
        SCOPED_TRACE(std::to_string(side) + " pixels a side");
        const size_t n = size_t(side);
        std::vector<uint8_t> edges(n * n);
        for (size_t y = 0; y < n; ++y)
            for (size_t x = 0; x < n; ++x)
                edges[y * n + x] = x % 3 != 2 ? 255 : 0;
        const std::vector<lf::Tile> tiles = lf::plan_tiles(side, side, edges.data(), n, kOverlap, kGap);
        std::vector<uint8_t> owners(n * n, 0);
        long searched = 0, total = 0;
        for (size_t k = 0; k < tiles.size(); ++k) {
            const lf::Band &c = tiles[k].columns, &r = tiles[k].rows;
            long in_tile = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = c.top; x < c.bottom; ++x)
                    in_tile += edges[size_t(y) * n + size_t(x)] != 0 ? 1 : 0;
            EXPECT_LE(in_tile, lf::kTransformEdgePixels) << "tile " << k;
            searched += in_tile;
            for (const lf::Band *b : {&c, &r}) {
                EXPECT_LT(b->from, b->to) << "tile " << k;
                EXPECT_GE(b->from, b->top) << "tile " << k;
                EXPECT_GE(b->bottom, std::min(side, b->to - kGap + kOverlap)) << "tile " << k;
            }
            for (int y = r.from; y < r.to; ++y)
                for (int x = c.from; x < c.to; ++x)
                    ++owners[size_t(y) * n + size_t(x)];
        }
        for (const uint8_t e : edges)
            total += e != 0 ? 1 : 0;
        EXPECT_EQ(std::count(owners.begin(), owners.end(), uint8_t(1)), long(n * n)) << "pixels owned other than once";
        EXPECT_LE(double(searched) / double(total), 2.5);
    }
}

// The transforms' work a pixel stays the same as the frame grows: on edge maps of stripes of
// several densities every edge pixel is searched by at most 1.75 transforms at 1024, 2048 and 4096
// pixels a side. Bands that owned a single overlap once their strip was full searched each edge
// pixel 1.2 to 2 times at 1024 and 1.8 to 2.2 times at 4096, so that a frame of stripes cost some
// 5.3 times as much for 4 times the pixels.
TEST(LargeImage, DenseEdgesSearchedAsOftenAtEverySize)
{
    constexpr int kOverlap = 101, kGap = 21;
    const struct {
        int period, edges; // the first `edges` columns of every `period` are edge pixels
    } maps[] = {{2, 1}, {3, 1}, {3, 2}, {4, 2}, {6, 1}, {9, 1}, {9, 2}};
    for (const auto &m : maps)
        for (const int side : {1024, 2048, 4096}) {
            SCOPED_TRACE(testing::Message() << m.edges << " edge columns in " << m.period << ", " << side << " a side");
            const size_t n = size_t(side);
            std::vector<uint8_t> edges(n * n);
            for (size_t y = 0; y < n; ++y)
                for (size_t x = 0; x < n; ++x)
                    edges[y * n + x] = int(x % size_t(m.period)) < m.edges ? 255 : 0;
            long searched = 0;
            for (const lf::Tile &t : lf::plan_tiles(side, side, edges.data(), n, kOverlap, kGap))
                for (int y = t.rows.top; y < t.rows.bottom; ++y)
                    for (int x = t.columns.top; x < t.columns.bottom; ++x)
                        searched += edges[size_t(y) * n + size_t(x)] != 0 ? 1 : 0;
            const long total = long(std::count_if(edges.begin(), edges.end(), [](uint8_t e) { return e != 0; }));
            EXPECT_LE(double(searched) / double(total), 1.75);
        }
}

// Frames of texture give no segment: their edges run every way in every square, and the
// transform walked lines across them from end to end (a 2048 x 2048 frame of noise: 3,600 lines
// of 1,200 pixels and 1.4 s of one transform that never asked the host, 4096 x 4096: 22 s of
// search). The host is asked while the texture is cleared.
TEST(LargeImage, TextureFramesGiveNoSegments)
{
    hbxl_settings s{};
    lf::read_linear_settings(s, nullptr, "linear");
    const struct {
        const char *name;
        hbx::test::Image image;
        int least_asks; // the squares cleared, a row of them at a time
    } frames[] = {{"noise", hbx::test::noise_frame(2048, 2048, 1), 2},
                  {"checkerboard of 1 px", hbx::test::checkerboard_frame(2048, 2048, 1), 0},
                  {"checkerboard of 2 px", hbx::test::checkerboard_frame(2048, 2048, 2), 0},
                  {"checkerboard of 3 px", hbx::test::checkerboard_frame(2048, 2048, 3), 2}};
    for (const auto &f : frames) {
        SCOPED_TRACE(f.name);
        Asks asks;
        s.continue_cb = &Asks::ask;
        s.continue_user = &asks;
        EXPECT_LE(lf::hough_segments(*f.image.get(), s, 1).size(), 10u);
        EXPECT_GE(asks.count, f.least_asks);
    }
}

// A frame within the size one transform took, whose edges are too many for one: 3 px stripes on
// 2048 x 2048 (1.4 million edge pixels) are searched in bands too, the host asked between them.
TEST(LargeImage, DenseEdgesSearchedInBandsAtAnySize)
{
    hbx::test::Image stripes(2048, 2048);
    for (int y = 0; y < 2048; ++y)
        for (int x = 0; x < 2048; ++x)
            stripes.at(x, y) = (x / 3) % 2 ? 52000 : 6000;
    hbxl_settings s{};
    lf::read_linear_settings(s, nullptr, "linear");
    Asks asks;
    s.continue_cb = &Asks::ask;
    s.continue_user = &asks;
    EXPECT_FALSE(lf::hough_segments(*stripes.get(), s, 1).empty());
    EXPECT_GE(asks.count, 1400000 / lf::kTransformEdgePixels);
}

// The edge map found in bands is the pixels cv::Canny finds in the whole image: on the rendered
// sheet (bands of 37 rows run across the bars of its symbols), on noise (dense weak edges joined
// across every band border) and on the stripes, at both apertures found in bands and with the
// thresholds in either order. A stop asked between bands ends it there.
TEST(LargeImage, EdgeMapInBandsIsCannysWhole)
{
    const hbx::test::Image noise = hbx::test::noise_frame(600, 500, 3);
    const struct {
        const char *name;
        const img *image;
    } frames[] = {{"sheet", sheet().rendered.image.get()}, {"noise", noise.get()}, {"stripes", Stripes::image().get()}};
    const struct {
        int aperture, low, high;
    } settings[] = {{3, 50, 100}, {5, 400, 200}, {3, 0, 0}};
    for (const auto &f : frames)
        for (const auto &c : settings) {
            SCOPED_TRACE(testing::Message() << f.name << ", aperture " << c.aperture << ", thresholds " << c.low << " "
                                            << c.high);
            hbxl_settings s{};
            lf::read_linear_settings(s, nullptr, "linear");
            s.canny_aperture_size = c.aperture;
            s.canny_threshold1 = c.low;
            s.canny_threshold2 = c.high;
            std::vector<uint8_t> whole, banded;
            ASSERT_TRUE(lf::edge_map(*f.image, s, 0, whole));
            Asks asks;
            s.continue_cb = &Asks::ask;
            s.continue_user = &asks;
            ASSERT_TRUE(lf::edge_map(*f.image, s, 37, banded));
            EXPECT_GE(asks.count, f.image->height / 37);
            ASSERT_EQ(whole.size(), banded.size());
            EXPECT_GT(std::count(whole.begin(), whole.end(), 255), 1000);
            EXPECT_TRUE(whole == banded) << std::count_if(whole.begin(), whole.end(), [&, i = size_t(0)](uint8_t v) mutable {
                return v != banded[i++];
            }) << " pixels differ";
        }
    hbxl_settings s{};
    lf::read_linear_settings(s, nullptr, "linear");
    Asks stopping;
    stopping.stop_at = 3;
    s.continue_cb = &Asks::ask;
    s.continue_user = &stopping;
    std::vector<uint8_t> edges;
    EXPECT_FALSE(lf::edge_map(*noise.get(), s, 37, edges));
    EXPECT_EQ(stopping.count, 3);
}

// A 4096 x 4096 frame's edge map is found in bands, the host asked before each: it was one call
// of cv::Canny, 0.4-0.6 s of process CPU on noise before the first ask. The stripes on a light
// frame have too few edges for the texture clearing or for more than a few bands of the transform
// (their asks alone were 3), so the asks counted are the edge map's: at least one for every
// 256 rows, and the segments are those of the frame.
TEST(LargeImage, EdgeMapOfALargeFrameAsksBetweenBands)
{
    hbx::test::Image frame(4096, 4096);
    for (int y = 0; y < 4096; ++y)
        for (int x = 0; x < 4096; ++x)
            frame.at(x, y) = y < Stripes::kHeight ? Stripes::image().at(x, y) : 52000;
    hbxl_settings s{};
    lf::read_linear_settings(s, nullptr, "linear");
    Asks asks;
    s.continue_cb = &Asks::ask;
    s.continue_user = &asks;
    const std::vector<lf::Segment> segments = lf::hough_segments(*frame.get(), s, 1);
    EXPECT_GE(asks.count, 4096 / 256);
    for (int i = 0; i < Stripes::kLong; ++i)
        EXPECT_FALSE(rows_along(segments, Stripes::long_x(i)).empty()) << "stripe " << i;
}
