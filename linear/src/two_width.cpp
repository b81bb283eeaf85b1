#include "two_width.h"

#include <algorithm>

namespace hbx::linear {

namespace {

float mean(float sum, uint16_t count)
{
    return count ? sum / count : 0.0f;
}

// The sum of two means where either may be missing: a missing one doubles the other.
float pair_sum(float a, bool has_a, float b, bool has_b)
{
    if (has_a && has_b)
        return a + b;
    if (has_a)
        return 2 * a;
    if (has_b)
        return 2 * b;
    return 0;
}

} // namespace

void TwoWidthMeans::add(bool bar, bool wide, float width)
{
    float &sum = wide ? (bar ? sums.wide_bar : sums.wide_space) : (bar ? sums.narrow_bar : sums.narrow_space);
    uint16_t &count = wide ? (bar ? sums.wide_bars : sums.wide_spaces) : (bar ? sums.narrow_bars : sums.narrow_spaces);
    sum += width;
    ++count;
}

void TwoWidthMeans::merge(const TwoWidthMeans &o)
{
    sums.narrow_bar += o.sums.narrow_bar;
    sums.narrow_bars = static_cast<uint16_t>(sums.narrow_bars + o.sums.narrow_bars);
    sums.narrow_space += o.sums.narrow_space;
    sums.narrow_spaces = static_cast<uint16_t>(sums.narrow_spaces + o.sums.narrow_spaces);
    sums.wide_bar += o.sums.wide_bar;
    sums.wide_bars = static_cast<uint16_t>(sums.wide_bars + o.sums.wide_bars);
    sums.wide_space += o.sums.wide_space;
    sums.wide_spaces = static_cast<uint16_t>(sums.wide_spaces + o.sums.wide_spaces);
}

float TwoWidthMeans::mean_narrow_bar() const { return mean(sums.narrow_bar, sums.narrow_bars); }
float TwoWidthMeans::mean_narrow_space() const { return mean(sums.narrow_space, sums.narrow_spaces); }
float TwoWidthMeans::mean_wide_bar() const { return mean(sums.wide_bar, sums.wide_bars); }
float TwoWidthMeans::mean_wide_space() const { return mean(sums.wide_space, sums.wide_spaces); }

float TwoWidthMeans::x() const
{
    // Half the sum of both narrow means, or the one present: a missing kind must not halve X.
    return pair_sum(mean_narrow_bar(), sums.narrow_bars > 0, mean_narrow_space(), sums.narrow_spaces > 0) / 2;
}

float TwoWidthMeans::ratio() const
{
    const float wide = pair_sum(mean_wide_bar(), sums.wide_bars > 0, mean_wide_space(), sums.wide_spaces > 0);
    const float narrow = pair_sum(mean_narrow_bar(), sums.narrow_bars > 0, mean_narrow_space(), sums.narrow_spaces > 0);
    return narrow != 0 ? wide / narrow : 0.0f;
}

float TwoWidthMeans::gain() const
{
    const float X = x();
    const bool narrow_pair = sums.narrow_bars > 0 && sums.narrow_spaces > 0;
    const bool wide_pair = sums.wide_bars > 0 && sums.wide_spaces > 0;
    if (X == 0 || (!narrow_pair && !wide_pair))
        return 0;
    const float narrow = mean_narrow_bar() - mean_narrow_space();
    const float wide = mean_wide_bar() - mean_wide_space();
    if (narrow_pair && wide_pair)
        return (narrow + wide) / (4 * X);
    return (narrow_pair ? narrow : wide) / (2 * X);
}

void measure_two_width_chars(ScanGeometry &geometry, SizeRecord &size, int element_count,
                             std::span<const uint16_t> widths)
{
    TwoWidthMeans scan;
    // Widths start after the leading quiet zone; the trailing one (element_count) is no character's.
    const int end = std::min(element_count, static_cast<int>(widths.size()));
    int next = 1;
    bool exhausted = false;
    const int count = std::min<int>(geometry.count, static_cast<int>(geometry.chars.size()));
    for (int r = 0; r < count; ++r) {
        CharGeometryRecord &c = geometry.chars[static_cast<std::size_t>(r)];
        c.gain = c.ratio = c.module_width = 0;
        c.first_element = static_cast<uint16_t>(next);
        if (exhausted || next + c.elements > end) {
            exhausted = true;
            continue;
        }
        TwoWidthMeans ch;
        for (int j = 0; j < c.elements; ++j) {
            const bool wide = c.elements <= 32 && ((c.pattern >> (c.elements - 1 - j)) & 1u) != 0;
            ch.add(j % 2 == 0, wide, widths[static_cast<std::size_t>(next + j)]);
        }
        c.module_width = ch.x();
        c.ratio = ch.ratio();
        c.gain = ch.gain();
        if (c.pattern != 0)
            scan.merge(ch);
        next += c.elements;
        if (r + 1 < count && c.advance > c.elements)
            next += c.advance - c.elements;
    }
    size.print_gain = scan.gain();
    size.ratio = scan.ratio();
    size.module_width = scan.x();
}

} // namespace hbx::linear
