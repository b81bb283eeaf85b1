#include "image_fixture.hpp"

#include <hbx/blur.h>
#include <hbx/threshold.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Module matrix of a Data Matrix symbol made by libzint (true = dark module).
std::vector<std::vector<bool>> data_matrix_modules(const std::string &text)
{
    std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> s(ZBarcode_Create(), ZBarcode_Delete);
    s->symbology = BARCODE_DATAMATRIX;
    EXPECT_LT(ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(text.data()), int(text.size())), 5);
    std::vector<std::vector<bool>> m(size_t(s->rows), std::vector<bool>(size_t(s->width)));
    for (int r = 0; r < s->rows; ++r)
        for (int c = 0; c < s->width; ++c)
            m[size_t(r)][size_t(c)] = (s->encoded_data[r][c / 8] >> (c % 8)) & 1;
    return m;
}

// The symbol at `module` pixels per module with a quiet zone, printed at the given dark and light
// reflectances under light falling off by a third across the image, blurred by the optics and with
// sensor noise.
TestImage render(const std::vector<std::vector<bool>> &modules, int module, double dark, double light, unsigned seed)
{
    const int quiet = 2 * module;
    const int n = int(modules.size()), w = n * module + 2 * quiet;
    TestImage im(w, w);
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x) {
            const int r = (y - quiet) / module, c = (x - quiet) / module;
            const bool in = y >= quiet && x >= quiet && r < n && c < n;
            const double reflectance = in && modules[size_t(r)][size_t(c)] ? dark : light;
            const double illumination = 1.0 - 0.33 * x / w;
            im.at(x, y) = uint16_t(std::lround(65535 * reflectance * illumination));
        }
    gauss_blur(&im.im, &im.im, nullptr, module / 4.0);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 600);
    for (int i = 0; i < w * w; ++i)
        im.im.data[i] = uint16_t(std::clamp(im.im.data[i] + noise(rng), 0.0, 65535.0));
    return im;
}

TEST(Sauvola, FlatImagesAreLightInBothOutputs)
{
    for (uint16_t level : {uint16_t(0), uint16_t(1), uint16_t(30000), uint16_t(65535)})
        for (double k : {0.0, 0.2, 0.5, 1.0})
            for (int window : {0, 1, 7, 40}) { // 40 exceeds the image: the border repeats
                SCOPED_TRACE(::testing::Message() << level << " k " << k << " window " << window);
                TestImage src(23, 17, level), out, inv;
                sauvola2(&out.im, &inv.im, &src.im, window, k);
                ASSERT_EQ(out.im.width, 23);
                ASSERT_EQ(inv.im.height, 17);
                EXPECT_TRUE(out.all(65535));
                EXPECT_TRUE(inv.all(65535));
            }
}

TEST(Sauvola, SinglePixelWindowKeepsEveryPixelLight)
{
    std::mt19937 rng(3);
    TestImage src(31, 9);
    for (int i = 0; i < 31 * 9; ++i)
        src.im.data[i] = uint16_t(rng());
    TestImage out;
    for (int window : {0, 1}) {
        sauvola(&out.im, &src.im, window, 0.3);
        EXPECT_TRUE(out.all(65535)) << window;
    }
}

// A step between two levels: next to it the dark side is dark in out and light in out_inverted,
// the light side the other way round; far from it both outputs see a flat window.
TEST(Sauvola, TwoLevelStepInBothPolarities)
{
    TestImage src(60, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            src.at(x, y) = x < 30 ? 10000 : 50000;
    TestImage out, inv;
    sauvola2(&out.im, &inv.im, &src.im, 15, 0.2);
    struct Case {
        int x;
        uint16_t out, inv;
    };
    const Case cases[] = {{29, 0, 65535}, {30, 65535, 0}, {27, 0, 65535}, {3, 65535, 65535}, {56, 65535, 65535}};
    for (const Case &c : cases)
        for (int y : {0, 10, 19}) {
            EXPECT_EQ(out.at(c.x, y), c.out) << c.x << "," << y;
            EXPECT_EQ(inv.at(c.x, y), c.inv) << c.x << "," << y;
        }
}

// Under uneven light, blur and noise, every module centre of a real symbol is classified right:
// dark-on-light marks in out, light-on-dark marks (the inverted print) in out_inverted.
TEST(Sauvola, ModulesOfARenderedSymbol)
{
    const auto modules = data_matrix_modules("HBX-0123456789-LOT42");
    const int module = 8, quiet = 2 * module, n = int(modules.size());
    struct Case {
        const char *name;
        double dark, light;
        bool inverted;
    };
    const Case cases[] = {
        {"printed label", 0.08, 0.82, false},
        {"low contrast", 0.35, 0.60, false},
        {"light marks on dark metal", 0.70, 0.15, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TestImage src = render(modules, module, c.dark, c.light, 11);
        TestImage out, inv;
        sauvola2(&out.im, &inv.im, &src.im, 4 * module, 0.1);
        const TestImage &marks = c.inverted ? inv : out;
        int wrong = 0;
        for (int r = 0; r < n; ++r)
            for (int col = 0; col < n; ++col) {
                const int x = quiet + col * module + module / 2, y = quiet + r * module + module / 2;
                const bool dark_module = modules[size_t(r)][size_t(col)];
                // A dark module is a mark in the normal print and a gap in the inverted one.
                wrong += (marks.at(x, y) == 0) != dark_module;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The window sums taken directly over the mirrored image, pixel by pixel, with the rule in the same
// arithmetic: the running sums must give the same bits for every size, border depth and factor
// (images narrower than the window, one-line images, the source as its own output).
TestImage mirrored(const TestImage &src, int half)
{
    const int w = src.im.width, h = src.im.height;
    TestImage padded;
    if (std::min(w, h) >= 2) {
        img_pad(&padded.im, &src.im, half);
    } else {
        img_alloc(&padded.im, w + 2 * half, h + 2 * half);
        for (int y = 0; y < h + 2 * half; ++y)
            for (int x = 0; x < w + 2 * half; ++x)
                padded.at(x, y) = src.at(std::clamp(x - half, 0, w - 1), std::clamp(y - half, 0, h - 1));
    }
    return padded;
}

// The thresholds the rule sets at pixel (x, y) of the source from its window in the mirrored
// image, of the output and of the inverted output (a level at or above its threshold is light).
std::pair<uint16_t, uint16_t> direct_thresholds(const TestImage &padded, int x, int y, int e, double k)
{
    const int64_t area = int64_t(e) * e;
    const auto to16 = [](double v) { return uint16_t(v > -2147483648.0 && v < 2147483648.0 ? int(v) : 0); };
    int64_t sum = 0, sq = 0;
    for (int j = 0; j < e; ++j)
        for (int i = 0; i < e; ++i) {
            const int64_t v = padded.at(x + i, y + j);
            sum += v;
            sq += v * v;
        }
    const int64_t m = sum / area;
    const double t = 1 - (1 - std::sqrt(double(sq / area - m * m)) * (1.0 / 32767)) * k;
    return {to16(double(m) * t), to16((65535 - double(m)) * t)};
}

// The rule at pixel (x, y) of the source: the output and the inverted output.
std::pair<uint16_t, uint16_t> direct_rule(const TestImage &padded, const TestImage &src, int x, int y, int e, double k)
{
    const auto [threshold, inverted] = direct_thresholds(padded, x, y, e, k);
    const uint16_t p = src.at(x, y);
    return {p >= threshold ? 65535 : 0, 65535 - p >= inverted ? 65535 : 0};
}

void direct_sauvola(TestImage &out, TestImage &inv, const TestImage &src, int window, double k)
{
    const int w = src.im.width, h = src.im.height, half = window > 1 ? window / 2 : 0, e = 2 * half + 1;
    const TestImage padded = mirrored(src, half);
    img_alloc(&out.im, w, h);
    img_alloc(&inv.im, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::tie(out.at(x, y), inv.at(x, y)) = direct_rule(padded, src, x, y, e, k);
}

TEST(Sauvola, RunningSumsAgreeWithDirectWindows)
{
    std::mt19937 rng(17);
    struct Case {
        int w, h, window;
        double k;
    };
    const Case cases[] = {{40, 30, 7, 0.15}, {40, 30, 15, 0.5}, {33, 21, 40, 0.2},  {5, 3, 9, 0.3},
                          {12, 1, 5, 0.3},   {1, 9, 4, 0.1},    {2, 2, 31, 0.15}, {64, 48, 21, -0.7},
                          {50, 20, 11, 1e12}, {37, 29, 2, 0.05}, {30, 30, 0, 0.3},  {48, 36, 33, 1.0}};
    for (const Case &c : cases)
        for (int pattern = 0; pattern < 3; ++pattern) {
            SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " window " << c.window << " k " << c.k
                                              << " pattern " << pattern);
            // Noise over the whole range, noisy blobs, and a smooth ramp with little noise.
            TestImage src(c.w, c.h, [&](int x, int y) {
                const int n = int(rng() % 65536);
                if (pattern == 0)
                    return n;
                if (pattern == 1)
                    return ((x / 4 + y / 3) % 2 ? 52000 : 9000) + n % 4001 - 2000;
                return 300 * x + 200 * y + n % 64;
            });
            TestImage want, want_inv, out, inv;
            direct_sauvola(want, want_inv, src, c.window, c.k);
            sauvola2(&out.im, &inv.im, &src.im, c.window, c.k);
            ASSERT_EQ(out.im.width, c.w);
            ASSERT_EQ(inv.im.height, c.h);
            EXPECT_TRUE(std::equal(out.im.data, out.im.data + c.w * c.h, want.im.data));
            EXPECT_TRUE(std::equal(inv.im.data, inv.im.data + c.w * c.h, want_inv.im.data));
            // In place, and into outputs of another size.
            TestImage self(c.w, c.h, [&](int x, int y) { return src.at(x, y); }), small(3, 3);
            sauvola2(&self.im, &small.im, &self.im, c.window, c.k);
            EXPECT_TRUE(std::equal(self.im.data, self.im.data + c.w * c.h, want.im.data));
            EXPECT_TRUE(std::equal(small.im.data, small.im.data + c.w * c.h, want_inv.im.data));
        }
}

// Areas the bounds decide as a whole (blank paper, flat light and dark patches, levels next to
// 0 and 65535 where a threshold could wrap) beside areas they cannot (module edges, a steep ramp,
// isolated outliers): the outputs must keep the bits of the rule taken at every pixel.
TEST(Sauvola, ScenesDecidedByAreasAgreeWithDirectWindows)
{
    const auto modules = data_matrix_modules("HBX-0123456789-LOT42");
    std::mt19937 rng(29);
    const auto noisy = [&](double level, double sigma) {
        std::normal_distribution<double> noise(0, sigma);
        return int(std::lround(std::clamp(level + noise(rng), 0.0, 65535.0)));
    };
    struct Scene {
        const char *name;
        int w, h;
        std::function<int(int, int)> value;
    };
    const Scene scenes[] = {
        {"blank page", 96, 72, [&](int, int) { return noisy(50000, 500); }},
        {"blank page with outliers", 80, 64,
         [&](int x, int y) { return (x * 7 + y * 13) % 331 == 0 ? 30000 : noisy(50000, 500); }},
        {"near white", 70, 50, [&](int, int) { return noisy(65300, 400); }},
        {"near black", 70, 50, [&](int, int) { return noisy(200, 150); }},
        {"light and dark patches", 144, 120,
         [&](int x, int y) { return noisy((x / 48 + y / 40) % 2 ? 56000 : 6000, 300); }},
        {"wide light and dark patches", 208, 160,
         [&](int x, int y) { return noisy((x / 104 + y / 80) % 2 ? 52000 : 9000, 300); }},
        {"symbol on a page", 140, 110,
         [&](int x, int y) {
             const int r = (y - 40) / 3, c = (x - 50) / 3, n = int(modules.size());
             const bool mark = y >= 40 && x >= 50 && r < n && c < n && modules[size_t(r)][size_t(c)];
             return noisy(mark ? 9000 : 47000, 400);
         }},
        {"ramp", 90, 60, [&](int x, int y) { return noisy(700.0 * x + 20.0 * y, 100); }},
        {"one row", 100, 1, [&](int x, int) { return noisy(x < 60 ? 40000 : 9000, 300); }},
        {"one column", 1, 90, [&](int, int y) { return noisy(y % 30 < 15 ? 40000 : 42000, 300); }},
    };
    const auto check = [](const TestImage &src, int window, double k) {
        const int n = src.im.width * src.im.height;
        TestImage want, want_inv, out, inv;
        direct_sauvola(want, want_inv, src, window, k);
        sauvola2(&out.im, &inv.im, &src.im, window, k);
        EXPECT_TRUE(std::equal(out.im.data, out.im.data + n, want.im.data));
        EXPECT_TRUE(std::equal(inv.im.data, inv.im.data + n, want_inv.im.data));
    };
    for (const Scene &scene : scenes) {
        const TestImage src(scene.w, scene.h, scene.value);
        // 151 exceeds every image: the border reflects more than once.
        for (int window : {9, 33, 151})
            for (double k : {0.0, 0.15, 1.0}) {
                if (window == 151 && scene.w * scene.h > 1000)
                    continue; // the direct rule is slow; the wide border shows on the narrow scenes
                SCOPED_TRACE(::testing::Message() << scene.name << " window " << window << " k " << k);
                check(src, window, k);
            }
    }
    // A rendered symbol in both prints, with the window of the decoders (a few modules).
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "light marks" : "dark marks");
        const TestImage src = render(modules, 4, inverted ? 0.7 : 0.08, inverted ? 0.15 : 0.82, 5);
        for (double k : {0.1, 0.5})
            check(src, 21, k);
    }
    const TestImage tiny(20, 14, [&](int x, int) { return noisy(x < 10 ? 20000 : 50000, 500); });
    check(tiny, 151, 0.15);
    // A dark block in a window mostly of paper: areas dark in the output and light in the
    // inverted one as a whole (the direct rule taken over the block and around it only).
    for (const bool inverted : {false, true}) {
        const TestImage src(128, 96, [&](int x, int y) {
            const bool block = x >= 30 && x < 74 && y >= 28 && y < 70;
            return noisy(block != inverted ? 7000 : 50000, 300);
        });
        for (double k : {0.15, 0.6}) {
            SCOPED_TRACE(::testing::Message() << "block, inverted " << inverted << " k " << k);
            const int half = 50;
            TestImage out, inv;
            sauvola2(&out.im, &inv.im, &src.im, 2 * half + 1, k);
            const TestImage padded = mirrored(src, half);
            int differ = 0;
            for (int y = 24; y < 76; ++y)
                for (int x = 24; x < 80; ++x)
                    differ += direct_rule(padded, src, x, y, 2 * half + 1, k) != std::pair(out.at(x, y), inv.at(x, y));
            EXPECT_EQ(differ, 0);
        }
    }
}

// Pixels within a few levels of their own threshold, where the outputs turn: each level across
// the turn of a pixel in a textured scene, in both outputs, with windows and factors of the tile
// path and beyond it (the pixel's level moves its own window's mean and deviation too).
TEST(Sauvola, PixelsAtTheirThresholdAgreeWithDirectWindows)
{
    std::mt19937 rng(41);
    const TestImage scene(37, 29, [&](int x, int y) {
        const int n = int(rng() % 6001) - 3000;
        return std::clamp(((x / 5 + y / 4) % 3 ? 47000 : 12000) + 300 * (x % 7) + n, 0, 65535);
    });
    struct Case {
        int window;
        double k;
    };
    const Case cases[] = {{9, 0.15}, {31, 0.15}, {15, 0.0}, {15, 0.5}, {21, 1.0}, {11, -0.2}, {301, 0.3}};
    struct Spot {
        int x, y;
    };
    int turns = 0;
    for (const Case &c : cases)
        for (const Spot spot : {Spot{18, 14}, Spot{0, 0}, Spot{36, 3}, Spot{7, 28}}) {
            SCOPED_TRACE(::testing::Message() << "window " << c.window << " k " << c.k << " at " << spot.x << ","
                                              << spot.y);
            const int half = c.window / 2, e = 2 * half + 1;
            TestImage src(scene.im.width, scene.im.height, [&](int x, int y) { return scene.at(x, y); });
            for (const bool inverted : {false, true}) {
                // The level where the output turns, found by bisection on the rule itself: light from
                // there up in the output, dark from there up in the inverted output.
                const auto above = [&](int v) {
                    src.at(spot.x, spot.y) = uint16_t(v);
                    const auto r = direct_rule(mirrored(src, half), src, spot.x, spot.y, e, c.k);
                    return (inverted ? r.second : r.first) != (inverted ? 65535 : 0);
                };
                int lo = 0, hi = 65535;
                if (above(lo) || !above(hi))
                    continue; // no turn
                while (hi - lo > 1)
                    (above((lo + hi) / 2) ? hi : lo) = (lo + hi) / 2;
                ++turns;
                for (int v = std::max(0, hi - 4); v <= std::min(65535, hi + 3); ++v) {
                    src.at(spot.x, spot.y) = uint16_t(v);
                    const TestImage padded = mirrored(src, half);
                    TestImage out, inv;
                    sauvola2(&out.im, &inv.im, &src.im, c.window, c.k);
                    const auto want = direct_rule(padded, src, spot.x, spot.y, e, c.k);
                    EXPECT_EQ(out.at(spot.x, spot.y), want.first) << v;
                    EXPECT_EQ(inv.at(spot.x, spot.y), want.second) << v;
                }
            }
        }
    EXPECT_GT(turns, 40);
}

// A lattice of pixels each set to its own threshold or a level or two beside it, in scenes of
// every brightness (flat and noisy areas, levels next to 0 and 65535) and odd sizes, for windows
// of 3 to 255 and factors 0 to 1. The single-precision estimate that decides most pixels is off
// the rule's threshold by a few thousandths of a level at high levels; a pixel at a threshold
// just under a whole level must still come out light, which takes the decision margin. A pixel
// moves its own window, so the levels are set again from the thresholds until they settle (the
// lattice pixels' windows overlap little). Dense lattices in small windows give tens of
// thousands of such pixels.
TEST(Sauvola, LatticeAtTheirThresholdsAgreesWithDirectWindows)
{
    struct Case {
        int w, h, window, spacing;
        double k;
    };
    const Case cases[] = {{255, 255, 3, 2, 0.05}, {255, 255, 3, 2, 0.3}, {251, 249, 5, 2, 0.02}, {256, 224, 3, 2, 0.1},
                          {253, 255, 5, 2, 0.6},  {97, 61, 3, 2, 0.15},  {97, 61, 3, 2, 1.0},    {83, 67, 5, 2, 0.5},
                          {71, 53, 7, 3, 0.0},    {71, 53, 9, 3, 0.05},  {64, 49, 15, 4, 0.3},   {61, 45, 33, 5, 0.7},
                          {33, 31, 255, 5, 0.2}};
    constexpr int kOffsets[] = {0, 0, 0, 0, -1, 1, -2, 2};
    std::mt19937 rng(2027);
    int at_threshold = 0, settled = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " window " << c.window << " k " << c.k);
        const int half = c.window / 2, e = 2 * half + 1;
        // Blocks of a random level with noise from none to wide.
        std::vector<int> level(64), spread(64);
        for (int i = 0; i < 64; ++i) {
            const int kind = int(rng() % 4);
            level[size_t(i)] = kind == 0 ? int(rng() % 400) : kind == 1 ? 65535 - int(rng() % 400) : int(rng() % 65536);
            spread[size_t(i)] = std::array{0, 3, 300, 9000}[rng() % 4];
        }
        TestImage src(c.w, c.h, [&](int x, int y) {
            const size_t b = size_t((x / 11 + 7 * (y / 9)) % 64);
            const int n = spread[b] ? int(rng() % unsigned(2 * spread[b] + 1)) - spread[b] : 0;
            return std::clamp(level[b] + n, 0, 65535);
        });
        struct Spot {
            int x, y, offset;
            bool inverted;
        };
        std::vector<Spot> spots;
        for (int y = 0; y < c.h; y += c.spacing)
            for (int x = (y / c.spacing) % 2; x < c.w; x += c.spacing) {
                const size_t i = spots.size();
                spots.push_back({x, y, kOffsets[i % 8], (i / 8) % 2 == 1});
            }
        const auto target = [&](const TestImage &padded, const Spot &s) {
            const auto [threshold, inverted] = direct_thresholds(padded, s.x, s.y, e, c.k);
            return std::clamp(s.inverted ? 65535 - inverted - s.offset : threshold + s.offset, 0, 65535);
        };
        for (int round = 0; round < 6; ++round) {
            const TestImage padded = mirrored(src, half);
            std::vector<int> next;
            for (const Spot &s : spots)
                next.push_back(target(padded, s));
            for (size_t i = 0; i < spots.size(); ++i)
                src.at(spots[i].x, spots[i].y) = uint16_t(next[i]);
        }
        const TestImage padded = mirrored(src, half);
        for (const Spot &s : spots) {
            at_threshold += s.offset == 0;
            settled += s.offset == 0 && src.at(s.x, s.y) == target(padded, s);
        }

        TestImage out, inv;
        sauvola2(&out.im, &inv.im, &src.im, c.window, c.k);
        int differ = 0;
        if (int64_t(e) * e * c.w * c.h <= 4'000'000) {
            TestImage want, want_inv;
            direct_sauvola(want, want_inv, src, c.window, c.k);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    differ += out.at(x, y) != want.at(x, y) || inv.at(x, y) != want_inv.at(x, y);
        } else {
            for (const Spot &s : spots)
                differ += direct_rule(padded, src, s.x, s.y, e, c.k) != std::pair(out.at(s.x, s.y), inv.at(s.x, s.y));
        }
        EXPECT_EQ(differ, 0);
    }
    // Most pixels meant to lie at their threshold do (the test has teeth only where they do).
    EXPECT_GT(settled, at_threshold / 2);
}

TEST(Sauvola, DegenerateSources)
{
    TestImage empty, out, inv;
    img_alloc(&out.im, 4, 4);
    sauvola2(&out.im, &inv.im, &empty.im, 15, 0.2);
    EXPECT_EQ(out.im.width, 0);
    EXPECT_EQ(out.im.data, nullptr);

    // One row cannot be mirrored; its edge pixels are repeated instead.
    TestImage line(12, 1);
    for (int x = 0; x < 12; ++x)
        line.at(x, 0) = x < 6 ? 5000 : 60000;
    sauvola2(&out.im, &inv.im, &line.im, 5, 0.3);
    ASSERT_EQ(out.im.width, 12);
    EXPECT_EQ(out.at(5, 0), 0);
    EXPECT_EQ(out.at(6, 0), 65535);

    // The source may be its own output.
    TestImage self(16, 16, 20000);
    self.at(8, 8) = 1000;
    sauvola(&self.im, &self.im, 5, 0.2);
    EXPECT_EQ(self.at(8, 8), 0);
    EXPECT_EQ(self.at(0, 0), 65535);
}

// Windows far beyond the image (a window in micrometres over a tiny pixel size, an aperture of a
// metre) are taken as the largest, 32767 pixels a side. A window of INT_MAX asked for gigabytes of
// border map, and the sums along long bordered rows overflowed 64 bits.
TEST(Sauvola, WindowsBeyondTheLargest)
{
    std::mt19937 rng(29);
    const TestImage src(40, 30, [&](int x, int y) { return ((x / 5 + y / 4) % 2 ? 50000 : 9000) + int(rng() % 3001); });
    TestImage want, want_inv;
    sauvola2(&want.im, &want_inv.im, &src.im, 32767, 0.15);
    for (int window : {32768, 1333332, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(window);
        TestImage out, inv;
        sauvola2(&out.im, &inv.im, &src.im, window, 0.15);
        ASSERT_EQ(out.im.width, 40);
        ASSERT_EQ(inv.im.height, 30);
        EXPECT_TRUE(std::equal(out.im.data, out.im.data + 40 * 30, want.im.data));
        EXPECT_TRUE(std::equal(inv.im.data, inv.im.data + 40 * 30, want_inv.im.data));
    }
    // A long flat strip with the largest window: every pixel is at its mean, light in both outputs.
    const int w = 65535;
    const TestImage strip(w, 2, 60000);
    TestImage out, inv;
    sauvola2(&out.im, &inv.im, &strip.im, std::numeric_limits<int>::max(), 0.15);
    ASSERT_EQ(out.im.width, w);
    EXPECT_TRUE(std::all_of(out.im.data, out.im.data + 2 * w, [](uint16_t v) { return v == 65535; }));
    EXPECT_TRUE(std::all_of(inv.im.data, inv.im.data + 2 * w, [](uint16_t v) { return v == 65535; }));
}

} // namespace
