// GS1 DataBar Expanded symbols from printers that write a numeric latch after an FNC1 of the
// alphanumeric or ISO/IEC 646 set (zint never does: the symbols are drawn from their data
// characters), found and read through the exports: the message they hold, or none where their
// general-purpose field cannot be decoded.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <hbx/databar_expanded.h>

#include "finder_host.h"

namespace ht = hbx::test;
using namespace lftest;

namespace {

// A DataBar Expanded of method 00 (no fixed fields) holding `field`, which ends in numeric mode,
// padded as an encoder pads: the latch 0000, then 00100 repeated.
ht::Symbol general_field_symbol(const std::string &field)
{
    const size_t bits = 5 + field.size();
    const size_t chars = (bits + 11) / 12;
    std::string pad = bits % 12 == 0 ? "" : "0000";
    while (pad.size() < 12 * chars - bits)
        pad += "00100";
    pad.resize(12 * chars - bits);
    // Linkage 0, method 00, and the variable-length field: whether the symbol characters (the check
    // character too) are odd in number, and more than 14.
    const std::string header = "000" + std::string((chars + 1) % 2 ? "1" : "0") + (chars + 1 > 14 ? "1" : "0");
    return ht::databar_expanded_symbol(ht::databar_expanded_chars(header + field + pad));
}

// Latches of the general-purpose field: numeric to alphanumeric, alphanumeric to ISO/IEC 646, and
// either back to numeric.
const std::string kToAlnum = "0000", kToIso = "00100", kToNumeric = "000";

struct Symbol {
    const char *what;
    std::string field;
    const char *message; // nullptr: none
};

const std::vector<Symbol> &symbols()
{
    using ht::gs1_numeric, ht::gs1_text;
    const std::string ab = gs1_numeric("10") + kToAlnum + gs1_text("ABF");
    static const std::vector<Symbol> s{
        {"10123456A1234A, latch, 15991231",
         gs1_numeric("10123456") + kToAlnum + gs1_text("A1234AF") + kToNumeric + gs1_numeric("15991231"),
         "10123456A1234A\\115991231"},
        {"1012A, latch, 422123, 21123456, 423012",
         gs1_numeric("1012") + kToAlnum + gs1_text("AF") + kToNumeric + gs1_numeric("422123F21123456F423012"),
         "1012A\\1422123\\121123456\\1423012"},
        {"10AB, latch, 8004 (read as 04 without the latch)", ab + kToNumeric + gs1_numeric("800412345678"),
         "10AB\\1800412345678"},
        {"21ab1 in ISO/IEC 646, latch, 901234",
         gs1_numeric("21") + kToAlnum + kToIso + gs1_text("ab1F", true) + kToNumeric + gs1_numeric("901234"),
         "21ab1\\1901234"},
        {"10AB, a latch before a latch: no message",
         ab + kToNumeric + kToAlnum + gs1_text("CD") + kToNumeric + gs1_numeric("1234"), nullptr},
    };
    return s;
}

} // namespace

// Each symbol at 3 to 5 pixels a module (X 330 um), turned by -5 to 7 degrees, blurred and noisy:
// one entry, with the symbol's message or none.
TEST(ExpandedLatch, ReadThroughTheFinder)
{
    struct View {
        double ppm, angle;
    };
    const View views[] = {{3, 0}, {3.5, -5}, {4, 7}, {5, 3}};
    uint32_t seed = 0;
    for (const Symbol &s : symbols()) {
        const ht::Symbol symbol = general_field_symbol(s.field);
        for (const View &v : views) {
            SCOPED_TRACE(std::string(s.what) + " at " + std::to_string(v.ppm) + " px a module, " +
                         std::to_string(v.angle) + " degrees");
            default_settings();
            ht::Placement p;
            p.ppm = v.ppm;
            p.angle_deg = v.angle;
            p.quiet_zone = 12;
            ht::Scene sc;
            sc.blur_sigma = 0.2 * v.ppm;
            sc.noise_sigma = 500;
            sc.seed = ++seed;
            sc.supersample = 3;
            const ht::Rendered r = ht::render_single(symbol, p, sc, 6);
            Results res(8);
            find(res, r.image.get(), 330 / v.ppm);
            std::vector<std::string> messages;
            for (int i = 0; i < res.count; ++i)
                if (const std::string m = message_of(res.entries[size_t(i)]); !m.empty())
                    messages.push_back(m);
            if (s.message != nullptr)
                EXPECT_EQ(messages, std::vector<std::string>{s.message});
            else
                EXPECT_TRUE(messages.empty()) << messages.front();
        }
    }
}
