// What the L finder's candidate code reads of its decoder: the binary map it probes, the lengths
// derived from the aperture, the run flag that selects the find-run behaviour, the symbols
// already stored (probes may not cross a found one), the region-hint seeds and the current
// matrix. The decoder owns everything the context points to and keeps it alive while a
// candidate is tried.
#pragma once

#include "binarisation.h"
#include "binary_map.h"
#include "result_vectors.h"

#include <cstddef>
#include <span>

namespace hbx::dmx {

class InspectionArea;
class LCandidate;
class Matrix;

struct FinderContext {
    const VirtualBWMap *map = nullptr;
    ApertureLengths lengths{};
    // Find runs (and the tolerant decode of a failed area): thinner L limits, no oversampling.
    bool tolerant = false;
    std::span<const MeasuredSymbol> symbols{};
    // The seeds made from the region hints, in hint order.
    const LCandidate *hintSeeds = nullptr;
    std::size_t hintSeedCount = 0;
    Matrix *matrix = nullptr;
    // The grid of the current decode; reset with the matrix.
    InspectionArea *area = nullptr;

    // Throws StatusInvalid without a map.
    const VirtualBWMap &binaryMap() const;
};

} // namespace hbx::dmx
