// Photograph-like images through the plug-in's locate and decode: a seeded sample of each class of
// the test renderer's photographs (the benchmark reads the whole sets against a reference reader),
// each class with the share of its symbols that must be read, and no message that is in no symbol.
#include <gtest/gtest.h>

#include <zint.h>

#include <algorithm>
#include <string>
#include <vector>

#include <hbx/photo_render.h>

#include "qr_host.h"
#include "qr_perspective.h"

using namespace qrtest;
namespace ht = hbx::test;

namespace {

// The messages the plug-in reads from an image, through hbxqr_locate and hbxqr_decode only.
std::vector<std::string> read_all(const ht::Image &image)
{
    QrHandle h;
    const hbxr_info info = reader_info(image.width(), image.height());
    const int n = qr().locate(h, image.get()->data, &info, 0);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        if (qr().decode(h, i) != 0)
            continue;
        hbxqr_decode_info di{};
        qr().get_decode_info(h, i, &di);
        int32_t len = -1;
        qr().get_data_length(h, i, &len);
        if (di.status != HBXQR_SUCCESS || len < 0)
            continue;
        std::string msg(size_t(len), '\0');
        qr().get_data(h, i, msg.data());
        out.push_back(std::move(msg));
    }
    return out;
}

struct PhotoSample {
    ht::PhotoClass cls;
    int first, count;   // case indices first, first + 1, ...
    double min_share;   // of the symbols in the sample
};

class Photographs : public testing::TestWithParam<PhotoSample> {};

TEST_P(Photographs, ReadsTheirShareAndNothingFalse)
{
    const PhotoSample &p = GetParam();
    int symbols = 0, read = 0;
    for (int i = p.first; i < p.first + p.count; ++i) {
        const ht::PhotoCase c = ht::make_photo_case(p.cls, i, {.zint_barcode = BARCODE_QRCODE});
        const std::vector<std::string> got = read_all(c.image);
        symbols += int(c.messages.size());
        for (const std::string &m : c.messages)
            read += std::find(got.begin(), got.end(), m) != got.end();
        for (const std::string &m : got) {
            EXPECT_NE(std::find(c.messages.begin(), c.messages.end(), m), c.messages.end())
                << ht::photo_class_name(p.cls) << " case " << i << " read a message in no symbol";
        }
    }
    if (symbols > 0) {
        EXPECT_GE(double(read) / symbols, p.min_share) << read << " of " << symbols << " read";
    }
}

// Slanted symbols were lost whole before the triple rule, the timing check and the grid took the slant
// into account; the shares are those the full sets reach, less a margin for the small sample.
INSTANTIATE_TEST_SUITE_P(Sampled, Photographs,
                         testing::Values(PhotoSample{ht::PhotoClass::Clean, 0, 3, 1.0},
                                         PhotoSample{ht::PhotoClass::Slanted, 0, 6, 0.8},
                                         PhotoSample{ht::PhotoClass::Curved, 0, 4, 0.25},
                                         PhotoSample{ht::PhotoClass::UnevenLight, 0, 4, 0.5},
                                         PhotoSample{ht::PhotoClass::Inverted, 0, 3, 1.0},
                                         PhotoSample{ht::PhotoClass::BusyBackground, 0, 3, 1.0},
                                         PhotoSample{ht::PhotoClass::Several, 0, 2, 1.0},
                                         PhotoSample{ht::PhotoClass::Blank, 0, 2, 0.0}),
                         [](const testing::TestParamInfo<PhotoSample> &i) {
                             std::string name = ht::photo_class_name(i.param.cls);
                             name.erase(std::remove_if(name.begin(), name.end(),
                                                       [](char ch) { return !std::isalnum(uint8_t(ch)); }),
                                        name.end());
                             return name;
                         });

// Light falling off so steeply that the finders' dark edge rows at the dim end of a timing pattern
// are as light as the level of the bright end: each of these was lost in the timing check.
TEST(Photographs, LightFallingOffAlongTheTimingPattern)
{
    for (const int i : {19, 27}) {
        const ht::PhotoCase c = ht::make_photo_case(ht::PhotoClass::UnevenLight, i, {.zint_barcode = BARCODE_QRCODE});
        const std::vector<std::string> got = read_all(c.image);
        EXPECT_EQ(got, c.messages) << "case " << i;
    }
}

// Light falling off across a symbol of version 15 or 16 under screen moiré at about 4.6 pixels a
// module: with one threshold for the whole symbol an alignment pattern's dark ring broke and the
// traced light ring leaked into the light around it (84, 161), or a version block read wrongly in
// both copies (41, 171). Each pattern and block is read again against the levels around it.
TEST(Photographs, LightFallingOffAcrossAlignmentPatternsAndVersionBlocks)
{
    for (const int i : {84, 161, 41, 171}) {
        const ht::PhotoCase c = ht::make_photo_case(ht::PhotoClass::UnevenLight, i, {.zint_barcode = BARCODE_QRCODE});
        const std::vector<std::string> got = read_all(c.image);
        EXPECT_EQ(got, c.messages) << "case " << i;
    }
}

// Slanted photographs of the set with modules of 5 to 6 pixels: a triple whose near finder's modules
// were refused as outliers beside the far ones (8, 97, 179), and grids of versions 1 and 5 whose far
// corner was guessed from the finders' module sizes (20, 62): the finders' own outlines give the
// perspective.
TEST(Photographs, SlantedAtFiveToSixPixelsAModule)
{
    for (const int i : {8, 20, 62, 97, 179}) {
        const ht::PhotoCase c = ht::make_photo_case(ht::PhotoClass::Slanted, i, {.zint_barcode = BARCODE_QRCODE});
        const std::vector<std::string> got = read_all(c.image);
        EXPECT_EQ(got, c.messages) << "case " << i;
    }
}

// A version 1 symbol seen straight on whose finder centres were measured a little off: the rows laid
// out from the three centres drifted off the symbol's last rows (clean 110); and a version 5 label
// bent round a cylinder whose single cell missed its far corner (curved 160). The projective map
// through the finders' outlines places both.
TEST(Photographs, FinderCentresOffReadThroughTheFindersOutlines)
{
    const std::pair<ht::PhotoClass, int> cases[] = {{ht::PhotoClass::Clean, 110}, {ht::PhotoClass::Curved, 160}};
    for (const auto &[cls, i] : cases) {
        const ht::PhotoCase c = ht::make_photo_case(cls, i, {.zint_barcode = BARCODE_QRCODE});
        const std::vector<std::string> got = read_all(c.image);
        EXPECT_EQ(got, c.messages) << ht::photo_class_name(cls) << " case " << i;
    }
}

// One symbol seen at the steepest slant the station takes (its far side 0.6 of its near side), tilted
// in several directions: the triple, the timing check and the grid must all follow the slant. (Other
// tilts of this steepness and versions from 7 on at it are still lost; the photograph sets measure
// how many.)
TEST(SlantedSymbol, FarSideAtSixTenthsOfTheNearSideReads)
{
    struct Case {
        int version;
        double angle, tilt;
    };
    for (const Case c : {Case{2, 10, 0}, Case{3, 20, 135}, Case{5, 20, 250}, Case{5, 20, 0}}) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        const std::string data = "SLANTED " + std::to_string(c.version);
        const ht::Symbol symbol = ht::make_symbol(BARCODE_QRCODE, data, {.option_1 = 2, .option_2 = c.version});
        const double ppm = 6.5, span = (symbol.cols + 8) * ppm;
        const int size = int(span * 1.6);
        const ht::Rendered paper = ht::render({.width = size, .height = size, .supersample = 3},
                                              {{&symbol, {.cx = size / 2.0, .cy = size / 2.0, .ppm = ppm,
                                                          .angle_deg = c.angle, .quiet_zone = 4}}});
        const ht::Image photo = ht::photograph(paper.image, {.far_scale = 0.6, .tilt_deg = c.tilt, .extent = span * 1.2,
                                                             .blur_sigma = 0.6, .noise_sigma = 300, .seed = 3});
        const std::vector<std::string> got = read_all(photo);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], data);
    }
}

// The projective map through four pairs reproduces the map they were made with, between them and
// beyond; fewer than four pairs, or pairs on one line, give none.
TEST(Projective, FitsFourPairsExactly)
{
    using hbx::qr::Point;
    using hbx::qr::Projective;
    const auto truth = [](double u, double v) {
        const double w = 0.003 * u - 0.005 * v + 1;
        return Point{(3 * u + 0.5 * v + 100) / w, (-0.4 * u + 2.5 * v + 50) / w};
    };
    const std::vector<Point> grid{{3, 3}, {30, 3}, {3, 30}, {27, 27}};
    std::vector<Point> image;
    for (Point g : grid)
        image.push_back(truth(g.x, g.y));
    const auto map = Projective::fit(grid, image);
    ASSERT_TRUE(map.has_value());
    for (Point g : {Point{10, 20}, Point{0, 0}, Point{33, 33}, Point{15, 15}}) {
        const Point a = (*map)(g.x, g.y), b = truth(g.x, g.y);
        EXPECT_NEAR(a.x, b.x, 1e-6);
        EXPECT_NEAR(a.y, b.y, 1e-6);
    }
    EXPECT_FALSE(Projective::fit(std::span(grid).first(3), std::span(image).first(3)).has_value());
    const std::vector<Point> line{{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    EXPECT_FALSE(Projective::fit(line, line).has_value());
}

} // namespace
