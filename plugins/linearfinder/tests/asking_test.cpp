// How long a search goes without asking its host whether to go on: the host's cancel waits that
// long. Counted in scan lines decoded between two asks, which no build changes.
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <zint.h>

#include <hbx/linear_finder_entry.hpp>

#include "finder.h"
#include "finder_host.h"
#include "sheets.h"

namespace lf = hbx::linear_finder;
namespace ht = hbx::test;

namespace {

// A host that counts its asks and the scan lines decoded between two of them, and answers stop
// from ask `stop_at` on (0: never).
struct Host {
    hbxl_settings settings{};
    lf::ScanMemo memo;
    int asks = 0, stop_at = 0;
    long lines_at_ask = 0, most_between = 0;

    Host()
    {
        lf::read_linear_settings(settings, nullptr, "linear");
        settings.continue_cb = &Host::ask;
        settings.continue_user = this;
    }
    void mark()
    {
        most_between = std::max(most_between, memo.counts.decoded - lines_at_ask);
        lines_at_ask = memo.counts.decoded;
    }
    static int ask(void *user)
    {
        auto *h = static_cast<Host *>(user);
        h->mark();
        return ++h->asks >= h->stop_at && h->stop_at > 0 ? 0 : 1;
    }
};

struct Entry {
    hbx_linear_find_result e{};
    ~Entry() { hbx::free_linear_entry(e); }
};

// The station's PDF417 sample symbol, and a segment along the first bar of its start pattern.
struct Pdf417 {
    ht::Symbol symbol = ht::make_symbol(BARCODE_PDF417, "HBX station sample: PDF417", {.option_1 = 2});
    ht::Rendered r = ht::render_single(symbol, {.ppm = 7, .angle_deg = 2, .quiet_zone = 4},
                                       linear_sheets::symbol_scene(), 20);

    lf::Segment first_bar() const
    {
        const ht::Geometry &g = r.geometry[0];
        const struct dpoint top = g.to_image(1, 0.1 * g.height), bottom = g.to_image(1, 0.9 * g.height);
        lf::Segment s;
        s.x0 = top.x, s.y0 = top.y, s.x1 = bottom.x, s.y1 = bottom.y;
        s.length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
        return s;
    }
    lf::Search search(Host &host) const
    {
        lf::Search in;
        in.image = r.image.get();
        in.pixel_size = 15;
        in.bounds = iquad{{{0, 0}, {r.image.width(), 0}, {r.image.width(), r.image.height()}, {0, r.image.height()}}};
        in.memo = &host.memo;
        in.host = &host.settings;
        return in;
    }
};

} // namespace

// A PDF417 symbol is read along its rows with up to 271 lines, its bars' heights measured along
// them first: the host is asked between those lines, not only before the candidate. Told to stop,
// the candidate ends there, decoding no further line and asking no more. Told to stop once its
// rows gave the message, as its lines are read again into the result, it keeps the symbol whole.
TEST(Asking, BetweenTheLinesOfOnePdf417Candidate)
{
    lftest::default_settings(); // the linear decoding library initialised
    const Pdf417 pdf;
    int all_asks = 0;
    {
        Host host;
        const lf::Search in = pdf.search(host);
        Entry entry;
        ASSERT_EQ(lf::decode_candidate(in, entry.e, pdf.first_bar(), 0, true, host.settings.scan), 0);
        host.mark();
        EXPECT_GE(host.memo.counts.decoded, 10);
        EXPECT_LE(host.most_between, 2) << host.asks << " asks over " << host.memo.counts.decoded << " lines";
        ASSERT_EQ(hbx_linear_msglen(entry.e.polyscan), int(std::string("HBX station sample: PDF417").size()));
        all_asks = host.asks;
    }
    {
        Host host;
        host.stop_at = all_asks;
        const lf::Search in = pdf.search(host);
        Entry entry;
        EXPECT_EQ(lf::decode_candidate(in, entry.e, pdf.first_bar(), 0, true, host.settings.scan), 0);
        EXPECT_TRUE(in.stopped);
        EXPECT_EQ(host.asks, all_asks);
        EXPECT_EQ(hbx_linear_msglen(entry.e.polyscan), int(std::string("HBX station sample: PDF417").size()));
    }
    Host host;
    host.stop_at = 6;
    const lf::Search in = pdf.search(host);
    Entry entry;
    EXPECT_EQ(lf::decode_candidate(in, entry.e, pdf.first_bar(), 0, true, host.settings.scan), -1);
    const long at_stop = host.lines_at_ask;
    EXPECT_TRUE(in.stopped);
    EXPECT_EQ(host.asks, 6);
    EXPECT_EQ(host.memo.counts.decoded, at_stop);
}
