// The finder front on real photographs of printed symbols (skipped when the samples are absent):
// the L is offered at the finder corner.

#include "finder/finder_probe.h"
#include "finder_fixture.h"

#include <hbx/image/png_read.hpp>
#include <hbx/test_files.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

using namespace hbx::dmx;

namespace {

struct Photo {
    const char *file;
    Point corner; // the finder corner, read off the photograph
    double module; // pixels
};

class SamplePhoto : public ::testing::TestWithParam<Photo> {};

TEST_P(SamplePhoto, FinderLOffered)
{
    const Photo &p = GetParam();
    const std::filesystem::path path = hbx::test::shared_samples_dir() / "datamatrix" / p.file;
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no sample " << path;
    const auto g = hbx::read_png_grey(path.string());
    ASSERT_TRUE(g) << path;
    LProbeOptions o;
    o.aperturePx = 0.5 * p.module;
    const LProbeResult res = valueOf(probeLOffers(g->get()->data, g->width(), g->height(), o));
    EXPECT_EQ(res.status, 2);
    double best = 1e9;
    for (const LegPair &l : res.offers)
        best = std::min(best, distance(l.corner, p.corner));
    EXPECT_LT(best, p.module) << res.offers.size() << " offers";
}

INSTANTIATE_TEST_SUITE_P(Printed, SamplePhoto,
                         ::testing::Values(Photo{"gs1-print-photo.png", {238, 452}, 15},
                                           Photo{"gs1-label-photo.png", {95, 357}, 9.5}),
                         [](const ::testing::TestParamInfo<Photo> &i) { return std::string(i.index ? "label" : "print"); });

} // namespace
