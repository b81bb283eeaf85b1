// Edges along one row or column, and the 1:1:3:1:1 crossing of a finder pattern (ISO/IEC 18004 6.3.3).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace hbx::qr {

struct Edge {
    int32_t position;    // sample index along the line
    int32_t dark_begins; // 1 where the line turns darker
};

// One crossing of a finder pattern: six edges from the start of the first dark run to the end of
// the last one, and the module size they give.
struct FinderRun {
    int32_t e[6];
    double module;
};

// The vectors the edge lists are formed with: the processor's widest where it has them, or those
// every processor of the build's kind has. Both give the same lists.
enum class EdgeVectors { Widest, Baseline };

// Edges at the strongest derivative of every stretch whose derivative exceeds the threshold.
void edge_runs(std::span<const uint16_t> s, int threshold, std::vector<Edge> &out);
// The edge lists of two thresholds at once, in one pass over the line.
void edge_runs(std::span<const uint16_t> s, int threshold1, int threshold2, std::vector<Edge> &out1,
               std::vector<Edge> &out2, EdgeVectors vectors = EdgeVectors::Widest);

// Crossings of the grey threshold T.
void threshold_runs(std::span<const uint16_t> s, int threshold, std::vector<Edge> &out);
// The same for the inverted line 65535 - s, without making it.
void threshold_runs_inverted(std::span<const uint16_t> s, int threshold, std::vector<Edge> &out);

// The first refusals of finder_test, cheap enough to run on every edge: a crossing starts with a dark
// run and spans 18 pixels or more to its fifth edge (every module estimate must reach 3 pixels,
// three quarters of a median of 4 or more, and (e4 - e0) / 6 is one of them). Most crossings of
// noise end here. Needs k + 5 < edges.size().
inline bool may_start_finder(std::span<const Edge> edges, size_t k)
{
    return edges[k].dark_begins == 1 && edges[k + 4].position - edges[k].position >= 18;
}

// Whether the six module estimates of finder_measure, times 12 to make them whole numbers, lie close
// enough together: all within a quarter of their median, which is no larger than the largest, makes
// the largest at most 4/3 of the smallest. Needs k + 5 < edges.size().
inline bool estimates_agree(std::span<const Edge> edges, size_t k)
{
    const int32_t e0 = edges[k].position, e1 = edges[k + 1].position, e2 = edges[k + 2].position,
                  e3 = edges[k + 3].position, e4 = edges[k + 4].position, e5 = edges[k + 5].position;
    // The first dark and light runs against the centre with its light neighbour first: most
    // crossings of noise fail there.
    const int32_t outer = 6 * (e2 - e0), centre = 3 * (e4 - e2);
    if (3 * std::max(outer, centre) > 4 * std::min(outer, centre))
        return false;
    const int32_t m[4] = {2 * (e4 - e0), 3 * (e3 - e1), 2 * (e5 - e1), 6 * (e5 - e3)};
    int32_t lo = std::min(outer, centre), hi = std::max(outer, centre);
    for (const int32_t v : m) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return 3 * hi <= 4 * lo;
}

// Refusals of finder_test past may_start_finder, still in integers and without a call: the edges
// alternate dark and light up to the fifth, and the module estimates agree (estimates_agree). Needs
// may_start_finder.
inline bool may_be_finder(std::span<const Edge> edges, size_t k)
{
    if (edges[k + 1].dark_begins != 0 || edges[k + 2].dark_begins != 1 || edges[k + 3].dark_begins != 0 ||
        edges[k + 4].dark_begins != 1)
        return false;
    return estimates_agree(edges, k);
}

// may_start_finder and may_be_finder for the line as it is and for the line inverted at once: the
// edges alternate from the first, whose dark_begins (1: the crossing starts dark in the line as it
// is, 0: in the inverted line) the caller reads. Needs k + 5 < edges.size().
inline bool may_be_finder_either(std::span<const Edge> edges, size_t k)
{
    if (edges[k + 4].position - edges[k].position < 18)
        return false;
    const int32_t first = edges[k].dark_begins;
    if (edges[k + 1].dark_begins == first || edges[k + 2].dark_begins != first ||
        edges[k + 3].dark_begins == first || edges[k + 4].dark_begins != first)
        return false;
    return estimates_agree(edges, k);
}

// The measure of finder_test past its polarity checks: the six positions in the ratio 1:1:3:1:1.
std::optional<FinderRun> finder_measure(std::span<const Edge> edges, size_t k, double tolerance);

// Whether edges k .. k + 5 cross a finder pattern in the ratio 1:1:3:1:1 within `tolerance` modules.
std::optional<FinderRun> finder_test(std::span<const Edge> edges, size_t k, double tolerance);

} // namespace hbx::qr
