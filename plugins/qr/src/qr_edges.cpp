#include "qr_edges.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define HBX_QR_WIDE_VECTORS 1
#else
#define HBX_QR_WIDE_VECTORS 0
#endif

namespace hbx::qr {

namespace {

// The edge list of one threshold, fed sample by sample (thresholds below zero, where a sample with no
// derivative at all can be loud).
struct EdgeStretch {
    int threshold;
    std::vector<Edge> &out;
    bool pending = false;
    Edge edge{0, 0};
    int strength = 0;

    void step(int i, int value, int mag)
    {
        if (mag > threshold) {
            const int g = value > 0 ? 0 : 1;
            if (pending && edge.dark_begins != g) {
                out.push_back(edge);
                pending = false;
                strength = 0;
            }
            if (mag > strength) {
                edge = {i, g};
                strength = mag;
                pending = true;
            }
        } else if (pending) {
            out.push_back(edge);
            pending = false;
            strength = 0;
        }
    }
};

// Seven-tap smoothed derivative at sample i of `s` (3 <= i, i + 3 < size).
int derivative(const uint16_t *s, int i)
{
    return (5 * (s[i + 1] - s[i - 1]) + 4 * (s[i + 2] - s[i - 2]) + (s[i + 3] - s[i - 3])) / 32;
}

void edge_runs_stepped(std::span<const uint16_t> s, int threshold1, int threshold2, std::vector<Edge> &out1,
                       std::vector<Edge> &out2)
{
    EdgeStretch a{threshold1, out1}, b{threshold2, out2};
    for (int i = 3; i + 3 < int(s.size()); ++i) {
        const int value = derivative(s.data(), i), mag = std::abs(value);
        a.step(i, value, mag);
        b.step(i, value, mag);
    }
}

// The edge list of one threshold of zero or more, formed a stretch at a time from bit masks over up to
// 64 samples: a stretch is a run of samples whose derivative exceeds the threshold with one sign, and
// its edge lies at its first strongest sample. A stretch still open at the end of the line gives none.
struct StretchList {
    int threshold;
    std::vector<Edge> &out;
    bool pending = false; // a stretch runs on from the chunk before
    Edge edge{0, 0};
    int strength = 0;

    // Without branches: whether a sample is stronger than those before it is a coin toss on noise.
    void extend(int base, const int32_t *mag, int from, int to)
    {
        int best = strength, at = edge.position - base;
        for (int j = from; j < to; ++j) {
            const bool stronger = mag[j] > best;
            best = stronger ? mag[j] : best;
            at = stronger ? j : at;
        }
        strength = best;
        edge.position = base + at;
    }

    // `count` samples from `base`, with their derivative magnitudes `mag`; bit j of `loud`: sample j
    // exceeds the threshold, of `cont`: it does and so does the sample before, with the same sign
    // (the last sample of the chunk before for j = 0), of `dark`: its derivative is negative.
    void chunk(int base, int count, uint64_t loud, uint64_t cont, uint64_t dark, const int32_t *mag)
    {
        uint64_t starts = loud & ~cont;
        if (pending) {
            const int end = std::countr_one(cont);
            extend(base, mag, 0, end);
            if (end == count)
                return;
            out.push_back(edge);
            pending = false;
        }
        while (starts != 0) {
            const int first = std::countr_zero(starts);
            starts &= starts - 1;
            const int end = first + 1 + std::countr_one((cont >> first) >> 1);
            edge = {base + first, int((dark >> first) & 1)};
            strength = mag[first];
            extend(base, mag, first + 1, end);
            if (end == count) {
                pending = true;
                return;
            }
            out.push_back(edge);
        }
    }

    // A chunk without a loud sample ends the open stretch.
    void quiet_chunk()
    {
        if (pending)
            out.push_back(edge);
        pending = false;
    }
};

// Bits of 16 derivatives at `d`: their magnitudes to `mag`, those above t1 to `loud1`, above t2 to
// `loud2`, the negative ones to `dark`.
void derivative_bits(const int32_t *d, int t1, int t2, int32_t *mag, uint32_t &loud1, uint32_t &loud2,
                     uint32_t &dark)
{
#if defined(__SSE2__)
    const __m128i level1 = _mm_set1_epi32(t1), level2 = _mm_set1_epi32(t2);
    __m128i above1[4], above2[4], sign[4];
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + 4 * k));
        sign[k] = _mm_srai_epi32(x, 31);
        const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(x, sign[k]), sign[k]); // no derivative is INT_MIN
        _mm_storeu_si128(reinterpret_cast<__m128i *>(mag + 4 * k), magnitude);
        above1[k] = _mm_cmpgt_epi32(magnitude, level1);
        above2[k] = _mm_cmpgt_epi32(magnitude, level2);
    }
    const auto bits = [](const __m128i *v) {
        return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]))));
    };
    loud1 = bits(above1);
    loud2 = bits(above2);
    dark = bits(sign);
#else
    loud1 = loud2 = dark = 0;
    for (int j = 0; j < 16; ++j) {
        mag[j] = std::abs(d[j]);
        loud1 |= uint32_t(mag[j] > t1) << j;
        loud2 |= uint32_t(mag[j] > t2) << j;
        dark |= uint32_t(d[j] < 0) << j;
    }
#endif
}

// Bits of the samples of a chunk that continue a stretch: loud, after a loud sample (bit 63 of
// `before_loud` for the first) of the same sign.
uint64_t continuing(uint64_t loud, uint64_t dark, uint64_t before_loud, uint64_t before_dark)
{
    const uint64_t prev_loud = (loud << 1) | (before_loud >> 63), prev_dark = (dark << 1) | (before_dark >> 63);
    return loud & prev_loud & ~(dark ^ prev_dark);
}

// Whether the 22 samples from `p` on surely give 16 derivatives at or below `quiet` (those at
// p + 3 .. p + 18): each derivative's numerator is at most 10 times the range of its seven samples,
// and so of the 22. Eight samples to an instruction, against the derivative's four.
bool surely_quiet(const uint16_t *p, int quiet)
{
#if defined(__SSE2__)
    const __m128i bias = _mm_set1_epi16(int16_t(-32768)); // unsigned order as signed
    const __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), bias);
    const __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8)), bias);
    const __m128i c = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 14)), bias);
    __m128i hi = _mm_max_epi16(_mm_max_epi16(a, b), c), lo = _mm_min_epi16(_mm_min_epi16(a, b), c);
    // The eight lanes folded onto one.
    hi = _mm_max_epi16(hi, _mm_srli_si128(hi, 8));
    lo = _mm_min_epi16(lo, _mm_srli_si128(lo, 8));
    hi = _mm_max_epi16(hi, _mm_srli_si128(hi, 4));
    lo = _mm_min_epi16(lo, _mm_srli_si128(lo, 4));
    hi = _mm_max_epi16(hi, _mm_srli_si128(hi, 2));
    lo = _mm_min_epi16(lo, _mm_srli_si128(lo, 2));
    const int range = int(int16_t(_mm_cvtsi128_si32(hi))) - int(int16_t(_mm_cvtsi128_si32(lo)));
#else
    const auto [lo, hi] = std::minmax_element(p, p + 22);
    const int range = int(*hi) - int(*lo);
#endif
    return 10 * range <= 32 * quiet;
}

// The bits of the full blocks of 16 in one chunk of a line.
struct ChunkBits {
    uint64_t loud1 = 0, loud2 = 0, dark = 0;
};

// The derivatives at p[base + j] for the `blocks` blocks of 16 of a chunk, their magnitudes to mag[j]
// and their bits (a block whose samples surely give no loud derivative is passed over, its bits
// left clear and its magnitudes unwritten). The baseline's vectors: 16 samples formed at a time (the
// loop vectorises).
ChunkBits chunk_bits_baseline(const uint16_t *p, int base, int blocks, int quiet, int t1, int t2, int32_t *mag)
{
    ChunkBits b;
    for (int j0 = 0; j0 < 16 * blocks; j0 += 16) {
        const int i = base + j0;
        if (surely_quiet(p + i - 3, quiet))
            continue;
        alignas(16) int32_t d[16];
        for (int j = 0; j < 16; ++j)
            d[j] = derivative(p, i + j);
        uint32_t l1, l2, k;
        derivative_bits(d, t1, t2, mag + j0, l1, l2, k);
        b.loud1 |= uint64_t(l1) << j0;
        b.loud2 |= uint64_t(l2) << j0;
        b.dark |= uint64_t(k) << j0;
    }
    return b;
}

#if HBX_QR_WIDE_VECTORS
// Eight samples from `p` widened to 32 bits.
__attribute__((target("avx2"))) inline __m256i widened(const uint16_t *p)
{
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

// The sign bits of eight 32-bit lanes.
__attribute__((target("avx2"))) inline uint64_t sign_bits(__m256i v)
{
    return uint64_t(uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(v))));
}

// Sixteen samples from `p`.
__attribute__((target("avx2"))) inline __m256i load(const uint16_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// Whether the range of the unsigned 16-bit lanes of five vectors, times 10, stays within `limit`:
// the lanes folded by the minimum-position instruction.
__attribute__((target("avx2"))) inline bool quiet_range(__m256i a, __m256i b, __m256i c, __m256i d, __m256i e,
                                                       int64_t limit)
{
    const __m256i hi = _mm256_max_epu16(_mm256_max_epu16(_mm256_max_epu16(a, b), _mm256_max_epu16(c, d)), e);
    const __m256i lo = _mm256_min_epu16(_mm256_min_epu16(_mm256_min_epu16(a, b), _mm256_min_epu16(c, d)), e);
    const __m128i h = _mm_max_epu16(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1));
    const __m128i l = _mm_min_epu16(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1));
    const int highest = 65535 - (_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(h, _mm_set1_epi32(-1)))) & 0xFFFF);
    const int lowest = _mm_cvtsi128_si32(_mm_minpos_epu16(l)) & 0xFFFF;
    return 10 * int64_t(highest - lowest) <= limit;
}

// The same with 256-bit vectors: eight derivatives at a time in 32 bits, and the quiet test on
// unsigned 16-bit lanes folded by the minimum-position instruction.
__attribute__((target("avx2"))) ChunkBits chunk_bits_avx2(const uint16_t *p, int base, int blocks, int quiet, int t1,
                                                         int t2, int32_t *mag)
{
    ChunkBits b;
    const __m256i level1 = _mm256_set1_epi32(t1), level2 = _mm256_set1_epi32(t2);
    const int64_t limit = 32 * int64_t(quiet); // quiet when 10 * range <= limit
    // A whole chunk of four blocks first: its 70 samples, when their range is small enough, give
    // no loud derivative (most chunks of a smooth image end here).
    const uint16_t *c0 = p + base;
    if (blocks == 4 &&
        quiet_range(load(c0 - 3), load(c0 + 13), load(c0 + 29), load(c0 + 45), load(c0 + 51), limit))
        return b;
    for (int j0 = 0; j0 < 16 * blocks; j0 += 16) {
        const uint16_t *q = p + base + j0; // derivatives at q[0 .. 15] read q[-3 .. 18]
        const __m256i x = load(q - 3), y = load(q + 3);
        if (quiet_range(x, y, x, y, x, limit))
            continue;
        for (int half = 0; half < 16; half += 8) {
            const uint16_t *c = q + half;
            const __m256i d1 = _mm256_sub_epi32(widened(c + 1), widened(c - 1));
            const __m256i d2 = _mm256_sub_epi32(widened(c + 2), widened(c - 2));
            const __m256i d3 = _mm256_sub_epi32(widened(c + 3), widened(c - 3));
            // 5 d1 + 4 d2 + d3; the magnitude of its quotient by 32 truncated is its own shifted.
            const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(d1, 2), d1),
                                                 _mm256_add_epi32(_mm256_slli_epi32(d2, 2), d3));
            const __m256i magnitude = _mm256_srli_epi32(_mm256_abs_epi32(sum), 5);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(mag + j0 + half), magnitude);
            const int shift = j0 + half;
            b.loud1 |= sign_bits(_mm256_cmpgt_epi32(magnitude, level1)) << shift;
            b.loud2 |= sign_bits(_mm256_cmpgt_epi32(magnitude, level2)) << shift;
            // A loud derivative has the sign of its numerator (a quiet one's is never read).
            b.dark |= sign_bits(sum) << shift;
        }
    }
    return b;
}
#endif

#if HBX_QR_WIDE_VECTORS
// Whether the 256-bit forms run: asked for, and the processor has them (asked once).
bool wide(EdgeVectors vectors)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return vectors == EdgeVectors::Widest && avx2;
}
#endif

} // namespace

void edge_runs(std::span<const uint16_t> s, int threshold1, int threshold2, std::vector<Edge> &out1,
               std::vector<Edge> &out2, EdgeVectors vectors)
{
    out1.clear();
    out2.clear();
    const int n = int(s.size());
    if (n <= 6)
        return;
    if (threshold1 < 0 || threshold2 < 0) {
        edge_runs_stepped(s, threshold1, threshold2, out1, out2);
        return;
    }
    StretchList a{threshold1, out1}, b{threshold2, out2};
    const int quiet = std::min(threshold1, threshold2);
    const uint16_t *p = s.data();
    // Derivatives at samples 3 .. n - 4, in chunks of 64 made of blocks of 16; the samples of a chunk
    // shorter than a block one at a time.
#if HBX_QR_WIDE_VECTORS
    const auto full_blocks = wide(vectors) ? chunk_bits_avx2 : chunk_bits_baseline;
#else
    const auto full_blocks = chunk_bits_baseline;
    (void)vectors;
#endif
    constexpr int block = 16, chunk = 64;
    const int last = n - 4;
    uint64_t before1 = 0, before2 = 0, before_dark = 0; // bit 63: the chunk before's last sample
    alignas(32) int32_t mag[chunk];
    for (int base = 3; base <= last; base += chunk) {
        const int count = std::min(chunk, last + 1 - base);
        const ChunkBits bits = full_blocks(p, base, count / block, quiet, threshold1, threshold2, mag);
        uint64_t loud1 = bits.loud1, loud2 = bits.loud2, dark = bits.dark;
        int j = count / block * block;
        if (j < count && count >= block) {
            // A last short block: the block of 16 that ends the chunk, over samples already formed
            // (which it forms again alike).
            const int from = count - block;
            const ChunkBits end = full_blocks(p, base + from, 1, quiet, threshold1, threshold2, mag + from);
            loud1 |= end.loud1 << from;
            loud2 |= end.loud2 << from;
            dark |= end.dark << from;
            j = count;
        }
        for (; j < count; ++j) {
            const int value = derivative(p, base + j);
            mag[j] = std::abs(value);
            loud1 |= uint64_t(mag[j] > threshold1) << j;
            loud2 |= uint64_t(mag[j] > threshold2) << j;
            dark |= uint64_t(value < 0) << j;
        }
        if ((loud1 | loud2) == 0) {
            a.quiet_chunk();
            b.quiet_chunk();
            before1 = before2 = 0;
            continue;
        }
        a.chunk(base, count, loud1, continuing(loud1, dark, before1, before_dark), dark, mag);
        b.chunk(base, count, loud2, continuing(loud2, dark, before2, before_dark), dark, mag);
        before1 = loud1 << (chunk - count);
        before2 = loud2 << (chunk - count);
        before_dark = dark << (chunk - count);
    }
}

void edge_runs(std::span<const uint16_t> s, int threshold, std::vector<Edge> &out)
{
    std::vector<Edge> unused;
    edge_runs(s, threshold, threshold, out, unused);
}

namespace {

// The sides of `words` words of 64 samples from `p`: bit j of out[w] set when sample 64 w + j lies
// above the threshold, or with `inverted` when 65535 minus it does, that is when the sample lies below
// 65535 - threshold. `level` is the bound the sample is compared with, moved into the signed range
// (the sign bit flipped). Sixteen comparisons at a time.
void sides_baseline(const uint16_t *p, size_t words, int16_t level, bool inverted, uint64_t *out)
{
#if defined(__SSE2__)
    const __m128i bias = _mm_set1_epi16(int16_t(-32768)), bound = _mm_set1_epi16(level);
    for (size_t w = 0; w < words; ++w, p += 64) {
        uint64_t bits = 0;
        for (size_t j = 0; j < 64; j += 16) {
            const __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + j)), bias);
            const __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + j + 8)), bias);
            const __m128i ca = inverted ? _mm_cmplt_epi16(a, bound) : _mm_cmpgt_epi16(a, bound);
            const __m128i cb = inverted ? _mm_cmplt_epi16(b, bound) : _mm_cmpgt_epi16(b, bound);
            bits |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_packs_epi16(ca, cb)))) << j;
        }
        out[w] = bits;
    }
#else
    const int bound = int(uint16_t(level ^ int16_t(-32768)));
    for (size_t w = 0; w < words; ++w, p += 64) {
        uint64_t bits = 0;
        for (size_t j = 0; j < 64; ++j)
            bits |= uint64_t(inverted ? p[j] < bound : p[j] > bound) << j;
        out[w] = bits;
    }
#endif
}

#if HBX_QR_WIDE_VECTORS
// The same, thirty-two comparisons at a time.
__attribute__((target("avx2"))) void sides_avx2(const uint16_t *p, size_t words, int16_t level, bool inverted,
                                                uint64_t *out)
{
    const __m256i bias = _mm256_set1_epi16(int16_t(-32768)), bound = _mm256_set1_epi16(level);
    for (size_t w = 0; w < words; ++w, p += 64) {
        uint64_t bits = 0;
        for (size_t j = 0; j < 64; j += 32) {
            const __m256i a = _mm256_xor_si256(load(p + j), bias), b = _mm256_xor_si256(load(p + j + 16), bias);
            const __m256i ca = inverted ? _mm256_cmpgt_epi16(bound, a) : _mm256_cmpgt_epi16(a, bound);
            const __m256i cb = inverted ? _mm256_cmpgt_epi16(bound, b) : _mm256_cmpgt_epi16(b, bound);
            // The pack works within each 128-bit half: put the quarters back in sample order.
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(ca, cb), _MM_SHUFFLE(3, 1, 2, 0));
            bits |= uint64_t(uint32_t(_mm256_movemask_epi8(packed))) << j;
        }
        out[w] = bits;
    }
}
#endif

// The crossings of the line's values, or of its inverted values 65535 - s read as they go.
template <bool Inverted>
void crossings(std::span<const uint16_t> line, int threshold, std::vector<Edge> &out, EdgeVectors vectors)
{
    out.clear();
    const auto s = [line](size_t i) { return Inverted ? 65535 - int(line[i]) : int(line[i]); };
    const auto crossing = [&](size_t i) {
        const int d0 = threshold - s(i - 1), d1 = threshold - s(i);
        const int pos = std::abs(d0) < std::abs(d1) ? int(i - 1) : int(i);
        out.push_back({pos, s(i) <= threshold ? 1 : 0});
    };
    // A crossing lies between two samples on different sides of the threshold: the sides of 64
    // samples at a time as bits, and only where a bit differs from the one before is a crossing made.
    const size_t n = line.size();
    if (n < 2)
        return;
    const bool vectorised = threshold >= 0 && threshold <= 65535;
#if HBX_QR_WIDE_VECTORS
    const auto sides = wide(vectors) ? sides_avx2 : sides_baseline;
#else
    const auto sides = sides_baseline;
    (void)vectors;
#endif
    const int16_t level = int16_t((Inverted ? 65535 - threshold : threshold) ^ 0x8000);
    uint64_t before = s(0) > threshold; // the side of the sample before the word
    constexpr size_t batch = 16;        // words whose sides are made in one call
    uint64_t above[batch];
    for (size_t base = 1; base < n;) {
        const size_t words = std::min(batch, (n - base) / 64);
        if (words == 0 || !vectorised) {
            // The last, short word (or any word for a threshold outside the grey range).
            const size_t count = std::min<size_t>(64, n - base);
            uint64_t last = 0;
            if (vectorised && n >= 64) { // read as the 64 samples that end the line, shifted down
                sides(line.data() + n - 64, 1, level, Inverted, &last);
                last >>= 64 - count;
            } else {
                for (size_t j = 0; j < count; ++j)
                    last |= uint64_t(s(base + j) > threshold) << j;
            }
            uint64_t change = last ^ ((last << 1) | before);
            if (count < 64)
                change &= (uint64_t(1) << count) - 1;
            for (; change != 0; change &= change - 1)
                crossing(base + size_t(std::countr_zero(change)));
            before = (last >> (count - 1)) & 1;
            base += count;
            continue;
        }
        sides(line.data() + base, words, level, Inverted, above);
        for (size_t w = 0; w < words; ++w, base += 64) {
            for (uint64_t change = above[w] ^ ((above[w] << 1) | before); change != 0; change &= change - 1)
                crossing(base + size_t(std::countr_zero(change)));
            before = above[w] >> 63;
        }
    }
}

} // namespace

void threshold_runs(std::span<const uint16_t> s, int threshold, std::vector<Edge> &out, EdgeVectors vectors)
{
    crossings<false>(s, threshold, out, vectors);
}

void threshold_runs_inverted(std::span<const uint16_t> s, int threshold, std::vector<Edge> &out,
                             EdgeVectors vectors)
{
    crossings<true>(s, threshold, out, vectors);
}

std::optional<FinderRun> finder_test(std::span<const Edge> edges, size_t k, double tolerance)
{
    if (k + 5 >= edges.size())
        return std::nullopt;
    if (!may_start_finder(edges, k))
        return std::nullopt;
    static constexpr int32_t polarity[5] = {1, 0, 1, 0, 1};
    for (int j = 1; j < 5; ++j)
        if (edges[k + j].dark_begins != polarity[j])
            return std::nullopt;
    return finder_measure(edges, k, tolerance);
}

std::optional<FinderRun> finder_measure(std::span<const Edge> edges, size_t k, double tolerance)
{
    FinderRun run{};
    for (int j = 0; j < 6; ++j)
        run.e[j] = edges[k + j].position;
    const int32_t *e = run.e;
    // Module estimates from the runs 1+1, 1+1+3+1 and 3+1 seen from each end.
    double m[6] = {
        (e[2] - e[0]) / 2.0, (e[4] - e[0]) / 6.0, (e[4] - e[2]) / 4.0,
        (e[3] - e[1]) / 4.0, (e[5] - e[1]) / 6.0, (e[5] - e[3]) / 2.0,
    };
    // Sorting network for six values (12 exchanges).
    constexpr int net[12][2] = {{0, 5}, {1, 3}, {2, 4}, {1, 2}, {3, 4}, {0, 3}, {2, 5}, {0, 1}, {2, 3}, {4, 5}, {1, 2}, {3, 4}};
    for (const auto &p : net) {
        const double lo = std::min(m[p[0]], m[p[1]]), hi = std::max(m[p[0]], m[p[1]]);
        m[p[0]] = lo;
        m[p[1]] = hi;
    }
    const double x = (m[2] + m[3]) / 2;
    // Below 4 pixels a module cannot be told from blur and noise.
    if (x < 4 || m[5] - m[0] > x / 4)
        return std::nullopt;
    const double d = tolerance * x;
    if (std::fabs((e[2] - e[0]) - 2 * x) > d || std::fabs((e[3] - e[1]) - 4 * x) > d ||
        std::fabs((e[4] - e[2]) - 4 * x) > d || std::fabs((e[5] - e[3]) - 2 * x) > d)
        return std::nullopt;
    run.module = x;
    return run;
}

} // namespace hbx::qr
