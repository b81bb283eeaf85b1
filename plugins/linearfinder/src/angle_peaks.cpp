// Angle peaks: the segments of one image grouped by direction through a histogram of their angles
// over half a turn.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "finder.h"

namespace hbx::linear_finder {

namespace {

int angle_bin(double angle, int n)
{
    const double v = angle * n / std::numbers::pi;
    if (!std::isfinite(v))
        return 0;
    int b = static_cast<int>(v); // toward zero
    while (b < 0)
        b += n;
    while (b >= n)
        b -= n;
    return b;
}

bool in_range(int m, int lo, int hi)
{
    if (lo < hi)
        return lo <= m && m <= hi;
    if (lo == hi)
        return m == lo;
    return m >= lo || m <= hi; // over the wrap
}

// Segments a bin of the n over half a turn holds, leaving out those inside the symbols read.
std::vector<double> angle_histogram(std::span<const Segment> segments, int n,
                                    std::span<const hbx_linear_find_result> read = {})
{
    std::vector<double> hist(static_cast<size_t>(n), 0.0);
    for (const Segment &s : segments)
        if (!inside_read(read, s))
            hist[static_cast<size_t>(angle_bin(s.angle, n))] += 1;
    return hist;
}

// Marks the segments of p's range [lo, hi] as its members and sums their direction: segments
// along the same line but drawn the other way (against the first segment's signs) add up instead
// of cancelling.
void gather_members(AnglePeak &p, std::span<Segment> segments, int n)
{
    const int sx = segments.empty() || (segments[0].x1 - segments[0].x0) >= 0 ? 1 : -1;
    const int sy = segments.empty() || (segments[0].y1 - segments[0].y0) >= 0 ? 1 : -1;
    long dx_sum = 0, dy_sum = 0;
    for (Segment &s : segments) {
        if (!in_range(angle_bin(s.angle, n), p.lo, p.hi))
            continue;
        long dx = static_cast<long>(s.x1 - s.x0), dy = static_cast<long>(s.y1 - s.y0);
        if (dx != 0 && (dx < 0 ? -1 : 1) != sx && dy != 0 && (dy < 0 ? -1 : 1) != sy) {
            dx = -dx;
            dy = -dy;
        }
        dx_sum += dx;
        dy_sum += dy;
        ++p.members;
        s.peak_mask |= 1u << (p.index % 32);
    }
    if (p.members > 0) {
        p.direction = std::atan2(static_cast<double>(dy_sum), static_cast<double>(dx_sum));
        p.strength = std::hypot(static_cast<double>(dx_sum), static_cast<double>(dy_sum));
    }
}

// The histogram as a ring: the value of bin b, any whole b, of its n.
double ring_value(const std::vector<double> &hist, int b)
{
    const int n = static_cast<int>(hist.size());
    return hist[static_cast<size_t>(((b % n) + n) % n)];
}

// Every maximum of the histogram reaching the threshold (a plateau's first bin), in decreasing
// height; among equal heights the lower bin stays first.
std::vector<AnglePeak> histogram_maxima(const std::vector<double> &hist, const hbxl_angle_settings &a)
{
    const int n = static_cast<int>(hist.size());
    const auto value = [&](int b) { return ring_value(hist, b); };
    std::vector<AnglePeak> peaks;
    for (int j = 0; j < n; ++j) {
        const double x = value(j);
        if (x < a.peak_threshold || !(x >= value(j + 1) && x > value(j - 1)))
            continue;
        AnglePeak p;
        p.bin = j;
        p.height = static_cast<int32_t>(x);
        peaks.push_back(p);
    }
    std::stable_sort(peaks.begin(), peaks.end(), [&](const AnglePeak &x, const AnglePeak &y) {
        return value(x.bin) > value(y.bin);
    });
    return peaks;
}

// Widens a maximum's range while the next bin falls off slowly and does not rise by more than the
// lumpiness.
void widen(AnglePeak &p, const std::vector<double> &hist, const hbxl_angle_settings &a)
{
    const int n = static_cast<int>(hist.size());
    const auto value = [&](int b) { return ring_value(hist, b); };
    auto walk = [&](int step) {
        int c = p.bin;
        for (int moves = 0; moves <= n; ++moves) {
            const int next = ((c + step) % n + n) % n;
            if (value(c) > value(next) * a.falloff || value(next) - a.lumpiness > value(c))
                break;
            c = next;
        }
        return c;
    };
    p.lo = walk(-1);
    p.hi = walk(+1);
}

// Calls f with each bin of p's range, from lo up over the wrap to hi.
template <class F>
void for_range(const AnglePeak &p, int n, F f)
{
    for (int b = p.lo, moves = 0; moves < n; b = (b + 1) % n, ++moves) {
        f(b);
        if (b == p.hi)
            break;
    }
}

// Marks the bins of p's range in `held`.
void hold(std::vector<bool> &held, const AnglePeak &p, int n)
{
    for_range(p, n, [&](int b) { held[static_cast<size_t>(b)] = true; });
}

// The bins of the n that the ranges of `peaks` hold.
std::vector<bool> held_bins(std::span<const AnglePeak> peaks, int n)
{
    std::vector<bool> held(static_cast<size_t>(n), false);
    for (const AnglePeak &p : peaks)
        hold(held, p, n);
    return held;
}

// Once the list's peaks are searched their bits are free: the masks of all segments are rewritten
// for peaks, indices from 0.
void take_masks_again(std::vector<AnglePeak> &peaks, std::span<Segment> segments, int n)
{
    for (Segment &s : segments)
        s.peak_mask = 0;
    for (size_t k = 0; k < peaks.size(); ++k) {
        peaks[k].index = static_cast<uint32_t>(k);
        gather_members(peaks[k], segments, n);
    }
}

} // namespace

std::vector<AnglePeak> find_angle_peaks(std::span<Segment> segments, int capacity, const hbxl_angle_settings &a)
{
    const int n = a.num_bins;
    for (size_t i = 0; i < segments.size(); ++i) {
        Segment &s = segments[i];
        s.index = static_cast<int32_t>(i);
        s.angle = std::atan2(s.y1 - s.y0, s.x1 - s.x0);
        s.length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
    }
    const int cap = std::clamp(capacity, 0, kMaxPeaks);
    if (n < 1 || cap == 0)
        return {};

    const std::vector<double> hist = angle_histogram(segments, n);
    std::vector<AnglePeak> peaks = histogram_maxima(hist, a);
    if (static_cast<int>(peaks.size()) > cap)
        peaks.resize(static_cast<size_t>(cap));
    for (size_t k = 0; k < peaks.size(); ++k) {
        AnglePeak &p = peaks[k];
        p.index = static_cast<uint32_t>(k);
        widen(p, hist, a);
        gather_members(p, segments, n);
    }
    return peaks;
}

std::vector<AnglePeak> find_left_out_peaks(std::span<Segment> segments, std::span<const AnglePeak> listed,
                                           const hbxl_angle_settings &a, std::span<const hbx_linear_find_result> read)
{
    const int n = a.num_bins;
    if (n < 1 || segments.empty())
        return {};
    const std::vector<double> hist = angle_histogram(segments, n);
    const std::vector<bool> held = held_bins(listed, n);
    // What the symbols read leave of each maximum no peak of the list held.
    const std::vector<double> left = angle_histogram(segments, n, read);
    std::vector<AnglePeak> peaks;
    for (AnglePeak p : histogram_maxima(hist, a)) {
        if (held[static_cast<size_t>(p.bin)])
            continue;
        widen(p, hist, a);
        double rest = 0;
        for_range(p, n, [&](int b) { rest += left[static_cast<size_t>(b)]; });
        if (rest < a.peak_threshold)
            continue;
        p.height = static_cast<int32_t>(rest);
        peaks.push_back(p);
    }
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const AnglePeak &x, const AnglePeak &y) { return x.height > y.height; });
    if (peaks.size() > size_t(kMaxPeaks))
        peaks.resize(size_t(kMaxPeaks));
    take_masks_again(peaks, segments, n);
    return peaks;
}

std::vector<AnglePeak> find_spread_peaks(std::span<Segment> segments, std::span<const AnglePeak> listed,
                                         const hbxl_angle_settings &a, std::span<const hbx_linear_find_result> read)
{
    const int n = a.num_bins;
    if (n < 3 || segments.empty())
        return {};
    const std::vector<double> hist = angle_histogram(segments, n, read);
    const auto value = [&](int b) { return ring_value(hist, b); };
    const auto at = [&](int b) { return ((b % n) + n) % n; };
    std::vector<bool> held = held_bins(listed, n);
    const std::vector<bool> listed_held = held;
    std::vector<double> window(static_cast<size_t>(n), 0.0);
    // Beside symbols read, a listed bin counts for nothing in a window (its segments were searched
    // with its peak) and the window counts its other bins: a small symbol's segments on both sides of
    // a neighbour's peak were never searched. Where nothing was read, a window holding a listed bin
    // is none, though it hides a weaker one beside it (such windows lay on the flanks of stripes and
    // print).
    const auto listed_bin = [&](int b) { return !read.empty() && listed_held[static_cast<size_t>(at(b))]; };
    const auto counted = [&](int b) { return listed_bin(b) ? 0.0 : value(b); };
    for (int b = 0; b < n; ++b)
        window[static_cast<size_t>(b)] = counted(b - 1) + counted(b) + counted(b + 1);
    std::vector<AnglePeak> peaks;
    for (int b = 0; b < n; ++b) {
        // Both windows of a plateau of two: where a stronger window holds the lower one's range, the
        // upper one may still be free.
        const double w = window[static_cast<size_t>(b)];
        if (w < a.peak_threshold || !(w >= window[size_t(at(b + 1))] && w >= window[size_t(at(b - 1))]))
            continue;
        AnglePeak p;
        p.bin = b;
        p.height = static_cast<int32_t>(w);
        p.lo = at(b - 1);
        p.hi = at(b + 1);
        peaks.push_back(p);
    }
    const auto on_listed = [&](const AnglePeak &p) {
        bool on = false;
        for_range(p, n, [&](int b) { on = on || listed_bin(b); });
        return on;
    };
    // Windows free of the list first: one that holds a listed bin takes no free one's bins (on a
    // sheet of DataBar Stacked, the window about a neighbour's bin took a bin of a small symbol's).
    std::stable_sort(peaks.begin(), peaks.end(), [&](const AnglePeak &x, const AnglePeak &y) {
        const bool lx = on_listed(x), ly = on_listed(y);
        return lx != ly ? !lx : x.height > y.height;
    });
    std::vector<AnglePeak> kept;
    for (const AnglePeak &p : peaks) {
        bool free = true; // of stronger windows, and of the list but beside symbols read
        for_range(p, n, [&](int b) { free = free && (!held[static_cast<size_t>(b)] || listed_bin(b)); });
        if (!free)
            continue;
        hold(held, p, n);
        kept.push_back(p);
        if (kept.size() >= size_t(kMaxPeaks))
            break;
    }
    take_masks_again(kept, segments, n);
    return kept;
}

void add_flank_peaks(std::vector<AnglePeak> &peaks, std::span<Segment> segments, const hbxl_angle_settings &a)
{
    const int n = a.num_bins;
    if (n < 1 || segments.empty())
        return;
    const std::vector<double> hist = angle_histogram(segments, n);
    const auto at = [&](int b) { return ((b % n) + n) % n; };
    const auto value = [&](int b) { return ring_value(hist, b); };
    std::vector<bool> held = held_bins(peaks, n);
    const size_t maxima = peaks.size();
    for (size_t k = 0; k < maxima && peaks.size() < size_t(kMaxPeaks); ++k) {
        for (const int step : {-1, +1}) {
            if (peaks.size() >= size_t(kMaxPeaks))
                break;
            // From the bin beside the range outwards while it falls (within the lumpiness), is held
            // by no peak and reaches the threshold.
            const int edge = step < 0 ? peaks[k].lo : peaks[k].hi;
            int last = edge;
            for (int moves = 0; moves < n; ++moves) {
                const int next = at(last + step);
                if (held[static_cast<size_t>(next)] || value(next) < a.peak_threshold ||
                    value(next) - a.lumpiness > value(last))
                    break;
                last = next;
            }
            if (last == edge)
                continue;
            AnglePeak f;
            f.bin = at(edge + step);
            f.height = static_cast<int32_t>(value(f.bin));
            f.lo = step < 0 ? last : f.bin;
            f.hi = step < 0 ? f.bin : last;
            f.index = static_cast<uint32_t>(peaks.size());
            f.flank_of = static_cast<int32_t>(peaks[k].index);
            hold(held, f, n);
            gather_members(f, segments, n);
            peaks.push_back(f);
        }
    }
}

void sort_by_strength(std::vector<AnglePeak> &peaks)
{
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const AnglePeak &a, const AnglePeak &b) { return a.strength > b.strength; });
}

} // namespace hbx::linear_finder
