// The decoder's access object for the 16-bit grey image: calibration limits, the darkest and
// brightest grey values of the current region, the global and ISO/IEC 15415 thresholds taken from
// them, and the direct-part-mark reference. Each decoder owns its own.
#pragma once

#include "decode/ecc_blocks.h"
#include "geometry/geometry2d.h"
#include "geometry/point.h"

#include <hbx/image/owned_img.hpp>
#include <hbx/img.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace hbx::dmx {

class VirtualBWMap;
struct Options;

// How the grey levels are measured (from the plug-in's settings).
struct GreyLevelSettings {
    // Percentage of the pixels averaged at each end of the histogram for the minimum and maximum
    // (0: the plain extremes; values outside 0..100 are taken as the nearer limit).
    int histMinMaxPercentage = 1;
    // The whole-image threshold uses the centre circle's mean when the region maximum reaches this
    // many times the circle maximum.
    double rmaxVarianceTolerance = 1.5;
    // Radius of the centre circle in apertures.
    double circleApertures = 20;
    // Points closer than this are one (region rows through a corner).
    double pointTolerance = kPointIdentity;
    // Threshold of module modulation: 1 the global threshold, 2 the ISO/IEC 15415 threshold, other
    // values the mid of minimum and maximum.
    int modUseOtsu = 2;
};

GreyLevelSettings greyLevelSettings(const Options &options);

class GreyArray {
public:
    GreyArray(uint16_t calibrationLow, uint16_t calibrationHigh, const GreyLevelSettings &settings = {});
    GreyArray(const GreyArray &) = delete;
    GreyArray &operator=(const GreyArray &) = delete;

    const GreyLevelSettings &settings() const { return settings_; }
    void setSettings(const GreyLevelSettings &s) { settings_ = s; }

    // The pixels stay the caller's and must outlive the array's use of them; StatusInvalid (the
    // image unchanged) for no pixels and a size that is not empty.
    Status setImage(uint16_t width, uint16_t height, const uint16_t *pixels);
    // Copies the direct-part-mark reference of the configuration (reference > 0 selects DPM
    // handling; stick length -1 none, 0 from the image's dominant period).
    void setDpmReference(double reference, double lightMean, double darkMean, uint16_t threshold, int stickLength);
    // The two grade flags from the "continuousGrading" setting: with a DPM reference, continuous
    // always and the DPM variant from bit 1; else continuous from bit 0.
    void setGradingFlags(int continuousGrading);

    int width() const { return view_.width; }
    int height() const { return view_.height; }
    const uint16_t *pixels() const { return view_.data; }
    const GreyView &view() const { return view_; }
    // A read-only img view of the pixels (hbximg functions take non-const records); the all-zero
    // record without an image.
    img image() const;

    // Bilinear grey value at (x, y); StatusInvalid without an image.
    Result<uint16_t> greyAt(double x, double y) const;
    Result<uint16_t> greyAt(Point p) const { return greyAt(p.x, p.y); }
    bool contains(Point p) const;

    // Both StatusNoContrast when the minimum is not below the maximum.
    Result<uint16_t> threshold() const;
    Result<double> contrast() const;
    // The ISO/IEC 15415 threshold of the last measurement; StatusNoContrast as threshold().
    Result<uint16_t> threshold15415() const;
    void setThreshold(uint16_t t) { threshold_ = t; }
    // Sets minimum, maximum and both thresholds directly (direct-part-mark area decode).
    void setLevels(uint16_t minimum, uint16_t maximum, uint16_t threshold);

    uint16_t minimum() const { return min_; }
    uint16_t maximum() const { return max_; }
    uint16_t calibrationLow() const { return calLow_; }
    uint16_t calibrationHigh() const { return calHigh_; }

    double dpmReference() const { return dpmReference_; }
    bool isDpm() const { return dpmReference_ > 0; }
    double lightMean() const { return lightMean_; }
    double darkMean() const { return darkMean_; }
    uint16_t dpmThreshold() const { return dpmThreshold_; }
    int stickLength() const { return stickLength_; }
    bool continuousGrades() const { return continuous_; }
    bool dpmVariant() const { return dpmVariant_; }
    GradingModes gradingModes() const { return {isDpm(), continuous_, dpmVariant_}; }

    // Measurements over the region of the four side segments (each sets minimum, maximum,
    // threshold, 15415 threshold and contrast, and returns the threshold):
    // Otsu over the region's pixels; StatusGeometry for corners beyond the int range.
    Result<uint16_t> regionThreshold(std::span<const LineSegment2D, 4> sides);
    // Mid of minimum and maximum over the region's rows from startRow on, the extremes starting
    // from the held ones. StatusGeometry when the rows cannot cross the region, StatusInvalid
    // without an image. The 15415 threshold of these rows is taken when first asked for (a frame
    // without a symbol never needs it), from the image then held.
    Result<uint16_t> rowsThreshold(int startRow, std::span<const LineSegment2D, 4> sides);
    // Whole-image threshold from a circle of settings().circleApertures apertures around the
    // centre, checked against the extremes of the region; fails as rowsThreshold.
    Result<uint16_t> circleThreshold(double aperturePx, Point centre, int startRow,
                                     std::span<const LineSegment2D, 4> sides);

    // Light (-1) or dark (0) of an inspection-area module at p: the raw map state, or with the
    // 15415 threshold in use (no DPM reference) the grey value against it in the map's polarity.
    // StatusOutsideImage when the rounded p lies outside the image.
    Result<int8_t> moduleState(const VirtualBWMap &map, Point p) const;

private:
    // Extremes (from the held ones) and histogram of the region's rows.
    Status measureRows(int startRow, std::span<const LineSegment2D, 4> sides, uint32_t *hist);
    // visit(begin, end) with the pixels of each of those rows inside the region (corners within
    // `tolerance` are one).
    template <class RowFn>
    Status forRegionRows(int startRow, std::span<const LineSegment2D, 4> sides, double tolerance,
                         RowFn &&visit) const;
    // The 15415 threshold of the rows of the last rows measurement, if not taken yet.
    void takePendingThreshold15415() const;

    // The rows as measured, with the settings' point tolerance of then.
    struct RegionRows {
        int startRow;
        std::array<LineSegment2D, 4> sides;
        double tolerance;
    };

    GreyLevelSettings settings_;
    uint16_t calLow_;
    uint16_t calHigh_;
    uint16_t min_;
    uint16_t max_;
    GreyView view_{nullptr, -1, -1}; // the caller's pixels
    uint16_t threshold_ = 0;
    double contrast_;
    double dpmReference_ = 0;
    double lightMean_ = 0;
    double darkMean_ = 0;
    uint16_t dpmThreshold_ = 0;
    bool continuous_ = false;
    bool dpmVariant_ = false;
    int stickLength_ = -1;
    // Taken on first use by the const accessors.
    mutable uint16_t threshold15415_ = 0;
    mutable std::optional<RegionRows> pending15415_;
};

} // namespace hbx::dmx
