// The projective map of a symbol photographed at a slant: grid line coordinates (column, row; a
// module's centre lies on its own column and row line) to image points.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "qr_geometry.h"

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

} // namespace hbx::qr
