// The finder front on real photographs of printed symbols (skipped when the samples are absent):
// the L is offered at the finder corner.

#include "finder_fixture.h"
#include "finder_probe.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace hbx::dmx;

namespace {

struct Grey {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;
};

// The photograph as 16-bit grey; empty when it cannot be read.
Grey readPng(const std::string &path)
{
    Grey g;
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&im, path.c_str()))
        return g;
    im.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(im));
    if (!png_image_finish_read(&im, nullptr, buf.data(), 0, nullptr))
        return g;
    g.width = int(im.width);
    g.height = int(im.height);
    g.pixels.reserve(buf.size());
    for (uint8_t v : buf)
        g.pixels.push_back(uint16_t(v * 257));
    return g;
}

std::string samplePath(const char *name)
{
    const char *root = std::getenv("HBX_SOURCE_DIR");
    return std::string(root ? root : HBX_SOURCE_DIR) + "/../shared/samples/datamatrix/" + name;
}

struct Photo {
    const char *file;
    Point corner; // the finder corner, read off the photograph
    double module; // pixels
};

class SamplePhoto : public ::testing::TestWithParam<Photo> {};

TEST_P(SamplePhoto, FinderLOffered)
{
    const Photo &p = GetParam();
    const std::string path = samplePath(p.file);
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no sample " << path;
    const Grey g = readPng(path);
    ASSERT_GT(g.width, 0) << path;
    test::loadDefaultTuning();
    LProbeOptions o;
    o.aperturePx = 0.5 * p.module;
    const LProbeResult res = probeLOffers(g.pixels.data(), g.width, g.height, o);
    EXPECT_EQ(res.status, 2);
    double best = 1e9;
    for (const LegPair &l : res.offers)
        best = std::min(best, Point::distance(l.corner, p.corner));
    EXPECT_LT(best, p.module) << res.offers.size() << " offers";
}

INSTANTIATE_TEST_SUITE_P(Printed, SamplePhoto,
                         ::testing::Values(Photo{"gs1-print-photo.png", {238, 452}, 15},
                                           Photo{"gs1-label-photo.png", {95, 357}, 9.5}),
                         [](const ::testing::TestParamInfo<Photo> &i) { return std::string(i.index ? "label" : "print"); });

} // namespace
