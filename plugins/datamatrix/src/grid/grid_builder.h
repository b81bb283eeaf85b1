// Grid building and symbol decoding: once two clock tracks are accepted and a size matched, the
// module grid of the data region is laid from the tracks, the further data regions of a
// multi-region symbol are walked, and the decoding chain runs on the grid (block count, grid
// measurement, codeword placement, error correction, interpretation).
//
// Grid coordinates of one region (nA columns from track A, nB rows from track B): column 0 is the
// first module after the vertical leg, row 0 the first above the horizontal leg; column -1 is the
// vertical leg, row -1 the horizontal leg, column nA the clock track B, row nB the clock track A.
// Positions are relative to the inspection area's placement cursor (the current region origin).
//
// The builder keeps no state of its own: the grid lives in the Matrix and the InspectionArea,
// the decode state in the host and in the region counters, so builders made at any nesting
// level of one decode attempt agree.
#pragma once

#include "decode/module_matrix.h"
#include "geometry/geometry2d.h"
#include "grid/inspection_area.h"
#include "tracks/clock_track.h"
#include "tracks/size_match.h"

#include <array>
#include <vector>

namespace hbx::dmx {

// The grid lines of one region and the four frame lines through the first and last modules.
struct GridLines {
    std::vector<LineSegment2D> a; // one per module of track A, crossing the track
    std::vector<LineSegment2D> b; // one per module of track B
    LineSegment2D aFirst, aLast, bFirst, bLast;
};

class GridBuilder {
public:
    // regionCounters: regions found in column 0 and columns found, both kept by the candidate.
    GridBuilder(ClockTrackHost &host, Matrix &matrix, InspectionArea &area, std::array<int, 2> &regionCounters);

    // Fixes the data-region size (both zero or both non-zero, and equal to a size recorded
    // before; else StatusNotAvailable) and sizes Matrix and area for the first region.
    Status sizeGrid(int regionColumns, int regionRows);
    static GridLines fitGridLines(const ClockTrack &a, const ClockTrack &b);
    // Lays one region at the area's cursor: L, data, clock modules and the Matrix cells. Tracks
    // that only had their count set (further regions of a walk) get their modules evenly.
    Status layGrid(ClockTrack &a, ClockTrack &b);
    // Stores m at (i, j) of the current region; returns the absolute area position.
    Result<GridPos> storeGridModule(int i, int j, const Module &m);
    // Walks the further data regions; StatusNotAvailable when they do not all decode.
    Result<bool> walkRegions();
    // Decodes the complete grid; false without a module count or when a count was decoded
    // already, the status of the failing step when the decode fails.
    Result<bool> decodeSymbol(int count, const ClockTrack &a, const ClockTrack &b);

    // The ideal centres of a region's data modules from evenly spaced lines between its data
    // edges (verification).
    static void layReferenceGrid(const std::array<Point, 4> &corners, int nA, int nB, std::vector<LineSegment2D> &vertical,
                                 std::vector<LineSegment2D> &horizontal);

private:
    // Matrix size follows the regions the area holds; cells already read are kept.
    Status fitMatrixToArea();
    Status growArea(int columns, int rows);
    // The mapping matrix of an area of that size is no larger than the largest symbol's.
    bool fitsLargestSymbol(int columns, int rows) const;
    Result<bool> searchRegion();

    ClockTrackHost &host_;
    Matrix &matrix_;
    InspectionArea &area_;
    std::array<int, 2> &counters_;
};

} // namespace hbx::dmx
