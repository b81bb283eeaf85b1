// Edges along one row or column, and the 1:1:3:1:1 crossing of a finder pattern (ISO/IEC 18004 6.3.3).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
void threshold_runs(std::span<const uint16_t> s, int threshold, std::vector<Edge> &out,
                    EdgeVectors vectors = EdgeVectors::Widest);
// The same for the inverted line 65535 - s, without making it.
void threshold_runs_inverted(std::span<const uint16_t> s, int threshold, std::vector<Edge> &out,
                             EdgeVectors vectors = EdgeVectors::Widest);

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

// Of the four crossings that start at edges k .. k + 3 (edges k .. k + 7 must exist), bit j set for
// those that may pass may_be_finder_either: their span to the fifth edge reaches 18 pixels and their
// first dark and light runs agree with their centre (as there: 3 max(2a, b) <= 4 min(2a, b) for
// a = e2 - e0, b = e4 - e2, both never negative). With `dark_first`, only those starting dark.
inline uint32_t finder_starts4(const Edge *e, bool dark_first)
{
#if defined(__SSE2__)
    static_assert(sizeof(Edge) == 8);
    const auto pair = [e](int j) { return _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(e + j))); };
    const __m128 v0 = pair(0), v1 = pair(2), v2 = pair(4), v3 = pair(6);
    const auto positions = [](__m128 lo, __m128 hi) {
        return _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    };
    const __m128i p0 = positions(v0, v1), p2 = positions(v1, v2), p4 = positions(v2, v3);
    const __m128i a = _mm_sub_epi32(p2, p0), b = _mm_sub_epi32(p4, p2);
    const __m128i a2 = _mm_add_epi32(a, a), b3 = _mm_add_epi32(_mm_add_epi32(b, b), b);
    const __m128i a6 = _mm_add_epi32(_mm_add_epi32(a2, a2), a2), a8 = _mm_slli_epi32(a2, 2), b4 = _mm_slli_epi32(b, 2);
    __m128i ok = _mm_cmpgt_epi32(_mm_add_epi32(a, b), _mm_set1_epi32(17));
    ok = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi32(a6, b4), _mm_cmpgt_epi32(b3, a8)), ok);
    if (dark_first) {
        const __m128i dark = _mm_castps_si128(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1)));
        ok = _mm_and_si128(ok, _mm_cmpeq_epi32(dark, _mm_set1_epi32(1)));
    }
    return uint32_t(_mm_movemask_ps(_mm_castsi128_ps(ok)));
#else
    uint32_t bits = 0;
    for (int j = 0; j < 4; ++j) {
        const int32_t a = e[j + 2].position - e[j].position, b = e[j + 4].position - e[j + 2].position;
        const bool ok = a + b >= 18 && 6 * a <= 4 * b && 3 * b <= 8 * a && (!dark_first || e[j].dark_begins == 1);
        bits |= uint32_t(ok) << j;
    }
    return bits;
#endif
}

// The measure of finder_test past its polarity checks: the six positions in the ratio 1:1:3:1:1.
std::optional<FinderRun> finder_measure(std::span<const Edge> edges, size_t k, double tolerance);

// Whether edges k .. k + 5 cross a finder pattern in the ratio 1:1:3:1:1 within `tolerance` modules.
std::optional<FinderRun> finder_test(std::span<const Edge> edges, size_t k, double tolerance);

} // namespace hbx::qr
