// The decode driver, result queries and the exception boundary, with a search that reports the
// true placement of zint symbols rendered into the image (the finder is not part of the decoder
// yet; this search stands in for it).
#include "core/dmx_decoder.h"
#include "core/plugin_handle.h"
#include "host_context.h"

#include <hbx/symbol_render.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <new>
#include <stdexcept>
#include <string>

using namespace hbx;

namespace {

// The search behind the handles of a test: it stands in for the finder.
DMXDecoder::Search g_search;

struct Planned {
    std::string message;
    test::Symbol symbol;
    test::Geometry geometry;
    iquad outline{};
};

iquad outline_of(const test::Geometry &g)
{
    iquad q{};
    const auto c = g.corners();
    for (int k = 0; k < 4; ++k)
        q.p[k] = {int32_t(std::lround(c[size_t(k)].x)), int32_t(std::lround(c[size_t(k)].y))};
    return q;
}

double sample(const test::Image &im, struct dpoint p)
{
    const int x = std::clamp(int(std::floor(p.x)), 0, im.width() - 1);
    const int y = std::clamp(int(std::floor(p.y)), 0, im.height() - 1);
    return im.at(x, y);
}

// Samples the symbol's modules at their true centres into the decoder's mapping matrix, as the
// grid builder will, and decodes it; the status of the decode.
dmx::Status sample_matrix(DMXDecoder &d, const test::Image &im, const test::Geometry &g)
{
    const dmx::SymbolSize *s = dmx::sizeForSymbol(g.rows, g.cols);
    if (!s) {
        ADD_FAILURE() << "no symbol size " << g.rows << "x" << g.cols;
        return dmx::StatusInvalid;
    }
    dmx::Matrix &m = d.current_matrix();
    m.reset();
    DMX_TRY(m.resize(s->mappingCols, s->mappingRows));
    for (int r0 = 0; r0 < s->mappingRows; ++r0) {
        // Skip the finder and clock patterns around each data region; mapping row 0 is on top.
        const int row = 1 + (r0 / s->regionRows) * (s->regionRows + 2) + r0 % s->regionRows;
        for (int c0 = 0; c0 < s->mappingCols; ++c0) {
            const int col = 1 + (c0 / s->regionCols) * (s->regionCols + 2) + c0 % s->regionCols;
            dmx::MatrixModule &mod = m.at(c0, s->mappingRows - 1 - r0);
            mod.value = sample(im, g.module_centre(row, col)) < 30000 ? 0 : 255;
            mod.x = col + 1;
            mod.y = (g.rows - 1 - row) + 1;
        }
    }
    m.setGridSampled(true);
    return d.decode_matrix(false);
}

// Fills the decoder's current symbol from a planned one: grid with its quiet-zone border; the
// status of its decode.
dmx::Status measure(DMXDecoder &d, const test::Image &im, const Planned &p)
{
    DMX_TRY(sample_matrix(d, im, p.geometry));
    auto &s = d.current_symbol();
    s = {};
    s.measured = true;
    s.outline = outline_of(p.geometry);
    s.rows = p.symbol.rows + 2;
    s.cols = p.symbol.cols + 2;
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; ++c)
            s.centres.push_back(p.geometry.module_centre(r - 1, c - 1));
    s.module_width = std::hypot(p.geometry.m[1], p.geometry.m[4]);
    s.module_height = std::hypot(p.geometry.m[2], p.geometry.m[5]);
    d.fixed_pattern_damage().insideImage = 1;
    return dmx::StatusOk;
}

class Scene : public testing::Test {
protected:
    void SetUp() override
    {
        const char *messages[] = {"FIRST SYMBOL", "second"};
        std::vector<std::pair<const test::Symbol *, test::Placement>> draw;
        planned.reserve(2);
        for (int k = 0; k < 2; ++k) {
            planned.push_back({messages[k], test::make_symbol(BARCODE_DATAMATRIX, messages[k]), {}});
            draw.push_back({&planned.back().symbol, {.cx = 60.0 + 120 * k, .cy = 60, .ppm = 5.5, .angle_deg = 8.0 * k}});
        }
        auto r = test::render({.width = 240, .height = 120}, draw);
        for (int k = 0; k < 2; ++k) {
            planned[size_t(k)].geometry = r.geometry[size_t(k)];
            planned[size_t(k)].outline = outline_of(r.geometry[size_t(k)]);
        }
        image = std::move(r.image);
        host.emplace(240, 120, 12.5);
        std::memcpy(host->raw.data(), image.get()->data, host->raw.size() * 2);
        host->filtered = host->raw;
        next = 0;
        g_search = [this](DMXDecoder &d) {
            if (d.run_flags().areaDecode) {
                // Re-decoding a stored outline: the symbol whose outline it is, unless refused.
                for (size_t k = 0; k < planned.size(); ++k)
                    if (k != refuse && std::memcmp(&d.current_symbol().outline, &planned[k].outline, sizeof(iquad)) == 0)
                        if (const dmx::Status s = measure(d, image, planned[k]); s != dmx::StatusOk)
                            return int(s);
                return d.current_symbol().measured ? 0 : 2;
            }
            if (next >= planned.size())
                return 2;
            if (const dmx::Status s = measure(d, image, planned[next++]); s != dmx::StatusOk)
                return int(s);
            if (const dmx::Status s = d.store_symbol(); s != dmx::StatusOk)
                return int(s);
            return 0;
        };
    }
    void TearDown() override { g_search = {}; }

    std::vector<Planned> planned;
    size_t refuse = 99;
    test::Image image;
    std::optional<HostContext> host;
    size_t next = 0;
};

int area_calls;
std::vector<iquad> outlines;
int stop_after;
int continue_calls;

void on_area(DecodeContext *, int, int n, const iquad *a, const iquad *b)
{
    EXPECT_EQ(n, area_calls);
    EXPECT_EQ(a, b);
    outlines.push_back(*a);
    ++area_calls;
}

int on_continue(DecodeContext *, int)
{
    return ++continue_calls < stop_after ? 1 : 0;
}

DMXPluginHandle *start(HostContext &host, int stop)
{
    area_calls = continue_calls = 0;
    outlines.clear();
    stop_after = stop;
    DMXPluginHandle *h = hbxdmx_init(&host.ctx, 0, "dmx", nullptr);
    h->search = g_search;
    hbxdmx_set_callbacks(h, on_continue, on_area);
    return h;
}

} // namespace

TEST_F(Scene, DecodeReportsEverySymbol)
{
    DMXPluginHandle *h = start(*host, 1000);
    ASSERT_EQ(hbxdmx_decode(h, 0, nullptr), 0);
    ASSERT_EQ(area_calls, 2);
    EXPECT_EQ(continue_calls, 2); // once after every symbol
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const Planned &p = planned[size_t(k)];
        EXPECT_EQ(std::memcmp(&outlines[size_t(k)], &p.outline, sizeof(iquad)), 0);

        char buf[64] = {};
        EXPECT_EQ(hbxdmx_get_tx_msg(h, buf, k), -1); // length not known before the decode information
        TDecMgrDecodeInfo info;
        std::memset(&info, 0, sizeof info);
        info.DecodeTime = 77;
        ASSERT_EQ(hbxdmx_get_dec_info(h, &info, k), 0);
        EXPECT_EQ(info.Family, 1);
        EXPECT_EQ(info.SubType, 1);
        EXPECT_EQ(info.MessageLength, int(p.message.size()));
        EXPECT_NEAR(info.ModuleSize, 5.5 * 12.5, 1e-9);
        EXPECT_EQ(info.RecommendedAperture, 0); // 68.75 um modules
        EXPECT_EQ(info.DecodeTime, 77);           // not the plug-in's field
        ASSERT_EQ(hbxdmx_get_tx_msg(h, buf, k), 0);
        EXPECT_EQ(std::string(buf, p.message.size()), p.message);

        const int count = hbxdmx_get_dec_mod_count(h, k);
        EXPECT_EQ(count, (p.symbol.rows + 2) * (p.symbol.cols + 2));
        std::vector<struct dpoint> centres(size_t(count) + 1);
        EXPECT_EQ(hbxdmx_get_dec_mod_centres(h, k, centres.data(), count + 1), -1);
        ASSERT_EQ(hbxdmx_get_dec_mod_centres(h, k, centres.data(), count), 0);
        // Module (0, 0) of the symbol is row 1, column 1 of the bordered grid.
        const auto c = p.geometry.module_centre(0, 0);
        EXPECT_DOUBLE_EQ(centres[size_t(p.symbol.cols + 2 + 1)].x, c.x);
        EXPECT_DOUBLE_EQ(centres[size_t(p.symbol.cols + 2 + 1)].y, c.y);
    }
    TDecMgrDecodeInfo info{};
    EXPECT_EQ(hbxdmx_get_dec_info(h, &info, 2), -1);

    // Verification re-decodes the stored outline: decoded inside the image. This search measures
    // no module grid, so grading stops after the decode grade and the symbol fails rather than
    // take the decode grade as its overall grade.
    EXPECT_EQ(hbxdmx_verify(h, 1, 60, -1), 0);
    const DMXResult &r = h->results[1];
    EXPECT_EQ(r.graded, 1);
    EXPECT_EQ(r.overall_grade, 0.0);
    EXPECT_EQ(r.iso, 1);
    EXPECT_EQ(r.iso_params[1].grade, 4.0);
    EXPECT_EQ(r.module_count, (planned[1].symbol.rows + 2) * (planned[1].symbol.cols + 2));
    EXPECT_EQ(r.rows_m2, planned[1].symbol.rows);
    // The codewords and the encodation come from the decoded matrix.
    ASSERT_GT(r.codewords.count, 0);
    EXPECT_EQ(r.codewords.items[0].read, r.codewords.items[0].corrected);
    ASSERT_GT(r.encodation.count, 0);
    EXPECT_EQ(std::string(r.encodation.items[0].bytes), planned[1].message);
    EXPECT_NEAR(r.x_dim, 5.5 * 12.5, 1e-9);
    EXPECT_EQ(hbxdmx_verify(h, 2, 60, -1), -1);
    // A symbol that cannot be decoded again stays reset, and verification still returns 0.
    refuse = 0;
    EXPECT_EQ(hbxdmx_verify(h, 0, 60, -1), 0);
    EXPECT_EQ(h->results[0].graded, 0);
    EXPECT_EQ(h->results[0].overall_grade, -1.0);
    EXPECT_EQ(h->results[0].iso_params[1].grade, 0.0);

    // The next decode discards the results.
    next = planned.size();
    EXPECT_EQ(hbxdmx_decode(h, 0, nullptr), 0);
    EXPECT_EQ(hbxdmx_get_dec_info(h, &info, 0), -1);
    hbxdmx_free(h);
}

TEST_F(Scene, CancelAfterFirstSymbolKeepsIt)
{
    // The host's continue callback is asked once after every symbol and never by the search: a
    // host that stops at its first call keeps exactly the first symbol.
    DMXPluginHandle *h = start(*host, 1);
    ASSERT_EQ(hbxdmx_decode(h, 0, nullptr), 0);
    EXPECT_EQ(area_calls, 1);
    EXPECT_EQ(continue_calls, 1);
    EXPECT_EQ(h->last_status, 22);
    TDecMgrDecodeInfo info{};
    EXPECT_EQ(hbxdmx_get_dec_info(h, &info, 0), 0);
    EXPECT_EQ(hbxdmx_get_dec_info(h, &info, 1), -1);
    hbxdmx_free(h);
}

// The search's own callback (the user argument of init) is the one the search polls: a stop there
// ends the decode before any symbol, and the host's callback is never asked.
namespace {
int search_polls;
int stopSearch(DecodeContext *, int)
{
    ++search_polls;
    return 0;
}
} // namespace

TEST_F(Scene, SearchCallbackStopsTheSearch)
{
    area_calls = continue_calls = search_polls = 0;
    stop_after = 1000;
    DMXPluginHandle *h = hbxdmx_init(&host->ctx, 0, "dmx", reinterpret_cast<void *>(&stopSearch));
    h->search = g_search;
    hbxdmx_set_callbacks(h, on_continue, on_area);
    ASSERT_EQ(hbxdmx_decode(h, 0, nullptr), 0);
    EXPECT_EQ(search_polls, 1);
    EXPECT_EQ(continue_calls, 0);
    EXPECT_EQ(area_calls, 0);
    EXPECT_EQ(h->last_status, 22);
    TDecMgrDecodeInfo info{};
    EXPECT_EQ(hbxdmx_get_dec_info(h, &info, 0), -1);
    hbxdmx_free(h);
}

// Whatever is thrown below the interface (here by the host's continue callback, which the finder
// polls, and by a search behind a handle), no exception leaves the C interface: an int keeps its
// meaning as a status, anything else fails the call, and running out of memory ends the process
// as every library of the system does.
std::function<void()> g_thrower;

int throwingContinue(DecodeContext *, int)
{
    g_thrower();
    return 1;
}

int findFirst(HostContext &host)
{
    DMXConfig cfg{};
    cfg.section = "dmx";
    cfg.pixel_size = 10;
    cfg.aperture = 50;
    cfg.width = cfg.height = 64;
    cfg.pixels = host.raw.data();
    cfg.scale = 1;
    cfg.user_continue = throwingContinue;
    DMXDecoder *dec = nullptr;
    MatrixVector *mats = nullptr;
    SymbolVector *syms = nullptr;
    const int status = libdmx_findFirst(&cfg, &dec, &mats, &syms, 0, nullptr, nullptr);
    libdmx_destroyDecoder(dec);
    libdmx_destroyMatrixVector(&mats, 0);
    libdmx_destroySymbolVector(&syms, 0);
    return status;
}

// hbxdmx_decode and the first decode information with `search` behind the handle.
std::pair<int, int> decodeWith(HostContext &host, DMXDecoder::Search search)
{
    DMXPluginHandle *h = hbxdmx_init(&host.ctx, 0, "dmx", nullptr);
    h->search = std::move(search);
    hbxdmx_set_callbacks(h, nullptr, nullptr);
    const int decode = hbxdmx_decode(h, 0, nullptr);
    TDecMgrDecodeInfo info{};
    const int decInfo = hbxdmx_get_dec_info(h, &info, 0);
    hbxdmx_free(h);
    return {decode, decInfo};
}

TEST(Boundary, NoExceptionCrossesTheInterface)
{
    struct Case {
        const char *what;
        std::function<void()> thrower;
        int find_first;
    };
    const Case cases[] = {
        {"int status", [] { throw 7; }, 7},
        {"byte", [] { throw char(15); }, 10},
        {"bool", [] { throw true; }, 10},
        {"out of range", [] { std::vector<int>().at(3); }, 10},
    };
    HostContext host(64, 64, 10.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_thrower = c.thrower;
        EXPECT_EQ(findFirst(host), c.find_first);
        // A status the search ends with is the search's status: the decode itself ran. Anything
        // thrown fails the call.
        const auto [decode, decInfo] = decodeWith(host, [&](DMXDecoder &) -> int {
            if (c.find_first == 7)
                return 7;
            c.thrower();
            return 0;
        });
        EXPECT_EQ(decode, c.find_first == 7 ? 0 : -1);
        EXPECT_EQ(decInfo, -1);
    }
}

TEST(BoundaryDeathTest, OutOfMemoryEndsTheProcess)
{
    HostContext host(64, 64, 10.0);
    g_thrower = [] { throw std::bad_alloc(); };
    EXPECT_EXIT(findFirst(host), ::testing::ExitedWithCode(1), "malloc: Cannot allocate memory");
    EXPECT_EXIT(decodeWith(host, [](DMXDecoder &) -> int { throw std::bad_alloc(); }), ::testing::ExitedWithCode(1),
                "malloc: Cannot allocate memory");
}

TEST(Boundary, HandleKeepsItsOwnCopies)
{
    HostContext host(32, 32, 10.0);
    std::string section = "dmx";
    DMXPluginHandle *h = hbxdmx_init(&host.ctx, 0, section.data(), nullptr);
    section.assign("overwritten by the caller");
    section.shrink_to_fit();
    hbxdmx_set_callbacks(h, nullptr, nullptr);
    EXPECT_EQ(hbxdmx_decode(h, 50, nullptr), 0); // the section name is read during the decode
    hbxdmx_free(h);
    // Calls on a NULL handle fail instead of crashing.
    EXPECT_EQ(hbxdmx_decode(nullptr, 50, nullptr), -1);
    EXPECT_FALSE(hbxdmx_need_decode_blur(nullptr));
    EXPECT_EQ(hbxdmx_get_dec_mod_count(nullptr, 0), 15);
}

// The callback slots start empty: a decode without hbxdmx_set_callbacks calls nothing.
TEST_F(Scene, CallbacksStartUnset)
{
    DMXPluginHandle *h = hbxdmx_init(&host->ctx, 0, "dmx", nullptr);
    h->search = g_search;
    ASSERT_EQ(hbxdmx_decode(h, 0, nullptr), 0);
    TDecMgrDecodeInfo info{};
    EXPECT_EQ(hbxdmx_get_dec_info(h, &info, 1), 0);
    hbxdmx_free(h);
}

// Region hints reach the decoder as seeds, outline and type unchanged at scale 1.
TEST_F(Scene, HintsBecomeSeeds)
{
    host->hints.resize(2);
    host->hints[0].outline = {{{1, 2}, {30, 2}, {30, 40}, {1, 40}}};
    host->hints[0].type = 3;
    host->hints[1].outline = {{{100, 5}, {150, 5}, {150, 60}, {100, 60}}};
    host->hints[1].type = -1;
    host->ctx.hints = host->hints.data();
    host->ctx.hint_count = 2;
    std::vector<dmx::HintSeed> seen;
    g_search = [&](DMXDecoder &d) {
        seen = d.seeds();
        return 2;
    };
    DMXPluginHandle *h = start(*host, 1000);
    ASSERT_EQ(hbxdmx_decode(h, 0, nullptr), 0);
    ASSERT_EQ(seen.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(std::memcmp(&seen[k].outline, &host->hints[k].outline, sizeof(iquad)), 0);
        EXPECT_EQ(seen[k].type, host->hints[k].type);
    }
    hbxdmx_free(h);
}

// The reduced-image decode: the decoder sees the shrunk image; outlines, module centres and the
// area callback come back in full-image pixels.
TEST(DecodeBig, ResultsInFullImagePixels)
{
    HostContext host(1280, 1024, 10.0);
    RegionHint hint{};
    hint.outline = {{{100, 50}, {200, 50}, {200, 151}, {100, 151}}};
    hint.type = 2;
    host.ctx.hints = &hint;
    host.ctx.hint_count = 1;
    DMXConfig seen{};
    std::vector<dmx::HintSeed> seeds;
    bool stored = false;
    const DMXDecoder::Search search = [&](DMXDecoder &d) {
        if (stored)
            return 2;
        seen = d.config();
        seeds = d.seeds();
        auto &s = d.current_symbol();
        s.measured = true;
        s.outline = {{{10, 20}, {40, 20}, {40, 50}, {10, 50}}};
        s.rows = s.cols = 3;
        for (int k = 0; k < 9; ++k)
            s.centres.push_back({10.0 + k, 20.5});
        if (const dmx::Status s = d.store_symbol(); s != dmx::StatusOk)
            return int(s);
        stored = true;
        return 0;
    };
    area_calls = 0;
    outlines.clear();
    DMXPluginHandle *h = hbxdmx_init(&host.ctx, 0, "dmx", nullptr);
    h->search = search;
    hbxdmx_set_callbacks(h, nullptr, on_area);
    hbxdmx_decode_big(h);

    EXPECT_EQ(seen.width, 426);
    EXPECT_EQ(seen.height, 341);
    EXPECT_EQ(seen.scale, 3);
    EXPECT_EQ(seen.pixel_size, 30.0);
    EXPECT_EQ(seen.aperture, 180.0); // 18 pixels of the full image
    ASSERT_EQ(seeds.size(), 1u);
    EXPECT_EQ(seeds[0].outline.p[0].x, 33);
    EXPECT_EQ(seeds[0].outline.p[2].y, 50);
    EXPECT_EQ(seeds[0].type, 2);
    ASSERT_EQ(area_calls, 1);
    EXPECT_EQ(outlines[0].p[1].x, 120);
    EXPECT_EQ(outlines[0].p[2].y, 150);
    ASSERT_EQ(h->results.size(), 1u);
    EXPECT_EQ(h->results[0].outline.p[1].x, 120);
    struct dpoint centres[9];
    ASSERT_EQ(hbxdmx_get_dec_mod_centres(h, 0, centres, 9), 0);
    EXPECT_EQ(centres[8].x, 54.0);
    EXPECT_EQ(centres[8].y, 61.5);
    hbxdmx_free(h);
}

// The decoder reads as many pixels as the reader information announces: a context image of
// another size is refused instead of read beyond its end.
TEST(DecodeBig, ContextImageOfWrongSizeIsRefused)
{
    HostContext host(64, 64, 10.0);
    host.ctx.reader.width = 640;
    DMXPluginHandle *h = hbxdmx_init(&host.ctx, 0, "dmx", nullptr);
    EXPECT_EQ(hbxdmx_decode(h, 50, nullptr), 8);
    hbxdmx_decode_big(h);
    TDecMgrDecodeInfo info{};
    EXPECT_EQ(hbxdmx_get_dec_info(h, &info, 0), -1);
    hbxdmx_free(h);
}
