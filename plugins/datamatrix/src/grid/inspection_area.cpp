/*
 * Holds the module grid of one symbol and turns the stored module centres into mean module sizes,
 * a surrounding ring of light modules and an outline clipped to the image. A caller sizes the grid
 * for a region, stores modules relative to the cursor, marks the grid ready and then calls
 * measureGrid, after which the measurement getters answer. The flags gate that order: measuring
 * needs gridReady_, and once measured_ is set, sizing and storing are refused until a reset.
 * Copies carry all of this state and rebind the report to their own members.
 */
#include "grid/inspection_area.h"

#include "core/dmx_status.h"
#include "image/grey_levels.h"

#include <cmath>

namespace hbx::dmx {

namespace {

Point crossing(const LineSegment2D &p, const LineSegment2D &q)
{
    Point out;
    p.intersect(q, out);
    return out;
}

// The point d beyond the end of the line, or beyond its start when reversed.
Point beyond(LineSegment2D line, bool reversed, double d)
{
    // The line is taken by value, so reversing it leaves the caller's line alone.
    if (reversed)
        line.reverse();
    return line.pointAt(line.length() + d);
}

} // namespace

InspectionArea::InspectionArea()
{
    report_.insideImage = 1;
    bindReport();
}

// The member list is written out by hand, here and in the assignment operator, so a new field has
// to be added to both or copies lose its value. The copied report_ still refers to the other area
// until bindReport replaces its pointers.
InspectionArea::InspectionArea(const InspectionArea &other)
    : Bitmap<Module>(other), regionWidth_(other.regionWidth_), regionHeight_(other.regionHeight_),
      cursor_(other.cursor_), regionRowCount_(other.regionRowCount_), alignmentStep_(other.alignmentStep_),
      gridReady_(other.gridReady_), measured_(other.measured_), x_(other.x_), y_(other.y_), frame_(other.frame_),
      segments_(other.segments_), clockSegments_(other.clockSegments_), outline_(other.outline_),
      edges_(other.edges_), outlineSet_(other.outlineSet_), edgesSet_(other.edgesSet_), report_(other.report_),
      axial_(other.axial_), found_(other.found_), imageWidth_(other.imageWidth_), imageHeight_(other.imageHeight_),
      image_(other.image_)
{
    bindReport();
}

InspectionArea &InspectionArea::operator=(const InspectionArea &other)
{
    if (this != &other) {
        // Working from a local copy lets the segment vectors be moved in below, and a failure
        // while copying them leaves this area unchanged.
        InspectionArea copy(other);
        Bitmap<Module>::operator=(copy);
        image_ = copy.image_;
        regionWidth_ = copy.regionWidth_;
        regionHeight_ = copy.regionHeight_;
        cursor_ = copy.cursor_;
        regionRowCount_ = copy.regionRowCount_;
        alignmentStep_ = copy.alignmentStep_;
        gridReady_ = copy.gridReady_;
        measured_ = copy.measured_;
        x_ = copy.x_;
        y_ = copy.y_;
        frame_ = copy.frame_;
        segments_ = std::move(copy.segments_);
        clockSegments_ = std::move(copy.clockSegments_);
        outline_ = copy.outline_;
        edges_ = copy.edges_;
        outlineSet_ = copy.outlineSet_;
        edgesSet_ = copy.edgesSet_;
        report_ = copy.report_;
        axial_ = copy.axial_;
        found_ = copy.found_;
        imageWidth_ = copy.imageWidth_;
        imageHeight_ = copy.imageHeight_;
        bindReport();
    }
    return *this;
}

// The targets are arrays and a counter held inside the object, so assigning new values to
// segments_ keeps the pointers good. Overwriting report_ does not, so each place that does it
// calls this afterwards.
void InspectionArea::bindReport()
{
    // The report's references always point into this area, never into the one it was copied from.
    for (size_t i = 0; i < 4; ++i)
        report_.histograms[i] = segments_[i].histogram.data();
    report_.regionRowCount = &regionRowCount_;
}

// The image binding and the image size survive. The zero region width makes sized() false, so
// storeModule refuses until sizeForRegion runs again.
void InspectionArea::reset()
{
    clear();
    resetMeasurements();
    regionWidth_ = regionHeight_ = 0;
    cursor_ = {kNaN, kNaN};
    regionRowCount_ = 0;
    alignmentStep_ = kAlignmentStep;
}

void InspectionArea::resetMeasurements()
{
    // Clearing measured_ opens the grid for sizing and storing again; clearing gridReady_ means
    // the caller must mark the grid ready before the next measurement.
    gridReady_ = measured_ = outlineSet_ = edgesSet_ = found_ = false;
    x_ = y_ = 0;
    frame_ = {};
    edges_ = {};
    outline_ = {Point{kNaN, kNaN}, Point{kNaN, kNaN}, Point{kNaN, kNaN}, Point{kNaN, kNaN}};
    segments_ = {};
    clockSegments_.clear();
    report_ = {};
    report_.insideImage = 1;
    bindReport();
    axial_ = {-2.0, -1.0};
}

// Takes effect at the next computeOutline; an outline already computed is not clipped again.
void InspectionArea::setImageSize(int width, int height)
{
    imageWidth_ = width;
    imageHeight_ = height;
}

Status InspectionArea::sizeForRegion(int regionColumns, int regionRows)
{
    if (measured_ || regionColumns < 1 || regionRows < 1)
        return StatusNotAvailable;
    // The step on each side leaves room for the ring and for the leg or clock track. For 10 region
    // columns the grid has 14: ring 0, leg 1, data 2 to 11, clock track 12, ring 13.
    DMX_TRY(resize(regionColumns + 2 * alignmentStep_, regionRows + 2 * alignmentStep_));
    regionWidth_ = regionColumns;
    regionHeight_ = regionRows;
    cursor_ = {double(alignmentStep_), double(alignmentStep_)};
    regionRowCount_ = 1;
    gridReady_ = false;
    return StatusOk;
}

Status InspectionArea::resizeKeeping(int columns, int rows)
{
    if (measured_)
        return StatusNotAvailable;
    // Filled separately, so a failed resize leaves the present grid intact. Modules keep their
    // column and row, and the cursor and region counters are left to the caller.
    Bitmap<Module> grown;
    DMX_TRY(grown.resize(columns, rows));
    for (int r = 0; r < std::min(rows, this->rows()); ++r)
        for (int c = 0; c < std::min(columns, this->columns()); ++c)
            grown.at(c, r) = at(c, r);
    Bitmap<Module>::operator=(grown);
    return StatusOk;
}

Result<GridPos> InspectionArea::storeModule(int i, int j, const Module &m)
{
    // Tested before the cursor is used, because the cursor is NaN until sizeForRegion sets it.
    if (!sized() || measured_)
        return StatusNotAvailable;
    // Negative offsets reach the legs: with the cursor at (2, 2), the offset (-1, -1) lands on (1,
    // 1), the corner of the L.
    const GridPos p{i + int(roundHalfAway(cursor_.x)), j + int(roundHalfAway(cursor_.y))};
    if (!contains(p.col, p.row))
        return StatusNotAvailable;
    at(p.col, p.row) = m;
    return p;
}

// The order matters: the ring is placed at distances taken from the module size, and the outline
// is built from the ring's frame lines. measured_ is set last, so a failing step leaves the
// getters for the sizes closed.
Status InspectionArea::measureGrid()
{
    if (!gridReady_)
        return StatusNotAvailable;
    DMX_TRY(measureModuleSize());
    DMX_TRY(placeRing());
    computeOutline();
    measured_ = true;
    return StatusOk;
}

Status InspectionArea::measureModuleSize()
{
    // Averages the distances between neighbouring centres over columns 1 to C - 2 and rows 1 to R
    // - 2; the ring is left out because its modules are placed later, from these sizes. A 14 x 14
    // grid gives 11 x 12 = 132 distances in each direction.
    const int C = columns(), R = rows();
    double hSum = 0, vSum = 0;
    long hCount = 0, vCount = 0;
    for (int r = 1; r <= R - 2; ++r)
        for (int k = 2; k <= C - 2; ++k, ++hCount)
            hSum += distance(at(k - 1, r).centre(), at(k, r).centre());
    for (int r = 1; r <= R - 3; ++r)
        for (int k = 1; k <= C - 2; ++k, ++vCount)
            vSum += distance(at(k, r).centre(), at(k, r + 1).centre());
    // A grid too small to hold a pair of neighbours in either direction stops here, before the
    // divisions.
    if (hCount == 0 || vCount == 0 || hCount != long(C - 3) * (R - 2) || vCount != long(C - 2) * (R - 3))
        return StatusNotAvailable;
    x_ = hSum / double(hCount);
    y_ = vSum / double(vCount);
    // The difference is relative to the mean size: x = 5 and y = 4.5 give 0.5 / 4.75, about 0.105.
    // The grade stays at -1, not yet set.
    axial_ = {std::fabs(x_ - y_) / ((x_ + y_) / 2), -1.0};
    return StatusOk;
}

Status InspectionArea::placeAtLineEnd(const LineSegment2D &line, bool reversed, double d, int col, int row)
{
    if (!contains(col, row))
        return StatusNotAvailable;
    at(col, row) = Module(beyond(line, reversed, d));
    return StatusOk;
}

Status InspectionArea::placeRing()
{
    const int C = columns(), R = rows();
    std::vector<LineSegment2D> colLines(static_cast<size_t>(C)), rowLines(static_cast<size_t>(R));
    // Column lines run from row 1 to row R - 2 and row lines from column 1 to column C - 2, so
    // "reversed" below means towards row 0 or column 0.
    for (int c = 1; c <= C - 2; ++c)
        colLines[size_t(c)] = LineSegment2D(at(c, 1).centre(), at(c, R - 2).centre());
    for (int r = 1; r <= R - 2; ++r)
        rowLines[size_t(r)] = LineSegment2D(at(1, r).centre(), at(C - 2, r).centre());

    // Provisional ring modules one module beyond the ends of the outer symbol rows and columns.
    for (int r : {1, R - 2}) {
        DMX_TRY(placeAtLineEnd(rowLines[size_t(r)], true, x_, 0, r));
        DMX_TRY(placeAtLineEnd(rowLines[size_t(r)], false, x_, C - 1, r));
    }
    for (int c : {1, C - 2}) {
        DMX_TRY(placeAtLineEnd(colLines[size_t(c)], true, y_, c, 0));
        DMX_TRY(placeAtLineEnd(colLines[size_t(c)], false, y_, c, R - 1));
    }
    // The lines take their end points from the eight provisional modules now, since the ring
    // modules stored below replace those cells.
    LineSegment2D &bottom = frame_[0], &top = frame_[1], &left = frame_[2], &right = frame_[3];
    bottom = LineSegment2D(at(1, 0).centre(), at(C - 2, 0).centre());
    top = LineSegment2D(at(1, R - 1).centre(), at(C - 2, R - 1).centre());
    left = LineSegment2D(at(0, 1).centre(), at(0, R - 2).centre());
    right = LineSegment2D(at(C - 1, 1).centre(), at(C - 1, R - 2).centre());

    // The ring follows the row and column lines, so a skewed symbol gets a skewed ring.
    auto ring = [&](int col, int row, Point centre) {
        // A fresh module drops whatever the cell held before; ring cells lie in the quiet zone,
        // hence the light nominal state.
        Module m(centre);
        m.setNominalState(kStateLight);
        m.setUseRawMap(false);
        at(col, row) = m;
    };
    // Corners belong to no symbol row or column, so they come from two frame lines instead.
    ring(0, 0, crossing(left, bottom));
    ring(C - 1, 0, crossing(right, bottom));
    ring(0, R - 1, crossing(left, top));
    ring(C - 1, R - 1, crossing(right, top));
    for (int c = 1; c <= C - 2; ++c) {
        ring(c, 0, crossing(colLines[size_t(c)], bottom));
        ring(c, R - 1, crossing(colLines[size_t(c)], top));
    }
    for (int r = 1; r <= R - 2; ++r) {
        ring(0, r, crossing(left, rowLines[size_t(r)]));
        ring(C - 1, r, crossing(right, rowLines[size_t(r)]));
    }
    return StatusOk;
}

void InspectionArea::computeOutline()
{
    LineSegment2D &bottom = frame_[0], &top = frame_[1], &left = frame_[2], &right = frame_[3];
    // All four corners are computed before any frame line is replaced, because the names refer to
    // frame_ itself and the new lines would feed into later crossings.
    const Point tl = crossing(left, top), tr = crossing(top, right), br = crossing(right, bottom),
                bl = crossing(bottom, left);
    // From here the frame lines run from corner to corner. Left and right start at the bottom and
    // top and bottom start at the left, which the reversed flags below rely on.
    left = LineSegment2D(bl, tl);
    top = LineSegment2D(tl, tr);
    right = LineSegment2D(br, tr);
    bottom = LineSegment2D(bl, br);

    // The ring quadrilateral grown by half a module on each side: the outer boundary of the ring.
    const LineSegment2D lower(beyond(left, true, y_ / 2), beyond(right, true, y_ / 2));
    const LineSegment2D upper(beyond(left, false, y_ / 2), beyond(right, false, y_ / 2));
    const LineSegment2D outerLeft(beyond(bottom, true, x_ / 2), beyond(top, true, x_ / 2));
    const LineSegment2D outerRight(beyond(bottom, false, x_ / 2), beyond(top, false, x_ / 2));
    outline_ = {crossing(upper, outerLeft), crossing(upper, outerRight), crossing(lower, outerRight),
                crossing(lower, outerLeft)};

    // A size set explicitly wins over the grey image's. With neither known, the corners are not
    // clipped and the symbol counts as inside.
    int w = imageWidth_, h = imageHeight_;
    if ((w <= 0 || h <= 0) && image_.grey) {
        w = image_.grey->width();
        h = image_.grey->height();
    }
    int inside = 1;
    if (w > 0 && h > 0) {
        for (Point &p : outline_) {
            // The test uses rounded coordinates, but a corner that passes keeps its exact
            // position; otherwise both coordinates are replaced by rounded, clamped ones.
            const double x = roundHalfAway(p.x), y = roundHalfAway(p.y);
            if (x >= 0 && x < w && y >= 0 && y < h)
                continue;
            auto clamp = [&inside](double v, int limit) {
                // Written as a negation so that NaN also lands here and marks the symbol as
                // outside.
                if (!(v >= 0)) {
                    inside = 0;
                    return 0.0;
                }
                // For a width of 640, x = 639.6 rounds to 640 and becomes 639 with the symbol
                // still inside, while x = 641 also becomes 639 but clears the flag.
                if (v >= limit) {
                    // A corner on the pixel just past the border still counts as inside.
                    if (v != limit)
                        inside = 0;
                    return double(limit - 1);
                }
                return v;
            };
            p = {clamp(x, w), clamp(y, h)};
        }
    }
    outlineSet_ = true;
    report_.insideImage = inside;
    // Taken after clipping, so the edges follow the clipped corners, unlike frame_, which keeps
    // the ring's centre lines.
    quadEdges(outline_, edges_);
    edgesSet_ = true;
}

Result<double> InspectionArea::moduleWidthX() const
{
    if (!measured_)
        return StatusNotAvailable;
    return x_;
}

Result<double> InspectionArea::moduleHeightY() const
{
    if (!measured_)
        return StatusNotAvailable;
    return y_;
}

Result<double> InspectionArea::meanModuleSize()
{
    if (!measured_)
        return StatusNotAvailable;
    return (x_ + y_) / 2;
}

Result<std::array<Point, 4>> InspectionArea::outline() const
{
    if (!outlineSet_)
        return StatusNotAvailable;
    return outline_;
}

Status InspectionArea::outlineQuad(int out[8]) const
{
    if (!outlineSet_)
        return StatusNotAvailable;
    // Corner i fills out[2i] and out[2i + 1]. Since clipping tested the same rounding, these
    // values lie within the image whenever its size was known.
    for (size_t i = 0; i < 4; ++i) {
        out[2 * i] = int(roundHalfAway(outline_[i].x));
        out[2 * i + 1] = int(roundHalfAway(outline_[i].y));
    }
    return StatusOk;
}

Result<iquad> InspectionArea::outlineIquad() const
{
    int q[8];
    DMX_TRY(outlineQuad(q));
    iquad out{};
    for (int i = 0; i < 4; ++i)
        out.p[i] = {q[2 * i], q[2 * i + 1]};
    return out;
}

Result<std::array<LineSegment2D, 4>> InspectionArea::outlineEdges() const
{
    if (!edgesSet_)
        return StatusNotAvailable;
    return edges_;
}

GradingModes InspectionArea::gradingModes() const
{
    return image_.grey ? image_.grey->gradingModes() : GradingModes{};
}

std::vector<struct dpoint> InspectionArea::centres() const
{
    std::vector<struct dpoint> out;
    out.reserve(size_t(rows()) * size_t(columns()));
    // Ring cells are included, and module (c, r) ends up at index r * columns + c: with 14
    // columns, (3, 2) is entry 31.
    for (int r = 0; r < rows(); ++r)
        for (int c = 0; c < columns(); ++c) {
            const Point p = at(c, r).centre();
            out.push_back({p.x, p.y});
        }
    return out;
}

} // namespace hbx::dmx
