/*
 * Turns clock tracks and their legs into a grid of module centres, walks on to the neighbouring
 * regions of the symbol and runs the decoding steps. layGrid fits lines through two tracks, sizes
 * the area and the mapping matrix and stores the crossings in the region at the area's cursor.
 * decodeSymbol starts walkRegions, which moves the cursor and the host's legs before each
 * searchRegion and undoes the growth when no region is there. Host, matrix, area and counters are
 * references to shared state, so a failed attempt has to put them back.
 */
#include "grid/grid_builder.h"

#include "core/dmx_status.h"
#include "image/binary_map.h"

#include <cmath>
#include <deque>

namespace hbx::dmx {

namespace {

constexpr int kMaxQueuedLines = 35;

Point crossing(const LineSegment2D &p, const LineSegment2D &q)
{
    Point out;
    p.intersect(q, out);
    return out;
}

// An angle difference wrapped into (-180, 180].
double wrap(double d)
{
    // One turn is enough for the difference of two angles within (-180, 180]: from -179 to 179 is
    // 358, which becomes -2.
    if (d > 180)
        d -= 360;
    else if (d <= -180)
        d += 360;
    return d;
}

// The grid line through P: from P - length x u(theta) to P, with theta interpolated between the
// angles at the two ends of the track.
LineSegment2D gridLine(Point p, Point start, Point end, double a0, double a1, double length)
{
    const double span = distance(start, end);
    // t is 0 at the start of the track and 1 at its end, and a track without length uses a0.
    // Halfway between 179 and -179 degrees the angle is 180, because wrap takes the short way
    // round.
    const double t = span > 0 ? distance(p, start) / span : 0;
    const UnitDirection u = directionOfAngle(a0 + t * wrap(a1 - a0));
    return LineSegment2D(Point{p.x - length * u.x, p.y - length * u.y}, p);
}

Module gridModule(Point centre, bool rawMap, int8_t nominal)
{
    Module m(centre);
    m.setUseRawMap(rawMap);
    m.setNominalState(nominal);
    return m;
}

} // namespace

GridBuilder::GridBuilder(ClockTrackHost &host, Matrix &matrix, InspectionArea &area, std::array<int, 2> &counters)
    : host_(host), matrix_(matrix), area_(area), counters_(counters)
{
}

Status GridBuilder::sizeGrid(int regionColumns, int regionRows)
{
    if ((regionColumns == 0) != (regionRows == 0))
        return StatusNotAvailable;
    SizeMatchState &state = host_.sizeState();
    // The first size recorded binds the later regions, since the regions of one symbol have the
    // same size.
    if (state.gridRecorded()) {
        if (state.gridSize[0] != regionColumns || state.gridSize[1] != regionRows)
            return StatusNotAvailable;
    } else {
        state.gridSize = {regionColumns, regionRows};
    }
    if (regionColumns == 0)
        return StatusOk;
    // Once blocks are counted or the area is measured, those results depend on the present layout,
    // so it is locked against a new size.
    if (matrix_.blocksCounted() || area_.measured())
        return StatusNotAvailable;
    if (!area_.sized()) {
        matrix_.reset();
        DMX_TRY(area_.sizeForRegion(regionColumns, regionRows));
        DMX_TRY(fitMatrixToArea());
    }
    return StatusOk;
}

Status GridBuilder::fitMatrixToArea()
{
    const int w = area_.regionWidth(), h = area_.regionHeight(), step = area_.alignmentStep();
    // The area has alignment lines around and between its regions, the matrix has none. With a
    // region width of 14 and a step of 2, 34 area columns give (34 - 2) / 16 * 14 = 28 matrix
    // columns; dividing first drops a partial region.
    const int cols = (area_.columns() - 2) / (w + step) * w;
    const int rows = (area_.rows() - 2) / (h + step) * h;
    if (cols == matrix_.width() && rows == matrix_.height())
        return StatusOk;
    // Cells are saved with the old width as stride and put back by column and row, so a wider
    // matrix keeps each at its place. When the matrix shrinks, those outside the new size are
    // dropped.
    std::vector<MatrixModule> kept;
    const int oldW = matrix_.width(), oldH = matrix_.height();
    kept.reserve(size_t(oldW) * size_t(oldH));
    for (int y = 0; y < oldH; ++y)
        for (int x = 0; x < oldW; ++x)
            kept.push_back(matrix_.module(x, y));
    DMX_TRY(matrix_.resize(cols, rows));
    for (int y = 0; y < std::min(oldH, rows); ++y)
        for (int x = 0; x < std::min(oldW, cols); ++x)
            matrix_.at(x, y) = kept[size_t(y) * size_t(oldW) + size_t(x)];
    return StatusOk;
}

// Uses the formula of fitMatrixToArea and must change with it; walkRegions asks before it lets the
// area grow.
bool GridBuilder::fitsLargestSymbol(int columns, int rows) const
{
    const int w = area_.regionWidth(), h = area_.regionHeight(), step = area_.alignmentStep();
    return (columns - 2) / (w + step) * w <= Matrix::kMaxSide && (rows - 2) / (h + step) * h <= Matrix::kMaxSide;
}

// Also takes the area back to its smaller size after a failed search; the matrix follows either
// way.
Status GridBuilder::growArea(int columns, int rows)
{
    DMX_TRY(area_.resizeKeeping(columns, rows));
    return fitMatrixToArea();
}

// Lines of set a pass through the modules of track a, those of set b through track b. At the start
// of a track a line is parallel to the track's leg, at the end to the other clock line, so the
// grid follows a distorted symbol: with the leg at 90 degrees and the clock line at 94, the line
// halfway runs at 92.
GridLines GridBuilder::fitGridLines(const ClockTrack &a, const ClockTrack &b)
{
    const LineSegment2D &legA = a.candidate().baseLine(), &clockA = a.line();
    const LineSegment2D &legB = b.candidate().baseLine(), &clockB = b.line();
    const Point x1 = crossing(clockA, legA), x2 = crossing(clockA, clockB);
    const Point x3 = crossing(clockB, legB), x4 = crossing(clockB, clockA);
    const double angA = legA.angle(), angClockB = clockB.angle();
    const double angB = legB.angle(), angClockA = clockA.angle();

    GridLines g;
    // The lines reach back across the region, so their length comes from the other track.
    const auto lineA = [&](Point p) { return gridLine(p, x1, x2, angA, angClockB, b.length()); };
    const auto lineB = [&](Point p) { return gridLine(p, x3, x4, angB, angClockA, a.length()); };
    g.aFirst = lineA(a.startModule().centre());
    g.aLast = lineA(a.endModule().centre());
    g.bFirst = lineB(b.startModule().centre());
    g.bLast = lineB(b.endModule().centre());
    for (int i = 0; i < a.moduleCount(); ++i)
        g.a.push_back(lineA(a.module(i).centre()));
    for (int j = 0; j < b.moduleCount(); ++j)
        g.b.push_back(lineB(b.module(j).centre()));
    return g;
}

Result<GridPos> GridBuilder::storeGridModule(int i, int j, const Module &m)
{
    return area_.storeModule(i, j, m);
}

Status GridBuilder::layGrid(ClockTrack &a, ClockTrack &b)
{
    // Both end modules at (0, 0) mean that the track's modules have no positions yet; they are
    // placed before lines are fitted through them.
    for (ClockTrack *t : {&a, &b}) {
        const Point s = t->startModule().centre(), e = t->endModule().centre();
        if (s.x == 0 && s.y == 0 && e.x == 0 && e.y == 0)
            DMX_TRY(t->placeModules(t->moduleCount()));
    }
    const GridLines g = fitGridLines(a, b);
    const int nA = int(g.a.size()), nB = int(g.b.size());
    DMX_TRY(sizeGrid(nA, nB));
    // sizeGrid compares with the recorded size, so the area, which may have been sized before, is
    // checked as well.
    if (nA != area_.regionWidth() || nB != area_.regionHeight())
        return StatusNotAvailable;
    const bool verify = host_.verifyMode();
    const int8_t lNominal = verify ? kStateDark : kStateUnknown;
    // Clock modules alternate, starting light next to the L: with 10 modules, 0 is light, 9 is
    // dark and the far corner, index 10, is light again.
    const auto clockNominal = [verify](int k) {
        return verify ? (k % 2 == 0 ? kStateLight : kStateDark) : kStateUnknown;
    };
    const VirtualBWMap *map = host_.sampling().map;
    if (!map)
        return StatusInvalid;

    // The region's first matrix cell: regions are separated by two alignment lines in the area.
    const int step = area_.alignmentStep();
    const Point origin = area_.cursor();
    // The inverse of how walkRegions sets the cursor: with region width 14 and step 2, x = 18
    // gives (18 - 2) / 16 = 1, the second column.
    const int regionCol = (int(roundHalfAway(origin.x)) - step) / (area_.regionWidth() + step);
    const int regionRow = (int(roundHalfAway(origin.y)) - step) / (area_.regionHeight() + step);

    // Index -1 and the index after the last module address the ring around the region. The solid L
    // at the left and bottom is stored without the raw map, the clock sides at the right and top
    // with it.
    DMX_TRY(storeGridModule(-1, -1, gridModule(crossing(g.aFirst, g.bFirst), false, lNominal)));
    for (int i = 0; i < nA; ++i)
        DMX_TRY(storeGridModule(i, -1, gridModule(crossing(g.a[size_t(i)], g.bFirst), false, lNominal)));
    DMX_TRY(storeGridModule(nA, -1, gridModule(crossing(g.aLast, g.bFirst), false, lNominal)));
    for (int j = 0; j < nB; ++j)
        DMX_TRY(storeGridModule(-1, j, gridModule(crossing(g.aFirst, g.b[size_t(j)]), false, lNominal)));

    for (int j = 0; j < nB; ++j) {
        for (int i = 0; i < nA; ++i) {
            const Point p = crossing(g.a[size_t(i)], g.b[size_t(j)]);
            DMX_ASSIGN(const GridPos pos, storeGridModule(i, j, gridModule(p, false, kStateUnknown)));
            // The matrix leaves out the ring: module 3 of region column 1, with 14 modules a
            // region, goes to matrix column 17.
            const int col = regionCol * nA + i, row = regionRow * nB + j;
            if (!matrix_.contains(col, row))
                return StatusInvalid;
            MatrixModule &cell = matrix_.at(col, row);
            DMX_ASSIGN(const int8_t state, map->rawState(p));
            // Dark becomes 0 and any other state 255. The cell also keeps its area position, which
            // links it to the module it came from.
            cell.value = state == kStateDark ? 0 : 255;
            cell.x = pos.col;
            cell.y = pos.row;
        }
        DMX_TRY(storeGridModule(nA, j, gridModule(crossing(g.aLast, g.b[size_t(j)]), true, clockNominal(j))));
    }
    DMX_TRY(storeGridModule(-1, nB, gridModule(crossing(g.aFirst, g.bLast), false, lNominal)));
    for (int i = 0; i < nA; ++i)
        DMX_TRY(storeGridModule(i, nB, gridModule(crossing(g.a[size_t(i)], g.bLast), true, clockNominal(i))));
    DMX_TRY(storeGridModule(nA, nB, gridModule(crossing(g.aLast, g.bLast), true, clockNominal(nA))));

    if (verify) {
        // The corners run from the first inner module to the ring module after the last one, nA
        // steps across and nB up, which is why layReferenceGrid divides by the full counts.
        const std::array<Point, 4> corners{crossing(g.a[0], g.b[0]), crossing(g.b[0], g.aLast),
                                           crossing(g.a[0], g.bLast), crossing(g.aLast, g.bLast)};
        std::vector<LineSegment2D> vertical, horizontal;
        layReferenceGrid(corners, nA, nB, vertical, horizontal);
        for (int j = 0; j < nB; ++j)
            for (int i = 0; i < nA; ++i) {
                const int col = i + int(roundHalfAway(origin.x)), row = j + int(roundHalfAway(origin.y));
                area_.at(col, row).setIdealCentre(crossing(vertical[size_t(i)], horizontal[size_t(j)]));
            }
    }
    return StatusOk;
}

void GridBuilder::layReferenceGrid(const std::array<Point, 4> &c, int nA, int nB, std::vector<LineSegment2D> &vertical,
                                   std::vector<LineSegment2D> &horizontal)
{
    // Corners: P00, P10 (bottom right), P01 (top left), P11.
    const auto along = [](Point p, Point q, double f) { return Point{p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)}; };
    vertical.clear();
    horizontal.clear();
    for (int k = 0; k < nA; ++k)
        vertical.emplace_back(along(c[0], c[1], double(k) / nA), along(c[2], c[3], double(k) / nA));
    for (int k = 0; k < nB; ++k)
        horizontal.emplace_back(along(c[0], c[2], double(k) / nB), along(c[1], c[3], double(k) / nB));
}

Result<bool> GridBuilder::searchRegion()
{
    SizeMatchState &state = host_.sizeState();
    if (!host_.fastSearch())
        return host_.searchSlow();
    // A region that the fast retry or the slow search cannot find is not there.
    if (SizeMatcher(host_).retryWithLegLengths(state.regionLengths[0], state.regionLengths[1]).valueOr(false))
        return true;
    // Both flags are switched off for the slow search. Its failure reads as not found, so this
    // path reaches the lines that put them back.
    const bool second = host_.useSecondLists();
    host_.setFastSearch(false);
    host_.setUseSecondLists(false);
    const bool found = host_.searchSlow().valueOr(false);
    host_.setFastSearch(true);
    host_.setUseSecondLists(second);
    return found;
}

Result<bool> GridBuilder::walkRegions()
{
    SizeMatchState &state = host_.sizeState();
    const bool fast = host_.fastSearch();
    const int rc = state.regionCounts[1], rr = state.regionCounts[0];
    if (rc == 1 && fast)
        return true;
    const int W = area_.regionWidth(), H = area_.regionHeight(), step = area_.alignmentStep();
    const LineSegment2D startLeg1 = host_.leg1(), startLeg2 = host_.leg2();

    // Clock lines B of the regions of the previous column and of the current one, bottom first.
    std::deque<LineSegment2D> column, next{host_.clockLines().b};
    LineSegment2D bottomLeg1 = startLeg1, bottomLeg2 = startLeg2; // the bottom region of the column
    const bool upward = host_.square() && (!fast || rr > 1);
    int columnIndex = 0;
    bool ok = true;
    // A lambda, so that an early return from DMX_TRY leaves just the walk and the legs are still
    // put back below.
    const auto walk = [&]() -> Status {
        while (true) {
            // Upward steps in this column.
            int found = 1;
            LineSegment2D leg1 = bottomLeg1, leg2 = bottomLeg2;
            // The fitted layout has rr regions a column: the open sides of a further one lie in
            // the quiet zone, where a fast search lays the known grid without reading a track.
            while (upward && !(fast && found == rr)) {
                const LineSegment2D clockA = host_.clockLines().a;
                LineSegment2D newLeg1, newLeg2;
                if (columnIndex == 0) {
                    // The top clock line of the region below becomes the bottom leg of the new
                    // one. In the first column the left leg is extended to twice the distance
                    // between the first points of the two lines: 50 apart gives the point 100
                    // along leg1.
                    const Point corner = crossing(leg1, clockA);
                    const double d = 2 * distance(leg1.a(), clockA.a());
                    newLeg1 = LineSegment2D(corner, leg1.pointAt(d));
                    newLeg2 = LineSegment2D(corner, clockA.b());
                } else {
                    // In later columns the left leg is the right clock line of the neighbour at
                    // the same height. found is its index, as index 0 is the bottom region; no
                    // neighbour there ends the column.
                    if (size_t(found) >= column.size())
                        break;
                    const LineSegment2D &left = column[size_t(found)];
                    const Point corner = crossing(left, clockA);
                    newLeg1 = LineSegment2D(corner, left.b());
                    newLeg2 = LineSegment2D(corner, clockA.b());
                }
                const int oldRows = area_.rows();
                const Point oldCursor = area_.cursor();
                const int oldIndex = area_.regionRowCount();
                // No symbol has a further band of regions beyond the largest mapping matrix.
                if (columnIndex == 0 && !fitsLargestSymbol(area_.columns(), oldRows + H + step))
                    break;
                // The first column fixes the height of the area; later columns fill rows that are
                // there already.
                if (columnIndex == 0)
                    DMX_TRY(growArea(area_.columns(), oldRows + H + step));
                area_.setCursor({oldCursor.x, oldCursor.y + H + step});
                area_.setRegionRowCount(oldIndex + 1);
                host_.setLegs(newLeg1, newLeg2);
                host_.setOpenSideLines();
                DMX_ASSIGN(const bool regionFound, searchRegion());
                if (!regionFound) {
                    if (columnIndex == 0)
                        DMX_TRY(growArea(area_.columns(), oldRows));
                    area_.setCursor(oldCursor);
                    area_.setRegionRowCount(oldIndex);
                    break;
                }
                ++found;
                if (columnIndex == 0)
                    ++counters_[0];
                next.push_back(host_.clockLines().b);
                if (next.size() > size_t(kMaxQueuedLines))
                    return StatusNotAvailable;
                leg1 = newLeg1;
                leg2 = newLeg2;
            }
            // Each column must be as high as the first: 2 regions and then 1 is refused.
            if (found != counters_[0] || (fast && found != rr))
                return StatusNotAvailable;
            // This column's lines become the left legs of the next one. next is cleared before its
            // reuse below, since a deque that was moved from has no specified content.
            column = std::move(next);
            if (fast && counters_[1] == rc)
                break;

            // Sideways step from the bottom region of this column.
            const LineSegment2D &right = column.front();
            // The bottom leg is extended to the right as the left leg was upward, and the right
            // clock line of the bottom region becomes the new left leg.
            const Point corner = crossing(bottomLeg2, right);
            const double d = 2 * distance(bottomLeg2.a(), right.a());
            const LineSegment2D newLeg2(corner, bottomLeg2.pointAt(d));
            const LineSegment2D newLeg1(corner, right.b());
            const int oldCols = area_.columns();
            const Point oldCursor = area_.cursor();
            const int oldIndex = area_.regionRowCount();
            if (!fitsLargestSymbol(oldCols + W + step, area_.rows())) {
                // Running out of room ends a slow walk normally; a fast one fails unless it has
                // its rc columns.
                ok = !fast || counters_[1] == rc;
                break;
            }
            DMX_TRY(growArea(oldCols + W + step, area_.rows()));
            // Back to the bottom row, one region further right: columnIndex 0 with W = 14 and step
            // = 2 gives x = 2 + 16 = 18.
            area_.setCursor({double(step + (columnIndex + 1) * (W + step)), double(step)});
            area_.setRegionRowCount(oldIndex + 1);
            host_.clockLines().a = right;
            host_.setLegs(newLeg1, newLeg2);
            host_.setOpenSideLines();
            DMX_ASSIGN(const bool regionFound, searchRegion());
            if (!regionFound) {
                DMX_TRY(growArea(oldCols, area_.rows()));
                area_.setCursor(oldCursor);
                area_.setRegionRowCount(oldIndex);
                ok = !fast || counters_[1] == rc;
                break;
            }
            ++counters_[1];
            ++columnIndex;
            next.clear();
            next.push_back(host_.clockLines().b);
            bottomLeg1 = newLeg1;
            bottomLeg2 = newLeg2;
        }
        return StatusOk;
    };
    const Status walked = walk();
    // However the walk ended, the legs are those of the first region again.
    host_.setLegs(startLeg1, startLeg2);
    host_.setOpenSideLines();
    DMX_TRY(walked);
    if (!ok)
        return StatusNotAvailable;
    return true;
}

Result<bool> GridBuilder::decodeSymbol(int count, const ClockTrack &, const ClockTrack &)
{
    SizeMatchState &state = host_.sizeState();
    // Once a count has been taken, further calls do not decode again: during the walk the same
    // count confirms a region, while another count or a call outside the walk is refused.
    if (state.decodedModuleCount != 0)
        return count == state.decodedModuleCount && host_.regionWalkActive();
    if (count == 0)
        return false;
    ++counters_[0];
    ++counters_[1];
    // Recorded before the walk, so that a call during it takes the early return above and starts
    // no nested walk.
    state.decodedModuleCount = count;

    const bool walking = host_.regionWalkActive();
    const auto decode = [&]() -> Status {
        host_.setRegionWalkActive(true);
        // A failed walk returns before the flag is put back; the failure branch below does that.
        DMX_TRY(walkRegions());
        host_.setRegionWalkActive(walking);
        if (host_.square() && counters_[0] != counters_[1])
            return StatusNotAvailable;

        // The order matters: counting the blocks and measuring the grid lock sizeGrid, so they
        // wait until the walk has laid the last region, and the codewords are read before they are
        // corrected and interpreted.
        area_.setGridReady(true);
        matrix_.setGridSampled(true);
        DMX_TRY(matrix_.countBlocks());
        DMX_TRY(area_.measureGrid());
        const bool verify = host_.verifyMode();
        DMX_TRY(matrix_.readCodewords(verify));
        DMX_TRY(matrix_.correctErrors(&area_, verify));
        return matrix_.interpret();
    };
    if (const Status decoded = decode(); decoded != StatusOk) {
        // Nothing was decoded: a later attempt must not take this count for a decoded one, nor find
        // the grid locked for decoding (the size match lays the same size again from the modules its
        // tracks measured, where evenly spaced ones failed).
        host_.setRegionWalkActive(walking);
        state.decodedModuleCount = 0;
        counters_ = {0, 0};
        matrix_.reset();
        area_.reset();
        return decoded;
    }
    return true;
}

} // namespace hbx::dmx
