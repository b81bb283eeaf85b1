// Test support: large frames as a print shop's sheet inspection sees them. A sheet is a plain grey
// frame onto which rendered symbol images (of render_single, photograph_symbol or render) are
// pasted, each where it is wanted and turned as it is wanted, with the message each must read as
// and its outline on the sheet. Beside them, frames that hold no symbol at all: seeded noise and
// checkerboards of small cells, the costliest content a finder meets.
//
// Coordinates as in symbol_render.h: pixel (x, y) covers [x, x+1) x [y, y+1); angles turn
// counter-clockwise as seen on screen (image y points down).
#pragma once

#include <hbx/symbol_render.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hbx::test {

// One symbol placed on a sheet.
struct SheetSymbol {
    std::string message;              // what the symbol must read as
    std::array<struct dpoint, 4> outline{}; // its corners on the sheet, as Geometry::corners gives them

    struct dpoint centre() const;
    // Whether (x, y) lies inside the outline.
    bool contains(double x, double y) const;
};

struct Sheet {
    Image image;
    std::vector<SheetSymbol> symbols; // in the order pasted
};

// A width x height sheet of one grey.
Sheet blank_sheet(int width, int height, uint16_t grey);

// Pastes `rendered`'s image with its centre at (cx, cy) of the sheet, turned by angle_deg about that
// centre, over what the sheet held there (the image's own ground included); the parts that fall off
// the sheet are cut. Turned, the image is sampled bilinearly; unturned with (cx, cy) on a whole pixel
// of the image's centre (cx - width / 2 whole, the same for y) it is copied as it is. Every symbol
// of `rendered` is recorded with its message (`messages` in the order of rendered.geometry, as many).
void paste(Sheet &sheet, const Rendered &rendered, const std::vector<std::string> &messages, double cx, double cy,
           double angle_deg = 0);
// The same for a rendered image of one symbol.
void paste(Sheet &sheet, const Rendered &rendered, const std::string &message, double cx, double cy,
           double angle_deg = 0);

// A printed grid of labels: `tiles` (rendered images of one symbol each, all as large as the first)
// pasted unturned in rows of `across`, `gap` pixels between neighbours, on a sheet of `grey` with
// `border` pixels around them; messages[k] is what tiles[k] reads as.
Sheet grid_sheet(const std::vector<Rendered> &tiles, const std::vector<std::string> &messages, int across, int gap,
                 int border = 40, uint16_t grey = 52000);

// width x height grey values drawn uniformly from [low, high], the same for the same seed.
Image noise_frame(int width, int height, uint32_t seed, uint16_t low = 0, uint16_t high = 65535);

// Squares of cell x cell pixels (cell at least 1), dark and light in turn, the top-left one dark.
Image checkerboard_frame(int width, int height, int cell, uint16_t dark = 6000, uint16_t light = 52000);

} // namespace hbx::test
