#include "image/transitions.h"

#include <algorithm>
#include <bit>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define HBX_DMX_INDEX_VECTORS 1
#else
#define HBX_DMX_INDEX_VECTORS 0
#endif

namespace hbx::dmx {

namespace {

// Appends offset + i for every i < n with a[i] != b[i], ascending; from position `i` on.
void differencesFrom(const uint16_t *a, const uint16_t *b, size_t i, size_t n, uint32_t offset,
                     std::vector<uint32_t> &out)
{
    for (; i < n; ++i)
        if (a[i] != b[i])
            out.push_back(offset + uint32_t(i));
}

// The positions of the set bits of `mask`, each plus `base`.
inline void maskPositions(uint32_t mask, uint32_t base, std::vector<uint32_t> &out)
{
    for (; mask != 0; mask &= mask - 1)
        out.push_back(base + uint32_t(std::countr_zero(mask)));
}

#if HBX_DMX_INDEX_VECTORS
// Sixteen pixels at a time: the two 8-lane comparisons packed to one byte a pixel.
void differencesNarrow(const uint16_t *a, const uint16_t *b, size_t n, uint32_t offset, std::vector<uint32_t> &out)
{
    const auto load = [](const uint16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); };
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i lo = _mm_cmpeq_epi16(load(a + i), load(b + i));
        const __m128i hi = _mm_cmpeq_epi16(load(a + i + 8), load(b + i + 8));
        const uint32_t same = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
        maskPositions(~same & 0xFFFFu, offset + uint32_t(i), out);
    }
    differencesFrom(a, b, i, n, offset, out);
}

// Sixteen pixels from `p`.
__attribute__((target("avx2"))) inline __m256i load16(const uint16_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// Thirty-two pixels at a time; the pack works within 128-bit halves, so its quarters are put
// back in pixel order before the byte mask is taken.
__attribute__((target("avx2"))) void differencesWide(const uint16_t *a, const uint16_t *b, size_t n, uint32_t offset,
                                                     std::vector<uint32_t> &out)
{
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i lo = _mm256_cmpeq_epi16(load16(a + i), load16(b + i));
        const __m256i hi = _mm256_cmpeq_epi16(load16(a + i + 16), load16(b + i + 16));
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(lo, hi), 0xD8);
        const uint32_t same = uint32_t(_mm256_movemask_epi8(packed));
        maskPositions(~same, offset + uint32_t(i), out);
    }
    differencesFrom(a, b, i, n, offset, out);
}
#endif

using Differences = void (*)(const uint16_t *, const uint16_t *, size_t, uint32_t, std::vector<uint32_t> &);

Differences differencesFor(IndexVectors vectors)
{
#if HBX_DMX_INDEX_VECTORS
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (vectors == IndexVectors::Widest && avx2)
        return differencesWide;
    if (vectors != IndexVectors::Pixels)
        return differencesNarrow;
#else
    (void)vectors;
#endif
    return [](const uint16_t *a, const uint16_t *b, size_t n, uint32_t offset, std::vector<uint32_t> &out) {
        differencesFrom(a, b, 0, n, offset, out);
    };
}

} // namespace

TransitionIndex::TransitionIndex(const uint16_t *pixels, int width, int height, IndexVectors vectors)
{
    const Differences differences = differencesFor(vectors);
    const size_t w = size_t(width), h = size_t(height);
    rowStarts_.assign(h + 1, 0);
    // Columns: each row against the one above, gathered in memory order with their rows' starts,
    // then counted per column and placed.
    std::vector<uint32_t> below, belowStarts(h + 1, 0);
    for (size_t y = 0; y < h; ++y) {
        const uint16_t *p = pixels + y * w;
        rowStarts_[y] = uint32_t(rowChanges_.size());
        differences(p + 1, p, w - 1, 1, rowChanges_);
        belowStarts[y] = uint32_t(below.size());
        if (y > 0)
            differences(p, p - w, w, 0, below);
    }
    rowStarts_[h] = uint32_t(rowChanges_.size());
    belowStarts[h] = uint32_t(below.size());

    std::vector<uint32_t> count(w + 1, 0);
    for (const uint32_t x : below)
        ++count[x + 1];
    for (size_t x = 0; x < w; ++x)
        count[x + 1] += count[x];
    columnStarts_ = count;
    columnChanges_.resize(count[w]);
    for (size_t y = 1; y < h; ++y)
        for (uint32_t i = belowStarts[y]; i < belowStarts[y + 1]; ++i)
            columnChanges_[count[below[i]]++] = uint32_t(y);
}

std::optional<int> TransitionIndex::next(const std::vector<uint32_t> &starts, const std::vector<uint32_t> &changes,
                                         int line, int from, int step)
{
    if (line < 0 || size_t(line) + 1 >= starts.size() || from < 0)
        return std::nullopt;
    const auto first = changes.begin() + starts[size_t(line)], last = changes.begin() + starts[size_t(line) + 1];
    // The first change after `from`.
    const auto it = std::upper_bound(first, last, uint32_t(from));
    if (step > 0)
        return it == last ? std::nullopt : std::optional<int>(int(*it));
    // Stepping back, pixel p differs from p + 1 where a change is recorded at p + 1 <= from.
    return it == first ? std::nullopt : std::optional<int>(int(*(it - 1)) - 1);
}

std::optional<int> TransitionIndex::nextInRow(int row, int from, int step) const
{
    return next(rowStarts_, rowChanges_, row, from, step);
}

std::optional<int> TransitionIndex::nextInColumn(int column, int from, int step) const
{
    return next(columnStarts_, columnChanges_, column, from, step);
}

} // namespace hbx::dmx
