// Decoding through the exported interface, driven by a C caller as the application drives it: every
// symbol of a frame becomes a code with its exact message, names and outline, reported once.
#include "c_caller.h"
#include "scan_fixture.h"
#include "script_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace decmgr_test;

int32_t count_asks(void *user)
{
    ++*static_cast<int *>(user);
    return 1;
}

const c_code *by_message(const c_decode_run &run, const std::string &message)
{
    for (int i = 0; i < run.result && i < C_CALLER_MAX_CODES; ++i)
        if (run.codes[i].message_status == 0 && message == run.codes[i].message)
            return &run.codes[i];
    return nullptr;
}

// Kind (the plug-in that found it), family and sub-symbology of each code: a GS1 Data Matrix has FNC1
// first (2), a plain one 1; a plain QR Code reports its AIM modifier 1 ("2005").
TEST(Decode, EverySymbolOfTheFrameBecomesOneCode)
{
    const ThreeSymbols scene;
    Handle h;
    ASSERT_EQ(h.status(), 0);
    const hbxr_info info = reader_info(1280, 960);
    c_decode_run run{};
    c_decode(h, scene.image().data, &info, 0, &run);

    ASSERT_EQ(run.result, 3);
    EXPECT_EQ(run.locate_calls, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run.located[i], i); // one call per code, in index order
    struct Expect {
        const char *message;
        int kind, family, sub_type;
    };
    const Expect expected[] = {
        {ThreeSymbols::kGs1Message, HBX_DEC_MGR_KIND_DATAMATRIX, 1, 2},
        {ThreeSymbols::kBackslashMessage, HBX_DEC_MGR_KIND_DATAMATRIX, 1, 1},
        {ThreeSymbols::kQr, HBX_DEC_MGR_KIND_QR, 0, 1},
    };
    for (const Expect &e : expected) {
        SCOPED_TRACE(e.message);
        const c_code *c = by_message(run, e.message);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->info.Kind, e.kind);
        EXPECT_EQ(c->info.Family, e.family);
        EXPECT_EQ(c->info.SubType, e.sub_type);
        EXPECT_EQ(c->info.MessageLength, int(std::string(e.message).size()));
        // An outline the locate callback gave is the code's first quad (the callback numbers the
        // codes as found, the decode's end by place).
        ASSERT_EQ(c->info.QuadCount, 1);
        EXPECT_TRUE(std::any_of(run.outlines, run.outlines + run.locate_calls, [&](const iquad &q) {
            return std::equal(q.p, q.p + 4, c->info.Quads[0].p,
                              [](const ipoint &a, const ipoint &b) { return a.x == b.x && a.y == b.y; });
        }));
        // Seven pixels of 25 micrometres per module: the aperture recommended for 175 micrometres.
        EXPECT_NEAR(c->info.ModuleSize, 175, 15);
        EXPECT_EQ(c->info.RecommendedAperture, 75);
        EXPECT_EQ(c->info.DpmReference, 0.0);
        EXPECT_GT(c->info.DecodeTime, 0);
    }
}

// The continue callback answering 0 once a code was located stops the whole decode there.
TEST(Decode, StopsWhenTheContinueCallbackSaysSo)
{
    const ThreeSymbols scene;
    Handle h;
    const hbxr_info info = reader_info(1280, 960);
    c_decode_run run{};
    run.stop_after = 1;
    c_decode(h, scene.image().data, &info, 0, &run);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.locate_calls, 1);
    EXPECT_EQ(run.codes[0].message_status, 0);
}

// A reader record is held to what a scan keeps where it enters: a pixel size that is none (NaN, 0,
// -5) or beyond any camera (1e300), a base aperture beyond any aperture (999999, 1e300), no grey
// levels to measure between, or a calibration time before 1970 is refused with nothing changed. Such
// records read no code, or graded at the aperture INT_MIN, and only a later save refused the scan.
// The frame is blurred to the decode aperture for the Data Matrix decode in bands of 256 rows, the
// host asked between two (at once, the blur took half a second of CPU on 4096 x 4096 unasked). A
// blank frame's blur changes nothing that the plug-ins read, so its decode with the blur asks once
// for each band but the first more than its decode without ("blurring=0"): 15 for 4096 rows.
TEST(Decode, HostAskedWhileTheFrameIsBlurred)
{
    const TempDir dir("decmgr-blur-bands");
    std::vector<uint16_t> blank(size_t(1024) * 4096, 40000);
    const img im{blank.data(), 1024, 4096};
    int asks[2] = {0, 0};
    for (const int blurring : {0, 1}) {
        write_file(dir.path() / "decode.ini", "[dmx]\nblurring=" + std::to_string(blurring) + "\n");
        Handle h((dir.path() / "decode.ini").c_str());
        ASSERT_EQ(h.status(), 0);
        hand_over(h, im);
        ASSERT_EQ(hbx_dec_mgr_set_continue_callback(h, count_asks, &asks[blurring]), 0);
        EXPECT_EQ(hbx_dec_mgr_decode(h, 0), 0);
    }
    EXPECT_EQ(asks[1] - asks[0], 15);
}

TEST(Decode, ReaderRecordsOutsideWhatAScanKeepsAreRefused)
{
    const ThreeSymbols scene;
    Handle h;
    hand_over(h, scene.image());
    const struct {
        const char *what;
        void (*change)(hbxr_info &);
    } cases[] = {
        {"pixel size NaN", [](hbxr_info &r) { r.pixel_size = std::nan(""); }},
        {"pixel size 0", [](hbxr_info &r) { r.pixel_size = 0; }},
        {"pixel size -5", [](hbxr_info &r) { r.pixel_size = -5; }},
        {"pixel size 1e300", [](hbxr_info &r) { r.pixel_size = 1e300; }},
        {"base aperture 999999", [](hbxr_info &r) { r.base_aperture = 999999; }},
        {"base aperture 1e300", [](hbxr_info &r) { r.base_aperture = 1e300; }},
        {"base aperture -1", [](hbxr_info &r) { r.base_aperture = -1; }},
        {"grey levels", [](hbxr_info &r) { r.pixel_min = r.pixel_max = 0; }},
        {"factory time", [](hbxr_info &r) { r.factory_time = -1; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hbxr_info bad = reader_info(640, 480);
        c.change(bad);
        EXPECT_EQ(hbx_dec_mgr_set_reader(h, &bad), HBX_DEC_MGR_EINVAL);
        // The scan stays as it was: its record, and its image to decode.
        hbxr_info kept{};
        ASSERT_EQ(hbx_dec_mgr_get_reader(h, &kept), 0);
        EXPECT_EQ(kept.width, 1280);
        EXPECT_EQ(kept.pixel_size, 25);
        EXPECT_EQ(kept.base_aperture, 0);
    }
    EXPECT_EQ(hbx_dec_mgr_decode(h, 0), 3);
}

// Without an image there is nothing to decode: "Image not valid", also after a reader record of no
// size; a frame with no symbol gives no code.
TEST(Decode, NeedsAnImage)
{
    Handle h;
    EXPECT_EQ(hbx_dec_mgr_decode(h, 0), HBX_DEC_MGR_ENOIMG);
    EXPECT_EQ(hbx_dec_mgr_decode_dpm(h, 0), HBX_DEC_MGR_ENOIMG);
    hbxr_info none = reader_info(0, 0);
    ASSERT_EQ(hbx_dec_mgr_set_reader(h, &none), 0);
    uint32_t count = 7;
    EXPECT_EQ(hbx_dec_mgr_get_image(h, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(hbx_dec_mgr_decode(h, 0), HBX_DEC_MGR_ENOIMG);
    // A damaged record asking for gigabytes is refused; the image stays as it was.
    const hbxr_info huge = reader_info(65535, 65535);
    EXPECT_EQ(hbx_dec_mgr_set_reader(h, &huge), HBX_DEC_MGR_EINVAL);
    EXPECT_EQ(hbx_dec_mgr_get_image(h, &count), nullptr);

    const hbxr_info blank = reader_info(320, 240);
    ASSERT_EQ(hbx_dec_mgr_set_reader(h, &blank), 0);
    uint16_t *px = hbx_dec_mgr_get_image(h, &count);
    ASSERT_NE(px, nullptr);
    std::fill(px, px + count, uint16_t(40000));
    EXPECT_EQ(hbx_dec_mgr_decode(h, 0), 0);
    EXPECT_EQ(hbx_dec_mgr_get_decode_info(h, nullptr, 0), HBX_DEC_MGR_EINVAL);
    TDecMgrDecodeInfo d{};
    EXPECT_EQ(hbx_dec_mgr_get_decode_info(h, &d, 0), HBX_DEC_MGR_EINVAL);
}

// The message is copied only into a buffer that holds it and its terminator; a short buffer is
// refused untouched. Code at point: (sub << 10) | code inside an outline, -1 outside.
TEST(Decode, BuffersAreCheckedAndPointsFindTheirCode)
{
    const ThreeSymbols scene;
    Handle h;
    hand_over(h, scene.image());
    ASSERT_EQ(hbx_dec_mgr_decode(h, 0), 3);
    for (int code = 0; code < 3; ++code) {
        TDecMgrDecodeInfo d{};
        ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, code), 0);
        std::string buf(size_t(d.MessageLength) + 8, '#');
        EXPECT_EQ(hbx_dec_mgr_get_transmitted_msg(h, buf.data(), d.MessageLength, code), HBX_DEC_MGR_EINVAL);
        EXPECT_EQ(buf, std::string(buf.size(), '#'));
        EXPECT_EQ(hbx_dec_mgr_get_transmitted_msg(h, buf.data(), d.MessageLength + 1, code), 0);
        EXPECT_EQ(buf[size_t(d.MessageLength)], '\0');
        EXPECT_EQ(buf[size_t(d.MessageLength) + 1], '#');

        // The centre of the outline.
        ipoint centre{0, 0};
        for (const ipoint &p : d.Quads[0].p)
            centre.x += p.x / 4, centre.y += p.y / 4;
        EXPECT_EQ(hbx_dec_mgr_get_code_at_point(h, &centre), (0 << 10) | code);
    }
    const ipoint corner{2, 2};
    EXPECT_EQ(hbx_dec_mgr_get_code_at_point(h, &corner), -1);
    EXPECT_EQ(hbx_dec_mgr_get_transmitted_msg(h, nullptr, 100, 0), HBX_DEC_MGR_EINVAL);
    char one[64];
    EXPECT_EQ(hbx_dec_mgr_get_transmitted_msg(h, one, 64, 3), HBX_DEC_MGR_EINVAL);

    // A new reader record is a new image: the codes go with the old one.
    const hbxr_info info = reader_info(640, 480);
    ASSERT_EQ(hbx_dec_mgr_set_reader(h, &info), 0);
    EXPECT_EQ(hbx_dec_mgr_get_transmitted_msg(h, one, 64, 0), HBX_DEC_MGR_EINVAL);
}

// Two handles decode and grade on two threads at once; each gets its own frame's codes and grades.
TEST(Decode, TwoHandlesOnTwoThreads)
{
    const ThreeSymbols scene;
    auto run = [&](int *codes, double *lowest) {
        Handle h;
        hand_over(h, scene.image());
        *codes = hbx_dec_mgr_decode(h, 0);
        *lowest = 4;
        for (int i = 0; i < *codes; ++i) {
            TDecMgrVerificationInfo v{};
            hbx_dec_mgr_verify(h, i, 75);
            hbx_dec_mgr_get_verification_info(h, &v, i);
            *lowest = std::min(*lowest, v.Grade);
        }
    };
    int codes[2] = {0, 0};
    double lowest[2] = {0, 0};
    std::thread other(run, &codes[1], &lowest[1]);
    run(&codes[0], &lowest[0]);
    other.join();
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(codes[k], 3);
        EXPECT_GE(lowest[k], 3.5);
    }
}

// The QR quiet zone is the one option; it takes 1..4 modules. Everything else is refused.
TEST(Decode, OnlyTheQrQuietZoneIsAnOption)
{
    Handle h;
    EXPECT_EQ(hbx_dec_mgr_set_option(h, "qr", "qz_size", "1"), 0);
    EXPECT_EQ(hbx_dec_mgr_set_option(h, "qr", "qz_size", "4"), 0);
    const char *refused[][3] = {{"qr", "qz_size", "0"},   {"qr", "qz_size", "5"},  {"qr", "qz_size", "1x"},
                                {"qr", "qz_size", ""},    {"qr", "edge_threshold1", "1"},
                                {"dmx", "qz_size", "1"}, {"QR", "qz_size", "1"}};
    for (const auto &r : refused)
        EXPECT_EQ(hbx_dec_mgr_set_option(h, r[0], r[1], r[2]), HBX_DEC_MGR_EINVAL) << r[0] << " " << r[1] << " " << r[2];
    EXPECT_EQ(hbx_dec_mgr_set_option(h, "qr", nullptr, "1"), HBX_DEC_MGR_EINVAL);
    EXPECT_EQ(hbx_dec_mgr_set_option(nullptr, "qr", "qz_size", "1"), HBX_DEC_MGR_EINVAL);
}

} // namespace
