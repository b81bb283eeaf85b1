// Version information: matching the 18-bit blocks, the decision between the two blocks, and reading
// them from module matrices and from rendered images.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <hbx/symbol_render.h>

#include "matrix_decode.h"
#include "qr_tables.h"
#include "version_info.h"
#include "zint_qr_matrix.h"

using namespace hbx::qr;
using namespace qrdata;
namespace ht = hbx::test;

namespace {

// A block takes the version whose code differs from it in at most three bits, and error_bits lists
// the differing positions. Valid version codes differ from each other in at least eight bits, so a
// block within three bits of one code cannot be that near another.
TEST(QrVersionInfo, MatchWithinThreeBits)
{
    struct Case {
        const char *name;
        uint32_t code;
        int version;
        std::vector<int32_t> error_bits;
    };
    // The table is indexed by version - 1, so entry 6 belongs to version 7 and entry 39 to version
    // 40.
    const uint32_t v7 = kVersionCodes[6], v40 = kVersionCodes[39];
    // The xor masks plant the errors: 0x20101 sets bits 0, 8 and 17, which must come back as
    // exactly that list in ascending order. 0x3000C sets four bits, one too many, so the version
    // is -1 and no error bits are listed.
    const Case cases[] = {
        {"exact_7", v7, 7, {}},
        {"exact_40", v40, 40, {}},
        {"one_bit", v7 ^ 0x00002, 7, {1}},
        {"three_bits", v40 ^ 0x20101, 40, {0, 8, 17}},
        {"four_bits", v7 ^ 0x3000C, -1, {}},
        // Versions 1 to 6 hold 0 in the table: a blank block is version 1, and so is a block near blank.
        {"blank", 0, 1, {}},
        {"three_bits_set", 0x00421, 1, {0, 5, 10}},
        {"bits_above_18_ignored_in_distance", v7 | 0x40000, 7, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VersionBlock b;
        b.code = int32_t(c.code);
        // A stale entry is planted first: the match must replace the list rather than append to
        // it, also when the code is exact or nothing matches.
        b.error_bits = {99};
        match_version_code(b);
        EXPECT_EQ(b.version, c.version);
        EXPECT_EQ(b.error_bits, c.error_bits);
    }
}

// One readable block is enough, and two must agree. On a contradiction such as 10 and 11 the
// result is -1 and both blocks are reset to -1 too, so later code cannot pick up either rejected
// version. A block that failed alone stays -1 and does not take over the other's version.
TEST(QrVersionInfo, DecisionBetweenBlocks)
{
    struct Case {
        int r, t, version, r_after, t_after;
    };
    const Case cases[] = {
        {-1, -1, -1, -1, -1}, {-1, 9, 9, -1, 9}, {12, -1, 12, 12, -1},
        {12, 12, 12, 12, 12}, {10, 11, -1, -1, -1}, {1, 7, -1, -1, -1},
    };
    for (const Case &c : cases) {
        VersionBlock ur, dl;
        ur.version = c.r;
        dl.version = c.t;
        EXPECT_EQ(decide_version(ur, dl), c.version) << c.r << " " << c.t;
        EXPECT_EQ(ur.version, c.r_after);
        EXPECT_EQ(dl.version, c.t_after);
    }
}

TEST(QrVersionInfo, BlocksOfZintSymbols)
{
    // Version 7 is the smallest that carries version blocks and 40 is the largest.
    for (int version : {7, 8, 21, 32, 40}) {
        SCOPED_TRACE(version);
        const ModuleMatrix m = zint_matrix("V", {.level = 1, .version = version});
        VersionBlock ur, dl;
        read_version_blocks(m, ur, dl);
        EXPECT_EQ(ur.code, int32_t(kVersionCodes[size_t(version - 1)]));
        EXPECT_EQ(dl.code, ur.code);
        EXPECT_EQ(ur.version, version);
        EXPECT_EQ(dl.version, version);
        // Stops the test here if the list is short, as the next lines index into it.
        ASSERT_EQ(ur.points.size(), 18u);
        // Bit k of the upper-right block lies on column size - 11 + k % 3, row k / 3. Bit 17 is
        // therefore on column size - 9, row 5: column 36 in version 7, which has 45 modules a
        // side. The lower-left block swaps column and row, which puts bit 1 on column 0, row size
        // - 10.
        EXPECT_EQ(ur.points[17].x, m.size - 9);
        EXPECT_EQ(ur.points[17].y, 5);
        EXPECT_EQ(dl.points[1].x, 0);
        EXPECT_EQ(dl.points[1].y, m.size - 10);
    }
}

// In a matrix the size fixes the version: blocks that name another one, or contradict each other, are a
// version information error; a block damaged beyond matching leaves the other to settle the version.
TEST(QrVersionInfo, MatrixBlocksMustAgreeWithSize)
{
    const ModuleMatrix clean = zint_matrix("VERSION CHECK", {.level = 2, .version = 9});
    VersionBlock ur, dl;
    read_version_blocks(clean, ur, dl);

    // Turns the block's current code into the wanted one by flipping just the modules whose bits
    // differ. It relies on b.code being what m holds now, and on b.points[k] being the module of
    // bit k.
    auto rewrite = [](ModuleMatrix &m, const VersionBlock &b, uint32_t code) {
        for (int k = 0; k < 18; ++k)
            if (((uint32_t(b.code) ^ code) >> k) & 1)
                flip_module(m, int(b.points[size_t(k)].x), int(b.points[size_t(k)].y));
    };
    struct Case {
        const char *name;
        uint32_t ur, dl;
        int status;
    };
    // The mask 0x7 spoils three bits, which are still matched, while 0x3C000 spoils four, so that
    // block drops out and the other decides. A blank block does not drop out: it matches version 1
    // and contradicts its neighbour.
    const Case cases[] = {
        {"both_intact", kVersionCodes[8], kVersionCodes[8], HBXQR_SUCCESS},
        {"one_block_three_bits_wrong", kVersionCodes[8] ^ 0x7, kVersionCodes[8], HBXQR_SUCCESS},
        {"one_block_beyond_repair", kVersionCodes[8] ^ 0x3C000, kVersionCodes[8], HBXQR_SUCCESS},
        {"both_name_version_10", kVersionCodes[9], kVersionCodes[9], HBXQR_VERSION_INFORMATION_ERROR},
        {"blocks_disagree", kVersionCodes[9], kVersionCodes[8], HBXQR_VERSION_INFORMATION_ERROR},
        {"blank_block_reads_version_1", 0, kVersionCodes[8], HBXQR_VERSION_INFORMATION_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, because the flips are worked out from the codes read
        // in the undamaged matrix.
        ModuleMatrix m = clean;
        rewrite(m, ur, c.ur);
        rewrite(m, dl, c.dl);
        const MatrixDecode d = decode_matrix(m);
        EXPECT_EQ(d.status, c.status);
        if (c.status == HBXQR_SUCCESS) {
            EXPECT_EQ(d.data.message, "VERSION CHECK");
        }
    }
}

// A symbol record with the finder geometry of a rendered symbol, as the finder search leaves it.
Symbol located(const ht::Geometry &g, int size, double ppm, int provisional)
{
    // Maps module coordinates, counted from the symbol's upper-left corner, to image pixels.
    // Finder centres lie 3.5 modules inside the corners.
    auto at = [&](double u, double v) {
        const auto p = g.to_image(u, v);
        return Point{p.x, p.y};
    };
    Symbol s;
    s.geo.ul = at(3.5, 3.5);
    s.geo.ur = at(size - 3.5, 3.5);
    s.geo.dl = at(3.5, size - 3.5);
    s.geo.module_x = s.geo.module_y = ppm;
    // All six module sizes along the symbol's sides are the same, which holds only for a placement
    // without stretch or perspective.
    s.geo.mod_ul_ur = s.geo.mod_ul_dl = s.geo.mod_ur_ul = s.geo.mod_ur_dr = s.geo.mod_dl_dr = s.geo.mod_dl_ul = ppm;
    s.provisional_version = provisional;
    s.binary_threshold = 29000;
    return s;
}

TEST(QrVersionInfo, ReadFromRenderedImage)
{
    struct Case {
        int version;
        double ppm, angle;
        double blur;
    };
    const Case cases[] = {{7, 5, 0, 0}, {12, 4.3, 23, 0.8}, {25, 3.6, -140, 0.6}, {40, 3.2, 90, 0.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        const ht::Symbol sym = zint_qr("IMAGE", {.level = 2, .version = c.version});
        ht::Placement pl;
        pl.ppm = c.ppm;
        pl.angle_deg = c.angle;
        ht::Scene scene;
        scene.blur_sigma = c.blur;
        const ht::Rendered r = ht::render_single(sym, pl, scene);
        // The provisional version is set one too low where possible, 11 for a version 12 symbol,
        // so a correct result must come from the blocks. Version 7 keeps 7, since a provisional 6
        // would be accepted without looking at the image.
        Symbol s = located(r.geometry[0], sym.cols, c.ppm, c.version - 1 > 6 ? c.version - 1 : 7);
        const GreyView view{r.image.get()->data, r.image.width(), r.image.height()};
        read_version(s, view);
        EXPECT_EQ(s.status, HBXQR_SUCCESS);
        EXPECT_EQ(s.version, c.version);
        EXPECT_EQ(s.version_info_ur.version, c.version);
        EXPECT_EQ(s.version_info_dl.version, c.version);
        EXPECT_TRUE(s.version_info_ur.error_bits.empty());
        ASSERT_EQ(s.version_info_ur.points.size(), 18u);
        // Bit 0 of the upper-right block lies on module (column size - 11, row 0).
        const auto bit0 = r.geometry[0].module_centre(0, sym.cols - 11);
        EXPECT_NEAR(s.version_info_ur.points[0].x, bit0.x, 0.5);
        EXPECT_NEAR(s.version_info_ur.points[0].y, bit0.y, 0.5);
        const auto dl_bit4 = r.geometry[0].module_centre(sym.cols - 10, 1);
        EXPECT_NEAR(s.version_info_dl.points[4].x, dl_bit4.x, 0.5);
        EXPECT_NEAR(s.version_info_dl.points[4].y, dl_bit4.y, 0.5);

        // A second read of the same symbol leaves the lists as fresh as the first.
        s.version = -1;
        read_version(s, view);
        EXPECT_EQ(s.version, c.version);
        EXPECT_EQ(s.version_info_ur.points.size(), 18u);
        EXPECT_TRUE(s.version_info_dl.error_bits.empty());
    }
}

// The right edge of the symbol lies outside the picture: the upper-right block is spoilt and the
// lower-left block settles the version.
TEST(QrVersionInfo, BlockOutsideImageLeavesTheOther)
{
    const ht::Symbol sym = zint_qr("CUT", {.level = 2, .version = 10});
    ht::Placement pl;
    pl.ppm = 4;
    const double width_px = sym.cols * pl.ppm;
    ht::Scene scene;
    // Version 10 has 57 modules, 228 pixels here, with its left edge at x = 10. The picture is 196
    // pixels wide and ends within column 46, the first of the upper-right block's columns 46 to
    // 48. The lower-left block stays wholly inside.
    scene.width = int(width_px - 8 * pl.ppm);
    scene.height = int(width_px + 40);
    pl.cx = width_px / 2 + 10;
    pl.cy = scene.height / 2.0;
    const ht::Rendered r = ht::render(scene, {{&sym, pl}});
    Symbol s = located(r.geometry[0], sym.cols, pl.ppm, 10);
    read_version(s, GreyView{r.image.get()->data, r.image.width(), r.image.height()});
    EXPECT_EQ(s.status, HBXQR_SUCCESS);
    EXPECT_EQ(s.version, 10);
    EXPECT_EQ(s.version_info_ur.version, -1);
    EXPECT_EQ(s.version_info_dl.version, 10);
}

// Versions 1 to 6 carry no version blocks, so the provisional version is taken as it is and no
// points are recorded. Below 1 it is a version information error.
TEST(QrVersionInfo, SmallSymbolsTakeProvisionalVersion)
{
    struct Case {
        int provisional, status, version;
    };
    const Case cases[] = {{6, HBXQR_SUCCESS, 6}, {1, HBXQR_SUCCESS, 1}, {0, HBXQR_VERSION_INFORMATION_ERROR, -1},
                          {-3, HBXQR_VERSION_INFORMATION_ERROR, -1}};
    for (const Case &c : cases) {
        Symbol s;
        s.provisional_version = c.provisional;
        read_version(s, GreyView{}); // no image is touched
        EXPECT_EQ(s.status, c.status) << c.provisional;
        EXPECT_EQ(s.version, c.version);
        EXPECT_TRUE(s.version_info_ur.points.empty());
    }
    // A symbol that already failed keeps its earlier status and gets no version, although its
    // provisional version 3 would be acceptable.
    Symbol failed;
    failed.status = HBXQR_GLOBAL_THRESHOLD_ERROR;
    failed.provisional_version = 3;
    read_version(failed, GreyView{});
    EXPECT_EQ(failed.version, -1);
    EXPECT_EQ(failed.status, HBXQR_GLOBAL_THRESHOLD_ERROR);
}

// Wrong bits are drawn where they were sampled, upper-right block first.
TEST(QrVersionInfo, WrongBitsDrawn)
{
    // Static so that the callback lambda can reach it without a capture; cleared because it
    // outlives a single run of the test.
    static std::vector<std::array<int, 4>> drawn;
    drawn.clear();
    hbx_visual_cbs cbs{};
    cbs.point = [](int32_t x, int32_t y, int32_t size, int32_t colour) { drawn.push_back({x, y, size, colour}); };
    Handle h;
    h.visual_cbs = &cbs;
    Symbol s;
    for (int k = 0; k < 18; ++k) {
        s.version_info_ur.points.push_back({10.0 + k, 20.4});
        s.version_info_dl.points.push_back({30.0, 40.6 + k});
    }
    s.version_info_ur.error_bits = {2};
    s.version_info_dl.error_bits = {0, 17};
    mark_version_errors(h, s);
    // Coordinates are rounded to the nearest pixel: bit 2 at (12, 20.4) is drawn at (12, 20), and
    // bit 17 at (30, 57.6) at (30, 58).
    EXPECT_EQ(drawn, (std::vector<std::array<int, 4>>{{12, 20, 1, 0xFFFF}, {30, 41, 1, 0xFFFF}, {30, 58, 1, 0xFFFF}}));
    drawn.clear();
    // Once the symbol has a version information error nothing is drawn, even though the error bits
    // are still listed.
    s.status = HBXQR_VERSION_INFORMATION_ERROR;
    mark_version_errors(h, s);
    EXPECT_TRUE(drawn.empty());
}

} // namespace
