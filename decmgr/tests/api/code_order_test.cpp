// The order of a decode's codes: the same frame numbers its codes the same way every time, on one
// handle decoded again, on a new handle, and on two handles decoding on two threads at once (a code's
// number names it on screen, in the report mode and in report and scan file names).
#include "scan_fixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace decmgr_test;

// Every code of one decode of h: its family and message (empty when only located).
std::vector<std::string> codes_of(void *h)
{
    std::vector<std::string> out;
    const int n = hbx_dec_mgr_decode(h, 0);
    for (int i = 0; i < n; ++i) {
        TDecMgrDecodeInfo d{};
        EXPECT_EQ(hbx_dec_mgr_get_decode_info(h, &d, i), 0);
        out.push_back(std::to_string(d.Family) + ":" + (d.MessageLength > 0 ? message_of(h, i) : std::string()));
    }
    return out;
}

// A label of several kinds of symbol on a 3 x 3 grid, each kind twice or more, in reading order.
struct Item {
    int barcode;
    const char *data;
    double ppm;
    int dy; // off its row's line, within half the smallest symbol's height
};
const Item kItems[] = {
    {BARCODE_DATAMATRIX, "ORDER DM 1", 6, 18}, {BARCODE_QRCODE, "ORDER QR 1", 5, -15}, {BARCODE_EANX, "501234567890", 3, 0},
    {BARCODE_CODE128, "C128 A", 3, -20},  {BARCODE_DATAMATRIX, "ORDER DM 2", 6, 10}, {BARCODE_QRCODE, "ORDER QR 2", 5, 20},
    {BARCODE_EANX, "400638133393", 3, 5},       {BARCODE_CODE128, "C128 B", 3, -18}, {BARCODE_DATAMATRIX, "ORDER DM 3", 6, 12},
};

// The label drawn as a scan sees it: moved by (dx, dy) pixels, with the noise of its own frame.
ht::Rendered mixed_label(int dx = 0, int dy = 0, double noise = 0, uint32_t seed = 1)
{
    std::vector<ht::Symbol> symbols;
    for (const Item &it : kItems)
        symbols.push_back(ht::make_symbol(it.barcode, it.data));
    std::vector<std::pair<const ht::Symbol *, ht::Placement>> placed;
    for (size_t i = 0; i < symbols.size(); ++i) {
        ht::Placement p;
        p.ppm = kItems[i].ppm;
        p.cx = 260 + 420 * int(i % 3) + dx;
        p.cy = 200 + 300 * int(i / 3) + kItems[i].dy + dy;
        placed.emplace_back(&symbols[i], p);
    }
    ht::Scene scene;
    scene.width = 1400;
    scene.height = 1000;
    scene.blur_sigma = 0.6;
    scene.noise_sigma = noise;
    scene.seed = seed;
    scene.supersample = 3;
    return ht::render(scene, placed);
}

// Every scan of a label is another frame: its noise, and where it lies, change a little. Its codes
// come in reading order every time, rows from the top (centres a little off their row's line are in
// it) and each from the left, whatever kind each is and whichever plug-in found it first.
TEST(CodeOrder, EveryScanOfALabelGivesItsCodesInReadingOrder)
{
    const struct {
        int dx, dy;
        uint32_t seed;
    } scans[] = {{0, 0, 1}, {3, -2, 2}, {-4, 5, 3}};
    for (const auto &scan : scans) {
        SCOPED_TRACE("moved " + std::to_string(scan.dx) + "," + std::to_string(scan.dy) + ", noise seed " +
                     std::to_string(scan.seed));
        const ht::Rendered r = mixed_label(scan.dx, scan.dy, 400, scan.seed);
        Handle h;
        hand_over(h, *r.image.get(), 25);
        const int n = hbx_dec_mgr_decode(h, 0);
        ASSERT_EQ(n, int(std::size(kItems)));
        for (int i = 0; i < n; ++i) {
            TDecMgrDecodeInfo d{};
            ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, i), 0);
            ASSERT_GT(d.MessageLength, 0) << "code " << i;
            // An EAN's message ends in its check digit.
            EXPECT_EQ(message_of(h, i).rfind(kItems[i].data, 0), 0u) << "code " << i << ": " << message_of(h, i);
        }
    }
}

TEST(CodeOrder, TheSameFrameGivesItsCodesInTheSameOrder)
{
    const ht::Rendered r = mixed_label();
    const img &frame = *r.image.get();
    Handle h;
    ASSERT_EQ(h.status(), 0);
    hand_over(h, frame, 25);
    const std::vector<std::string> first = codes_of(h);
    ASSERT_GE(first.size(), 9u);
    for (int again = 0; again < 3; ++again)
        EXPECT_EQ(codes_of(h), first) << "decoded again, time " << again;
    {
        Handle fresh;
        hand_over(fresh, frame, 25);
        EXPECT_EQ(codes_of(fresh), first) << "on a new handle";
    }
    for (int round = 0; round < 2; ++round) {
        std::vector<std::string> got[2];
        std::thread others[2];
        for (int t = 0; t < 2; ++t)
            others[t] = std::thread([&frame, &got, t] {
                Handle own;
                hand_over(own, frame, 25);
                got[t] = codes_of(own);
            });
        for (std::thread &t : others)
            t.join();
        EXPECT_EQ(got[0], first) << "first thread, round " << round;
        EXPECT_EQ(got[1], first) << "second thread, round " << round;
    }
}

} // namespace
