// The whole finder chain of a find run on rendered symbols: scan lines, edges, L pairing, the L
// candidate's clock-track search, size matching and the grid, run through the decoder driver.
// Each found symbol must come with the size and data-region layout the size matching settled
// on, and with its message.

#include "core/dmx_decoder.h"
#include "core/dmx_status.h"
#include "finder/symbol_search.h"
#include "stage_result.h"
#include "tracks/candidate_decode.h"
#include "tracks/symbol_size_table.h"

#include <hbx/symbol_render.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hbx::dmx {
namespace {

const SymbolSize &sizeOf(int rows, int cols)
{
    for (const SymbolSize &s : kSymbolSizes)
        if (s.symbolRows == rows && s.symbolCols == cols)
            return s;
    throw std::runtime_error("no such symbol size");
}

// One find run over an image: the decoder, its result vectors and the status of each run.
class FindRun {
public:
    FindRun(const img &im, double ppm, DMXContinueCallback cb = nullptr, DecodeContext *cbCtx = nullptr,
            const std::vector<iquad> &hints = {}, const std::vector<int> &hintTypes = {})
    {
        cfg_.ctx = cbCtx;
        cfg_.section = "";
        cfg_.index = cbCtx ? 0 : -1;
        cfg_.cal_low = 0;
        cfg_.cal_high = 65535;
        cfg_.pixel_size = 10;
        cfg_.aperture = 0.8 * ppm * cfg_.pixel_size;
        cfg_.width = uint16_t(im.width);
        cfg_.height = uint16_t(im.height);
        cfg_.pixels = im.data;
        cfg_.scale = 1;
        cfg_.dpm.stick_len = -1;
        cfg_.user_continue = cb;
        Result<std::unique_ptr<DMXDecoder>> d =
            DMXDecoder::set_up_find(cfg_, &mats, &syms, int(hints.size()), hints.data(), hintTypes.data());
        setUp = d.status();
        if (d.ok())
            decoder = std::move(*d);
    }

    const DMXConfig &config() const { return cfg_; }
    int findFirst() { return decoder ? decoder->run(false, false, true, true) : setUp; }
    int findNext() { return decoder ? decoder->find_next() : setUp; }

    std::string message(size_t i) const
    {
        const std::vector<uint8_t> &m = mats.items.at(i).message();
        return {m.begin(), m.end()};
    }
    // The candidates the finder put on its found list (decoded ones and tried Ls alike).
    const std::vector<LCandidate> &found() const { return decoder->finder()->finder().found(); }
    const std::vector<LCandidate> &tried() const { return decoder->finder()->finder().tried(); }

    MatrixVector mats;
    SymbolVector syms;
    std::unique_ptr<DMXDecoder> decoder; // none when the set-up failed
    int setUp = StatusOk;               // the status of the set-up

private:
    DMXConfig cfg_{};
};

struct ChainCase {
    const char *name;
    int size;     // zint size option
    int shape;    // zint shape option: DM_SQUARE, DM_DMRE or 0
    const char *text;
    double ppm;
    double angle; // degrees, counter-clockwise on screen
    bool inverted;
};

class FinderChain : public testing::TestWithParam<ChainCase> {};

TEST_P(FinderChain, FindsTheSymbolWithItsSizeAndRegions)
{
    const ChainCase &c = GetParam();
    const test::Symbol sym =
        test::make_symbol(BARCODE_DATAMATRIX, c.text, {.option_2 = c.size, .option_3 = c.shape});
    test::Placement p;
    p.ppm = c.ppm;
    p.angle_deg = c.angle;
    p.inverted = c.inverted;
    p.quiet_zone = 3;
    test::Scene scene;
    scene.blur_sigma = 0.6;
    scene.noise_sigma = 300;
    scene.supersample = 4;
    const test::Rendered r = test::render_single(sym, p, scene, 12);

    FindRun run(*r.image.get(), c.ppm);
    ASSERT_EQ(run.findFirst(), StatusOk);
    ASSERT_EQ(run.syms.items.size(), 1u);
    EXPECT_EQ(run.message(0), c.text);
    EXPECT_TRUE(run.syms.items[0].found);
    // The measured grid holds the symbol and its quiet-zone ring.
    EXPECT_EQ(run.syms.items[0].rows, sym.rows + 2);
    EXPECT_EQ(run.syms.items[0].cols, sym.cols + 2);

    // The decoded candidate, appended last to the found list: the data-region size the size
    // matching fixed (columns along track A, rows along track B) and the region layout (along
    // the rows, along the columns) it walked.
    ASSERT_FALSE(run.found().empty());
    const LCandidate &l = run.found().back();
    const SymbolSize &s = sizeOf(sym.rows, sym.cols);
    EXPECT_EQ(l.sizeMatch.gridSize[0], s.regionCols);
    EXPECT_EQ(l.sizeMatch.gridSize[1], s.regionRows);
    EXPECT_EQ(l.sizeMatch.regionCounts[0], s.mappingRows / s.regionRows);
    EXPECT_EQ(l.sizeMatch.regionCounts[1], s.mappingCols / s.regionCols);
    EXPECT_EQ(l.sizeMatch.decodedModuleCount, s.regionCols * s.regionRows);
    EXPECT_EQ(l.square(), sym.rows == sym.cols);

    // Nothing else is in the image: the next run finds nothing more.
    EXPECT_EQ(run.findNext(), StatusNoSymbol);
    EXPECT_EQ(run.syms.items.size(), 1u);
}

// zint size options: 1 10x10, 3 14x14, 8 24x24, 10 32x32 (2 x 2 regions), 25 8x18, 26 8x32
// (two regions), 30 16x48 (two regions); with DM_DMRE 31 8x48 and 41 20x44.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FinderChain,
    testing::Values(ChainCase{"Square10", 1, DM_SQUARE, "123456", 7, 0, false},
                    ChainCase{"Square14Rotated", 3, DM_SQUARE, "Chain 14", 6, 23, false},
                    ChainCase{"Square24Inverted", 8, DM_SQUARE, "light on dark", 5, -8, true},
                    ChainCase{"Square32FourRegions", 10, DM_SQUARE, "four data regions", 5, 12, false},
                    ChainCase{"Rect8x18", 25, 0, "AB12", 7, 0, false},
                    ChainCase{"Rect8x32TwoRegions", 26, 0, "RECT832", 6, -15, false},
                    ChainCase{"Rect16x48Rotated", 30, 0, "rectangular sixteen", 5, 100, false},
                    ChainCase{"Dmre8x48", 31, DM_DMRE, "DMRE 8x48", 6, 5, false},
                    ChainCase{"Dmre20x44Inverted", 41, DM_DMRE, "DMRE twenty by 44", 5, -30, true}),
    [](const testing::TestParamInfo<ChainCase> &i) { return std::string(i.param.name); });

// Verification decodes the stored outline again on its own: the reference decode (the area's
// global threshold, no tolerance) and the tolerant decode of a failed area both find the same
// symbol inside the outline, measure it and read the same message; an outline over an empty
// part of the image yields nothing.
TEST(FinderChainArea, StoredOutlineIsDecodedAgain)
{
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted);
        const test::Symbol sym = test::make_symbol(BARCODE_DATAMATRIX, "verify me", {.option_2 = 5, .option_3 = DM_SQUARE});
        test::Scene scene{.width = 240, .height = 200, .blur_sigma = 0.6, .noise_sigma = 300, .supersample = 4};
        test::Placement p{.cx = 90, .cy = 100, .ppm = 6, .angle_deg = 14, .inverted = inverted};
        const test::Rendered r = test::render(scene, {{&sym, p}});
        FindRun run(*r.image.get(), 6);
        ASSERT_EQ(run.findFirst(), StatusOk);
        const iquad outline = run.syms.items.at(0).outline;
        const iquad empty{{{190, 20}, {230, 20}, {230, 60}, {190, 60}}};

        for (bool reference : {true, false}) {
            SCOPED_TRACE(reference);
            auto area = valueOf(DMXDecoder::set_up_area(run.config(), outline,
                                                        reference ? std::nullopt : std::optional<uint16_t>(30000)));
            ASSERT_EQ(area->run(reference, true, false, !reference), StatusOk);
            // Clock tracks are read at whole pixels in the tolerant decode and oversampled in
            // the reference decode, as in the find run before it.
            EXPECT_EQ(trackSampling(area->finder()->context()).fullSearch, !reference);
            EXPECT_TRUE(trackSampling(run.decoder->finder()->context()).fullSearch);
            ASSERT_TRUE(area->current_symbol().measured);
            EXPECT_EQ(area->current_symbol().rows, sym.rows + 2);
            ASSERT_TRUE(area->current_matrix().isDecoded());
            const std::vector<uint8_t> &m = area->current_matrix().message();
            EXPECT_EQ(std::string(m.begin(), m.end()), "verify me");
            for (size_t k = 0; k < 4; ++k) {
                EXPECT_NEAR(area->current_symbol().outline.p[k].x, outline.p[k].x, 2) << k;
                EXPECT_NEAR(area->current_symbol().outline.p[k].y, outline.p[k].y, 2) << k;
            }

            int status = -1;
            auto none = DMXDecoder::set_up_area(run.config(), empty,
                                                reference ? std::nullopt : std::optional<uint16_t>(30000));
            if (none.ok()) {
                status = (*none)->run(reference, true, false, !reference);
                EXPECT_FALSE((*none)->current_symbol().measured);
            } else {
                status = none.status();
            }
            EXPECT_TRUE(status == StatusNoSymbol || status == StatusNoContrast) << status;
        }
    }
}

// Draws a filled axis-aligned box into the image.
void fillBox(test::Image &im, int x0, int y0, int x1, int y1, uint16_t v)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            im.at(x, y) = v;
}

// Shapes that are not Data Matrix symbols: nothing is stored, and a shape without two legs at
// a right angle never even becomes an L candidate.
TEST(FinderChainRefuses, ShapesWithoutClockTracks)
{
    struct Shape {
        const char *name;
        void (*draw)(test::Image &);
        bool formsAnL;
    };
    const Shape shapes[] = {
        // A solid L logo as large as a 16x16 symbol at 6 pixels a module, with a plain inside.
        {"L logo", [](test::Image &im) {
             fillBox(im, 60, 60, 72, 156, 6000);
             fillBox(im, 60, 144, 156, 156, 6000);
         }, true},
        // An L whose open sides carry a regular but wrong pattern: only three long bars.
        {"L with bars", [](test::Image &im) {
             fillBox(im, 60, 60, 66, 156, 6000);
             fillBox(im, 60, 150, 156, 156, 6000);
             for (int k = 0; k < 3; ++k)
                 fillBox(im, 80 + 24 * k, 60, 92 + 24 * k, 130, 6000);
         }, true},
        {"lone bar", [](test::Image &im) { fillBox(im, 100, 40, 112, 170, 6000); }, false},
        {"blank", [](test::Image &) {}, false},
    };
    for (const Shape &s : shapes) {
        SCOPED_TRACE(s.name);
        test::Image im(220, 210);
        fillBox(im, 0, 0, im.width(), im.height(), 52000);
        s.draw(im);
        // A little noise so that no map is flat.
        uint32_t seed = 7;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                im.at(x, y) = uint16_t(im.at(x, y) + int(seed >> 24) * 4 - 512);
            }
        auto run = std::make_unique<FindRun>(*im.get(), 6.0);
        int status = run->setUp;
        if (status == StatusOk)
            status = run->findFirst();
        else
            run.reset();
        if (s.formsAnL) {
            ASSERT_EQ(status, StatusNoSymbol);
            // The L did reach the candidate's decode attempt, which refused it.
            EXPECT_FALSE(run->found().empty() && run->tried().empty());
            for (const LCandidate &l : run->found())
                EXPECT_EQ(l.sizeMatch.decodedModuleCount, 0);
        } else if (run) {
            EXPECT_TRUE(status == StatusNoSymbol || status == StatusNoContrast) << status;
            EXPECT_TRUE(run->found().empty());
            EXPECT_TRUE(run->tried().empty());
        } else {
            // The blank image may already fail at set-up for want of contrast.
            EXPECT_EQ(status, StatusNoContrast);
        }
        if (run) {
            EXPECT_TRUE(run->syms.items.empty());
        }
    }
}

// Two symbols in one image: the first run stores one, the next stores the other without
// finding the first again, and the run after that ends the search.
TEST(FinderChainLoop, FindNextResumesUntilNothingIsLeft)
{
    const test::Symbol a = test::make_symbol(BARCODE_DATAMATRIX, "first one", {.option_2 = 4, .option_3 = DM_SQUARE});
    const test::Symbol b = test::make_symbol(BARCODE_DATAMATRIX, "second", {.option_2 = 25});
    test::Scene scene{.width = 320, .height = 160, .blur_sigma = 0.5, .noise_sigma = 250, .supersample = 4};
    test::Placement pa{.cx = 80, .cy = 80, .ppm = 6, .angle_deg = 10};
    test::Placement pb{.cx = 230, .cy = 80, .ppm = 6, .angle_deg = -6};
    const test::Rendered r = test::render(scene, {{&a, pa}, {&b, pb}});

    FindRun run(*r.image.get(), 6);
    std::vector<std::string> messages;
    ASSERT_EQ(run.findFirst(), StatusOk);
    ASSERT_EQ(run.findNext(), StatusOk);
    EXPECT_EQ(run.findNext(), StatusNoSymbol);
    ASSERT_EQ(run.mats.items.size(), 2u);
    messages = {run.message(0), run.message(1)};
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{"first one", "second"}));
    for (const MeasuredSymbol &s : run.syms.items)
        EXPECT_TRUE(s.found);
}

// A symbol whose finder and clock tracks are intact but whose data cannot be corrected ends only
// the attempt on its pair of clock tracks: the search goes on, finds the readable symbol beside
// it, and stores nothing for the spoilt one.
TEST(FinderChainLoop, UncorrectableSymbolDoesNotStopTheSearch)
{
    const test::Symbol good = test::make_symbol(BARCODE_DATAMATRIX, "readable", {.option_2 = 4, .option_3 = DM_SQUARE});
    const test::Symbol bad = test::make_symbol(BARCODE_DATAMATRIX, "spoilt data", {.option_2 = 4, .option_3 = DM_SQUARE});
    test::Scene scene{.width = 330, .height = 160, .blur_sigma = 0.5, .noise_sigma = 250, .supersample = 4};
    test::Placement pg{.cx = 80, .cy = 80, .ppm = 6};
    test::Placement pb{.cx = 240, .cy = 80, .ppm = 6};
    test::Rendered r = test::render(scene, {{&good, pg}, {&bad, pb}});
    // Half the data modules of the second symbol under a dark blot, its L and clock tracks left.
    const test::Geometry &g = r.geometry[1];
    for (int y = 0; y < r.image.height(); ++y)
        for (int x = 0; x < r.image.width(); ++x) {
            const double u = (x + 0.5 - g.m[0]) / g.m[1], v = (y + 0.5 - g.m[3]) / g.m[5];
            if (u > 2.5 && u < 11 && v > 2 && v < 12)
                r.image.at(x, y) = (int(u) + int(v)) % 3 == 0 ? 52000 : 6000;
        }

    FindRun run(*r.image.get(), 6);
    int status = run.findFirst();
    while (status == StatusOk)
        status = run.findNext();
    EXPECT_EQ(status, StatusNoSymbol);
    ASSERT_EQ(run.syms.items.size(), 1u);
    EXPECT_TRUE(run.syms.items[0].found);
    EXPECT_EQ(run.message(0), "readable");
    // The spoilt symbol's L was tried: the finder did reach it.
    const struct dpoint corner = g.corners()[3];
    bool tried = false;
    for (const auto *list : {&run.found(), &run.tried()})
        for (const LCandidate &l : *list)
            tried = tried || std::hypot(l.cornerC().x - corner.x, l.cornerC().y - corner.y) < 3;
    EXPECT_TRUE(tried);
}

// Region hints are seeds the search leaves alone, whatever their type: a symbol under a hint is
// not found, one elsewhere is.
TEST(FinderChainLoop, RegionHintsKeepTheSearchOut)
{
    const test::Symbol a = test::make_symbol(BARCODE_DATAMATRIX, "hinted", {.option_2 = 4, .option_3 = DM_SQUARE});
    const test::Symbol b = test::make_symbol(BARCODE_DATAMATRIX, "free", {.option_2 = 4, .option_3 = DM_SQUARE});
    test::Scene scene{.width = 320, .height = 200, .blur_sigma = 0.5, .noise_sigma = 250, .supersample = 4};
    test::Placement pa{.cx = 80, .cy = 100, .ppm = 6, .angle_deg = 4};
    test::Placement pb{.cx = 230, .cy = 100, .ppm = 6, .angle_deg = -9};
    const test::Rendered r = test::render(scene, {{&a, pa}, {&b, pb}});
    // Symbol a with its quiet zone, and an empty corner of the image.
    const iquad overA{{{20, 40}, {140, 40}, {140, 160}, {20, 160}}};
    const iquad empty{{{290, 5}, {315, 5}, {315, 30}, {290, 30}}};

    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        FindRun run(*r.image.get(), 6, nullptr, nullptr, {overA}, {type});
        ASSERT_EQ(run.findFirst(), StatusOk);
        EXPECT_EQ(run.findNext(), StatusNoSymbol);
        ASSERT_EQ(run.mats.items.size(), 1u);
        EXPECT_EQ(run.message(0), "free");
    }
    FindRun run(*r.image.get(), 6, nullptr, nullptr, {empty}, {0});
    ASSERT_EQ(run.findFirst(), StatusOk);
    ASSERT_EQ(run.findNext(), StatusOk);
    EXPECT_EQ(run.findNext(), StatusNoSymbol);
}

// The continue callback is asked once per scan line; the first 0 ends the search at once with
// the cancel status and nothing stored.
int g_calls;
int g_stopAt;
int stopAtCall(DecodeContext *, int)
{
    return ++g_calls < g_stopAt ? 1 : 0;
}

TEST(FinderChainLoop, ContinueCallbackStopsTheSearch)
{
    const test::Symbol sym = test::make_symbol(BARCODE_DATAMATRIX, "never read", {.option_2 = 4, .option_3 = DM_SQUARE});
    // Off-centre, so that the first scan lines through the image centre miss it.
    test::Scene scene{.width = 300, .height = 300, .blur_sigma = 0.5, .supersample = 4};
    test::Placement p{.cx = 230, .cy = 230, .ppm = 5};
    const test::Rendered r = test::render(scene, {{&sym, p}});
    DecodeContext ctx{};
    for (int stopAt : {1, 2, 5}) {
        SCOPED_TRACE(stopAt);
        g_calls = 0;
        g_stopAt = stopAt;
        FindRun run(*r.image.get(), 5, stopAtCall, &ctx);
        EXPECT_EQ(run.findFirst(), StatusCancelled);
        EXPECT_EQ(g_calls, stopAt);
        EXPECT_TRUE(run.syms.items.empty());
    }
    // Answering 1 throughout lets the same search find the symbol.
    g_calls = 0;
    g_stopAt = 1 << 30;
    FindRun run(*r.image.get(), 5, stopAtCall, &ctx);
    EXPECT_EQ(run.findFirst(), StatusOk);
    EXPECT_GT(g_calls, 5);
    ASSERT_EQ(run.mats.items.size(), 1u);
    EXPECT_EQ(run.message(0), "never read");
}

} // namespace
} // namespace hbx::dmx
