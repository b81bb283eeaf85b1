// The projective map of a symbol photographed at a slant: grid line coordinates (column, row; a
// module's centre lies on its own column and row line) to image points.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "qr_geometry.h"
#include "qr_handle.h"

namespace hbx::qr {

class Projective {
public:
    // The least-squares map through four or more pairs of grid and image points; nothing when the
    // pairs leave it undetermined.
    static std::optional<Projective> fit(std::span<const Point> grid, std::span<const Point> image);

    Point operator()(double column, double row) const;

private:
    std::array<double, 8> h_{};
    Point grid_offset_, image_offset_;
    double grid_scale_ = 1, image_scale_ = 1;
};

// The outer edge of a finder pattern's dark ring as four corners, in grid order: towards -column
// -row, +column -row, +column +row, -column +row. Found from the centre `c` along `across` (the
// direction of increasing column) and `down` (increasing row), unit vectors, with the finder's
// module size: rays from within the centre square cross the light and the dark ring of each side,
// and a line fitted to their outer crossings is that side. Nothing when a side is not seen.
std::optional<std::array<Point, 4>> finder_corners(const GreyView &im, uint16_t threshold, Point c, Point across,
                                                   Point down, double module);

} // namespace hbx::qr
