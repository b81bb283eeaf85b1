// The per-pixel correction that turns raw camera values into reflectance on the scale 0..65535:
// built from the field-calibration segment grid and the user levels whenever the calibration
// changes, applied to every delivered frame.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "calibration.h"

namespace hbx::reader {

struct CorrectionEntry {
    float offset = 0.0f;
    float gain = 1.0f;
};

// The image window a frame was taken with, as the reader information gives it.
struct FrameWindow {
    uint16_t width = 0, height = 0;
    uint16_t offset_x = 0, offset_y = 0; // preview pixels in preview mode
    bool preview = false;
};

class CorrectionTable {
public:
    // No table: frames are delivered uncorrected.
    void clear();
    bool empty() const { return entries_.empty(); }

    // One entry per pixel of a full frame of width x height, interpolated over the grid. The user
    // levels apply when a user calibration is in force (non-zero exposure), else 0 and 65535.
    void build(const Calibration &calib, uint16_t width, uint16_t height);

    // Corrects a frame of `window` in place (width x height pixels, row-major). In preview mode a
    // pixel stands for the full-frame pixel at the step (full size / window size) times its
    // position; positions past the table use its last row or column.
    void apply(std::span<uint16_t> pixels, const FrameWindow &window) const;

    // The entry of full-frame pixel (x, y); for tests of the build.
    CorrectionEntry at(uint16_t x, uint16_t y) const { return entries_[size_t(y) * width_ + x]; }

private:
    std::vector<CorrectionEntry> entries_;
    uint16_t width_ = 0, height_ = 0;
    bool identity_ = false; // every entry is {0, 1}: nothing to do per pixel
};

} // namespace hbx::reader
