// The scan-line sampler: area sampling of the printed row, its true edges, growth, blur, noise and
// reversal.
#include <gtest/gtest.h>

#include <zint.h>

#include <cmath>
#include <numeric>

#include <hbx/scan_line.h>

namespace ht = hbx::test;

TEST(ScanLine, SharpRowAtWholeSamplesPerModule)
{
    const ht::ElementRow row = ht::element_row("0011010001100");
    EXPECT_EQ(row.offset, 2);
    ASSERT_EQ(row.widths, (std::vector<double>{2, 1, 1, 3, 2}));
    ht::ScanLineOptions o;
    o.samples_per_module = 4;
    o.quiet_left = o.quiet_right = 3;
    const ht::ScanLine line = ht::sample_row(row, o);
    ASSERT_EQ(line.samples.size(), std::size_t((3 + 9 + 3) * 4));
    ASSERT_EQ(line.edges.size(), 6u);
    EXPECT_DOUBLE_EQ(line.edges.front(), 11.5); // 12 samples of quiet zone, sample 12 the first dark one
    EXPECT_EQ(line.element_widths(), (std::vector<double>{8, 4, 4, 12, 8}));
    EXPECT_NEAR(line.samples[11], 0.85, 1e-12);
    EXPECT_NEAR(line.samples[12], 0.05, 1e-12);
    EXPECT_NEAR(line.samples[20], 0.85, 1e-12);
    EXPECT_NEAR(line.samples[24], 0.05, 1e-12);
}

// A fractional rate and phase put an edge inside a sample: the sample holds the area mean.
TEST(ScanLine, EdgeInsideASampleGivesTheAreaMean)
{
    ht::ScanLineOptions o;
    o.samples_per_module = 2.5;
    o.phase = 0.25;
    o.quiet_left = 2;
    o.quiet_right = 2;
    const ht::ScanLine line = ht::sample_row(ht::element_row("101"), o);
    // Left quiet zone of 5 samples shifted by 0.25: the first edge at 4.75.
    EXPECT_DOUBLE_EQ(line.edges[0], 4.75);
    EXPECT_NEAR(line.samples[5], 0.05 + 0.8 * 0.25, 1e-12);
    EXPECT_DOUBLE_EQ(line.edges[1] - line.edges[0], 2.5);
}

TEST(ScanLine, GrowthBlurNoiseAndReversal)
{
    const ht::Symbol ean = ht::make_symbol(BARCODE_EANX, "400638133393");
    const ht::ElementRow row = ht::element_row(ean, 0);
    EXPECT_EQ(row.widths.size(), 59u);
    EXPECT_DOUBLE_EQ(row.modules(), 95);

    ht::ScanLineOptions o;
    o.samples_per_module = 3.7;
    o.growth = 0.2;
    const ht::ScanLine grown = ht::sample_row(row, o);
    const std::vector<double> w = grown.element_widths();
    ASSERT_EQ(w.size(), 59u);
    for (std::size_t k = 0; k < w.size(); ++k)
        EXPECT_NEAR(w[k], (row.widths[k] + (k % 2 == 0 ? 0.2 : -0.2)) * 3.7, 1e-9) << k;

    // Blur keeps the light the row reflects (away from the line's ends) and the edges.
    o.blur_sigma = 1.2;
    const ht::ScanLine blurred = ht::sample_row(row, o);
    EXPECT_EQ(blurred.edges, grown.edges);
    const double sharp_sum = std::accumulate(grown.samples.begin(), grown.samples.end(), 0.0);
    const double blur_sum = std::accumulate(blurred.samples.begin(), blurred.samples.end(), 0.0);
    EXPECT_NEAR(blur_sum, sharp_sum, 1e-6);
    EXPECT_GT(*std::min_element(blurred.samples.begin(), blurred.samples.end()), 0.05);

    o.noise_sigma = 0.02;
    const ht::ScanLine noisy = ht::sample_row(row, o);
    double var = 0;
    for (std::size_t i = 0; i < noisy.samples.size(); ++i)
        var += std::pow(noisy.samples[i] - blurred.samples[i], 2);
    EXPECT_NEAR(std::sqrt(var / double(noisy.samples.size())), 0.02, 0.004);
    EXPECT_EQ(ht::sample_row(row, o).samples, noisy.samples); // same seed, same noise

    o.noise_sigma = 0;
    o.reversed = true;
    const ht::ScanLine back = ht::sample_row(row, o);
    ASSERT_EQ(back.samples.size(), blurred.samples.size());
    EXPECT_EQ(back.samples.front(), blurred.samples.back());
    const std::vector<double> bw = back.element_widths();
    for (std::size_t k = 0; k < bw.size(); ++k)
        EXPECT_NEAR(bw[k], w[w.size() - 1 - k], 1e-9);
    EXPECT_NEAR(back.edges.front(), double(back.samples.size() - 1) - grown.edges.back(), 1e-9);

    const std::vector<uint16_t> u = ht::sample_row(row, {}).samples_u16();
    EXPECT_EQ(u.front(), uint16_t(0.85 * 65535));
}

// Rows of stacked and composite symbols and pharmacodes.
TEST(ScanLine, RowsOfOtherSymbols)
{
    const ht::Symbol pharma = ht::make_symbol(BARCODE_PHARMA, "1234");
    const ht::ElementRow p = ht::element_row(pharma, 0);
    for (std::size_t k = 1; k < p.widths.size(); k += 2)
        EXPECT_EQ(p.widths[k], 2) << k; // spaces of two modules, bars of one or three
    // A row of given widths: the same elements back, bars dark, one row of the height asked.
    const ht::Symbol drawn = ht::bar_row_symbol({7, 13, 4, 40, 12}, 50);
    EXPECT_EQ(drawn.cols, 76);
    EXPECT_EQ(drawn.height(), 50);
    EXPECT_TRUE(drawn.dark(0, 0) && !drawn.dark(0, 7) && drawn.dark(0, 20) && !drawn.dark(0, 24) && drawn.dark(0, 75));
    EXPECT_EQ(ht::element_row(drawn, 0).widths, (std::vector<double>{7, 13, 4, 40, 12}));
    const ht::Symbol stacked = ht::make_symbol(BARCODE_DBAR_STK, "0952123454321");
    ASSERT_GE(stacked.rows, 3);
    EXPECT_FALSE(ht::element_row(stacked, 0).widths.empty());
    EXPECT_FALSE(ht::element_row(stacked, stacked.rows - 1).widths.empty());
    EXPECT_THROW(ht::element_row(stacked, stacked.rows), std::out_of_range);
}

// Each element may have its own reflectance, and a patch of another reflectance inside it.
TEST(ScanLine, ElementReflectancesAndSpikes)
{
    ht::ScanLineOptions o;
    o.samples_per_module = 4;
    o.quiet_left = o.quiet_right = 2;
    o.reflectances = {0.10, 0.60}; // the third element keeps the dark default
    o.spikes = {{2, 0.5, 0.5, 0.45}}; // a two-sample void in the middle of the last bar
    const ht::ScanLine line = ht::sample_row(ht::element_row("10011"), o);
    ASSERT_EQ(line.samples.size(), std::size_t((2 + 5 + 2) * 4));
    EXPECT_NEAR(line.samples[9], 0.10, 1e-12);  // first bar
    EXPECT_NEAR(line.samples[14], 0.60, 1e-12); // space
    EXPECT_NEAR(line.samples[21], 0.05, 1e-12); // last bar outside the void
    EXPECT_NEAR(line.samples[23], 0.45, 1e-12); // the void covers samples 23 and 24 (22.5 .. 24.5)
    EXPECT_NEAR(line.samples[24], 0.45, 1e-12);
    EXPECT_NEAR(line.samples[30], 0.85, 1e-12);
    o.spikes = {{3, 0.5, 0.5, 0.45}};
    EXPECT_THROW(ht::sample_row(ht::element_row("10011"), o), std::invalid_argument);
}
