// What the L finder's candidate code reads and changes of the decode it runs in: the binary map it
// probes, the lengths derived from the aperture, the tuning, the run flag that selects the
// find-run behaviour, the symbols already stored (probes may not cross a found one), the
// region-hint seeds, the current matrix and grid, and the state one decode attempt changes as it
// goes (search modes, the clock lines of the last accepted pair). The decoder owns everything the
// context points to and keeps it alive while a candidate is tried; each search has its own
// context, so two decodes never share one.
#pragma once

#include "core/options.h"
#include "core/result_vectors.h"
#include "geometry/geometry2d.h"
#include "image/binarisation.h"
#include "image/binary_map.h"

#include <cstddef>
#include <functional>
#include <span>

namespace hbx::dmx {

class InspectionArea;
class LCandidate;
class Matrix;

// The modes of the current decode attempt, set by the segment pairing and switched by the
// candidate's search variants.
struct SearchModes {
    // Area decode for verification: no graph validity tests, rectangular retry in the slow search.
    bool verify = false;
    // The fast open-side search is tried first (find runs and the failed-area decode).
    bool fast = false;
    // The fast search reads the second transition list of each graph.
    bool secondLists = false;
    // Set while the grid of a matched size is laid and its regions walked.
    bool regionWalk = false;
};

// The fitted side lines of the last accepted clock-track pair; grid building moves them from
// region to region.
struct ClockLines {
    LineSegment2D a;
    LineSegment2D b;
};

struct FinderContext {
    const VirtualBWMap *map = nullptr;
    ApertureLengths lengths{};
    const Tuning *tuning = &kDefaultTuning;
    // Find runs (and the tolerant decode of a failed area): thinner L limits, no oversampling.
    bool tolerant = false;
    std::span<const MeasuredSymbol> symbols{};
    // The seeds made from the region hints, in hint order.
    const LCandidate *hintSeeds = nullptr;
    std::size_t hintSeedCount = 0;
    Matrix *matrix = nullptr;
    // The grid of the current decode; reset with the matrix.
    InspectionArea *area = nullptr;
    SearchModes modes;
    ClockLines clockLines;
    // Asks the decode's continue callbacks: StatusCancelled once either says stop. None: never.
    // The clock-track search asks it at every pair of tracks it tries, for laying and walking the
    // grid of a large symbol from one pair took most of a second.
    std::function<Status()> pollContinue;

    // StatusInvalid without a map.
    Result<const VirtualBWMap *> binaryMap() const;
};

} // namespace hbx::dmx
