/*
 * Pairs clock-track candidates from the two open sides of an L candidate and turns a pair into a
 * symbol size and a decode attempt. findClockTracks screens the pairs cheaply, lays both tracks
 * and passes them to acceptClockTracks, which gets a module count from matchSymbolSize. When the
 * counts name no known size, the fast search estimates a data region, and retryWithRegionSize
 * searches again with the legs cut to one region. These nested searches share the host's state, so
 * the search mode, second-list switch, region-walk flag and recorded grid have to be put back or
 * cleared around them.
 */
#include "tracks/size_match.h"

#include "core/dmx_status.h"
#include "geometry/point.h"
#include "image/binary_map.h"

#include <algorithm>
#include <cmath>

namespace hbx::dmx {

// nA is matched to columns and nB to rows, so a rectangular pair given the other way round finds
// nothing unless that size is listed too. The size pointer refers into rectangular_sizes and is
// null for a square.
std::optional<SizeMatch> matchTrackCounts(int nA, int nB, bool square)
{
    if (!square) {
        for (const RectangularSize &r : rectangular_sizes)
            if (nA == r.map_cols && nB == r.map_rows)
                return SizeMatch{nA, nB, &r};
        return std::nullopt;
    }
    if (nA == nB && isSquareRegionSize(nA))
        return SizeMatch{nA, nB, nullptr};
    return std::nullopt;
}

bool squareLengthsAgree(double a, double b, double tolerance)
{
    const double diff = std::fabs(a - b);
    // Both ratios must hold, so the shorter length decides: 100 and 90 differ by 10, and 10 / 90 =
    // 0.111 fails a tolerance of 0.1 although 10 / 100 passes. A zero length gives infinity or NaN
    // and fails too.
    return diff / a <= tolerance && diff / b <= tolerance;
}

std::optional<RegionFit> fitRegions(int a, int b, double x, double d, bool square, double tolerance)
{
    int e = a + 2; // symbol columns: the track and its two corner modules
    int f = b;
    int g = 0;
    if (square) {
        if (a < b) {
            const double diff = std::fabs(x - d);
            // One ratio within the tolerance is enough here, unlike in squareLengthsAgree. The
            // larger count b is taken only if the sides are about equally long; when a is at least
            // b, the lengths are not looked at.
            if (!(tolerance >= diff / x || tolerance >= diff / d))
                return std::nullopt;
            e = b + 2;
        }
        g = squareRegionSize(e);
        if (g == 0)
            return std::nullopt;
        f = g;
    } else {
        g = rectangularRegionColumns(f, e);
        // A miscounted track is recounted from the other track's pitch. Both tracks span their
        // corner modules: A all e columns, B the region rows and the two finder rows.
        if (g == 0) {
            // With e = 18, x = 90 and d = 40 the pitch is 5, B spans 8 modules and m becomes 6. f
            // changes only if that gives a known region, so the next recount still starts from the
            // count as read.
            const double l = x / e;
            const int m = int(roundHalfAway(d / l)) - 2;
            g = rectangularRegionColumns(m, e);
            if (g != 0)
                f = m;
        }
        if (g == 0) {
            // The reverse: f = 6 over d = 40 gives a pitch of 5, and x = 90 then gives e = 18.
            const double dp = d / (f + 2);
            e = int(roundHalfAway(x / dp));
            g = rectangularRegionColumns(f, e);
            if (g == 0)
                return std::nullopt;
        }
    }
    // Each region takes its g columns and two more for its borders: e = 32 with g = 14 gives 2
    // regions. A square has as many regions down as across, a rectangle has one row of them.
    const int h = e / (g + 2);
    if (h == 0)
        return std::nullopt;
    return RegionFit{g, f, h, square ? h : 1};
}

bool secondListPairFits(int o, int t, bool square)
{
    if (square)
        return o == t && o >= 5;
    return o >= 3 && t >= 3 && (o >= 13 || t >= 13);
}

bool fastPairFits(int uP, int uQ, bool square)
{
    if (square)
        return uP >= 7 && uQ >= 7;
    // A rectangle needs one clearly long side: counts 5 and 14 fail, 5 and 15 pass.
    return uP >= 5 && uQ >= 5 && (uP >= 15 || uQ >= 15);
}

bool slowSquarePairFits(double innerP, double innerQ, double outerP, double outerQ)
{
    // The limit is 15 % of the mean: positions 100 and 110 differ by 10 against 15.75 and pass,
    // 100 and 120 differ by 20 against 16.5 and fail. Two zero positions fail, as the comparison
    // is strict.
    return std::fabs(innerP - innerQ) < 0.5 * 0.15 * (innerP + innerQ) &&
           std::fabs(outerP - outerQ) < 0.5 * 0.15 * (outerP + outerQ);
}

Result<bool> SizeMatcher::findClockTracks(std::vector<ClockTrackCandidate> &side1,
                                          std::vector<ClockTrackCandidate> &side2)
{
    if (side2.empty())
        return false;
    const bool square = host_.square();
    for (ClockTrackCandidate &q : side2) {
        // Tries the side1 candidates with the valley closest to q's first, since the first pair
        // that decodes ends the search. This reorders the caller's vector, and ties keep the order
        // left by the previous q.
        if (square && !host_.fastSearch())
            std::stable_sort(side1.begin(), side1.end(), [&](const ClockTrackCandidate &x, const ClockTrackCandidate &y) {
                return std::fabs(x.valleyMiddle() - q.valleyMiddle()) < std::fabs(y.valleyMiddle() - q.valleyMiddle());
            });
        for (ClockTrackCandidate &p : side1) {
            // Each pair may lay and walk a whole grid (the regions' own searches ask here too).
            DMX_TRY(host_.pollContinue());
            if (p.inner().count < 0 || p.outer().count < 0 || q.inner().count < 0 || q.outer().count < 0)
                return StatusInvalid;
            bool accepted;
            if (!host_.fastSearch())
                accepted = !square || slowSquarePairFits(p.inner().position, q.inner().position, p.outer().position,
                                                         q.outer().position);
            else
                accepted = fastPairFits(p.inner().count, q.inner().count, square);
            if (!accepted)
                continue;

            p.setBase(host_.leg1());
            q.setBase(host_.leg2());
            // Square sides of the slow search take the half module from the leg's reach.
            const bool sideDistance = square && !host_.fastSearch();
            const auto track = [&]() -> Result<bool> {
                DMX_ASSIGN(const bool first, p.setTrack(sideDistance, host_.useSecondLists()));
                if (!first)
                    return false;
                return q.setTrack(sideDistance, host_.useSecondLists());
            };
            const Result<bool> tracked = track();
            if (!tracked.ok()) {
                // A geometry failure ends the whole search; another failure to lay a track costs
                // only this pair.
                if (tracked.status() == StatusGeometry)
                    return StatusGeometry;
                host_.clearDecode();
                continue;
            }
            if (!*tracked)
                continue;

            const bool walk = host_.regionWalkActive();
            const auto attempt = [&]() -> Result<bool> {
                ClockTrack a(p, q, !host_.verifyMode());
                DMX_TRY(a.status());
                ClockTrack b(q, p, !host_.verifyMode());
                DMX_TRY(b.status());
                // Only an error status ends the attempt here. A false result, when no region size
                // fits, leaves the stored pitch as it was and the pair goes on.
                if (host_.fastSearch())
                    DMX_TRY(setModulePitch(a, b));
                int count = 0;
                DMX_ASSIGN(const bool decoded, acceptClockTracks(a, b, count));
                if (decoded)
                    return true;
                // A grid left recorded would send the next pair into the branch of
                // acceptClockTracks meant for a size already found.
                if (host_.fastSearch() && host_.sizeState().gridRecorded())
                    host_.clearDecode();
                return false;
            };
            const Result<bool> decoded = attempt();
            if (decoded.ok()) {
                if (*decoded)
                    return true;
                continue;
            }
            // The pair failed: the next one starts from a clean grid.
            host_.setRegionWalkActive(walk);
            if (host_.sizeState().gridRecorded() && (host_.fastSearch() || !walk))
                host_.clearDecode();
        }
    }
    return false;
}

Result<bool> SizeMatcher::acceptClockTracks(ClockTrack &a, ClockTrack &b, int &count)
{
    if (host_.fastSearch() && host_.square() &&
        !squareLengthsAgree(a.length(), b.length(), host_.tuning().squareRectangularityTolerance))
        return false;
    host_.clockLines().a = a.candidate().fittedSide();
    host_.clockLines().b = b.candidate().fittedSide();
    const TrackSampling s = host_.sampling();
    if (!s.map)
        return StatusInvalid;
    DMX_ASSIGN(const LineSegment2D trackA, a.candidate().trackLine());
    if (!trackA.insideMap(*s.map))
        return false;
    DMX_ASSIGN(const LineSegment2D trackB, b.candidate().trackLine());
    if (!trackB.insideMap(*s.map))
        return false;
    count = 0;
    SizeMatchState &state = host_.sizeState();
    // With a grid recorded, a pair inside a region walk takes over its module counts instead of
    // counting its own; outside a walk the pair starts the region retry itself.
    if (host_.fastSearch() && state.gridRecorded()) {
        const bool walk = host_.regionWalkActive();
        const auto further = [&]() -> Result<bool> {
            if (walk) {
                // A further region of a size already matched.
                a.setModuleCount(state.gridSize[0]);
                b.setModuleCount(state.gridSize[1]);
                DMX_TRY(host_.layGrid(a, b));
                count = state.gridSize[0] * state.gridSize[1];
                // A count that differs from the one already decoded is set to 0; a decoded count
                // of 0 means there is none to compare with.
                if (state.decodedModuleCount != 0 && state.decodedModuleCount != count)
                    count = 0;
            } else {
                host_.setRegionWalkActive(true);
                DMX_ASSIGN(const bool retried, retryWithRegionSize(a, b));
                host_.setRegionWalkActive(false);
                if (retried) {
                    count = state.decodedModuleCount;
                    return true;
                }
            }
            return host_.decodeSymbol(count, a, b);
        };
        const Result<bool> decoded = further();
        if (decoded.ok() && *decoded)
            return true;
        if (!decoded.ok()) {
            // The error may have come between switching the walk on and off above, so the flag is
            // put back before the size is matched from the tracks themselves.
            host_.setRegionWalkActive(walk);
            count = 0;
        }
        if (count == 0) {
            DMX_ASSIGN(count, matchSymbolSize(a, b));
        }
    } else {
        DMX_ASSIGN(count, matchSymbolSize(a, b));
    }
    // matchSymbolSize can run a whole nested retry, which may already have read the message; this
    // pair then needs no decoding.
    if (host_.messageInterpreted())
        return true;
    return host_.decodeSymbol(count, a, b);
}

// Returns the number of modules, or 0 when the pair gives no size, which is not an error. Both
// tracks have to be evaluated before their module counts are read.
Result<int> SizeMatcher::matchSymbolSize(ClockTrack &a, ClockTrack &b)
{
    DMX_ASSIGN(const int evaluatedA, a.evaluate());
    if (!evaluatedA)
        return 0;
    DMX_ASSIGN(const int evaluatedB, b.evaluate());
    if (!evaluatedB)
        return 0;
    const int nA = a.moduleCount(), nB = b.moduleCount();
    SizeMatchState &state = host_.sizeState();
    if (const std::optional<SizeMatch> m = matchTrackCounts(nA, nB, host_.square())) {
        if (!a.meetsAtCorner(b))
            return 0;
        DMX_TRY(host_.layGrid(a, b));
        if (!host_.square()) {
            state.gridSize = {nA, nB};
            return nA * nB;
        }
        return state.gridSize[0] * state.gridSize[1];
    }
    // The walk flag stops endless nesting: tracks matched during the retry below come back here
    // with the flag set and get 0 instead of starting another retry.
    if (!host_.fastSearch() || host_.regionWalkActive())
        return 0;
    DMX_ASSIGN(const bool fitted, fitRegionSize(nA, nB, a.length(), b.length()));
    if (!fitted)
        return 0;
    DMX_ASSIGN(const double pitchA, a.candidate().halfModule());
    DMX_ASSIGN(const double pitchB, b.candidate().halfModule());
    state.modulePitch = {pitchA, pitchB};
    host_.setRegionWalkActive(true);
    const Result<bool> retried = retryWithRegionSize(a, b);
    // Cleared before the status is checked, so that an error cannot leave the walk switched on.
    host_.setRegionWalkActive(false);
    DMX_TRY(retried);
    return *retried ? state.decodedModuleCount : 0;
}

Result<bool> SizeMatcher::fitRegionSize(int a, int b, double x, double d)
{
    const std::optional<RegionFit> fit =
        fitRegions(a, b, x, d, host_.square(), host_.tuning().squareRectangularityTolerance);
    if (!fit)
        return false;
    SizeMatchState &state = host_.sizeState();
    // retryWithRegionSize divides the side lengths by these counts, so a region has to be fitted
    // before a retry.
    state.regionCounts = {fit->regionsAlongRows, fit->regionsAlongColumns};
    DMX_TRY(host_.sizeGrid(fit->regionColumns, fit->regionRows));
    return true;
}

Result<bool> SizeMatcher::setModulePitch(ClockTrack &a, ClockTrack &b)
{
    const int uA = a.candidate().inner().count, uB = b.candidate().inner().count;
    if (uA < 0 || uB < 0)
        return StatusInvalid;
    DMX_ASSIGN(const LineSegment2D trackA, a.candidate().trackLine());
    DMX_ASSIGN(const LineSegment2D trackB, b.candidate().trackLine());
    DMX_ASSIGN(const bool fitted, fitRegionSize(uA - 1, uB - 1, trackA.length(), trackB.length()));
    if (!fitted)
        return false;
    // An inner count of 9 stands for 8 track modules and 2 corner modules. A side of length 100
    // then has 10 modules, and 100 / 20 = 5 is half a module, the same measure matchSymbolSize
    // stores from halfModule.
    host_.sizeState().modulePitch = {a.candidate().fittedSide().length() / (2.0 * uA + 2),
                                     b.candidate().fittedSide().length() / (2.0 * uB + 2)};
    return true;
}

Result<bool> SizeMatcher::retryWithRegionSize(ClockTrack &a, ClockTrack &b)
{
    const bool savedSecond = host_.useSecondLists();
    host_.setUseSecondLists(host_.fastSearch());
    // Puts the second-list switch back on every way out, error returns included.
    struct Restore {
        ClockTrackHost &h;
        bool second;
        ~Restore() { h.setUseSecondLists(second); }
    } restore{host_, savedSecond};

    // The corner opposite the L, where the two fitted sides cross.
    const LineSegment2D &sideA = a.candidate().fittedSide();
    const LineSegment2D &sideB = b.candidate().fittedSide();
    Point x;
    sideA.intersect(sideB, x);
    if (has_nan(x))
        return StatusGeometry;
    const LineSegment2D cutA(sideA.a(), x), cutB(sideB.a(), x);
    SizeMatchState &state = host_.sizeState();
    if (state.regionCounts[0] <= 0 || state.regionCounts[1] <= 0)
        return StatusInvalid;
    // Side A runs across leg 1 and side B across leg 2, so the lengths cross over: a cut side B of
    // 200 with 2 regions gives 100 along leg 1.
    state.regionLengths = {cutB.length() / state.regionCounts[0], cutA.length() / state.regionCounts[1]};
    // A retry that fails for any reason leaves the slow search to try.
    if (retryWithLegLengths(state.regionLengths[0], state.regionLengths[1]).valueOr(false))
        return true;
    host_.clearDecode();
    // Switched back to true below without saving the old value, because both callers come here
    // only in the fast search.
    host_.setFastSearch(false);
    host_.setUseSecondLists(false);
    const Result<bool> found = host_.searchSlow();
    host_.setFastSearch(true);
    // A slow search that read nothing leaves the grid of its last failed pair behind: the tracks
    // that asked for the retry are matched next, and must not be refused for that pair's size.
    if (!found.valueOr(false) && host_.sizeState().decodedModuleCount == 0)
        host_.clearDecode();
    return found;
}

Result<bool> SizeMatcher::retryWithLegLengths(double length1, double length2)
{
    // The legs keep their starting points and get new lengths. They are put back when nothing is
    // found or an error occurs, but stay at region length if the open sides or the first fast
    // search succeed.
    const LineSegment2D leg1 = host_.leg1(), leg2 = host_.leg2();
    const auto restoreLegs = [&] { host_.setLegs(leg1, leg2); };
    // One data region along each leg.
    host_.setLegs(LineSegment2D(leg1.a(), leg1.pointAt(length1)), LineSegment2D(leg2.a(), leg2.pointAt(length2)));
    const auto retry = [&]() -> Result<bool> {
        if (host_.useSecondLists()) {
            const bool walk = host_.regionWalkActive();
            host_.setOpenSideLines();
            const Result<bool> tracked = trackOpenSides();
            if (tracked.ok() && *tracked)
                return true;
            if (!tracked.ok()) {
                // No track on the open sides: the searches below try again.
                if (tracked.status() != StatusClockTrack)
                    return tracked.status();
                host_.setRegionWalkActive(walk);
            }
        }
        DMX_ASSIGN(const bool fast, host_.searchFast());
        if (fast)
            return true;
        if (!host_.useSecondLists()) {
            // Settled here: a failed retry leaves the legs as they were.
            restoreLegs();
            return false;
        }
        // The second lists gave nothing, so the fast search gets one more try without them.
        host_.setUseSecondLists(false);
        DMX_ASSIGN(const bool found, host_.searchFast());
        host_.setUseSecondLists(true);
        restoreLegs();
        return found;
    };
    const Result<bool> found = retry();
    if (!found.ok())
        restoreLegs();
    return found;
}

Result<bool> SizeMatcher::trackOpenSides()
{
    const TrackSampling s = host_.sampling();
    ClockTrackCandidate p(host_.openSide1(), s), q(host_.openSide2(), s);
    p.setBase(host_.leg1());
    q.setBase(host_.leg2());
    const SizeMatchState &state = host_.sizeState();
    // These candidates are made from bare lines, without probes or counts. setOpenSideLines must
    // have run before, and the shift relies on the pitch stored by setModulePitch or
    // matchSymbolSize.
    p.offsetSide(state.modulePitch[0]);
    q.offsetSide(state.modulePitch[1]);
    ClockTrack a(p, q, !host_.verifyMode());
    DMX_TRY(a.status());
    ClockTrack b(q, p, !host_.verifyMode());
    DMX_TRY(b.status());
    int count = 0;
    return acceptClockTracks(a, b, count);
}

} // namespace hbx::dmx
