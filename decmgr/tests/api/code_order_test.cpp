// The order of a decode's codes: each plug-in's codes in reading order, row by row and each row from
// left to right, whatever order its search found them in, so that the same frame numbers its codes
// the same way every time (a code's number names it on screen, in the report mode and in report file
// names).
#include "scan_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace decmgr_test;

// Symbols of one kind on a 3 x 3 grid, named by their place ("r0c2": top row, right column), drawn in
// an order that is not the reading order; a second frame with the grid moved.
TEST(CodeOrder, EachPluginsCodesInReadingOrder)
{
    struct Case {
        const char *name;
        int barcode;
        double ppm;
    };
    const Case cases[] = {{"Data Matrix", BARCODE_DATAMATRIX, 6}, {"QR Code", BARCODE_QRCODE, 5}};
    for (const Case &c : cases) {
        for (const int shift : {0, 40}) {
            SCOPED_TRACE(std::string(c.name) + ", shift " + std::to_string(shift));
            std::vector<ht::Symbol> symbols;
            std::vector<std::string> names;
            // Drawn column by column from the bottom right, the last place first.
            for (int k = 8; k >= 0; --k) {
                const int row = k % 3, col = k / 3;
                names.push_back("r" + std::to_string(row) + "c" + std::to_string(col));
                symbols.push_back(ht::make_symbol(c.barcode, names.back().c_str()));
            }
            std::vector<std::pair<const ht::Symbol *, ht::Placement>> placed;
            for (size_t i = 0; i < symbols.size(); ++i) {
                const int row = names[i][1] - '0', col = names[i][3] - '0';
                ht::Placement p;
                p.ppm = c.ppm;
                p.cx = 260 + 380 * col + shift;
                // Rows a little askew, as on a label laid by hand: the right column lies higher.
                p.cy = 200 + 280 * row - 12 * col + shift;
                placed.emplace_back(&symbols[i], p);
            }
            ht::Scene scene;
            scene.width = 1280;
            scene.height = 960;
            scene.blur_sigma = 0.6;
            scene.supersample = 3;
            const ht::Rendered r = ht::render(scene, placed);

            // Row by row, left to right, though the right column lies higher.
            const std::vector<std::string> expected = {"r0c0", "r0c1", "r0c2", "r1c0", "r1c1",
                                                       "r1c2", "r2c0", "r2c1", "r2c2"};
            const std::vector<std::string> first = messages_of(*r.image.get(), 25);
            EXPECT_EQ(first, expected);
            EXPECT_EQ(messages_of(*r.image.get(), 25), first);
        }
    }
}

} // namespace
