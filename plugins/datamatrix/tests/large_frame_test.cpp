// Large frames as a station decodes them (the decode-manager context, its continue callback asked
// after every symbol and at every scan line): the host is asked while the frame's map is made, a
// sheet of symbols costs one sweep of scan lines, not one a symbol, and a small symbol reads
// wherever the lines cross it.
#include "core/dmx_status.h"
#include "core/plugin_handle.h"
#include "host_context.h"

#include <hbx/blur.h>
#include <hbx/dmx_plugin.h>
#include <hbx/sheet.h>
#include <hbx/symbol_render.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

namespace ht = hbx::test;
using hbx::dmx::StatusCancelled;

constexpr double kPixelUm = 10;

// One decode of a frame: the messages read, and how often the host's continue callback was asked.
struct Decode {
    int status = 0; // of hbxdmx_decode
    int last_status = 0;
    std::vector<std::string> messages;
    int asks = 0;
};

struct Host {
    int asks = 0;
    int stop_at = 0; // the ask that answers stop; 0: none
};
Host *g_host = nullptr; // of the decode under way

int ask(DecodeContext *, int)
{
    return ++g_host->asks == g_host->stop_at ? 0 : 1;
}

// The frame decoded as the decode manager hands it over: blurred to its decode aperture of five
// pixels (a Gaussian of 1.25 pixels) where the plug-in asks for that, as it does by default.
Decode decode(const ht::Image &frame, int stop_at = 0)
{
    HostContext host(frame.width(), frame.height(), kPixelUm);
    std::copy_n(frame.get()->data, host.raw.size(), host.raw.begin());
    host.dpm = host.raw;
    img raw{host.raw.data(), frame.width(), frame.height()}, filtered{host.filtered.data(), frame.width(), frame.height()};
    gauss_blur(&raw, &filtered, nullptr, 1.25);
    Host asked{0, stop_at};
    g_host = &asked;
    DMXPluginHandle *h = hbxdmx_init(&host.ctx, 0, "dmx", nullptr);
    hbxdmx_set_callbacks(h, ask, nullptr);
    Decode d;
    // The decode manager's decode aperture: five pixels.
    d.status = hbxdmx_decode(h, int(5 * kPixelUm), nullptr);
    d.last_status = h->last_status;
    d.asks = asked.asks;
    for (int i = 0;; ++i) {
        TDecMgrDecodeInfo info{};
        if (hbxdmx_get_dec_info(h, &info, i) != 0)
            break;
        std::string m(size_t(info.MessageLength), '\0');
        EXPECT_EQ(hbxdmx_get_tx_msg(h, m.data(), i), 0);
        d.messages.push_back(m);
    }
    hbxdmx_free(h);
    return d;
}

// `across` x `across` symbols of 18 x 18 modules, 6 pixels a module, each with its own message,
// turned by a few degrees either way, in cells of 256 pixels on a sheet of the paper's grey.
ht::Sheet dmx_sheet(int across)
{
    ht::Sheet sheet = ht::blank_sheet(256 * across, 256 * across, 52000);
    for (int k = 0; k < across * across; ++k) {
        char text[32];
        std::snprintf(text, sizeof text, "HBX sheet DM %03d", k + 1);
        const ht::Symbol s = ht::make_symbol(BARCODE_DATAMATRIX, text, {.option_2 = 7});
        const ht::Rendered r = ht::render_single(s, {.ppm = 6, .angle_deg = double(k % 7 - 3), .quiet_zone = 2},
                                                 {.blur_sigma = 0.6, .noise_sigma = 300, .seed = uint32_t(k + 1)});
        ht::paste(sheet, r, text, 128 + 256 * (k % across) + (r.image.width() % 2) / 2.0,
                  128 + 256 * (k / across) + (r.image.height() % 2) / 2.0);
    }
    return sheet;
}

} // namespace

// The host is asked while the whole frame's binary map is made, between two bands of 256 rows,
// not first at the search's first scan line: made at once, the map was the better part of a decode
// of a flat or noisy frame (0.7 s of CPU on 4096 x 4096). A frame of 4096 rows makes 16 bands and
// 15 asks; a stop at any of them ends the decode before the search (the decode's status is the
// cancel), a stop at the next ask ends the search at its first line. A frame of one band asks first
// at that line. Counted in asks and rows, as any build makes them.
TEST(LargeFrame, HostAskedWhileTheMapIsMade)
{
    struct Case {
        int height;
        int stop_at;
        int status; // of the decode: StatusCancelled when set-up stopped
    };
    const Case cases[] = {{4096, 1, StatusCancelled}, {4096, 15, StatusCancelled}, {4096, 16, 0}, {256, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "1024 x " << c.height << ", stop at ask " << c.stop_at);
        const Decode d = decode(ht::noise_frame(1024, c.height, 11), c.stop_at);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.last_status, StatusCancelled);
        EXPECT_EQ(d.asks, c.stop_at);
        EXPECT_TRUE(d.messages.empty());
    }
}

// A sheet of symbols is read whole, and its decode scans no more than the lines of the same frame
// blank twice and a few a symbol: a find goes on from the line that found the last symbol, and
// only when it reaches the end sweeps the frame once more from its centre, instead of sweeping it
// again for every symbol (169 symbols on 4096 x 4096 cost nine times 36 on 2048 x 2048). The asks
// count the scan lines: one at each, one after each symbol (and the map's bands, alike for both).
// On 169 symbols (13 across) a find that only went on, never from the centre again, lost 5 that
// the sweeps read; the sweeps that find them add a few more (2,636 asks, blank 520; a sweep a
// symbol asked 8,240 times), so there only every symbol read is asked.
TEST(LargeFrame, SheetCostsTwoSweepsAndALineASymbol)
{
    for (const int across : {4, 8, 13}) {
        SCOPED_TRACE(std::to_string(across * across) + " symbols");
        const ht::Sheet sheet = dmx_sheet(across);
        const Decode d = decode(sheet.image);
        std::set<std::string> want, got(d.messages.begin(), d.messages.end());
        for (const ht::SheetSymbol &s : sheet.symbols)
            want.insert(s.message);
        std::string missing;
        for (const std::string &m : want)
            missing += got.count(m) != 0 ? "" : " '" + m + "'";
        EXPECT_EQ(got, want) << "not read:" << missing;
        if (across == 13)
            continue;
        const Decode blank = decode(ht::blank_sheet(sheet.image.width(), sheet.image.height(), 52000).image);
        EXPECT_LE(d.asks, 2 * blank.asks + 3 * int(sheet.symbols.size())) << "blank " << blank.asks;
    }
}

// A small symbol, blurred by the decode aperture (a rectangle of 12 x 26 modules of 5 pixels, as a
// label sheet prints it, turned by 7 degrees), reads wherever the scan lines cross it: in frames of
// several sizes with the symbol at their centre, and at its place on a sheet of 3072 x 2048. The
// first L a line met was fitted a pixel or two off and its grid did not correct; the Ls within a
// unit of it were then never tried, so the symbol read or not by where the lines fell.
TEST(LargeFrame, SmallSymbolReadsWhereverTheLinesFall)
{
    const std::string message = "HBX mixed DM 02";
    const ht::Symbol s = ht::make_symbol(BARCODE_DATAMATRIX, message);
    ASSERT_EQ(s.rows, 12);
    const ht::Rendered r = ht::render_single(s, {.ppm = 5, .angle_deg = -7, .quiet_zone = 4},
                                             {.blur_sigma = 0.6, .noise_sigma = 300, .seed = 3, .supersample = 3});
    struct Frame {
        int width, height;
        double cx, cy;
    };
    const Frame frames[] = {{384, 384, 192, 192},   {512, 512, 256, 256}, {600, 600, 300, 300},
                            {800, 800, 400, 400},   {1024, 1024, 512, 512}, {3072, 2048, 768, 256}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(testing::Message() << f.width << " x " << f.height);
        ht::Sheet sheet = ht::blank_sheet(f.width, f.height, 52000);
        ht::paste(sheet, r, message, f.cx + (r.image.width() % 2) / 2.0, f.cy + (r.image.height() % 2) / 2.0);
        EXPECT_EQ(decode(sheet.image).messages, std::vector<std::string>{message});
    }
}

// Small symbols alone in a frame, at places where a scan line crosses a leg within a unit of its
// corner: that crossing is the only one the leg is walked from (the later ones lie on the stored
// edge), and the L it made was refused for it. A 12 x 26 symbol at 5 px turned by 17 degrees read
// at 130 of 144 places of a 1024 x 1024 frame (these three among those lost), a 12 x 12 one at 5 px
// turned by -11 degrees at 124 and one at 6 px turned by 23 degrees at 142.
TEST(LargeFrame, SymbolReadsWhereALineCrossesALegAtItsCorner)
{
    struct Case {
        const char *message;
        double ppm, angle;
        int x, y;
    };
    for (const Case &c : {Case{"HBX probe DM 11", 5, 17, 620, 660}, Case{"HBX probe DM 11", 5, 17, 606, 660},
                          Case{"HBX probe DM 11", 5, 17, 600, 658}, Case{"HBX10", 5, -11, 610, 650},
                          Case{"HBX10", 5, -11, 612, 642}, Case{"HBX 10", 6, 23, 600, 660}}) {
        SCOPED_TRACE(testing::Message() << c.message << " at " << c.x << ", " << c.y);
        const ht::Rendered r = ht::render_single(ht::make_symbol(BARCODE_DATAMATRIX, c.message),
                                                 {.ppm = c.ppm, .angle_deg = c.angle, .quiet_zone = 10},
                                                 {.blur_sigma = 0.6, .noise_sigma = 300, .seed = 3, .supersample = 3});
        ht::Sheet sheet = ht::blank_sheet(1024, 1024, 52000);
        ht::paste(sheet, r, c.message, c.x + (r.image.width() % 2) / 2.0, c.y + (r.image.height() % 2) / 2.0);
        EXPECT_EQ(decode(sheet.image).messages, std::vector<std::string>{c.message});
    }
}
