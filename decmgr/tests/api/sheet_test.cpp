// Sheets of symbols through the station (the decode manager with its plug-ins), as a print shop's
// sheet inspection sees them: every symbol that reads alone reads among the others, once, and no
// code located but not read lies inside a symbol that was read.
#include "scan_fixture.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <hbx/sheet.h>
#include <hbx/symbol_render.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace decmgr_test;
namespace ht = hbx::test;

constexpr uint16_t kPaper = 52000;
constexpr double kPixelUm = 110; // a module of 330 um at 3 pixels

// What one decode of the sheet gave: how often each symbol's message, the messages of no symbol,
// and the codes located but not read whose middle lies inside a symbol that was.
struct SheetRead {
    std::vector<int> times; // per symbol of the sheet
    std::vector<std::string> wrong;
    int located_in_read = 0;
};

SheetRead decode_sheet(const ht::Sheet &sheet)
{
    SheetRead out;
    out.times.assign(sheet.symbols.size(), 0);
    Handle h;
    EXPECT_EQ(h.status(), 0);
    hand_over(h, *sheet.image.get(), kPixelUm);
    const int codes = hbx_dec_mgr_decode(h, 0);
    std::vector<struct dpoint> located;
    for (int code = 0; code < codes; ++code) {
        TDecMgrDecodeInfo d{};
        EXPECT_EQ(hbx_dec_mgr_get_decode_info(h, &d, code), 0);
        if (d.MessageLength <= 0) {
            if (d.QuadCount > 0) {
                const iquad &q = d.Quads[0];
                located.push_back({(q.p[0].x + q.p[1].x + q.p[2].x + q.p[3].x) / 4.0,
                                   (q.p[0].y + q.p[1].y + q.p[2].y + q.p[3].y) / 4.0});
            }
            continue;
        }
        const std::string m = message_of(h, code);
        const auto at = std::find_if(sheet.symbols.begin(), sheet.symbols.end(),
                                     [&](const ht::SheetSymbol &s) { return s.message == m; });
        if (at == sheet.symbols.end())
            out.wrong.push_back(m);
        else
            ++out.times[size_t(at - sheet.symbols.begin())];
    }
    for (const struct dpoint &p : located)
        for (size_t k = 0; k < sheet.symbols.size(); ++k)
            out.located_in_read += out.times[k] > 0 && sheet.symbols[k].contains(p.x, p.y);
    return out;
}

// Symbols rendered without a quiet zone of their own, each pasted `gap` pixels after the one
// before, along a row (beside) or down a column.
ht::Sheet row_of(int zint_barcode, const std::vector<std::string> &data, int gap, bool beside, int width, int height)
{
    ht::Sheet sheet = ht::blank_sheet(width, height, kPaper);
    double x = 20, y = 20;
    for (const std::string &d : data) {
        const ht::Symbol s = ht::make_symbol(zint_barcode, d);
        const ht::Rendered r = ht::render_single(
            s, {.ppm = 3, .quiet_zone = 0}, {.blur_sigma = 0.6, .noise_sigma = 300, .seed = 3, .supersample = 3}, 0);
        ht::paste(sheet, r, d, x + r.image.width() / 2.0, y + r.image.height() / 2.0);
        (beside ? x : y) += (beside ? r.image.width() : r.image.height()) + gap;
    }
    return sheet;
}

} // namespace

// MicroPDF417 symbols of 3 px a module a few pixels apart (their quiet zone is one module): side by
// side at 6 to 12 px neither read, as the lines along the rows of pixels run across both and were
// judged in the gap between them, and two reads whose outlines met over a pixel counted as one.
TEST(Sheets, MicroPdf417AFewPixelsApartEachReadOnce)
{
    struct Case {
        int gap;
        bool beside;
        int count;
    };
    for (const Case c : {Case{6, true, 2}, Case{9, true, 3}, Case{12, true, 2}, Case{24, true, 2}, Case{6, false, 3}}) {
        SCOPED_TRACE(testing::Message() << c.count << " symbols " << c.gap << " px apart, "
                                        << (c.beside ? "side by side" : "one above the other"));
        std::vector<std::string> data;
        for (int k = 0; k < c.count; ++k)
            data.push_back("MPDF-0" + std::to_string(k + 1));
        const int width = c.beside ? 1024 : 400, height = c.beside ? 160 : 240;
        for (const std::string &d : data)
            ASSERT_EQ(decode_sheet(row_of(BARCODE_MICROPDF417, {d}, c.gap, c.beside, width, height)).times,
                      std::vector<int>{1}) << d << " alone";
        const SheetRead r = decode_sheet(row_of(BARCODE_MICROPDF417, data, c.gap, c.beside, width, height));
        EXPECT_EQ(r.times, std::vector<int>(size_t(c.count), 1));
        EXPECT_EQ(r.wrong, std::vector<std::string>{});
        EXPECT_EQ(r.located_in_read, 0);
    }
}
