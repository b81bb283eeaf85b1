// How a decoder turns its grey image into the binary map it searches: the binarisation settings
// of the plug-in's options, the search region, and the map builders for a whole-image search, an
// area decode and the tolerant decode of a failed area.
#pragma once

#include "core/options.h"
#include "geometry/geometry2d.h"
#include "grid/module.h"
#include "image/binary_map.h"
#include "image/grey_levels.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace hbx::dmx {

// The map of an area decode cannot be set up (the caller drops its grey levels and map).
inline constexpr Status kMapSetUpFailed = StatusMapNotSetUp;

struct BinarisationSettings {
    bool sauvolaDecode = true;
    double sauvolaK = 0.15;
    int sauvolaWinMicrons = 0;
    int sauvolaWindowPx = 0;
    bool otsuRDA = true; // area threshold by Otsu over the area, else by its extremes
    int histMinMaxPercentage = 1;
    int modUseOtsu = 2;
    int continuousGrading = 3;
};

// The least aperture a decode works with, in pixels: the pixel itself.
inline constexpr double kMinAperturePx = 1.0;

// The aperture in pixels and the lengths the finder measures in: the leg unit U = 1.25 A, the
// leg gap G = 7.5 A and the long-leg length V = 7.5 A.
struct ApertureLengths {
    double aperture = 0;
    double unit = 0;
    double gap = 0;
    double longLeg = 0;

    static ApertureLengths fromPixels(double px) { return {px, 1.25 * px, 7.5 * px, 7.5 * px}; }
    // StatusInvalid for a pixel size that is not above 0.
    static Result<ApertureLengths> fromMicrons(double apertureUm, double pixelSizeUm);
};

// Sauvola window in pixels from micrometres (a window beyond an int is INT_MAX); StatusInvalid
// for a pixel size that is not above 0.
Result<int> sauvolaWindowPixels(double microns, double pixelSize);

// The binarisation settings of the options for a decode at this aperture and pixel size (the
// Sauvola window defaults to 20 apertures); StatusInvalid as sauvolaWindowPixels.
Result<BinarisationSettings> binarisationSettings(const Options &options, double apertureUm, double pixelSize);

// The same from any source of keys (see readOptions).
template <class Source>
Result<BinarisationSettings> readBinarisationSettings(const Source &src, double apertureUm, double pixelSize)
{
    return binarisationSettings(readOptions(src), apertureUm, pixelSize);
}

// The part of the image a decoder searches: four corners, the side segments between them (side
// i from corner i to corner i + 1) and a centre.
struct SearchRegion {
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    std::array<Point, 4> corners{Point{kNaN, kNaN}, Point{kNaN, kNaN}, Point{kNaN, kNaN}, Point{kNaN, kNaN}};
    std::array<LineSegment2D, 4> sides{};
    Point centre{kNaN, kNaN};
    bool regionSet = false;
    bool sidesSet = false;

    void set(const std::array<Point, 4> &c);
    void set(const iquad &q);
    // Smallest corner y rounded: the first row a row scan of the region starts from;
    // StatusGeometry beyond the int range.
    Result<int> firstRow() const;
};

// Every builder deletes the previous map first and returns the status that kept it from making
// the new one.

// Asked between the row bands of a whole-image Sauvola map; any status but StatusOk gives the map up
// and is returned (a search's continue callbacks: a large image's map takes the better part of a
// second).
using MapPoll = std::function<Status()>;

// Whole image: the region is the image; Sauvola, or a global threshold from the centre circle. A
// Sauvola map is made into `images` (those of an earlier map, written over where their size fits).
Status makeBinaryMap(GreyArray &grey, SearchRegion &region, std::unique_ptr<VirtualBWMap> &map,
                   const BinarisationSettings &s, double aperturePx, uint16_t width, uint16_t height,
                   const uint16_t *pixels, const MapPoll &poll = {}, BinaryPair images = {});
// A map of the grey levels' global threshold: on the fly without dot joining, else precomputed.
// StatusNoContrast when the image has none.
Status makeGlobalMap(GreyArray &grey, std::unique_ptr<VirtualBWMap> &map);
// Area decode of the region set beforehand: the DPM threshold, Otsu over the area, or the mid of
// its extremes. StatusGeometry when the region's diagonals do not cross, kMapSetUpFailed when the
// threshold cannot be taken.
Status makeAreaMap(GreyArray &grey, SearchRegion &region, std::unique_ptr<VirtualBWMap> &map,
                 const BinarisationSettings &s, uint16_t width, uint16_t height, const uint16_t *pixels);
// Tolerant area decode: the area's levels as for makeAreaMap, then Sauvola (into `images`, as
// makeBinaryMap) or the given global threshold (StatusInvalid outside 0..65535).
Status makeFailedAreaMap(GreyArray &grey, SearchRegion &region, std::unique_ptr<VirtualBWMap> &map,
                       const BinarisationSettings &s, uint16_t width, uint16_t height, const uint16_t *pixels,
                       int threshold, BinaryPair images = {});

} // namespace hbx::dmx
