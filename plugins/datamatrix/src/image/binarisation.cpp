/*
 * Turns grey pixels into the binary map that a decode searches, by a global threshold or by
 * Sauvola's local one. Each route first loads the image into the grey levels, then measures levels
 * over the search region, and only then builds the map, because the global map reads the threshold
 * stored by the step before. A whole-image search sets the region itself, while the area routes
 * need its corners and sides set beforehand. The new map replaces the caller's pointer.
 */
#include "image/binarisation.h"

#include "core/dmx_status.h"

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

namespace hbx::dmx {

Result<ApertureLengths> ApertureLengths::fromMicrons(double apertureUm, double pixelSizeUm)
{
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(pixelSizeUm > 0) || !std::isfinite(pixelSizeUm))
        return StatusInvalid;
    // An aperture of 200 at 10 micrometres a pixel is 20 pixels, giving a unit of 25 and a gap and
    // long leg of 150.
    return fromPixels(apertureUm / pixelSizeUm);
}

Result<int> sauvolaWindowPixels(double microns, double pixelSize)
{
    if (!(pixelSize > 0) || !std::isfinite(pixelSize))
        return StatusInvalid;
    // Beyond an int the window is the largest: Sauvola takes any window beyond the image alike.
    const double px = std::trunc(microns / pixelSize);
    // Clamped before the cast, since converting a double beyond the int range is undefined. 4000
    // micrometres at 15 a pixel truncates from 266.7 to 266.
    return int(std::clamp(px, double(INT_MIN), double(INT_MAX)));
}

Result<BinarisationSettings> binarisationSettings(const Options &o, double apertureUm, double pixelSize)
{
    BinarisationSettings s;
    s.sauvolaDecode = o.sauvolaDecode;
    s.sauvolaK = o.sauvolaK;
    // In micrometres as a double: 20 apertures of a metre do not fit an int.
    const double microns = o.sauvolaWinMicrons ? double(*o.sauvolaWinMicrons) : std::trunc(20.0 * apertureUm);
    s.sauvolaWinMicrons = int(std::clamp(microns, double(INT_MIN), double(INT_MAX)));
    // Takes the unclamped micrometres, so the clamp on the stored int does not shrink the window
    // in pixels.
    DMX_ASSIGN(s.sauvolaWindowPx, sauvolaWindowPixels(microns, pixelSize));
    s.otsuRDA = o.otsuRDA;
    s.histMinMaxPercentage = o.histMinMaxPercentage;
    s.modUseOtsu = o.modUseOtsu;
    s.continuousGrading = o.continuousGrading;
    return s;
}

// Derives the sides from the corners so that the two stay in step. The centre is left alone; the
// map builders set it.
void SearchRegion::set(const std::array<Point, 4> &c)
{
    corners = c;
    quadEdges(corners, sides);
    regionSet = sidesSet = true;
}

void SearchRegion::set(const iquad &q)
{
    std::array<Point, 4> c;
    for (size_t i = 0; i < 4; ++i)
        c[i] = {double(q.p[i].x), double(q.p[i].y)};
    set(c);
}

Result<int> SearchRegion::firstRow() const
{
    double top = corners[0].y;
    for (const Point &p : corners)
        top = std::min(top, p.y);
    const double r = roundHalfAway(top);
    // Corners that were never set are NaN, fail this test and end as StatusGeometry.
    if (!(r >= double(INT_MIN) && r <= double(INT_MAX)))
        return StatusGeometry;
    return int(r);
}

namespace {

// A Sauvola map of the grey levels, in place of the previous one, made in row bands into `images`;
// given up when the poll (if any) says so.
Status makeSauvolaMap(GreyArray &grey, std::unique_ptr<VirtualBWMap> &map, const BinarisationSettings &s,
                      const MapPoll &poll, BinaryPair images)
{
    map.reset();
    if (!VirtualBWMap::canMap(grey))
        return StatusInvalid;
    // sauvola_pair only tells whether it finished, so the poll's own status is kept here to be
    // returned. An empty poll lets it run on.
    Status polled = StatusOk;
    if (!sauvola_pair(images, grey.view(), s.sauvolaWindowPx, s.sauvolaK, [&] {
            polled = poll ? poll() : StatusOk;
            return polled == StatusOk;
        }))
        return polled;
    map = std::make_unique<BinaryBWMap>(grey, std::move(images));
    return StatusOk;
}

} // namespace

Status makeGlobalMap(GreyArray &grey, std::unique_ptr<VirtualBWMap> &map)
{
    map.reset();
    // The old map is already gone here, so a failure leaves the caller with a null map.
    DMX_ASSIGN(const uint16_t t, grey.threshold());
    if (!VirtualBWMap::canMap(grey))
        return StatusInvalid;
    try {
        // A negative stick length means no dot joining, so pixels can be compared as they are
        // asked for. Joining dots needs whole images made in advance.
        if (grey.stickLength() < 0)
            map = std::make_unique<ThresholdBWMap>(grey, t);
        else
            map = std::make_unique<BinaryBWMap>(grey, t);
    } catch (const std::bad_alloc &) {
        return kMapSetUpFailed;
    }
    return StatusOk;
}

Status makeBinaryMap(GreyArray &grey, SearchRegion &region, std::unique_ptr<VirtualBWMap> &map,
                     const BinarisationSettings &s, double aperturePx, uint16_t width, uint16_t height,
                     const uint16_t *pixels, const MapPoll &poll, BinaryPair images)
{
    DMX_TRY(grey.setImage(width, height, pixels));
    const double w = width, h = height;
    region.set({Point{0, 0}, Point{w, 0}, Point{w, h}, Point{0, h}});
    // For 640 by 480 pixels this is (321, 241). It must be set before circleThreshold, which
    // measures around it.
    region.centre = {0.5 * w + 1, 0.5 * h + 1};
    if (!s.sauvolaDecode) {
        DMX_TRY(grey.circleThreshold(aperturePx, region.centre, 0, region.sides));
        return makeGlobalMap(grey, map);
    }
    // The extremes (and their mid) stay available to grading and to the search.
    DMX_ASSIGN(const int firstRow, region.firstRow());
    DMX_TRY(grey.rowsThreshold(firstRow, region.sides));
    return makeSauvolaMap(grey, map, s, poll, std::move(images));
}

namespace {

// Image, region centre and grey levels of an area decode.
Status measureArea(GreyArray &grey, SearchRegion &region, const BinarisationSettings &s, uint16_t width,
                   uint16_t height, const uint16_t *pixels)
{
    DMX_TRY(grey.setImage(width, height, pixels));
    if (!region.sidesSet)
        return kMapSetUpFailed;
    // The diagonals run between opposite corners, so the corners must be in order around the
    // region.
    const LineSegment2D d0(region.corners[0], region.corners[2]);
    const LineSegment2D d1(region.corners[1], region.corners[3]);
    Point centre;
    if (!d0.intersect(d1, centre))
        return StatusGeometry;
    region.centre = centre;
    // Any failure to take the area's levels is a map that cannot be set up.
    if (grey.isDpm()) {
        // A direct part mark brings its own threshold, so nothing is measured over the area and
        // the extremes are the full 16-bit range.
        grey.setLevels(0, 65535, grey.dpmThreshold());
    } else if (s.otsuRDA) {
        if (!grey.regionThreshold(region.sides).ok())
            return kMapSetUpFailed;
    } else {
        const Result<int> firstRow = region.firstRow();
        if (!firstRow.ok() || !grey.rowsThreshold(*firstRow, region.sides).ok())
            return kMapSetUpFailed;
    }
    return StatusOk;
}

} // namespace

// Uses a global threshold whatever sauvolaDecode says; only the tolerant decode below looks at
// that setting.
Status makeAreaMap(GreyArray &grey, SearchRegion &region, std::unique_ptr<VirtualBWMap> &map,
                   const BinarisationSettings &s, uint16_t width, uint16_t height, const uint16_t *pixels)
{
    DMX_TRY(measureArea(grey, region, s, width, height, pixels));
    return makeGlobalMap(grey, map);
}

Status makeFailedAreaMap(GreyArray &grey, SearchRegion &region, std::unique_ptr<VirtualBWMap> &map,
                         const BinarisationSettings &s, uint16_t width, uint16_t height, const uint16_t *pixels,
                         int threshold, BinaryPair images)
{
    // Checked up front, even when Sauvola is chosen and the threshold goes unused.
    if (threshold < 0 || threshold > 65535)
        return StatusInvalid;
    DMX_TRY(measureArea(grey, region, s, width, height, pixels));
    if (s.sauvolaDecode)
        return makeSauvolaMap(grey, map, s, {}, std::move(images));
    // Has to follow measureArea, which stores a threshold of its own, and precede makeGlobalMap,
    // which reads the stored one.
    grey.setThreshold(uint16_t(threshold));
    return makeGlobalMap(grey, map);
}

} // namespace hbx::dmx
