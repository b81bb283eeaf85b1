/*
 * Measures the grey levels of a symbol region and turns them into the thresholds that split light
 * from dark. An image is set first; a measurement then walks the region's pixels and leaves
 * minimum, maximum, threshold and contrast in shared fields, which the accessors hand out only
 * while the minimum lies below the maximum. Measurements by rows share one walker that clips each
 * image row to the four sides. The row measurement merely notes its rows for the 15415 threshold,
 * and the first reader that needs the value walks them again, so whatever replaces the image or
 * the levels must drop that note.
 */
#include "image/grey_levels.h"

#include "core/dmx_status.h"
#include "core/options.h"
#include "grid/module.h"
#include "image/binary_map.h"

#include <hbx/hist.h>
#include <hbx/interp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace hbx::dmx {

namespace {

// The histogram comes from a C function as a raw block, so it goes back through free() and not
// delete.
struct FreeDeleter {
    void operator()(uint32_t *p) const { std::free(p); }
};

using Histogram = std::vector<uint32_t>;

// ISO/IEC 15415 threshold of a histogram of `total` pixels.
uint16_t threshold15415Of(const Histogram &h, uint64_t total)
{
    return static_cast<uint16_t>(otsu_hist_15415(h.data(), h.size(), size_t(total)));
}

// The level of 256 that a 16-bit grey folds to for the 15415 threshold: round(v * 255 / 65535)
// = floor((v + 128.5) / 257), halves up, which for whole v is floor((v + 128) / 257); bin
// 257 * level folds to it.
size_t foldedLevel(uint16_t v)
{
    // For example, 128 gives 256 / 257 = 0 and 129 gives 257 / 257 = 1; 65535 gives 255, so the
    // result always indexes a table of 256.
    return (unsigned(v) + 128u) / 257u;
}

int16_t toSigned(uint16_t v)
{
    // Flipping the top bit subtracts 32768 and keeps the order: 0 becomes -32768 and 65535 becomes
    // 32767. The same flip undoes it in fromSigned().
    return int16_t(v ^ 0x8000u);
}

uint16_t fromSigned(int16_t v)
{
    return uint16_t(uint16_t(v) ^ 0x8000u);
}

Result<int> toPixel(double v)
{
    const double r = roundHalfAway(v);
    // The test is written as a negation so that NaN fails it too; converting NaN or a value beyond
    // int would be undefined.
    if (!(r >= double(INT_MIN) && r <= double(INT_MAX)))
        return StatusGeometry;
    return int(r);
}

} // namespace

GreyLevelSettings greyLevelSettings(const Options &o)
{
    GreyLevelSettings s;
    s.histMinMaxPercentage = o.histMinMaxPercentage;
    s.rmaxVarianceTolerance = o.tuning.rmaxVarianceTolerance;
    s.circleApertures = o.tuning.circThresholdApertureMultiplier;
    s.pointTolerance = o.tuning.pointQuasiIdenticalityThreshold;
    s.modUseOtsu = o.modUseOtsu;
    return s;
}

// The extremes start crossed over, minimum at the high limit and maximum at the low one, so that
// pixels can pull them apart. With limits 0 and 65535 the accessors report StatusNoContrast until
// a measurement has found two different levels.
GreyArray::GreyArray(uint16_t low, uint16_t high, const GreyLevelSettings &settings)
    : settings_(settings), calLow_(low), calHigh_(high), min_(high), max_(low),
      contrast_(std::numeric_limits<double>::quiet_NaN())
{
}

Status GreyArray::setImage(uint16_t width, uint16_t height, const uint16_t *pixels)
{
    // The product is formed in size_t because 65535 * 65535 does not fit an int. The extremes and
    // thresholds held from before stay as they are.
    if (!pixels && size_t(width) * height != 0)
        return StatusInvalid;
    view_ = {pixels, width, height};
    // Rows of the previous image say nothing of this one.
    pending15415_.reset();
    return StatusOk;
}

void GreyArray::setDpmReference(double reference, double lightMean, double darkMean, uint16_t threshold,
                                int stickLength)
{
    dpmReference_ = reference;
    lightMean_ = lightMean;
    darkMean_ = darkMean;
    dpmThreshold_ = threshold;
    stickLength_ = stickLength;
}

void GreyArray::setGradingFlags(int continuousGrading)
{
    // Reads the reference, so setDpmReference() has to come first. A setting of 2 gives both flags
    // with a reference and neither without one.
    if (isDpm()) {
        continuous_ = true;
        dpmVariant_ = (continuousGrading & 2) != 0;
    } else {
        continuous_ = (continuousGrading & 1) != 0;
        dpmVariant_ = false;
    }
}

img GreyArray::image() const
{
    return view_.as_img();
}

Result<uint16_t> GreyArray::greyAt(double x, double y) const
{
    if (view_.empty())
        return StatusInvalid;
    const img im = image();
    const struct dpoint p{x, y};
    // The clamp keeps an interpolated value outside the 16-bit range from wrapping round in the
    // cast.
    return static_cast<uint16_t>(std::clamp(bilinear_interp(&im, &p), 0, 65535));
}

bool GreyArray::contains(Point p) const
{
    // Halves round away from zero, so -0.5 becomes -1 and is outside while -0.4 is still column 0;
    // width - 0.5 rounds to width and is outside as well. NaN fails the comparisons.
    const double x = roundHalfAway(p.x), y = roundHalfAway(p.y);
    return x >= 0 && x < view_.width && y >= 0 && y < view_.height;
}

Result<uint16_t> GreyArray::threshold() const
{
    if (!(min_ < max_))
        return StatusNoContrast;
    return threshold_;
}

Result<double> GreyArray::contrast() const
{
    if (!(min_ < max_))
        return StatusNoContrast;
    return contrast_;
}

Result<uint16_t> GreyArray::threshold15415() const
{
    if (!(min_ < max_))
        return StatusNoContrast;
    // May walk the image again and store the result in mutable fields, though the method is const;
    // later calls return the stored value.
    takePendingThreshold15415();
    return threshold15415_;
}

void GreyArray::setLevels(uint16_t minimum, uint16_t maximum, uint16_t threshold)
{
    min_ = minimum;
    max_ = maximum;
    threshold_ = threshold;
    threshold15415_ = threshold;
    // Without this, a later threshold15415() would overwrite the level just set with one from
    // older rows.
    pending15415_.reset();
    contrast_ = double(maximum) - double(minimum);
}

Result<uint16_t> GreyArray::regionThreshold(std::span<const LineSegment2D, 4> sides)
{
    iquad q{};
    // Sides 0 and 2 are taken as opposite sides, so their end points name all four corners. The
    // corners are converted before any level changes, so a failed conversion leaves the held
    // values alone.
    const Point corners[4] = {sides[0].a(), sides[0].b(), sides[2].a(), sides[2].b()};
    for (size_t i = 0; i < 4; ++i) {
        DMX_ASSIGN(const int x, toPixel(corners[i].x));
        DMX_ASSIGN(const int y, toPixel(corners[i].y));
        q.p[i] = {x, y};
    }
    const img im = image();
    uint64_t n = 0;
    std::unique_ptr<uint32_t, FreeDeleter> h(hist_new_from_img(&im, nullptr, &q, &n));
    threshold_ = static_cast<uint16_t>(otsu_hist(h.get(), HIST_BINS, size_t(n)));
    // Modulation and module states may read the 15415 threshold whatever the setting is by then,
    // so it is always taken with the histogram at hand.
    threshold15415_ = static_cast<uint16_t>(otsu_hist_15415(h.get(), HIST_BINS, size_t(n)));
    pending15415_.reset();
    const int p = std::clamp(settings_.histMinMaxPercentage, 0, 100);
    if (p != 0)
        hist_max_min_n_avg(h.get(), size_t(uint64_t(p) * n / 100), &max_, &min_);
    else
        hist_max_min(h.get(), &max_, &min_);
    contrast_ = double(max_) - double(min_);
    return threshold_;
}

// Looks for the first row from startRow that meets a side, then visits row by row until clipping
// fails below the lowest corner. An error can come after some rows were already visited, so a
// visitor's changes may be partial.
template <class RowFn>
Status GreyArray::forRegionRows(int startRow, std::span<const LineSegment2D, 4> sides, double tolerance,
                                RowFn &&visit) const
{
    if (view_.empty())
        return StatusInvalid;
    double bottom = -std::numeric_limits<double>::infinity();
    for (const LineSegment2D &s : sides)
        bottom = std::max({bottom, s.a().y, s.b().y});

    LineSegment2D row;
    std::array<Point, 4> at{};
    std::array<bool, 4> hit{};
    int y = std::max(startRow, 0);
    for (;; ++y) {
        if (y >= view_.height)
            return StatusGeometry;
        row.through({0.0, double(y)}, {double(view_.width), double(y)});
        if (row.intersectQuad(sides, at, hit) != 0)
            break;
    }
    LineSegment2D inside;
    for (; y < view_.height; ++y) {
        row.through({0.0, double(y)}, {double(view_.width), double(y)});
        if (const Status clipped = inside.clipToQuad(row, sides, tolerance); clipped != StatusOk) {
            // With the lowest corner at 99.5, a failed clip at row 100 is the normal end, while
            // one at row 50 is returned as an error.
            if (double(y) > bottom)
                break;
            return clipped;
        }
        DMX_ASSIGN(const int a, toPixel(inside.a().x));
        DMX_ASSIGN(const int b, toPixel(inside.b().x));
        const int x0 = std::clamp(a, 0, view_.width);
        const int x1 = std::clamp(b, 0, view_.width);
        const uint16_t *line = view_.data + size_t(y) * size_t(view_.width);
        // The right end is exclusive: a clip from 2.6 to 7.4 rounds to 3 and 7 and visits pixels 3
        // to 6. Empty spans are skipped.
        if (x0 < x1)
            visit(line + x0, line + x1);
    }
    return StatusOk;
}

// The histogram is indexed by the raw grey value, so it needs 65536 counters, zeroed by the
// caller.
Status GreyArray::measureRows(int startRow, std::span<const LineSegment2D, 4> sides, uint32_t *hist)
{
    return forRegionRows(startRow, sides, settings_.pointTolerance, [&](const uint16_t *begin, const uint16_t *end) {
        for (const uint16_t *p = begin; p != end; ++p) {
            min_ = std::min(min_, *p);
            max_ = std::max(max_, *p);
            ++hist[*p];
        }
    });
}

Result<uint16_t> GreyArray::rowsThreshold(int startRow, std::span<const LineSegment2D, 4> sides)
{
    DMX_TRY(forRegionRows(startRow, sides, settings_.pointTolerance, [&](const uint16_t *begin, const uint16_t *end) {
        const size_t n = size_t(end - begin);
        // Offset to signed values, whose minimum and maximum every x86-64 vector unit has.
        int16_t lo = toSigned(min_), hi = toSigned(max_);
        for (size_t i = 0; i < n; ++i) {
            const int16_t v = toSigned(begin[i]);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        min_ = fromSigned(lo);
        max_ = fromSigned(hi);
    }));
    threshold_ = static_cast<uint16_t>((unsigned(max_) + unsigned(min_)) / 2);
    contrast_ = double(max_) - double(min_);
    // The sides are copied because the span belongs to the caller, and the tolerance is kept so
    // that a later setSettings() cannot change which rows are read.
    pending15415_ = RegionRows{startRow, {sides[0], sides[1], sides[2], sides[3]}, settings_.pointTolerance};
    return threshold_;
}

void GreyArray::takePendingThreshold15415() const
{
    if (!pending15415_)
        return;
    const RegionRows rows = *pending15415_;
    pending15415_.reset();
    // The 15415 threshold folds the grey levels onto 256 before it looks at them, so only the
    // folded counts are kept, in interleaved sets so that neighbouring pixels of one level (most
    // of a flat frame) do not wait on each other's increment.
    constexpr size_t kSets = 8;
    std::array<std::array<uint32_t, 256>, kSets> folded{};
    // The rows crossed the region when they were measured, on this image.
    (void)forRegionRows(rows.startRow, rows.sides, rows.tolerance, [&](const uint16_t *begin, const uint16_t *end) {
        const size_t n = size_t(end - begin);
        size_t i = 0;
        for (; i + kSets <= n; i += kSets)
            for (size_t j = 0; j < kSets; ++j)
                ++folded[j][foldedLevel(begin[i + j])];
        for (; i < n; ++i)
            ++folded[0][foldedLevel(begin[i])];
    });
    // Each level's count goes to one bin that folds to it, for the threshold to fold back.
    Histogram h(HIST_BINS, 0);
    uint64_t n = 0;
    for (size_t level = 0; level < 256; ++level) {
        uint32_t c = 0;
        for (const auto &set : folded)
            c += set[level];
        // Grey 1000 folds to level 4 and is counted in bin 1028, which folds to 4 again. The
        // 32-bit count suffices, as an image holds at most 65535 * 65535 pixels.
        h[level * 257] = c;
        n += c;
    }
    threshold15415_ = threshold15415Of(h, n);
}

Result<uint16_t> GreyArray::circleThreshold(double aperturePx, Point centre, int startRow,
                                            std::span<const LineSegment2D, 4> sides)
{
    if (view_.empty())
        return StatusInvalid;
    const double r = aperturePx * settings_.circleApertures;
    const Point c = rounded(centre);
    Histogram circle(HIST_BINS, 0);
    uint64_t sum = 0, count = 0;
    // The circle's extremes start from the held ones, so they must be read before the reset below.
    // A negative radius or a NaN centre leaves the count at 0, which rules out both circle choices
    // later.
    uint16_t cmin = min_, cmax = max_;
    if (r >= 0 && !has_nan(c)) {
        // Only the pixels of the circle's bounding box can lie within r of the centre.
        const int j0 = int(std::clamp(std::floor(c.x - r), 0.0, double(view_.width)));
        // The lower limit of -1 here, against 0 and the width for the start, leaves the loop empty
        // when the circle lies wholly beside the image.
        const int j1 = int(std::clamp(std::ceil(c.x + r), -1.0, double(view_.width - 1)));
        const int i0 = int(std::clamp(std::floor(c.y - r), 0.0, double(view_.height)));
        const int i1 = int(std::clamp(std::ceil(c.y + r), -1.0, double(view_.height - 1)));
        for (int i = i0; i <= i1; ++i) {
            for (int j = j0; j <= j1; ++j) {
                if (roundedDistance(c, {double(j), double(i)}) > r)
                    continue;
                const uint16_t v = view_.data[size_t(i) * size_t(view_.width) + size_t(j)];
                sum += v;
                ++count;
                cmin = std::min(cmin, v);
                cmax = std::max(cmax, v);
                ++circle[v];
            }
        }
    }
    contrast_ = double(cmax) - double(cmin);
    threshold_ = static_cast<uint16_t>(std::trunc((double(cmin) + double(cmax)) * 0.5));

    // Crossed over again so that the region is measured afresh; from here on the held minimum and
    // maximum are the region's, even where the circle's threshold is chosen.
    min_ = calHigh_;
    max_ = calLow_;
    Histogram region(HIST_BINS, 0);
    DMX_TRY(measureRows(startRow, sides, region.data()));
    uint64_t regionCount = 0;
    for (uint32_t v : region)
        regionCount += v;

    bool circleChosen = false;
    // With a tolerance of 1.5, a circle maximum of 20000 and a region maximum of 30000 just meet
    // the test. The contrast then stays the circle's.
    if (count > 0 && double(cmax) * settings_.rmaxVarianceTolerance <= double(max_)) {
        // A few much brighter pixels outside the centre (a reflection) must not move the
        // threshold: the circle's mean is used.
        threshold_ = static_cast<uint16_t>(sum / count);
        circleChosen = true;
    } else if (count > 0 && max_ == calHigh_ && cmax < calHigh_) {
        circleChosen = true; // a saturated region maximum: the circle's values stay
    } else {
        threshold_ = static_cast<uint16_t>((unsigned(max_) + unsigned(min_)) / 2);
        contrast_ = double(max_) - double(min_);
    }
    // Taken from the same pixels as the chosen threshold, so that both describe one population.
    threshold15415_ = circleChosen ? threshold15415Of(circle, count) : threshold15415Of(region, regionCount);
    pending15415_.reset();
    return threshold_;
}

Result<int8_t> GreyArray::moduleState(const VirtualBWMap &map, Point p) const
{
    if (isDpm() || settings_.modUseOtsu != 2)
        return map.rawState(p);
    if (!contains(p))
        return StatusOutsideImage;
    DMX_ASSIGN(const uint16_t grey, greyAt(p));
    DMX_ASSIGN(const uint16_t threshold, threshold15415());
    // Grey 30000 against threshold 25000 is light in polarity 0 and dark in polarity 1, matching
    // what the map itself would answer after invert().
    const bool light = (grey >= threshold) != (map.polarity() != 0);
    return light ? int8_t(-1) : int8_t(0);
}

} // namespace hbx::dmx
