// The plug-in's settings: every key of its section of the decode manager's INI store, read once
// into one value (a plug-in handle reads it at init, a libdmx_ decoder at its set-up) and passed
// down read-only. Keys are named exactly as stored files spell them; forEachKey is the one table
// of them.
#pragma once

#include "core/settings.h"
#include "geometry/point.h"

#include <hbx/ini_range.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace hbx::dmx {

// The finder's tuning values.
struct Tuning {
    bool outerEdgesOnly = false;
    int outerEdgeCount = 1;
    double peakValleyThreshold = 0.5;
    int granularityMultiplier = 3;
    double smartProcessEdgeLengthThresholdMultiplier = 4;
    // Distance below which two coordinates count as the same point.
    double pointQuasiIdenticalityThreshold = kPointIdentity;
    double sideBestFitLineRotationTolerance = 5;
    double sideValleyPixelMultiplier = 0.15;
    int sideBestFitLineDispensibleSize = 4;
    int sideBestFitLineMinTransitionCount = 2;
    double sideOversampleFactor = 8;
    // Distance an edge follow must reach, in U.
    double edgeFollowDistanceMultiplier = 3.5;
    // Half width of the band around the chord that edge extension keeps to, in U.
    double edgeExtensionMultiplier = 0.5;
    // Angle tolerance in degrees for colinear segments.
    double colinearityTolerance = 5;
    // Radius of the centre circle of the whole-image threshold, in apertures.
    double circThresholdApertureMultiplier = 20;
    // The whole-image threshold uses the centre circle's mean when the region maximum reaches this
    // many times the circle maximum.
    double rmaxVarianceTolerance = 1.5;
    double prevMaxIntervalMultiplier = 1.5;
    // Re-measure segment ends on the map before pairing.
    bool checkGap = false;
    // Candidates that failed are kept out of later scans.
    bool excludeBad = false;
    // Gap between two legs, in G, below which a pair is tried without further checks.
    double minLGap = 1;
    double slowMaxLThicknessMultiplier = 1.5;
    int fastMaxModuleWidthMultiplier = 4;
    double testLThicknessOffsetDivisor = 2;
    double clockFastHalfModuleWidthAddend = 4;
    double clockFastHalfModuleWidthMultiplier = 3;
    double clockSideModuleCountMultiplier = 2;
    double clockOversampleFactor = 8;
    int inwardAxMaxRatio = 4;
    int squareYardstickDivisor = 7;
    int rectangularYardstickDivisor = 5;
    int missingLegEndModulesTolerance = 1;
    double squareRectangularityTolerance = 0.2;
    double rightAngleTolerance = 5;
    double printGrowthOversampleFactor = 8;
};

// The tuning of a section without keys.
inline const Tuning kDefaultTuning{};

struct Options {
    // Plug-in handle.
    int blurring = 1;                           // the context's filtered image is decoded
    int modarray = 0;                           // module-values report: mode (bits 0, 1), tables (on)
    std::string modoutfile = "modvalues";       // report file name without extension
    int aperture = 0;                           // micrometres; 0: the caller's argument
    // Apertures per pixel when neither the key "aperture" nor the argument gives one; absent (or
    // unreadable) the decode takes its own default (5, the reduced decode 18).
    std::optional<int> aperturePixelMultiplier;
    bool dpmOnly = true;                        // the stick decode runs only with a DPM reference
    int stickLen = 0;
    int scale = 3;                              // reduction of the reduced decode
    int boxBlurWindow = 3;                      // blur of the reduced decode
    // Grading and binarisation.
    int continuousGrading = 3;                  // bit 0 continuous grades, bit 1 the DPM variant
    bool sauvolaDecode = true;                  // else a global threshold from the centre circle
    double sauvolaK = 0.15;
    std::optional<int> sauvolaWinMicrons;       // absent: 20 apertures
    bool otsuRDA = true;                        // area threshold by Otsu over the area, else by its extremes
    // Pixels averaged at each end of a histogram for the extremes, percent (0: the plain extremes).
    int histMinMaxPercentage = 1;
    // Threshold of module modulation: 1 the global threshold, 2 the ISO/IEC 15415 threshold, other
    // values the mid of minimum and maximum.
    int modUseOtsu = 2;
    Tuning tuning;
};

// Ranges of the keys. Each bounds what a value can cost (a granularity of 0 lays scan lines
// without end, a window in micrometres of a kilometre binarises gigapixels); values out of range
// keep their defaults. Oversampling below 1 reads as 1.
inline constexpr IniRange<double> kMultiplier{0, 100};
inline constexpr IniRange<double> kDegrees{0, 90};
inline constexpr IniRange<int> kCount{0, 100};
inline constexpr IniRange<double> kOversampling{-HUGE_VAL, 64};

// The finder tuning keys, in their read order.
template <class Visit>
void forEachKey(Tuning &t, Visit &&key)
{
    key("outerEdgesOnly", t.outerEdgesOnly);
    key("outerEdgeCount", t.outerEdgeCount, {1, 100});
    key("DMXDecoder::peakValleyThreshold", t.peakValleyThreshold, kMultiplier);
    key("granularityMultiplier", t.granularityMultiplier, {1, 100});
    key("smartProcessEdgeLengthThresholdMultiplier", t.smartProcessEdgeLengthThresholdMultiplier, kMultiplier);
    key("Point::quasiIdenticalityThreshold", t.pointQuasiIdenticalityThreshold, kMultiplier);
    key("PerviousSide::bestFitLineRotationTolerance", t.sideBestFitLineRotationTolerance, kDegrees);
    key("PerviousSide::valleyPixelMultiplier", t.sideValleyPixelMultiplier, kMultiplier);
    key("PerviousSide::bestFitLinedispensibleSize", t.sideBestFitLineDispensibleSize, kCount);
    key("PerviousSide::bestFitLineMinTransitionCount", t.sideBestFitLineMinTransitionCount, kCount);
    key("PerviousSide::oversampleFactor", t.sideOversampleFactor, kOversampling);
    key("Edge2D::edgeFollowDistanceMultiplier", t.edgeFollowDistanceMultiplier, kMultiplier);
    key("Edge2D::edgeExtensionMultiplier", t.edgeExtensionMultiplier, kMultiplier);
    key("LineSegment2D::colinearityTolerance", t.colinearityTolerance, kDegrees);
    key("GreyArray::circThresholdApertureMultiplier", t.circThresholdApertureMultiplier, {0.0, 1000.0});
    key("GreyArray::rmaxVariancetolerance", t.rmaxVarianceTolerance, kMultiplier);
    key("prevMaxIntervalMultiplier", t.prevMaxIntervalMultiplier, kMultiplier);
    key("DMXLineSegment::CHECK_GAP", t.checkGap);
    key("DMXLineSegment::EXCLUDE_BAD", t.excludeBad);
    key("DMXLineSegment::minLGap", t.minLGap, kMultiplier);
    key("DMXTransitionGraph::slowMaxLThicknessMultiplier", t.slowMaxLThicknessMultiplier, kMultiplier);
    key("DMXTransitionGraph::fastMaxModuleWidthMultiplier", t.fastMaxModuleWidthMultiplier, kCount);
    key("DMXTransitionGraph::testLThicknessOffsetDivisor", t.testLThicknessOffsetDivisor, {0.01, 100.0});
    key("ClockTrack::fastHalfModuleWidthAddend", t.clockFastHalfModuleWidthAddend, kMultiplier);
    key("ClockTrack::fastHalfModuleWidthMultiplier", t.clockFastHalfModuleWidthMultiplier, kMultiplier);
    key("ClockTrack::sideModuleCountMultiplier", t.clockSideModuleCountMultiplier, kMultiplier);
    key("ClockTrack::oversampleFactor", t.clockOversampleFactor, kOversampling);
    key("LCandidate::inwardAxMaxRatio", t.inwardAxMaxRatio, kCount);
    key("LCandidate::squareYardstickDivisor", t.squareYardstickDivisor, {1, 100});
    key("LCandidate::rectangularYardstickDivisor", t.rectangularYardstickDivisor, {1, 100});
    key("LCandidate::missingLegEndModulesTolerance", t.missingLegEndModulesTolerance, kCount);
    key("LCandidate::squareRectangularityTolerance", t.squareRectangularityTolerance, kMultiplier);
    key("LCandidate::rightAngleTolerance", t.rightAngleTolerance, kDegrees);
    key("InspectionArea::printGrowthOversampleFactor", t.printGrowthOversampleFactor, kOversampling);
}

// Every key of the section: the plug-in handle's, grading and binarisation, then the tuning.
template <class Visit>
void forEachKey(Options &o, Visit &&key)
{
    key("blurring", o.blurring, {0, 1});
    key("modarray", o.modarray, {0, 255});
    key("modoutfile", o.modoutfile);
    key("aperture", o.aperture, {0, 100000});
    key("aperture_pixel_multiplier", o.aperturePixelMultiplier, {0, 1000});
    key("dpm_only", o.dpmOnly);
    key("stick_len", o.stickLen, {-1, 1000});
    key("scale", o.scale, {0, 100});
    key("box_blur_window", o.boxBlurWindow, {0, 1000});
    key("continuousGrading", o.continuousGrading, {0, 3});
    key("sauvolaDecode", o.sauvolaDecode);
    key("sauvolaK", o.sauvolaK, {0.0, 1.0});
    key("sauvolaWinMicrons", o.sauvolaWinMicrons, {0, 100000});
    key("otsuRDA", o.otsuRDA);
    key("GreyArray::histMinMaxPercentage", o.histMinMaxPercentage, {0, 50});
    key("Module::modUseOtsu", o.modUseOtsu, {0, 3});
    forEachKey(o.tuning, key);
}

namespace detail {

// One key from any source with get_int, get_double and get_bool (key, default), and optionally
// get_string: the field's own value is the default. A value out of its range keeps the default;
// a source with get_int_in and get_double_in (key, default, range) reads and reports it itself.
template <class Source>
struct KeyReader {
    const Source &src;

    void operator()(const char *key, bool &v) const { v = src.get_bool(key, v); }
    void operator()(const char *key, int &v, IniRange<int> r) const
    {
        if constexpr (requires { src.get_int_in(key, v, r); }) {
            v = src.get_int_in(key, v, r);
        } else {
            const int read = src.get_int(key, v);
            v = r.holds(read) ? read : v;
        }
    }
    void operator()(const char *key, double &v, IniRange<double> r) const
    {
        if constexpr (requires { src.get_double_in(key, v, r); }) {
            v = src.get_double_in(key, v, r);
        } else {
            const double read = src.get_double(key, v);
            v = r.holds(read) ? read : v;
        }
    }
    void operator()(const char *key, std::string &v) const
    {
        if constexpr (requires { src.get_string(key, v.c_str()); })
            v = src.get_string(key, v.c_str());
    }
    // A key whose default belongs to its reader (a range from above INT_MIN): its value when it is
    // given in range.
    void operator()(const char *key, std::optional<int> &v, IniRange<int> r) const
    {
        int read = r.lo - 1; // stays outside the range when the key is absent or out of it
        (*this)(key, read, r);
        v = r.holds(read) ? std::optional<int>(read) : std::nullopt;
    }
};

// Oversampling below one sample per pixel would skip pixels.
inline void limitOversampling(Tuning &t)
{
    t.sideOversampleFactor = std::max(1.0, t.sideOversampleFactor);
    t.clockOversampleFactor = std::max(1.0, t.clockOversampleFactor);
    t.printGrowthOversampleFactor = std::max(1.0, t.printGrowthOversampleFactor);
}

} // namespace detail

// The tuning keys of a section; absent keys keep their defaults.
template <class Source>
Tuning readTuning(const Source &src)
{
    Tuning t;
    forEachKey(t, detail::KeyReader<Source>{src});
    detail::limitOversampling(t);
    return t;
}

// Every key of a section; absent keys keep their defaults.
template <class Source>
Options readOptions(const Source &src)
{
    Options o;
    forEachKey(o, detail::KeyReader<Source>{src});
    detail::limitOversampling(o.tuning);
    return o;
}

} // namespace hbx::dmx
