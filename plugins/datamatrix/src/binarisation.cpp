#include "binarisation.h"

#include "dmx_status.h"

#include <algorithm>
#include <climits>
#include <new>

namespace hbx::dmx {

ApertureLengths ApertureLengths::fromMicrons(double apertureUm, double pixelSizeUm)
{
    if (!(pixelSizeUm > 0) || !std::isfinite(pixelSizeUm))
        throw int(StatusInvalid);
    return fromPixels(apertureUm / pixelSizeUm);
}

int sauvolaWindowPixels(int microns, double pixelSize)
{
    if (!(pixelSize > 0) || !std::isfinite(pixelSize))
        throw int(StatusInvalid);
    const double px = std::trunc(double(microns) / pixelSize);
    if (!(px >= double(INT_MIN) && px <= double(INT_MAX)))
        throw int(StatusInvalid);
    return int(px);
}

BinarisationSettings binarisationSettings(const Options &o, double apertureUm, double pixelSize)
{
    BinarisationSettings s;
    s.sauvolaDecode = o.sauvolaDecode;
    s.sauvolaK = o.sauvolaK;
    s.sauvolaWinMicrons = o.sauvolaWinMicrons.value_or(int(std::trunc(20.0 * apertureUm)));
    s.sauvolaWindowPx = sauvolaWindowPixels(s.sauvolaWinMicrons, pixelSize);
    s.otsuRDA = o.otsuRDA;
    s.histMinMaxPercentage = o.histMinMaxPercentage;
    s.modUseOtsu = o.modUseOtsu;
    s.continuousGrading = o.continuousGrading;
    return s;
}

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

int SearchRegion::firstRow() const
{
    double top = corners[0].y;
    for (const Point &p : corners)
        top = std::min(top, p.y);
    const double r = roundHalfAway(top);
    if (!(r >= double(INT_MIN) && r <= double(INT_MAX)))
        throw int(StatusGeometry);
    return int(r);
}

void makeGlobalMap(GreyArray &grey, std::unique_ptr<VirtualBWMap> &map)
{
    map.reset();
    const uint16_t t = grey.threshold();
    try {
        if (grey.stickLength() < 0)
            map = std::make_unique<ThresholdBWMap>(grey, t);
        else
            map = std::make_unique<BinaryBWMap>(grey, t);
    } catch (const std::bad_alloc &) {
        throw int(kMapSetUpFailed);
    }
}

void makeBinaryMap(GreyArray &grey, SearchRegion &region, std::unique_ptr<VirtualBWMap> &map,
                   const BinarisationSettings &s, double aperturePx, uint16_t width, uint16_t height,
                   const uint16_t *pixels)
{
    grey.setImage(width, height, pixels);
    const double w = width, h = height;
    region.set({Point{0, 0}, Point{w, 0}, Point{w, h}, Point{0, h}});
    region.centre = {0.5 * w + 1, 0.5 * h + 1};
    if (!s.sauvolaDecode) {
        grey.circleThreshold(aperturePx, region.centre, 0, region.sides);
        makeGlobalMap(grey, map);
        return;
    }
    // The extremes (and their mid) stay available to grading and to the search.
    grey.rowsThreshold(region.firstRow(), region.sides);
    map.reset();
    map = std::make_unique<BinaryBWMap>(grey, s.sauvolaWindowPx, s.sauvolaK);
}

namespace {

// Image, region centre and grey levels of an area decode.
void measureArea(GreyArray &grey, SearchRegion &region, const BinarisationSettings &s, uint16_t width,
                 uint16_t height, const uint16_t *pixels)
{
    grey.setImage(width, height, pixels);
    if (!region.sidesSet)
        throw int(kMapSetUpFailed);
    const LineSegment2D d0(region.corners[0], region.corners[2]);
    const LineSegment2D d1(region.corners[1], region.corners[3]);
    Point centre;
    if (!d0.intersect(d1, centre))
        throw int(StatusGeometry);
    region.centre = centre;
    try {
        if (grey.isDpm())
            grey.setLevels(0, 65535, grey.dpmThreshold());
        else if (s.otsuRDA)
            grey.regionThreshold(region.sides);
        else
            grey.rowsThreshold(region.firstRow(), region.sides);
    } catch (int) {
        throw int(kMapSetUpFailed);
    }
}

} // namespace

void makeAreaMap(GreyArray &grey, SearchRegion &region, std::unique_ptr<VirtualBWMap> &map,
                 const BinarisationSettings &s, uint16_t width, uint16_t height, const uint16_t *pixels)
{
    measureArea(grey, region, s, width, height, pixels);
    makeGlobalMap(grey, map);
}

void makeFailedAreaMap(GreyArray &grey, SearchRegion &region, std::unique_ptr<VirtualBWMap> &map,
                       const BinarisationSettings &s, uint16_t width, uint16_t height, const uint16_t *pixels,
                       int threshold)
{
    if (threshold < 0 || threshold > 65535)
        throw int(StatusInvalid);
    measureArea(grey, region, s, width, height, pixels);
    if (s.sauvolaDecode) {
        map.reset();
        map = std::make_unique<BinaryBWMap>(grey, s.sauvolaWindowPx, s.sauvolaK);
        return;
    }
    grey.setThreshold(uint16_t(threshold));
    makeGlobalMap(grey, map);
}

} // namespace hbx::dmx
