// Photograph-like scenes of several symbols: each symbol gives one entry with its message, seen at
// an angle, under uneven light and a glossy highlight, blurred and noisy.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zint.h>

#include "finder_host.h"
#include "photo_scene.h"

using namespace lftest;

namespace {

// `data` goes to the encoder and `expected` is the message the finder must report, which differ
// where a check digit or prefix is added. Position, angle in degrees and pixels a module (`ppm`)
// apply to the flat scene, before the camera warp.
struct Item {
    int barcode;
    const char *data;
    const char *expected;
    double cx, cy, angle, ppm;
};

// Sorted, since entries may come in another order than the items; duplicates stay, so a symbol
// read twice fails the comparison.
std::vector<std::string> found_messages(const Results &r)
{
    std::vector<std::string> m;
    for (int i = 0; i < r.count; ++i)
        m.push_back(message_of(r.entries[size_t(i)]));
    std::sort(m.begin(), m.end());
    return m;
}

void expect_scene(const std::vector<Item> &items, const Photo &ph, double pixel_um)
{
    // Filled completely before `placed` takes addresses into it, as a later push_back could move
    // the symbols and leave those pointers dangling.
    std::vector<hbx::test::Symbol> symbols;
    for (const Item &it : items)
        symbols.push_back(hbx::test::make_symbol(it.barcode, it.data));
    std::vector<std::pair<const hbx::test::Symbol *, hbx::test::Placement>> placed;
    std::vector<std::string> expected;
    for (size_t i = 0; i < items.size(); ++i) {
        hbx::test::Placement p;
        p.cx = items[i].cx, p.cy = items[i].cy, p.angle_deg = items[i].angle, p.ppm = items[i].ppm;
        p.quiet_zone = 12;
        p.dark = 7000, p.light = 50000;
        placed.emplace_back(&symbols[i], p);
        expected.push_back(items[i].expected);
    }
    std::sort(expected.begin(), expected.end());
    hbx::test::Scene sc;
    sc.width = 1280, sc.height = 960, sc.background = 36000, sc.supersample = 2;
    const hbx::test::Rendered flat = hbx::test::render(sc, placed);
    const hbx::test::Image photo = photograph(flat.image, ph);
    Results r(16);
    find(r, photo.get(), pixel_um);
    EXPECT_EQ(found_messages(r), expected);
}

} // namespace

class PhotoScenes : public ::testing::Test {
protected:
    void SetUp() override { tuned_settings(); }
};

TEST_F(PhotoScenes, ThreeLabelsAtAnAngleUnderUnevenLight)
{
    // The EAN-13 and ITF-14 data lack their check digits, 7 and 3, which the expected messages end
    // with.
    expect_scene({{BARCODE_EANX, "590123412345", "5901234123457", 330, 300, 8, 3.5},
                  {BARCODE_CODE128, "LOT 4711-B", "LOT 4711-B", 880, 260, -35, 4},
                  {BARCODE_ITF14, "1540014128876", "15400141288763", 640, 700, 95, 3}},
                 Photo{}, 94);
}

TEST_F(PhotoScenes, GlossOverOneSymbolAndStrongerPerspective)
{
    Photo ph;
    ph.tilt_x = -0.0003, ph.tilt_y = 0.0003, ph.shear = -0.1;
    // The highlight's centre is at (947, 576) in the photo. The warp moves the UPC-A from (960,
    // 580) to about (949, 574), so the glare falls on its middle.
    ph.gloss = 0.6, ph.gloss_x = 0.74, ph.gloss_y = 0.6, ph.gloss_radius = 45;
    ph.light_far = 0.4, ph.blur_sigma = 1.1, ph.noise_sigma = 900, ph.seed = 11;
    // UPC-A is expected as 13 digits: a leading 0, the 11 given and check digit 5. The GS1-128
    // message loses its brackets and starts with a backslash and a 1.
    expect_scene({{BARCODE_UPCA, "01234567890", "0012345678905", 960, 580, 170, 4},
                  {BARCODE_CODE39, "PART 88", "PART 88", 330, 660, 60, 3.5},
                  {BARCODE_GS1_128, "[01]09521234543213[10]ABC123", "\\10109521234543213" "10ABC123", 560, 190, -6, 3.5}},
                 ph, 94);
}
