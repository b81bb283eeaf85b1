// Two handles decode and verify two different images on two threads at once and get exactly what
// each gets alone: no decode state is shared between handles.
#include "core/plugin_handle.h"

#include <hbx/symbol_render.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <array>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Outcome {
    std::vector<std::string> messages;
    std::vector<std::array<int32_t, 8>> outlines;
    std::vector<double> overall;
    std::vector<std::vector<double>> iso; // value and grade of every slot

    bool operator==(const Outcome &) const = default;
};

struct Job {
    hbx::test::Rendered image;
    hbxr_info info{};
    std::string message;
};

Job makeJob(const std::string &message, int size, double angle, double ppm)
{
    const hbx::test::Symbol s = hbx::test::make_symbol(BARCODE_DATAMATRIX, message, {.option_2 = size});
    hbx::test::Placement p;
    p.ppm = ppm;
    p.angle_deg = angle;
    hbx::test::Scene scene;
    scene.blur_sigma = 0.6;
    scene.noise_sigma = 300;
    scene.supersample = 4;
    Job j{hbx::test::render_single(s, p, scene, 20), {}, message};
    j.info.width = uint16_t(j.image.image.width());
    j.info.height = uint16_t(j.image.image.height());
    j.info.pixel_size = 10;
    j.info.pixel_max = 65535;
    return j;
}

// Decode and verify through the exported functions, as a decode manager does on a worker thread.
Outcome run(const Job &j, double ppm)
{
    const int aperture = int(0.8 * ppm * 10);
    DMXPluginHandle *h = hbxdmx_test_init();
    Outcome o;
    hbxdmx_test_decode(h, aperture, j.image.image.get()->data, &j.info);
    for (int i = 0;; ++i) {
        TDecMgrDecodeInfo d{};
        if (hbxdmx_get_dec_info(h, &d, i) != 0)
            break;
        std::string m(size_t(d.MessageLength > 0 ? d.MessageLength : 0), '\0');
        hbxdmx_get_tx_msg(h, m.data(), i);
        o.messages.push_back(m);
        const iquad &q = h->results[size_t(i)].outline;
        o.outlines.push_back({q.p[0].x, q.p[0].y, q.p[1].x, q.p[1].y, q.p[2].x, q.p[2].y, q.p[3].x, q.p[3].y});
    }
    hbxdmx_test_verify(h, aperture, j.image.image.get()->data);
    for (const DMXResult &r : h->results) {
        o.overall.push_back(r.overall_grade);
        std::vector<double> slots;
        for (const ISOParameter &p : r.iso_params) {
            slots.push_back(p.value);
            slots.push_back(p.grade);
        }
        o.iso.push_back(slots);
    }
    hbxdmx_free(h);
    return o;
}

TEST(ConcurrentDecode, TwoHandlesOnTwoThreadsAgreeWithOneAfterTheOther)
{
    const double ppmA = 6, ppmB = 5;
    const Job a = makeJob("Thread A 0123456789", 0, 12, ppmA);
    const Job b = makeJob("Thread B rectangular", 27, 200, ppmB); // 12 x 26
    const Outcome aloneA = run(a, ppmA), aloneB = run(b, ppmB);
    // Each image is read and graded on its own: the comparison below is of real results.
    ASSERT_EQ(aloneA.messages, std::vector<std::string>{a.message});
    ASSERT_EQ(aloneB.messages, std::vector<std::string>{b.message});
    ASSERT_EQ(aloneA.overall.size(), 1u);
    ASSERT_EQ(aloneB.overall.size(), 1u);
    EXPECT_GT(aloneA.overall[0], 0.0);
    EXPECT_GT(aloneB.overall[0], 0.0);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Outcome togetherA, togetherB;
        std::thread ta([&] { togetherA = run(a, ppmA); });
        std::thread tb([&] { togetherB = run(b, ppmB); });
        ta.join();
        tb.join();
        EXPECT_TRUE(togetherA == aloneA);
        EXPECT_TRUE(togetherB == aloneB);
    }
}

} // namespace
