// A verification the host stops: with its continue callback set around hbx_dec_mgr_verify, each
// stage of a code's verification asks it (the blur to the aperture, the Data Matrix plug-in's
// decode of the symbol, each grading line), and a stop answered at any ask leaves the code not
// graded, saying so, with nothing of the stages that ran.
#include "scan_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace decmgr_test;

// Counts the asks and answers stop at ask `stop_at` (0: never).
struct Asks {
    int stop_at = 0;
    int count = 0;
    static int32_t ask(void *user)
    {
        auto *a = static_cast<Asks *>(user);
        return ++a->count == a->stop_at ? 0 : 1;
    }
};

// Code 0 of h verified at aperture_um with the callback set around the call, as a host does.
TDecMgrVerificationInfo verify_asked(void *h, int aperture_um, Asks &asks)
{
    EXPECT_EQ(hbx_dec_mgr_set_continue_callback(h, Asks::ask, &asks), 0);
    EXPECT_EQ(hbx_dec_mgr_verify(h, 0, aperture_um), 0);
    EXPECT_EQ(hbx_dec_mgr_set_continue_callback(h, nullptr, nullptr), 0);
    TDecMgrVerificationInfo v{};
    EXPECT_EQ(hbx_dec_mgr_get_verification_info(h, &v, 0), 0);
    return v;
}

struct Case {
    const char *what;
    int symbology;
    std::string data;
    ht::SymbolOptions options;
    int ppm;
    // Asks a whole verification makes at least: its Data Matrix regions searched, its grading lines.
    int least_asks;
};

} // namespace

TEST(VerifyStop, EveryStageAsksAndAStopLeavesTheCodeNotGraded)
{
    const Case cases[] = {
        // 4 x 4 data regions, each searched on its own.
        {"Data Matrix 64 x 64", BARCODE_DATAMATRIX, ht::lot_text(200), {.option_2 = 16}, 6, 16},
        {"QR Code", BARCODE_QRCODE, ht::lot_text(100), {}, 6, 1},
        // Ten lines, each asked before.
        {"Code 128", BARCODE_CODE128, "LOT-4711-0042", {}, 4, 10},
        // A line through every row of its 24.
        {"PDF417", BARCODE_PDF417, ht::lot_text(120), {.option_2 = 4}, 3, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ht::Scene scene;
        scene.blur_sigma = 0.6, scene.noise_sigma = 300, scene.supersample = 2;
        ht::Placement p;
        p.ppm = c.ppm, p.quiet_zone = 10;
        const ht::Symbol s = ht::make_symbol(c.symbology, c.data, c.options);
        if (c.symbology == BARCODE_PDF417) {
            ASSERT_EQ(s.rows, 24) << "rows a line each";
        }
        const ht::Rendered r = ht::render_single(s, p, scene, 20);
        Handle h;
        hand_over(h, *r.image.get());
        ASSERT_EQ(hbx_dec_mgr_decode(h, 0), 1);
        TDecMgrDecodeInfo d{};
        ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, 0), 0);
        ASSERT_GT(d.MessageLength, 0);
        const int aperture = d.RecommendedAperture > 0 ? d.RecommendedAperture : 100;

        Asks full;
        const TDecMgrVerificationInfo graded = verify_asked(h, aperture, full);
        ASSERT_EQ(graded.Graded, 1);
        EXPECT_GE(full.count, c.least_asks);
        const size_t params = params_of(h, 0).size();
        ASSERT_GT(params, 1u);

        // Stopped at the first ask, within, and at the last: asked no more, and not graded, with the
        // one parameter that says why, whatever a graded verification left before.
        for (const int stop_at : {1, (full.count + 1) / 2, full.count}) {
            SCOPED_TRACE(testing::Message() << "stopped at ask " << stop_at << " of " << full.count);
            Asks stop{stop_at};
            const TDecMgrVerificationInfo v = verify_asked(h, aperture, stop);
            EXPECT_EQ(stop.count, stop_at);
            EXPECT_EQ(v.Graded, 0);
            EXPECT_EQ(v.Grade, -1.0);
            EXPECT_EQ(v.FailReason, hbx_status_fail);
            const auto list = params_of(h, 0);
            ASSERT_EQ(list.size(), 1u);
            const hbx_param &why = list[0].param;
            EXPECT_EQ(why.id, hbx_param_scan_info);
            EXPECT_EQ(list[0].category, hbx_category_details);
            ASSERT_EQ(why.kind, hbx_kind_string);
            EXPECT_EQ(std::string(why.p.string.text, size_t(why.p.string.length)), "Not graded: stopped");
            EXPECT_EQ(why.valid, 0);
        }

        // The stop is not kept: verified again, the code is graded as before, asking as often.
        Asks again;
        const TDecMgrVerificationInfo regraded = verify_asked(h, aperture, again);
        EXPECT_EQ(regraded.Graded, 1);
        EXPECT_EQ(regraded.Grade, graded.Grade);
        EXPECT_EQ(again.count, full.count);
        EXPECT_EQ(params_of(h, 0).size(), params);
    }
}
