// Module size measured across the dark ring of each finder, and the symbol outline built from it.
#pragma once

#include <array>
#include <cstdint>

#include "qr_handle.h"

namespace hbx::qr {

// Module size at the finder centred at p, looking along the line p-q: the inner and outer edges of
// the dark ring lie 2.5 and 3.5 modules from the centre on both sides. -1 when an edge is missing.
double ring_module_size(const GreyView &im, uint16_t threshold, Point p, Point q);

// A symbol photographed at a slant: its far finder's modules this share of its near finder's, at
// least.
inline constexpr double kSlantModuleRatio = 0.55;

// The six directional module sizes of a symbol, measured on the handle's search image.
void estimate_module_sizes(const Handle &h, Geometry &g, uint16_t threshold);

// module_x and module_y from the directional sizes; outliers are replaced by the group value.
// Returns 0, -1 when no size along ul-ur is usable, -2 when none along ul-dl.
int settle_module_sizes(Geometry &g);

// Corners UL, UR, DR, DL of the symbol widened by `margin` modules beyond its edge.
std::array<Point, 4> symbol_quad(const Geometry &g, double margin);

iquad round_quad(const std::array<Point, 4> &corners);

} // namespace hbx::qr
