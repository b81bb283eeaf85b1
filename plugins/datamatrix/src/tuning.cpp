#include "tuning.h"

#include "edge_follow.h"
#include "geometry2d.h"
#include "leg_segments.h"
#include "point.h"

#include <algorithm>

namespace hbx::dmx {

namespace {
Tuning current;
} // namespace

const Tuning &tuning()
{
    return current;
}

const Tuning &load_tuning(const Settings &s)
{
    const Tuning d; // defaults
    Tuning t;
    // Read in this order; the key is the name of the static the value tunes.
    t.outerEdgesOnly = s.get_bool("outerEdgesOnly", d.outerEdgesOnly);
    t.outerEdgeCount = s.get_int("outerEdgeCount", d.outerEdgeCount);
    t.peakValleyThreshold = s.get_double("DMXDecoder::peakValleyThreshold", d.peakValleyThreshold);
    t.granularityMultiplier = s.get_int("granularityMultiplier", d.granularityMultiplier);
    t.smartProcessEdgeLengthThresholdMultiplier =
        s.get_double("smartProcessEdgeLengthThresholdMultiplier", d.smartProcessEdgeLengthThresholdMultiplier);
    t.pointQuasiIdenticalityThreshold =
        s.get_double("Point::quasiIdenticalityThreshold", d.pointQuasiIdenticalityThreshold);
    t.sideBestFitLineRotationTolerance =
        s.get_double("PerviousSide::bestFitLineRotationTolerance", d.sideBestFitLineRotationTolerance);
    t.sideValleyPixelMultiplier = s.get_double("PerviousSide::valleyPixelMultiplier", d.sideValleyPixelMultiplier);
    t.sideBestFitLineDispensibleSize =
        s.get_int("PerviousSide::bestFitLinedispensibleSize", d.sideBestFitLineDispensibleSize);
    t.sideBestFitLineMinTransitionCount =
        s.get_int("PerviousSide::bestFitLineMinTransitionCount", d.sideBestFitLineMinTransitionCount);
    // Oversampling below one sample per pixel would skip pixels.
    t.sideOversampleFactor = std::max(1.0, s.get_double("PerviousSide::oversampleFactor", d.sideOversampleFactor));
    t.edgeFollowDistanceMultiplier =
        s.get_double("Edge2D::edgeFollowDistanceMultiplier", d.edgeFollowDistanceMultiplier);
    t.edgeExtensionMultiplier = s.get_double("Edge2D::edgeExtensionMultiplier", d.edgeExtensionMultiplier);
    t.colinearityTolerance = s.get_double("LineSegment2D::colinearityTolerance", d.colinearityTolerance);
    t.circThresholdApertureMultiplier =
        s.get_double("GreyArray::circThresholdApertureMultiplier", d.circThresholdApertureMultiplier);
    t.rmaxVarianceTolerance = s.get_double("GreyArray::rmaxVariancetolerance", d.rmaxVarianceTolerance);
    t.prevMaxIntervalMultiplier = s.get_double("prevMaxIntervalMultiplier", d.prevMaxIntervalMultiplier);
    t.checkGap = s.get_bool("DMXLineSegment::CHECK_GAP", d.checkGap);
    t.excludeBad = s.get_bool("DMXLineSegment::EXCLUDE_BAD", d.excludeBad);
    t.minLGap = s.get_double("DMXLineSegment::minLGap", d.minLGap);
    t.slowMaxLThicknessMultiplier =
        s.get_double("DMXTransitionGraph::slowMaxLThicknessMultiplier", d.slowMaxLThicknessMultiplier);
    t.fastMaxModuleWidthMultiplier =
        s.get_int("DMXTransitionGraph::fastMaxModuleWidthMultiplier", d.fastMaxModuleWidthMultiplier);
    t.testLThicknessOffsetDivisor =
        s.get_double("DMXTransitionGraph::testLThicknessOffsetDivisor", d.testLThicknessOffsetDivisor);
    t.clockFastHalfModuleWidthAddend =
        s.get_double("ClockTrack::fastHalfModuleWidthAddend", d.clockFastHalfModuleWidthAddend);
    t.clockFastHalfModuleWidthMultiplier =
        s.get_double("ClockTrack::fastHalfModuleWidthMultiplier", d.clockFastHalfModuleWidthMultiplier);
    t.clockSideModuleCountMultiplier =
        s.get_double("ClockTrack::sideModuleCountMultiplier", d.clockSideModuleCountMultiplier);
    t.clockOversampleFactor = std::max(1.0, s.get_double("ClockTrack::oversampleFactor", d.clockOversampleFactor));
    t.inwardAxMaxRatio = s.get_int("LCandidate::inwardAxMaxRatio", d.inwardAxMaxRatio);
    t.squareYardstickDivisor = s.get_int("LCandidate::squareYardstickDivisor", d.squareYardstickDivisor);
    t.rectangularYardstickDivisor = s.get_int("LCandidate::rectangularYardstickDivisor", d.rectangularYardstickDivisor);
    t.missingLegEndModulesTolerance =
        s.get_int("LCandidate::missingLegEndModulesTolerance", d.missingLegEndModulesTolerance);
    t.squareRectangularityTolerance =
        s.get_double("LCandidate::squareRectangularityTolerance", d.squareRectangularityTolerance);
    t.rightAngleTolerance = s.get_double("LCandidate::rightAngleTolerance", d.rightAngleTolerance);
    t.printGrowthOversampleFactor =
        std::max(1.0, s.get_double("InspectionArea::printGrowthOversampleFactor", d.printGrowthOversampleFactor));
    current = t;
    // The statics the geometry, edge and segment code read.
    Point::quasiIdenticalityThreshold = t.pointQuasiIdenticalityThreshold;
    LineSegment2D::colinearityTolerance = t.colinearityTolerance;
    Edge2D::edgeFollowDistanceMultiplier = t.edgeFollowDistanceMultiplier;
    Edge2D::edgeExtensionMultiplier = t.edgeExtensionMultiplier;
    DMXLineSegment::CHECK_GAP = t.checkGap;
    DMXLineSegment::EXCLUDE_BAD = t.excludeBad;
    DMXLineSegment::minLGap = t.minLGap;
    return current;
}

} // namespace hbx::dmx
