// Edge methods: zint rows sampled across their modules become the true bars and spaces with each of
// the nine methods, and the driver and the methods keep their timer and marker rules.
#include <gtest/gtest.h>

#include <zint.h>

#include <string>
#include <vector>

#include "support/element_recorder.h"

using namespace hbx::linear;
namespace ht = hbx::test;
using lineartest::ElementRecorder;
using lineartest::run_once;

namespace {

std::vector<uint16_t> flat(int n, uint16_t v)
{
    return std::vector<uint16_t>(std::size_t(n), v);
}

} // namespace

// Every method finds every bar and space of Code 128, EAN-13, Code 39 and ITF rows, sampled at 3 to
// 8 samples per module in several phases with a light blur (sigma half a sample). Tolerances, in
// samples: the slope and floating methods and the min-max threshold hold half a sample; the step
// search places edges on whole samples (one); Otsu's threshold lies anywhere in the gap between
// the sample levels of a sharp row, so a narrow element can lose up to three quarters. The floating
// thresholds start from the quiet zone's level and reach the middle only after the first bar, so
// the first bar and space of methods 4 and 5 may be off by one sample.
TEST(EdgeMethods, ZintRowsGiveTheirTrueElements)
{
    const std::vector<ht::ElementRow> rows = {
        ht::element_row(ht::make_symbol(BARCODE_CODE128, "Hello 128"), 0),
        ht::element_row(ht::make_symbol(BARCODE_EANX, "400638133393"), 0),
        ht::element_row(ht::make_symbol(BARCODE_CODE39, "CODE39"), 0),
        ht::element_row(ht::make_symbol(BARCODE_C25INTER, "12345678"), 0),
    };
    const double tolerance[10] = {0, 0.5, 0.5, 0.5, 0.5, 0.5, 1.0, 1.0, 0.5, 0.75};
    for (int method = 1; method <= 9; ++method) {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (double spm : {3.0, 3.5, 4.3, 5.0, 6.7, 8.0}) {
                for (double phase : {0.0, 0.3, 0.6, 0.9}) {
                    ht::ScanLineOptions o;
                    o.samples_per_module = spm;
                    o.phase = phase;
                    o.blur_sigma = 0.5;
                    o.quiet_left = o.quiet_right = 10;
                    o.reversed = phase == 0.9;
                    const ht::ScanLine line = ht::sample_row(rows[r], o);
                    Context ctx;
                    ElementRecorder rec(ctx);
                    run_once(ctx, line.samples_u16(), 1u << method);
                    const std::size_t settling = method == 4 || method == 5 ? 2 : 0;
                    EXPECT_EQ(lineartest::compare_elements(rec.edges_only(), line, tolerance[method], settling, 1.0), "") << "method " << method << ", row " << r << ", " << spm
                                        << " samples per module, phase " << phase;
                }
            }
        }
    }
}

// Under a blur of 0.3 module (1.8 samples) the floating methods' first bar and space keep their
// widths within 1.2 samples (the first edge still lies early, at the quiet zone's threshold): once
// the quiet zone's peak is known, the bar's trailing edge is taken at the midpoint, not at the
// level the bar's own minimum alone would set, which took 1.3 samples off a wide first bar.
TEST(EdgeMethods, FloatingFirstBarUnderBlur)
{
    const std::vector<ht::ElementRow> rows = {
        ht::element_row(ht::make_symbol(BARCODE_CODE128, "Hello 128"), 0),
        ht::element_row(ht::make_symbol(BARCODE_CODABAR, "A1234B"), 0),
    };
    for (int method : {4, 5}) {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (bool reversed : {false, true}) {
                ht::ScanLineOptions o;
                o.samples_per_module = 6;
                o.blur_sigma = 0.3 * 6;
                o.phase = 0.4;
                o.reversed = reversed;
                const ht::ScanLine line = ht::sample_row(rows[r], o);
                Context ctx;
                ElementRecorder rec(ctx);
                run_once(ctx, line.samples_u16(), 1u << method);
                EXPECT_EQ(lineartest::compare_elements(rec.edges_only(), line, 0.6, 2, 1.2), "")
                    << "method " << method << ", row " << r << (reversed ? ", reversed" : "");
            }
        }
    }
}

// The driver: order, reset call, markers and the decode that stops a run.
TEST(EdgeMethods, RunOrderResetAndMarkers)
{
    const std::vector<uint16_t> samples = flat(40, 50000);
    {
        // Mask 0 runs 5, 1, 4, 6: one start marker per pass, methods still to run counting down.
        // Without a decode the run answers what its last end marker was answered.
        Context ctx;
        ElementRecorder rec(ctx);
        rec.answer = 3;
        EXPECT_EQ(run_once(ctx, samples, 0), 3);
        std::vector<uint32_t> passes;
        std::vector<int> left;
        for (const auto &e : rec.elements)
            if (e.kind == kStartMarker) {
                passes.push_back(e.method_bit);
                left.push_back(e.methods_left);
            }
        EXPECT_EQ(passes, (std::vector<uint32_t>{1u << 5, 1u << 1, 1u << 4, 1u << 6}));
        EXPECT_EQ(left, (std::vector<int>{3, 2, 1, 0}));
        EXPECT_EQ(ctx.samples.count(), 0); // a run empties the sample buffer
        EXPECT_EQ(ctx.samples.left(0), 0);
    }
    {
        Context ctx;
        ElementRecorder rec(ctx);
        run_once(ctx, samples, 1u << 1);
        int starts = 0;
        for (const auto &e : rec.elements)
            starts += e.kind == kStartMarker;
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(rec.elements.front().method_bit, 1u << 1);
        EXPECT_EQ(rec.elements.back().kind, kEndMarker);
        EXPECT_EQ(rec.elements.back().sample, 40); // one past the last sample

        // A second run without the reset call does nothing.
        rec.elements.clear();
        ctx.samples.load(samples);
        EXPECT_EQ(run_edge_methods(ctx, 2, 1, 0, -1, -1), -1);
        EXPECT_TRUE(rec.elements.empty());
    }
    {
        // A decode reported by the end marker of method 5 ends the run while 1, 4 and 6 remain.
        Context ctx;
        ElementRecorder rec(ctx);
        ctx.element_recorder = [&rec](int32_t w, int sample, int kind, EdgeContext &ec) {
            rec.elements.push_back({w, sample, kind, ec.method_bit, ec.methods_left});
            return kind == kEndMarker && ec.method_bit == (1u << 5) ? 0 : 1;
        };
        EXPECT_EQ(run_once(ctx, samples, 0), 0);
        int starts = 0;
        for (const auto &e : rec.elements)
            starts += e.kind == kStartMarker;
        EXPECT_EQ(starts, 1);
        ASSERT_GE(rec.elements.size(), 2u);
        // The run closes with a final end marker of width 0 and no passes left.
        EXPECT_EQ(rec.elements.back().kind, kEndMarker);
        EXPECT_EQ(rec.elements.back().width, 0);
        EXPECT_EQ(rec.elements.back().methods_left, 0);
        EXPECT_EQ(ctx.samples.count(), 0);
    }
}

// A flat line: one time-out element of "timeout" units (256 samples) and then none, whatever the
// method; methods 8 and 9 close the line with a time-out element of their own.
TEST(EdgeMethods, FlatLineTimesOutOnce)
{
    for (int method : {1, 4, 6, 8, 9}) {
        SCOPED_TRACE(method);
        Context ctx;
        ElementRecorder rec(ctx);
        run_once(ctx, flat(1000, 40000), 1u << method);
        std::vector<int32_t> timeouts;
        for (const auto &e : rec.elements)
            if (e.kind == kTimedOut)
                timeouts.push_back(e.width);
        ASSERT_FALSE(timeouts.empty());
        EXPECT_EQ(timeouts.front(), 8192);
        EXPECT_EQ(timeouts.size(), method >= 8 ? 2u : 1u);
        for (const auto &e : rec.elements)
            EXPECT_TRUE(e.kind == kTimedOut || e.kind == kStartMarker || e.kind == kEndMarker);
    }
}

// The slope methods read a line the same whatever line came before it: a line that ended dark
// gives the next one, starting light, no edge before its first sample.
TEST(EdgeMethods, SlopeWindowCarriesNothingFromTheLastLine)
{
    ht::ScanLineOptions o;
    o.blur_sigma = 0.5;
    const std::vector<uint16_t> probe = ht::sample_row(ht::element_row("11010010000"), o).samples_u16();
    for (int method : {1, 2, 3}) {
        SCOPED_TRACE(method);
        Context fresh;
        ElementRecorder want(fresh);
        run_once(fresh, probe, 1u << method);
        Context ctx;
        ElementRecorder got(ctx);
        run_once(ctx, flat(40, 2000), 1u << method);
        got.elements.clear();
        run_once(ctx, probe, 1u << method);
        ASSERT_EQ(got.elements.size(), want.elements.size());
        for (std::size_t i = 0; i < want.elements.size(); ++i) {
            EXPECT_EQ(got.elements[i].width, want.elements[i].width) << i;
            EXPECT_EQ(got.elements[i].kind, want.elements[i].kind) << i;
        }
    }
}

TEST(EdgeMethods, ThresholdAndFractionCases)
{
    {
        // Method 8 over 7 samples has no three-sample means: threshold 39168. A rise from 38000 to
        // 40000 crosses it 13/32 of a sample before the fourth sample (a threshold from these
        // samples, 38800, would give 19/32).
        Context ctx;
        ElementRecorder rec(ctx);
        run_once(ctx, {38000, 38000, 38000, 40000, 40000, 40000, 40000}, 1u << 8);
        const auto got = rec.edges_only();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].second, kDarkEnded);
        EXPECT_EQ(rec.elements[1].width, 3 * 32 + 32 - 13);
    }
    {
        // Methods 1 to 3: an inflection a quarter of the way into a sample interval reports the
        // timer plus 8 units.
        std::vector<uint16_t> s = flat(8, 3000);
        s.push_back(4000);
        for (int i = 0; i < 9; ++i)
            s.push_back(6000);
        for (int method : {1, 2}) {
            Context ctx;
            ElementRecorder rec(ctx);
            run_once(ctx, s, 1u << method);
            const auto got = rec.edges_only();
            ASSERT_EQ(got.size(), 1u) << method;
            EXPECT_EQ(got[0].second, kDarkEnded);
            int32_t w = 0;
            for (const auto &e : rec.elements)
                if (e.kind == kDarkEnded)
                    w = e.width;
            EXPECT_EQ(w % 32, 8);
        }
    }
    {
        // Methods 6 and 7 switched off by a threshold of 0 find nothing.
        Context ctx;
        ctx.settings[kHithresh] = 0;
        ElementRecorder rec(ctx);
        ht::ScanLineOptions o;
        const ht::ScanLine line = ht::sample_row(ht::element_row("1101001"), o);
        run_once(ctx, line.samples_u16(), 1u << 6);
        EXPECT_TRUE(rec.edges_only().empty());
    }
}

// The step search stops at the end of the samples: a jump in the last samples of a full sample
// buffer, with a search window far longer than what is left (the sanitizer sees any read beyond).
TEST(EdgeMethods, StepSearchStaysWithinTheSamples)
{
    for (int method : {6, 7}) {
        Context ctx;
        ctx.settings[kSearchW] = 1000;
        ElementRecorder rec(ctx);
        std::vector<uint16_t> s = flat(SampleBuffer::kCapacity - 2, 60000);
        s.push_back(30000);
        s.push_back(2000);
        run_once(ctx, s, 1u << method);
        const auto got = rec.edges_only();
        ASSERT_EQ(got.size(), 1u) << method;
        EXPECT_EQ(got[0].second, kLightEnded);
    }
}
