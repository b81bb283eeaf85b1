#include "two_width.h"

#include <algorithm>

#include "width_measures.h"

namespace hbx::linear {

namespace {

WidthClasses means_of(const WidthClasses &sums)
{
    WidthClasses m = sums;
    width_class_means(m);
    return m;
}

} // namespace

void TwoWidthMeans::add(bool bar, bool wide, float width)
{
    if (wide)
        add_width(bar ? sums.wide_bar : sums.wide_space, bar ? sums.wide_bars : sums.wide_spaces, width);
    else
        add_width(bar ? sums.narrow_bar : sums.narrow_space, bar ? sums.narrow_bars : sums.narrow_spaces, width);
}

void TwoWidthMeans::merge(const TwoWidthMeans &o)
{
    merge_width_classes(sums, o.sums);
}

float TwoWidthMeans::x() const
{
    // A missing kind must not halve X.
    const WidthClasses m = means_of(sums);
    if (sums.narrow_bars == 0 || sums.narrow_spaces == 0)
        return m.narrow_bar + m.narrow_space;
    return mean_narrow_width(m);
}

float TwoWidthMeans::ratio() const
{
    return wide_narrow_ratio(means_of(sums));
}

float TwoWidthMeans::gain() const
{
    return bar_width_gain(means_of(sums), x());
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
