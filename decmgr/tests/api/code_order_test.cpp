// The order of a decode's codes: the same frame numbers its codes the same way every time, on one
// handle decoded again, on a new handle, and on two handles decoding on two threads at once (a code's
// number names it on screen, in the report mode and in report and scan file names).
#include "scan_fixture.h"

#include <gtest/gtest.h>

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

// A label of several kinds of symbol, on a 3 x 3 grid, each kind twice or more.
ht::Rendered mixed_label()
{
    struct Item {
        int barcode;
        const char *data;
        double ppm;
    };
    static const Item items[] = {
        {BARCODE_DATAMATRIX, "ORDER DM 1", 6}, {BARCODE_QRCODE, "ORDER QR 1", 5}, {BARCODE_EANX, "501234567890", 3},
        {BARCODE_CODE128, "ORDER 128 A", 3},   {BARCODE_DATAMATRIX, "ORDER DM 2", 6}, {BARCODE_QRCODE, "ORDER QR 2", 5},
        {BARCODE_EANX, "400638133393", 3},      {BARCODE_CODE128, "ORDER 128 B", 3}, {BARCODE_DATAMATRIX, "ORDER DM 3", 6},
    };
    std::vector<ht::Symbol> symbols;
    for (const Item &it : items)
        symbols.push_back(ht::make_symbol(it.barcode, it.data));
    std::vector<std::pair<const ht::Symbol *, ht::Placement>> placed;
    for (size_t i = 0; i < symbols.size(); ++i) {
        ht::Placement p;
        p.ppm = items[i].ppm;
        p.cx = 260 + 420 * int(i % 3);
        p.cy = 200 + 300 * int(i / 3);
        placed.emplace_back(&symbols[i], p);
    }
    ht::Scene scene;
    scene.width = 1400;
    scene.height = 1000;
    scene.blur_sigma = 0.6;
    scene.supersample = 3;
    return ht::render(scene, placed);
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
