// The exposure search: the exposure at which the brightest part of an area just stays below a
// target level, found by bisection over the camera's exposure range.
#include "calibration_math.h"
#include "driver.h"

namespace hbx::reader {

namespace {
constexpr int kExposureMax = 1000;
constexpr int kExposureTolerance = 4;
// The edge is kept this far below the target, out of reach of the highlights.
constexpr double kEdgeOfTarget = 0.95;
// Scans that may fail in one step before the step fails.
constexpr int kScanFailuresTolerated = 4;
} // namespace

int Driver::scan_settled(OwnedImg &frame)
{
    // The first frame after a change may still carry the old setting: the second is the one kept.
    int succeeded = 0, failed = 0;
    while (succeeded < 2) {
        const int r = getscan(frame.get()->data, uint32_t(frame.view().size() * 2));
        if (r == HBXR_OK)
            ++succeeded;
        else if (++failed > kScanFailuresTolerated)
            return r;
    }
    return HBXR_OK;
}

int Driver::exposure_search(double target, const iquad &area, uint16_t &found)
{
    log.line("Calculating exposure\n");
    LogScope scope(log);
    if (const int r = lights(true); r != HBXR_OK)
        return r;
    OwnedImg frame(info_.width, info_.height);
    int lo = 0, hi = kExposureMax;
    do {
        const int exposure = (lo + hi) / 2;
        log.line("Trying exposure: %d\n", exposure);
        if (const int r = set_exposure(uint16_t(exposure)); r != HBXR_OK)
            return r;
        found = uint16_t(exposure);
        if (const int r = scan_settled(frame); r != HBXR_OK)
            return r;
        const int edge = maximum_reflectance(frame.view(), area);
        log.line("Maximum reflectance: %d\n", edge);
        if (edge > target * 65535.0 * kEdgeOfTarget)
            hi = exposure;
        else
            lo = exposure;
    } while (hi - lo > kExposureTolerance);
    return HBXR_OK;
}

} // namespace hbx::reader
