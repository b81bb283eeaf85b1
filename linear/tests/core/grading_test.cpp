// Scan analysis and grading inside the library: the aperture emulation (filter lengths, effective
// apertures, smoothing), the weighted non-uniformity, print contrast, the combination of graded
// scans, grades without a reference reflectance, and the pipeline's grading of each decoded scan
// when the host installs a reader-information hook.
#include <gtest/gtest.h>

#include <zint.h>

#include <cstring>
#include <string>

#include <hbx/scan_line.h>
#include <hbx/symbol_render.h>

#include "combination.h"
#include "context.h"
#include "edge_methods.h"
#include "profile_grading.h"
#include "scan_analysis.h"
#include "scan_flags.h"
#include "scan_grading.h"

using namespace hbx::linear;

namespace {

ReaderInfo reader(int base, int pitch_nm)
{
    ReaderInfo r;
    r.base_aperture = static_cast<uint16_t>(base);
    r.pitch_nm = pitch_nm;
    r.wavelength = 660;
    r.calmax = r.ref_high = 65535;
    return r;
}

TEST(ScanAnalysis, FilterLengthsAndEffectiveApertures)
{
    struct Case {
        int base, pitch_nm, aperture, nfilt, want;
    };
    const Case cases[] = {
        {100, 66000, 210, 0, 6},  // the first step not below 210 is 225, the sixth
        {100, 66000, 100, 0, 1},
        {100, 50000, 600, 0, 15 + 2 + 1}, // beyond 500: ceil(100 / 50) more, and one
        {80, 20000, 210, 0, 8},   // no row: ceil(130 / 20) + 1
        {150, 66000, 333, 0, 3},
        {100, 66000, 210, 4, 4},  // "nfilt" forces the length
    };
    for (const Case &c : cases)
        EXPECT_EQ(filter_length(reader(c.base, c.pitch_nm), c.aperture, c.nfilt), c.want) << c.base << " " << c.aperture;
    EXPECT_DOUBLE_EQ(effective_aperture(100, 66, 3), 150);
    EXPECT_DOUBLE_EQ(effective_aperture(100, 66, 0), 100);
    EXPECT_DOUBLE_EQ(effective_aperture(125, 50, 7), 2 * 50 + 500.0);
    EXPECT_DOUBLE_EQ(effective_aperture(80, 20, 4), (80 - 20) / 2.0 + 80);
    EXPECT_DOUBLE_EQ(effective_aperture(80, 20, -2), 80);
}

// A causal moving average with the first sample standing in before the start; lengths beyond the
// 32 coefficients of a kernel average as well.
TEST(ScanAnalysis, SmoothingIsAMovingAverageOfAnyLength)
{
    SampleRecord r;
    r.count = 6;
    const uint16_t x[] = {300, 600, 900, 0, 0, 3000};
    std::copy(std::begin(x), std::end(x), r.samples.begin());
    smooth_samples(r, 3);
    const uint16_t want[] = {300, 400, 600, 500, 300, 1000};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.samples[std::size_t(i)], want[i]) << i;

    SampleRecord step;
    step.count = 100;
    std::fill(step.samples.begin(), step.samples.begin() + 50, 0);
    std::fill(step.samples.begin() + 50, step.samples.begin() + 100, 40000);
    step.samples[100] = 12345; // beyond the count: untouched
    smooth_samples(step, 40);
    EXPECT_EQ(step.samples[49], 0);
    EXPECT_EQ(step.samples[69], 20 * 40000 / 40);
    EXPECT_EQ(step.samples[89], 40000);
    EXPECT_EQ(step.samples[100], 12345);
}

// A bar with an inner peak 5 % of SC high on both sides, "ernA" 75 (7.5 % of SC): the peak counts
// by 0.05 / 0.075 of its depth.
TEST(ProfileGrading, WeightedNonUniformity)
{
    std::vector<uint16_t> x(8, 11000);
    for (uint16_t v : {3000, 1000, 1500, 1000, 3000})
        x.push_back(v);
    x.insert(x.end(), 8, 11000);
    std::vector<BarRecord> records(8);
    const Extraction ex = extract_elements(records, x, 8, 12, 5500, 5500, false, false, 4, 4, false);
    ASSERT_EQ(ex.last, 2);
    EXPECT_EQ(records[1].ern, 500) << "the extraction's own measure";
    ern_defects(records, ex.last, 10000, x, ex.window_start, ex.window_end, 75);
    EXPECT_EQ(records[1].ern, 333);
    EXPECT_EQ(records[0].ern, 0);
}

TEST(ScanGrading, PrintContrast)
{
    DecodabilityList list;
    list.bars.resize(8);
    const uint16_t extremes[] = {60000, 1000, 50000, 3000, 52000, 2000, 61000};
    for (std::size_t i = 0; i < 7; ++i)
        list.bars[i].extreme = extremes[i];
    list.last_bar = 6;
    uint16_t high = 0, low = 0;
    print_contrast(high, low, list, 2);
    EXPECT_EQ(high, (61000 + 52000) / 2);
    EXPECT_EQ(low, (1000 + 2000) / 2);
    print_contrast(high, low, list, 3); // 8 records needed
    EXPECT_EQ(high, 0);
    EXPECT_EQ(low, 0);
}

// Without a reference reflectance SC and ECmin cannot be judged: they fail, whatever the contrast.
TEST(ProfileGrading, NoReferenceReflectanceFailsContrast)
{
    IsoValues v;
    v.rmin = 3000;
    v.rmax = 55000;
    v.symbol_contrast = 52000;
    v.edge_contrast = 50000;
    v.modulation = 0.96f;
    v.decodability = 0.8f;
    IsoGrades g;
    ReaderInfo none = reader(100, 66000);
    none.ref_high = 0;
    EXPECT_EQ(grade_profile(g, v, none, 0, 2), 0.0f);
    EXPECT_EQ(g.grade[kSymbolContrast], 0.0f);
    EXPECT_EQ(g.grade[kEdgeContrast], 0.0f);
    EXPECT_EQ(g.grade[kModulation], 4.0f);
    EXPECT_EQ(grade_profile(g, v, reader(100, 66000), 3, 2), 4.0f);
    EXPECT_EQ(grade_profile(g, v, reader(100, 66000), 4, 2), 0.0f) << "decode grade of flags 4";
}

// Four scans: one in the chosen group, one usable mismatch, two unusable. One scan agrees, fewer
// than the four less the two unusable: decode and overall fail, decodability counts a quarter.
TEST(Combination, GradesOfScansThatDisagree)
{
    std::unique_ptr<Polyscan> ps = polyscan_new(4, 64);
    Settings settings;
    for (int i = 0; i < 4; ++i) {
        ScanSlot &s = ps->slots[std::size_t(i)];
        s.scan->symbology = kCode128;
        s.scan->chars.items = {104, 33 + i, 60};
        s.scan->flags = i >= 2 ? kFlagBadChar : 0;
        s.result->grades.grade.fill(4.0f);
        s.result->iso.symbol_contrast = static_cast<uint16_t>(50000 + i);
    }
    ps->scan_count = 4;
    combine_scans(*ps, settings, true);
    const IsoGrades &g = ps->combined().grades;
    EXPECT_EQ(ps->chosen, 0);
    EXPECT_EQ(g.grade[kDecode], 0.0f);
    EXPECT_EQ(g.grade[kOverall], 0.0f);
    EXPECT_EQ(g.grade[kDecodability], 1.0f);
    EXPECT_EQ(g.grade[kModulation], 4.0f);
    EXPECT_EQ(ps->combined().iso.symbol_contrast, 50000) << "the chosen group's values";
    EXPECT_EQ(ps->slots[1].result->grades.grade[kOverall], 0.0f) << "the mismatched scan";

    // Two scans of three agree, and the third is unusable: the grades count two thirds.
    ps->scan_count = 3;
    ps->slots[1].scan->chars.items = ps->slots[0].scan->chars.items;
    for (int i = 0; i < 3; ++i)
        ps->slots[std::size_t(i)].result->grades.grade.fill(4.0f);
    combine_scans(*ps, settings, true);
    EXPECT_FLOAT_EQ(g.grade[kDecode], 4.0f * 2 / 3);
    EXPECT_FLOAT_EQ(g.grade[kDecodability], 4.0f * 2 / 3);
}

// With a reader-information hook each decoded scan is analysed and graded in the pipeline, stamped
// and combined; the host's answer on the combination keeps it or takes it out again.
struct HookedLibrary {
    Context ctx;
    std::unique_ptr<Polyscan> ps = polyscan_for_caller(4);
    ReaderInfo info = reader(100, 66000);
    int stamps = 0;
    int keep = 0; // the combination hook's answer

    HookedLibrary()
    {
        Hooks hooks;
        hooks.reader_info = [this](const ScanRecord &) { return &info; };
        hooks.stamp = [this](char *, Polyscan &) { return ++stamps, 0; };
        hooks.combined = [this](int) { return keep; };
        linear_init_ex(ctx, nullptr, std::move(hooks));
        ps->scan_limit = 3;
        ctx.current = ps.get();
    }

    int decode(double phase)
    {
        hbx::test::ScanLineOptions o;
        o.phase = phase;
        o.blur_sigma = 0.6;
        const auto line = hbx::test::sample_row(
            hbx::test::element_row(hbx::test::make_symbol(BARCODE_EANX, "400638133393"), 0), o);
        ctx.samples.load(line.samples_u16());
        run_edge_methods(ctx, uint32_t(ctx.settings[kDflags]), 0, 0, -1, -1);
        return run_edge_methods(ctx, uint32_t(ctx.settings[kDflags]), 1, 0, -1, -1);
    }
};

TEST(ElementPipeline, ReaderInformationHookGradesEachScan)
{
    HookedLibrary lib;
    ASSERT_EQ(lib.decode(0.0), 0);
    ASSERT_EQ(lib.ps->scan_count, 1);
    const LinearResult &first = *lib.ps->slots[0].result;
    EXPECT_EQ(first.aperture, 150);
    EXPECT_EQ(lib.ps->combined().aperture, 150) << "three samples of 66 um reach 150 um";
    EXPECT_EQ(lib.ps->slots[0].scan->flags, 0u);
    for (float g : lib.ps->combined().grades.grade)
        EXPECT_EQ(g, 4.0f);
    EXPECT_EQ(lib.ps->reader.pitch_nm, 66000);
    EXPECT_EQ(std::string(lib.ps->version.data()), "; " + std::string(runtime_tag()));

    for (double phase : {0.3, 0.6})
        ASSERT_EQ(lib.decode(phase), 0);
    EXPECT_EQ(lib.ps->scan_count, 3);
    // The limit reached: the next scan is graded in slot 3, copied to slot 0, and averaging starts
    // again from it.
    ASSERT_EQ(lib.decode(0.9), 0);
    EXPECT_EQ(lib.ps->scan_count, 1);
    EXPECT_EQ(lib.stamps, 4);

    // A host that refuses the combination takes the scan out again.
    lib.keep = 1;
    ASSERT_EQ(lib.decode(0.1), 0);
    EXPECT_EQ(lib.ps->scan_count, 1);
}

// Without the hook (the exported interface) nothing is graded or added while decoding.
TEST(ElementPipeline, NoHookNoGrading)
{
    HookedLibrary lib;
    lib.ctx.hooks.reader_info = nullptr;
    ASSERT_EQ(lib.decode(0.0), 0);
    EXPECT_EQ(lib.ps->scan_count, 0);
    EXPECT_EQ(lib.stamps, 0);
}

} // namespace
