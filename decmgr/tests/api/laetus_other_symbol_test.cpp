// A pharmacode is read from its own bars only: bars of a symbol of another symbology give none,
// read or not, and a pharmacode beside such a symbol stays read. Scenes through the decode manager
// with the real plug-ins.
#include "scan_fixture.h"

#include <hbx/photo_render.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace decmgr_test;

constexpr double kPixel = 150; // micrometres: the EAN-13's modules are 1.2 mm, the pharmacode's 0.5 mm

// The messages a decode of `image` gives but the EAN-13's own, which a streak may keep from being
// transmitted.
std::vector<std::string> other_messages(const img &image)
{
    std::vector<std::string> got = messages_of(image, kPixel);
    std::erase(got, "5012345678900");
    return got;
}

} // namespace

// An EAN-13 of 1.2 mm modules with a light streak over 90 % of the height of one guard bar: three
// of its bars lie between two of its spaces as wide as a pharmacode's quiet zones and read as the
// pharmacode "7" where its own lines fail, though lines across them in the band the streak leaves
// read the EAN-13 beyond them. No pharmacode (nor any other message but the EAN-13's) is
// transmitted; a zint pharmacode beside the symbol, their quiet zones between them, is, flat,
// tilted in perspective and bent round a cylinder.
TEST(LaetusOtherSymbol, NoPharmacodeFromAnotherSymbolsBars)
{
    const ht::Symbol ean = ht::make_symbol(BARCODE_EANX, "501234567890");
    const ht::Symbol pharma = ht::make_symbol(BARCODE_PHARMA, "1234");
    struct Scene {
        const char *name;
        int streak; // first module of the streaked bar, or -1
        bool pharma;
        ht::Photo photo;
        std::vector<std::string> codes;
    };
    const Scene scenes[] = {
        {"streak over the first guard bar", 2, false, {}, {}},
        {"streak over the last guard bar, tilted", 92, false, {.far_scale = 0.85, .tilt_deg = 270}, {}},
        {"streak over the first guard bar, bent", 2, false, {.bend_deg = 40}, {}},
        {"pharmacode beside the streaked symbol", 92, true, {}, {"1234"}},
        {"pharmacode beside the symbol, tilted", -1, true, {.far_scale = 0.8, .tilt_deg = 0}, {"1234"}},
        {"pharmacode beside the streaked symbol, bent", 2, true, {.bend_deg = 50}, {"1234"}},
    };
    for (const Scene &c : scenes) {
        SCOPED_TRACE(c.name);
        ht::Placement e, p;
        e.ppm = 8, e.quiet_zone = 12, e.angle_deg = -2;
        if (c.streak >= 0)
            e.marks = {ht::streak_over_bar(ean, c.streak, 0.9)};
        p.ppm = 500 / kPixel, p.quiet_zone = 14, p.angle_deg = -2;
        const double ean_width = (ean.cols + 24) * e.ppm, pharma_width = (pharma.cols + 28) * p.ppm;
        ht::Scene sc;
        sc.width = int(ean_width + pharma_width + 160), sc.height = int(ean.height() * e.ppm + 240);
        sc.blur_sigma = 0.8, sc.noise_sigma = 400, sc.supersample = 3;
        e.cx = 80 + ean_width / 2, e.cy = sc.height / 2.0;
        p.cx = 80 + ean_width + pharma_width / 2, p.cy = e.cy;
        std::vector<std::pair<const ht::Symbol *, ht::Placement>> placed{{&ean, e}};
        if (c.pharma)
            placed.emplace_back(&pharma, p);
        const ht::Rendered paper = ht::render(sc, placed);
        const ht::Image photo = ht::photograph(paper.image, c.photo);
        EXPECT_EQ(other_messages(*photo.get()), c.codes);
    }
}
