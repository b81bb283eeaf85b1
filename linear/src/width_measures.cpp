#include "width_measures.h"

#include <algorithm>
#include <cmath>

namespace hbx::linear {

namespace {

float mean_of(float sum, uint16_t count)
{
    return count ? sum / count : sum;
}

} // namespace

float sum_widths(std::span<const BarRecord> records, int n)
{
    float sum = 0;
    for (int i = 0; i < n && i < static_cast<int>(records.size()); ++i)
        sum += records[static_cast<std::size_t>(i)].width;
    return sum;
}

float sum_bar_widths(std::span<const BarRecord> records, int n)
{
    float sum = 0;
    for (int i = 0; i < n && i < static_cast<int>(records.size()); i += 2)
        sum += records[static_cast<std::size_t>(i)].width;
    return sum;
}

float max_bar_width(std::span<const BarRecord> records, int n)
{
    float m = 0;
    for (int i = 0; i < n && i < static_cast<int>(records.size()); i += 2)
        m = std::max(m, records[static_cast<std::size_t>(i)].width);
    return m;
}

float min_bar_width(std::span<const BarRecord> records, int n)
{
    float m = kNoWideWidth;
    for (int i = 0; i < n && i < static_cast<int>(records.size()); i += 2)
        m = std::min(m, records[static_cast<std::size_t>(i)].width);
    return m;
}

void copy_records_reversed(std::span<BarRecord> destination, std::span<const BarRecord> source, int n)
{
    n = std::min({n, static_cast<int>(destination.size()), static_cast<int>(source.size())});
    for (int i = 0; i < n; ++i)
        destination[static_cast<std::size_t>(i)] = source[static_cast<std::size_t>(n - 1 - i)];
}

const std::pair<int32_t, int32_t> *find_pair(int32_t key, std::span<const std::pair<int32_t, int32_t>> pairs)
{
    const auto it = std::lower_bound(pairs.begin(), pairs.end(), key, [](const auto &p, int32_t k) { return p.first < k; });
    return it != pairs.end() && it->first == key ? &*it : nullptr;
}

float min_distance(std::span<const float> p, std::span<const float> q)
{
    bool any = false;
    float best = 0;
    for (float a : p) {
        for (float b : q) {
            const float d = std::fabs(a - b);
            if (!any || d < best)
                best = d;
            any = true;
        }
    }
    return best;
}

void add_width(float &sum, uint16_t &count, float w)
{
    sum += w;
    ++count;
}

void merge_width_classes(WidthClasses &t, const WidthClasses &p)
{
    t.narrow_bar += p.narrow_bar;
    t.narrow_bars = static_cast<uint16_t>(t.narrow_bars + p.narrow_bars);
    t.narrow_space += p.narrow_space;
    t.narrow_spaces = static_cast<uint16_t>(t.narrow_spaces + p.narrow_spaces);
    t.wide_bar += p.wide_bar;
    t.wide_bars = static_cast<uint16_t>(t.wide_bars + p.wide_bars);
    t.wide_space += p.wide_space;
    t.wide_spaces = static_cast<uint16_t>(t.wide_spaces + p.wide_spaces);
}

void width_class_means(WidthClasses &c)
{
    c.narrow_bar = mean_of(c.narrow_bar, c.narrow_bars);
    c.narrow_space = mean_of(c.narrow_space, c.narrow_spaces);
    c.wide_bar = mean_of(c.wide_bar, c.wide_bars);
    c.wide_space = mean_of(c.wide_space, c.wide_spaces);
}

float mean_narrow_width(const WidthClasses &m)
{
    return (m.narrow_bar + m.narrow_space) * 0.5f;
}

float wide_narrow_ratio(const WidthClasses &m)
{
    float W = m.wide_bar + m.wide_space;
    if (m.wide_bars == 0 || m.wide_spaces == 0)
        W *= 2;
    float M = m.narrow_bar + m.narrow_space;
    if (m.narrow_bars == 0 || m.narrow_spaces == 0)
        M *= 2;
    return M != 0 ? W / M : 0.0f;
}

float bar_width_gain(const WidthClasses &m, float x)
{
    if (x == 0)
        return 0;
    const bool narrow = m.narrow_bars > 0 && m.narrow_spaces > 0;
    const bool wide = m.wide_bars > 0 && m.wide_spaces > 0;
    if (narrow && wide)
        return ((m.narrow_bar - m.narrow_space) + (m.wide_bar - m.wide_space)) / (4 * x);
    if (narrow)
        return (m.narrow_bar - m.narrow_space) / (2 * x);
    if (wide)
        return (m.wide_bar - m.wide_space) / (2 * x);
    return 0;
}

uint32_t classify_widths(int step, int first, int end, float threshold, float &smallest_wide, float &largest_narrow,
                         WidthClasses &c, std::span<const BarRecord> records)
{
    smallest_wide = kNoWideWidth;
    largest_narrow = 0;
    uint32_t pattern = 0;
    for (int i = first; i < end && i < static_cast<int>(records.size()); i += step) {
        pattern <<= step;
        const float w = records[static_cast<std::size_t>(i)].width;
        const bool bar = i % 2 == 0;
        if (w > threshold) {
            pattern |= 1u;
            if (bar)
                add_width(c.wide_bar, c.wide_bars, w);
            else
                add_width(c.wide_space, c.wide_spaces, w);
            smallest_wide = std::min(smallest_wide, w);
        } else {
            if (bar)
                add_width(c.narrow_bar, c.narrow_bars, w);
            else
                add_width(c.narrow_space, c.narrow_spaces, w);
            largest_narrow = std::max(largest_narrow, w);
        }
    }
    return pattern << first;
}

float decodability_ratio(float a, float b, float c)
{
    if (a == c)
        return 0;
    return std::min(1.0f, (a - b) / (a - c));
}

void two_width_decodability(DecodabilityRecord &r, float Z, float N)
{
    if (r.value == -1) {
        r.decodability = 0;
        return;
    }
    r.decodability = std::min(decodability_ratio(r.threshold, r.largest_narrow, Z),
                              decodability_ratio(r.threshold, r.smallest_wide, Z * N));
}

int finish_two_width_scan(DecodabilityList &list, IsoValues &iso, WidthClasses scan, int count)
{
    width_class_means(scan);
    const float X = mean_narrow_width(scan);
    const float N = wide_narrow_ratio(scan);
    iso.symbology_measures = {N, bar_width_gain(scan, X), X, 0};
    for (int i = 0; i < count; ++i)
        two_width_decodability(list.records[static_cast<std::size_t>(i)], X, N);
    list.count = static_cast<uint16_t>(count);
    return count;
}

} // namespace hbx::linear
