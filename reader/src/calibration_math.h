// The measurements of the exposure search and the field calibration, on images and plain numbers:
// the driver runs them on scans, the simulated reader's factory on its own model.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <hbx/image/owned_img.hpp>

namespace hbx::reader {

// The upper reflectance edge of the pixels of `image` inside `area` (window coordinates), as a
// pixel value: their 100-bin histogram is split by Otsu's threshold, the fullest bin above it is the
// peak, and the edge is the first bin above the peak holding no more than 1 % of the peak's count.
int maximum_reflectance(GreyView image, const iquad &area);

// Mean pixel value of the rectangle [x0, x1) x [y0, y1), rounded half away from zero.
double segment_mean(GreyView image, int x0, int y0, int x1, int y1);

// One segment of a field calibration: its dark offset over the darkest segment, and the raw level
// that stands for 100 % reflectance.
struct FieldLevel {
    double dark_offset = 0;
    double calmax = 0;
    // calmax must stay below 65535 and above the dark offset to give the segment a finite, positive gain.
    bool valid() const { return calmax < 65535.0 && calmax > dark_offset; }
};

// The levels of each segment (row-major) from the segments' lit and dark means over a uniform target
// of reflectance `target` (a fraction).
std::vector<FieldLevel> field_levels(std::span<const double> lit_means, std::span<const double> dark_means,
                                     double target);

} // namespace hbx::reader
