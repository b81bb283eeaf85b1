// Tuning values of the decoder classes, read from the plug-in's INI section at every decoder
// set-up. Process-wide: one decode or verification at a time per process.
#pragma once

#include "settings.h"

namespace hbx::dmx {

struct Tuning {
    bool outerEdgesOnly = false;
    int outerEdgeCount = 1;
    double peakValleyThreshold = 0.5;
    int granularityMultiplier = 3;
    double smartProcessEdgeLengthThresholdMultiplier = 4;
    double pointQuasiIdenticalityThreshold = 0.001;
    double sideBestFitLineRotationTolerance = 5;
    double sideValleyPixelMultiplier = 0.15;
    int sideBestFitLineDispensibleSize = 4;
    int sideBestFitLineMinTransitionCount = 2;
    double sideOversampleFactor = 8;
    double edgeFollowDistanceMultiplier = 3.5;
    double edgeExtensionMultiplier = 0.5;
    double colinearityTolerance = 5;
    double circThresholdApertureMultiplier = 20;
    double rmaxVarianceTolerance = 1.5;
    double prevMaxIntervalMultiplier = 1.5;
    bool checkGap = false;
    bool excludeBad = false;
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

// The values of the last set-up.
const Tuning &tuning();

// Reads every key (defaults for absent ones) into the process-wide values and returns them.
const Tuning &load_tuning(const Settings &settings);

} // namespace hbx::dmx
