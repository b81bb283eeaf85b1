// Global thresholds from a histogram: Otsu's maximum between-class variance, and the ISO/IEC 15415
// variant that minimises the summed class variances on a 256-level scale.
#include <hbx/c_boundary.h>
#include <hbx/hist.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

extern "C" {

namespace {

// The first bin at or after i that holds a pixel (nbins when none): eight bins at a time through
// runs of empty ones.
size_t next_occupied(const uint32_t *counts, size_t nbins, size_t i)
{
    while (i < nbins && i % 8 != 0 && counts[i] == 0)
        ++i;
    while (i + 8 <= nbins && i % 8 == 0) {
        uint32_t any = 0;
        for (size_t k = 0; k < 8; ++k)
            any |= counts[i + k];
        if (any != 0)
            break;
        i += 8;
    }
    while (i < nbins && counts[i] == 0)
        ++i;
    return i;
}

// The sum of i * counts[i] as the double loop over the bins forms it. Below 2^53 every partial sum
// of these whole numbers is exact in a double, and then the sum in integers is the same number;
// above, the double loop decides. Bins outside lo..end - 1 are empty (they would add exact zeros).
double weighted_sum(const uint32_t *counts, size_t nbins, size_t lo, size_t end)
{
    uint64_t pixels = 0, weighted = 0;
    for (size_t i = lo; i < end; ++i) {
        pixels += counts[i];
        weighted += uint64_t(i) * counts[i];
    }
    if (nbins <= HIST_BINS && pixels < (uint64_t(1) << 37)) // then weighted < 2^53, and no wrap
        return double(weighted);
    double sum = 0;
    for (size_t i = lo; i < end; ++i)
        sum += double(i) * counts[i];
    return sum;
}

// otsu_hist of counts whose bins outside lo..end - 1 are empty, reading only those.
int otsu_in(const uint32_t *counts, size_t nbins, size_t total, size_t lo, size_t end)
{
    const double sum = weighted_sum(counts, nbins, lo, end);

    // Only occupied bins change the classes: an empty bin repeats the measure of the occupied bin
    // before it, so the walk jumps from one occupied bin to the next (past the last, nbins).
    const auto next_after = [&](size_t i) {
        const size_t next = next_occupied(counts, end, i);
        return next == end ? nbins : next;
    };
    // A block of occupied bins at a time: their running sums bin by bin, then the divisions of the
    // block together (independent of each other, so the vector unit takes several at once), then the
    // comparisons in order.
    constexpr size_t kBlock = 64;
    size_t bin[kBlock + 1];
    double s_b[kBlock], w_b[kBlock], w_f[kBlock], weight[kBlock], v[kBlock];
    uint64_t wB = 0;
    double sB = 0, best = 0;
    size_t first = 0, last = 0;
    bool whole = false; // every pixel in the dark class: no split beyond
    for (size_t i = next_after(lo); i < nbins && !whole;) {
        size_t m = 0;
        for (; m < kBlock && i < nbins; ++m) {
            wB += counts[i];
            if (wB == total) {
                whole = true;
                break;
            }
            sB += double(i) * counts[i];
            bin[m] = i;
            s_b[m] = sB;
            w_b[m] = double(wB);
            w_f[m] = double(total - wB);
            weight[m] = double(wB * uint64_t(total - wB));
            i = next_after(i + 1);
        }
        bin[m] = i; // the occupied bin after the block's last
        for (size_t k = 0; k < m; ++k) {
            const double mB = s_b[k] / w_b[k];
            const double mF = (sum - s_b[k]) / w_f[k];
            v[k] = (mB - mF) * weight[k] * (mB - mF);
        }
        for (size_t k = 0; k < m; ++k) {
            // Empty bins between two classes tie with the first; the middle of the tied run is taken.
            if (v[k] > best)
                first = bin[k];
            if (v[k] >= best) {
                last = bin[k + 1] - 1;
                best = v[k];
            }
        }
    }
    return int(std::lround((uint16_t(first) + uint16_t(last)) / 2.0));
}

// Bins lo..hi of a HIST_BINS histogram as a start and an end past the last (none when lo > hi).
struct Bins {
    size_t lo, end;
};

Bins bins_within(unsigned lo, unsigned hi)
{
    if (lo > hi)
        return {0, 0};
    return {std::min<size_t>(lo, HIST_BINS), std::min<size_t>(hi, HIST_BINS - 1) + 1};
}

} // namespace

int otsu_hist(const uint32_t *counts, size_t nbins, size_t total)
{
    if (counts == nullptr || nbins == 0)
        return 0;
    return otsu_in(counts, nbins, total, 0, nbins);
}

int otsu_hist_within(const uint32_t *counts, size_t total, unsigned lo, unsigned hi)
{
    if (counts == nullptr)
        return 0;
    const Bins b = bins_within(lo, hi);
    return otsu_in(counts, HIST_BINS, total, b.lo, b.end);
}

int otsu_values(const uint16_t *values, size_t n)
{
    if (values == nullptr || n == 0)
        return 0;
    return hbx::guarded(0, [&] {
        std::vector<uint16_t> v(values, values + n);
        if (!std::is_sorted(v.begin(), v.end()))
            std::sort(v.begin(), v.end());
        // The occupied bins in ascending order with their counts: the sums and the walk of otsu_hist
        // in the same order, so the result is the same to the last bit.
        std::vector<std::pair<uint16_t, uint32_t>> bins;
        for (uint16_t x : v) {
            if (bins.empty() || bins.back().first != x)
                bins.emplace_back(x, 0);
            ++bins.back().second;
        }
        double sum = 0;
        for (auto [i, c] : bins)
            sum += double(i) * c;
        uint64_t wB = 0;
        double sB = 0, best = 0;
        size_t first = 0, last = 0;
        for (size_t k = 0; k < bins.size(); ++k) {
            const auto [i, c] = bins[k];
            wB += c;
            if (wB == n)
                break;
            sB += double(i) * c;
            const double mB = sB / double(wB);
            const double mF = (sum - sB) / double(n - wB);
            const uint64_t weight = wB * uint64_t(n - wB);
            const double val = (mB - mF) * double(weight) * (mB - mF);
            const size_t next = k + 1 < bins.size() ? bins[k + 1].first : HIST_BINS;
            if (val > best)
                first = i;
            if (val >= best) {
                last = next - 1;
                best = val;
            }
        }
        return int(std::lround((uint16_t(first) + uint16_t(last)) / 2.0));
    });
}

namespace {

// otsu_hist_15415 of counts whose bins outside lo..end - 1 are empty, reading only those.
int otsu_15415_in(const uint32_t *counts, size_t nbins, size_t total, size_t lo, size_t end)
{
    // Fold onto 256 levels: input bin i goes to level round(i * 255 / (nbins - 1)), in integers.
    const uint64_t span = nbins - 1;
    // The level of each bin is stepped up as i grows rather than divided out (the same whole
    // number); empty bins add nothing.
    std::vector<double> level(256, 0.0);
    const uint64_t step = 2 * span;
    uint64_t numerator = span + 510 * uint64_t(lo); // 510 i + span
    size_t lv = size_t(numerator / step);
    uint64_t next_level_at = step * (lv + 1); // where the level goes up
    for (size_t i = lo; i < end; ++i, numerator += 510) {
        while (numerator >= next_level_at) {
            ++lv;
            next_level_at += step;
        }
        if (counts[i] != 0)
            level[lv] += counts[i];
    }

    double sum = 0;
    for (int k = 0; k < 256; ++k)
        sum += k * level[size_t(k)];
    // An empty level adds a zero to a class variance: the variances sum the occupied ones only.
    std::vector<int> occupied;
    for (int k = 0; k < 256; ++k)
        if (level[size_t(k)] != 0)
            occupied.push_back(k);

    double best = std::numeric_limits<double>::infinity();
    int first = 0, last = 0;
    bool evaluated = false;
    double wB = 0, sB = 0;
    const double all = double(total);
    double s = 0;
    for (int t = 1; t < 256; ++t) {
        // Past an empty level the classes and their means are those of t - 1: so is the sum.
        const bool same = t > 1 && level[size_t(t - 1)] == 0;
        wB += level[size_t(t - 1)];
        sB += (t - 1) * level[size_t(t - 1)];
        if (wB == 0 || wB == all)
            continue;
        if (same && evaluated) {
            if (s <= best) {
                last = t;
                best = s;
            }
            continue;
        }
        const double mB = sB / wB;
        const double mF = (sum - sB) / (all - wB);
        double varB = 0, varF = 0;
        for (const int k : occupied)
            if (k < t)
                varB += (k - mB) * (k - mB) * level[size_t(k)] / wB;
            else
                varF += (k - mF) * (k - mF) * level[size_t(k)] / (all - wB);
        s = varB + varF;
        if (s < best)
            first = t;
        if (s <= best) {
            last = t;
            best = s;
        }
        evaluated = true;
    }
    // A one-level region has no threshold; 0 puts every pixel in the light class.
    if (!evaluated)
        return 0;
    const long h = std::lround((uint16_t(first) + uint16_t(last)) / 2.0);
    // Back to the input scale: the lowest input bin that folds to level h, so that values at or
    // above the result fall into levels >= h (257 h - 128 for 65536 bins).
    return int((uint64_t(2 * h - 1) * span + 509) / 510);
}

} // namespace

int otsu_hist_15415(const uint32_t *counts, size_t nbins, size_t total)
{
    if (counts == nullptr || nbins < 2)
        return 0;
    return otsu_15415_in(counts, nbins, total, 0, nbins);
}

int otsu_hist_15415_within(const uint32_t *counts, size_t total, unsigned lo, unsigned hi)
{
    if (counts == nullptr)
        return 0;
    const Bins b = bins_within(lo, hi);
    return otsu_15415_in(counts, HIST_BINS, total, b.lo, b.end);
}

} // extern "C"
