// The PDF417 codeword and row address pattern tables: their structure, the same tables measured
// again off zint symbols, and every pattern decoded back to itself in both reading directions.
#include <gtest/gtest.h>

#include <set>

#include "context.h"
#include "pdf417_read.h"
#include "pdf417_tables.h"
#include "support/pdf417_measure.h"

using namespace hbx::linear;

namespace {

std::vector<int> widths_of(uint32_t packed, int n)
{
    std::vector<int> w;
    for (int i = n - 1; i >= 0; --i)
        w.push_back(int((packed >> (4 * i)) & 15u));
    return w;
}

// A quiet zone, the widths (x 20 timer units) read forward or mirrored, a quiet zone; the ring
// position of the pattern.
int load(Context &ctx, const std::vector<int> &widths, bool mirrored)
{
    const int at = 100;
    ctx.ring.at(at - 1).width = 4000;
    for (std::size_t i = 0; i < widths.size(); ++i)
        ctx.ring.at(at + int(i)).width = uint16_t(20 * widths[mirrored ? widths.size() - 1 - i : i]);
    ctx.ring.at(at + int(widths.size())).width = 4000;
    return at;
}

} // namespace

TEST(Pdf417Tables, Structure)
{
    std::set<uint32_t> all;
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 929; ++v) {
            const uint32_t p = kPdf417Patterns[std::size_t(c)][std::size_t(v)];
            const std::vector<int> w = widths_of(p, 8);
            int modules = 0;
            for (int x : w) {
                EXPECT_GE(x, 1);
                EXPECT_LE(x, 6);
                modules += x;
            }
            EXPECT_EQ(modules, 17) << c << " " << v;
            EXPECT_EQ(pdf417_cluster_of_key(pdf417_key(p)), 3 * c) << v;
            all.insert(p);
        }
    }
    EXPECT_EQ(all.size(), 3u * 929u);
    std::set<uint32_t> raps;
    for (const auto *table : {&kRapSidePatterns, &kRapCentrePatterns}) {
        for (uint32_t p : *table) {
            EXPECT_EQ(p >> 24, 0u);
            int modules = 0;
            for (int x : widths_of(p, 6)) {
                EXPECT_GE(x, 1);
                modules += x;
            }
            EXPECT_EQ(modules, 10);
            raps.insert(p);
        }
    }
    EXPECT_EQ(raps.size(), 104u);
}

TEST(Pdf417Tables, MeasuredAgainOffZintSymbols)
{
    for (uint32_t seed : {101u, 202u, 303u}) {
        const lineartest::PdfSymbol p = lineartest::pdf417_symbol(seed, 30, 8 + int(seed % 7), 4);
        for (const lineartest::MeasuredCodeword &m : lineartest::measured_codewords(p))
            ASSERT_EQ(kPdf417Patterns[std::size_t(m.cluster)][std::size_t(m.value)], m.pattern)
                << "seed " << seed << " value " << m.value << " cluster " << 3 * m.cluster;
    }
    const lineartest::RapNumbers raps = lineartest::measure_raps(lineartest::micro_symbols());
    ASSERT_EQ(raps.side.size(), 52u);
    ASSERT_EQ(raps.centre.size(), 52u);
    for (const auto &[pattern, n] : raps.side)
        EXPECT_EQ(kRapSidePatterns[std::size_t(n - 1)], pattern) << n;
    for (const auto &[pattern, n] : raps.centre)
        EXPECT_EQ(kRapCentrePatterns[std::size_t(n - 1)], pattern) << n;
}

// Every pattern read forwards, and mirrored in reverse reading, is found as itself: the codewords
// in their own cluster, the RAPs as their kind and number; the start and stop patterns too.
TEST(Pdf417Tables, EveryPatternDecodes)
{
    Context ctx;
    for (bool mirrored : {false, true}) {
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < 929; ++v) {
                const int at = load(ctx, widths_of(kPdf417Patterns[std::size_t(c)][std::size_t(v)], 8), mirrored);
                ASSERT_EQ(pdf417_pattern(ctx, at, !mirrored), 3 * c * 1024 + v) << c << " " << v << " " << mirrored;
            }
        }
        for (int n = 1; n <= 52; ++n) {
            int at = load(ctx, widths_of(kRapSidePatterns[std::size_t(n - 1)], 6), mirrored);
            EXPECT_EQ(pdf417_rap(ctx, at, !mirrored), kPdfSideRap + n);
            at = load(ctx, widths_of(kRapCentrePatterns[std::size_t(n - 1)], 6), mirrored);
            EXPECT_EQ(pdf417_rap(ctx, at, !mirrored), kPdfCentreRap + n);
        }
        int at = load(ctx, {8, 1, 1, 1, 1, 1, 1, 3}, mirrored);
        EXPECT_EQ(pdf417_pattern(ctx, at, !mirrored), kPdfStart);
        at = load(ctx, {7, 1, 1, 3, 1, 1, 1, 2, 1}, false);
        EXPECT_EQ(pdf417_pattern(ctx, at, true), kPdfStop);
    }
    // The stop from its right end: a reversed stop forward, a stop in reverse reading.
    const int at = load(ctx, {1, 2, 1, 1, 1, 3, 1, 1, 7}, false);
    EXPECT_EQ(pdf417_pattern(ctx, at, true), kPdfReversedStop);
    EXPECT_EQ(pdf417_pattern(ctx, at + 1, false), kPdfStop);
}
