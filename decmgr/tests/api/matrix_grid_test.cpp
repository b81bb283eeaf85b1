// Grids of small matrix symbols through the decode manager, as a print shop's sheet inspection
// sees them: each symbol rendered alone (zint) with the quiet zone given and pasted beside its
// neighbours, the whole frame decoded at the station's default decode aperture (five pixels of
// 10 um). Every symbol on the grid is transmitted once.
#include "scan_fixture.h"

#include <hbx/sheet.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace decmgr_test;

struct Grid {
    int barcode;  // BARCODE_DATAMATRIX (10 x 10) or BARCODE_QRCODE (version 1)
    double ppm;   // pixels a module
    int across;   // symbols a row and rows
    int gap;      // pixels between two symbols' quiet zones
    double quiet; // quiet zone in modules
};

std::string describe(const Grid &g)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s at %g px, %d x %d, %d px apart, quiet zone %g",
                  g.barcode == BARCODE_DATAMATRIX ? "Data Matrix" : "QR Code", g.ppm, g.across, g.across, g.gap,
                  g.quiet);
    return text;
}

ht::Sheet grid_of(const Grid &g)
{
    std::vector<ht::Rendered> tiles;
    std::vector<std::string> messages;
    for (int k = 0; k < g.across * g.across; ++k) {
        char text[16];
        std::snprintf(text, sizeof text, "%06d", 100000 + k * 7919);
        const ht::Symbol s = g.barcode == BARCODE_DATAMATRIX
                                 ? ht::make_symbol(BARCODE_DATAMATRIX, text, {.option_2 = 1})
                                 : ht::make_symbol(BARCODE_QRCODE, text, {.option_1 = 1, .option_2 = 1});
        messages.emplace_back(text);
        tiles.push_back(ht::render_single(s, {.ppm = g.ppm, .quiet_zone = g.quiet},
                                          {.blur_sigma = 0.6, .noise_sigma = 300, .seed = uint32_t(k + 1),
                                           .supersample = 3},
                                          0));
    }
    return ht::grid_sheet(tiles, messages, g.across, g.gap);
}

} // namespace

// Neighbours on one line put their legs on one line with only their quiet zones between: an edge
// walk, a union of colinear pieces and the re-measure of a leg's ends between two search levels
// bridged that gap where it is narrower than 7.5 apertures, so a symbol's leg ran on into its
// neighbour's and the symbol was lost (a 2 x 2 grid 6 px apart read 3, a 4 x 4 one 24 px apart 9 to
// 12). Among 10 x 10 symbols of 8 pixels 6 px apart the QR plug-in locates a QR Code that it
// cannot read; that outline was handed to the Data Matrix search as a region to leave alone, and
// 21 symbols under it were lost. Symbols of 7 and 8 pixels 48 to 60 px apart lost one of nine:
// the edge walk followed the blur's rounding of an L's corner, so both legs stopped short of it
// and leaned in a little past the right-angle tolerance. A leg walked a pixel into the bar of the
// neighbour across the quiet zone ended light, so it was not cut at that gap (10 x 10 grids of 5
// to 7 pixels lost one); a leg whose chord leaned by 2 to 4 degrees read no grid, and as a failed L
// kept the squarer Ls of the same corner untried (a 3 x 3 grid at 5 pixels lost one, a 10 x 10 one
// at 6 pixels one more); two legs that stopped short, squared, met 6.3 pixels from their lines'
// crossing, a hair past the unit of 6.25 allowed (a 3 x 3 grid at 8 pixels lost one); and the
// re-measure of a leg's ends between two levels still bridged the quiet zones where the leg it
// made stayed short of the level's limit, giving legs across two or three symbols (a 4 x 4 grid
// at 5 pixels 6 px apart lost one, an 8 x 8 one 12 px apart four). At 5 pixels the blur moves a
// one-module bar's edge with the data beside it, and a pair of legs whose chords missed the right
// angle by under a degree was never offered (a 5 x 5 grid 12 px apart lost one); a leg that the
// re-measure ran into the next symbol's bar by less than a leg leaned as well (a 6 x 6 grid 15 px
// apart lost one), and an edge walk seeded near a corner followed the blur's turn into the other
// edge, its leg leaning by up to ten degrees (a 6 x 6 grid 18 px apart lost one); and a failed L
// whose legs fitted again across their bars were squarer by 0.7 degrees was not tried on them (a
// 6 x 6 grid 11 px apart lost one). A walk that turned the blur's rounding of a corner gave its
// piece a leaning chord that no pairing squared, where the walk's straight middle made a leg (6 x 6
// grids 12 px apart lost one at 5 pixels and one at 6); and a union of pieces across a symbol's
// data passed through its bottom leg's crossings, each taken as on that stored edge, so the leg
// was never followed (a 6 x 6 grid at 5 pixels 24 px apart lost one). QR Code holds on the same
// grids. (Data Matrix of 4-pixel modules: README, the smallest.) QR Code with one or two modules of quiet zone
// lost three symbols of a grid, a triple of three neighbours' finders taken for a symbol that held
// their finders (the plug-in's sheet test tells why).
TEST(MatrixGrid, EverySymbolTransmittedOnce)
{
    const Grid grids[] = {
        {BARCODE_DATAMATRIX, 5, 2, 6, 1},   {BARCODE_DATAMATRIX, 6, 2, 6, 1},   {BARCODE_DATAMATRIX, 6, 2, 18, 1},
        {BARCODE_DATAMATRIX, 7, 2, 3, 1},   {BARCODE_DATAMATRIX, 5, 4, 12, 1},  {BARCODE_DATAMATRIX, 5, 4, 24, 1},
        {BARCODE_DATAMATRIX, 6, 4, 24, 1},  {BARCODE_DATAMATRIX, 7, 4, 24, 1},  {BARCODE_DATAMATRIX, 8, 4, 12, 1},
        {BARCODE_DATAMATRIX, 6, 6, 6, 1},   {BARCODE_DATAMATRIX, 6, 3, 100, 1}, {BARCODE_DATAMATRIX, 6, 3, 24, 2},
        {BARCODE_DATAMATRIX, 8, 10, 6, 1},  {BARCODE_DATAMATRIX, 7, 3, 54, 1},  {BARCODE_DATAMATRIX, 8, 3, 48, 1},
        {BARCODE_DATAMATRIX, 8, 3, 60, 1},  {BARCODE_DATAMATRIX, 6, 10, 6, 1},  {BARCODE_DATAMATRIX, 7, 10, 24, 1},
        {BARCODE_DATAMATRIX, 5, 3, 54, 1},  {BARCODE_DATAMATRIX, 8, 3, 54, 1},  {BARCODE_DATAMATRIX, 5, 4, 6, 1},
        {BARCODE_DATAMATRIX, 5, 8, 12, 1},  {BARCODE_DATAMATRIX, 5, 5, 12, 1},  {BARCODE_DATAMATRIX, 5, 6, 15, 1},
        {BARCODE_DATAMATRIX, 5, 6, 18, 1},  {BARCODE_DATAMATRIX, 5, 6, 11, 1},  {BARCODE_DATAMATRIX, 5, 6, 12, 1},
        {BARCODE_DATAMATRIX, 6, 6, 12, 1},  {BARCODE_DATAMATRIX, 5, 6, 24, 1},
        {BARCODE_QRCODE, 4, 3, 3, 4},       {BARCODE_QRCODE, 6, 3, 100, 4},     {BARCODE_QRCODE, 8, 2, 6, 2},
        {BARCODE_QRCODE, 6, 3, 3, 2},       {BARCODE_QRCODE, 8, 4, 24, 1},
    };
    for (const Grid &g : grids) {
        SCOPED_TRACE(describe(g));
        const ht::Sheet sheet = grid_of(g);
        std::map<std::string, int> read;
        for (const std::string &m : messages_of(*sheet.image.get(), 10))
            ++read[m];
        for (const ht::SheetSymbol &s : sheet.symbols)
            EXPECT_EQ(read[s.message], 1) << s.message << " at " << s.centre().x << ", " << s.centre().y;
        EXPECT_EQ(read.size(), sheet.symbols.size()) << "a message that is on no symbol";
    }
}
