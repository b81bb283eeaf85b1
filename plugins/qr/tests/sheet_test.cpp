// Sheets of equal symbols side by side, as printed labels come off a roll: every symbol is read, the
// search's work grows with the number of symbols (not with its square), and the continue callback
// is asked all along a large image's search.
#include <gtest/gtest.h>

#include <zint.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <hbx/sheet.h>
#include <hbx/symbol_render.h>

#include "qr_decode.h"
#include "qr_handle.h"
#include "qr_host.h"

using namespace qrtest;
namespace ht = hbx::test;

namespace {

// The station's QR sample as it is printed on a sheet: version 2, level M, 8 pixels a module,
// turned by 2 degrees, `across` x `across` symbols 320 pixels apart on a plain `side` x `side`
// image; each symbol with its own message.
struct Sheet {
    ht::Rendered rendered;
    std::vector<std::string> messages;
};

Sheet make_sheet(int across, int side)
{
    Sheet sheet;
    std::vector<ht::Symbol> symbols;
    for (int i = 0; i < across * across; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "HBX sheet QR %02d", i + 1);
        sheet.messages.emplace_back(text);
        symbols.push_back(ht::make_symbol(BARCODE_QRCODE, text, {.option_1 = 2, .option_2 = 2}));
    }
    std::vector<std::pair<const ht::Symbol *, ht::Placement>> placed;
    for (int i = 0; i < across * across; ++i)
        placed.push_back({&symbols[size_t(i)], {.cx = 160.0 + 320 * (i % across), .cy = 160.0 + 320 * (i / across),
                                                .ppm = 8, .angle_deg = 2, .quiet_zone = 4}});
    sheet.rendered = ht::render(
        {.width = side, .height = side, .blur_sigma = 0.8, .noise_sigma = 300, .supersample = 2}, placed);
    return sheet;
}

const Sheet &sheet_of(int across)
{
    static const Sheet small = make_sheet(3, 1024), large = make_sheet(6, 2048);
    return across == 3 ? small : large;
}

struct Counter {
    int calls = 0;
    int stop_at = 0; // the call that answers stop, and every later one; 0: none
};

int count_and_answer(void *user)
{
    auto *c = static_cast<Counter *>(user);
    return ++c->calls >= c->stop_at && c->stop_at > 0 ? 0 : 1;
}

} // namespace

// Every symbol's own finders are the triple nearest each other: each symbol is found through its
// own triple and no finder pairs with a neighbour's afterwards (a regular sheet makes right-angled
// triples of similar sides across symbols by the thousand, each read in vain before), so the
// triples measured stay about one a symbol however large the sheet.
TEST(QrSheet, EverySymbolReadWithAboutOneTripleMeasuredEach)
{
    for (const int across : {3, 6}) {
        SCOPED_TRACE(std::to_string(across * across) + " symbols");
        const Sheet &sheet = sheet_of(across);
        const img &im = *sheet.rendered.image.get();
        const hbxr_info info = reader_info(im.width, im.height);
        hbx::qr::Handle h;
        const int n = hbx::qr::locate(h, im.data, info, false);
        ASSERT_EQ(n, across * across);
        std::set<std::string> read;
        for (int i = 0; i < n; ++i)
            if (hbx::qr::decode(h, i) == 0 && h.symbols[size_t(i)].status == HBXQR_SUCCESS)
                read.insert(h.symbols[size_t(i)].message);
        EXPECT_EQ(read, std::set<std::string>(sheet.messages.begin(), sheet.messages.end()));
        EXPECT_LE(h.triples_measured, size_t(2 * n));
    }
}

// Grids of small symbols with narrow quiet zones, as labels are printed side by side: a finder lies
// nearer the finders of its neighbours than those of its own symbol when the quiet zones and the
// gap between two symbols span less than its own symbol's finders' distance less 7 modules, so three
// finders of three neighbours around the corner where they meet make a right-angled triple of equal
// sides, tried before the symbols' own. Its "timing patterns" run through the light quiet zones and
// gap between them; against the local levels (for light falling off along a line) noise there split
// the light into runs that passed for the modules of a timing pattern, the triple became a symbol
// that read nothing and held the three finders, and its three symbols were lost: 3 of 9 on each
// 3 x 3 grid, 3 to 12 of 16 on the 4 x 4 ones (the last with noise at an eighth of the symbols'
// contrast, under which a window of the quiet zones must still hold no edge). Every symbol reads
// alone.
TEST(QrSheet, GridsWithNarrowQuietZonesReadEverySymbolOnce)
{
    struct Grid {
        int version;
        double ppm;   // pixels a module
        int across;   // symbols a row, and rows
        int gap;      // pixels between two symbols' quiet zones
        double quiet; // quiet zone in modules
        double noise = 300;
    };
    const Grid grids[] = {
        {1, 6, 3, 3, 2},  {2, 6, 3, 3, 2},  {4, 8, 3, 24, 1}, {1, 8, 4, 24, 1},        {2, 8, 4, 24, 1},
        {4, 8, 4, 24, 1}, {2, 8, 4, 6, 2},  {2, 8, 4, 3, 4},  {4, 8, 4, 3, 4, 6000},
    };
    for (const Grid &g : grids) {
        char name[96];
        std::snprintf(name, sizeof name, "version %d at %g px, %d x %d, %d px apart, quiet zone %g, noise %g",
                      g.version, g.ppm, g.across, g.across, g.gap, g.quiet, g.noise);
        SCOPED_TRACE(name);
        std::vector<ht::Rendered> tiles;
        std::vector<std::string> messages;
        for (int k = 0; k < g.across * g.across; ++k) {
            char text[16];
            std::snprintf(text, sizeof text, "%06d", 100000 + k * 7919 + g.version * 13);
            messages.emplace_back(text);
            const ht::Symbol s = ht::make_symbol(BARCODE_QRCODE, text, {.option_1 = 1, .option_2 = g.version});
            tiles.push_back(ht::render_single(s, {.ppm = g.ppm, .quiet_zone = g.quiet},
                                              {.blur_sigma = 0.6, .noise_sigma = g.noise, .seed = uint32_t(k + 1),
                                               .supersample = 3},
                                              0));
        }
        const ht::Sheet sheet = ht::grid_sheet(tiles, messages, g.across, g.gap);
        const img &im = *sheet.image.get();
        const hbxr_info info = reader_info(im.width, im.height);
        hbx::qr::Handle h;
        const int n = hbx::qr::locate(h, im.data, info, false);
        std::map<std::string, int> read;
        int unread = 0;
        for (int i = 0; i < n; ++i) {
            if (hbx::qr::decode(h, i) != 0) // the same symbol found again
                continue;
            if (h.symbols[size_t(i)].status == HBXQR_SUCCESS)
                ++read[h.symbols[size_t(i)].message];
            else
                ++unread;
        }
        for (const std::string &m : messages)
            EXPECT_EQ(read[m], 1) << m;
        EXPECT_EQ(read.size(), messages.size()) << "a message that is on no symbol";
        EXPECT_EQ(unread, 0) << "a symbol located that reads nothing";
    }
}

// A search asks the continue callback at least once for every 2^20 pixels it reads or copies (a few
// milliseconds of work), not only after whole passes: on a large frame the host can stop it at once.
// Each frame's passes over its pixels: the rows of the plain and of the inverted search; with a
// symbol the inverted copy that the triples' checks read (made at the first triple, unasked, it took
// 0.1 to 0.3 s of CPU on 4096 x 4096 where its memory was new); on noise, which needs nearly every
// column, the columns' copy (the same) and their scans in both searches. Told to stop, locate
// returns without symbols and asks no more than once again (after the search it stopped).
TEST(QrSheet, ContinueCallbackAskedAllAlongALargeFrame)
{
    struct Frame {
        const char *name;
        int width, height;
        const uint16_t *pixels;
        int passes; // over the frame's pixels
    };
    std::vector<uint16_t> blank(size_t(4096) * 4096, 50000);
    const img &sheet = *sheet_of(6).rendered.image.get();
    const ht::Image noise = ht::noise_frame(2048, 2048, 5);
    ht::Sheet nine = ht::blank_sheet(4096, 4096, 50000);
    const img &symbol = *sheet_of(3).rendered.image.get();
    ht::paste(nine, {hbx::OwnedImg::copy_of(hbx::view_of(symbol)), {}}, std::vector<std::string>{}, 2048, 2048);
    const Frame frames[] = {
        {"blank 4096 x 4096", 4096, 4096, blank.data(), 2},
        {"sheet of 36 symbols", sheet.width, sheet.height, sheet.data, 2},
        {"9 symbols on 4096 x 4096", 4096, 4096, nine.image.get()->data, 3},
        {"noise 2048 x 2048", 2048, 2048, noise.get()->data, 5},
    };
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.name);
        const hbxr_info info = reader_info(f.width, f.height);
        QrHandle h;
        Counter counter;
        ASSERT_EQ(qr().set_continue_cb(h, count_and_answer, &counter), 0);
        qr().locate(h, f.pixels, &info, 0);
        EXPECT_GE(size_t(counter.calls), (size_t(f.passes) * size_t(f.width) * size_t(f.height)) >> 20);
        for (const int stop_at : {1, 3}) {
            SCOPED_TRACE(stop_at);
            counter = {0, stop_at};
            EXPECT_EQ(qr().locate(h, f.pixels, &info, 0), 0);
            EXPECT_EQ(counter.calls, stop_at + 1);
        }
    }
}
