// Code 128 decodability: each character measured by its four edge-to-similar-edge distances over
// 11 modules, the stop read backwards from its end once more, and the mean character width.
#include <algorithm>
#include <cmath>

#include "code128.h"
#include "code128_tables.h"
#include "width_measures.h"

namespace hbx::linear {

namespace {

// The value of four classed distances and the character's bar modules (11 x bars / width); -1 when
// none, or when the bars miss the character's bar modules by more than 1.75.
int32_t value_of_classes(std::span<const uint16_t> cls, float bar_modules, float &bar_error)
{
    int key = 0;
    for (uint16_t c : cls)
        key = key * 8 + c;
    const auto it = std::lower_bound(kCode128EdgeTable.begin(), kCode128EdgeTable.end(), key,
                                     [](const Code128Edge &a, int k) { return a.key < k; });
    if (it == kCode128EdgeTable.end() || it->key != key)
        return -1;
    bar_error = std::fabs(bar_modules - static_cast<float>(it->bar_modules));
    return bar_error <= 1.75f ? it->value : -1;
}

void measure_char(DecodabilityRecord &r, std::span<const BarRecord> records)
{
    EdgeLists lists;
    float bar_error = 0;
    edge_distance_char(r, records, 4, 7, 11, false, lists, [&](std::span<const uint16_t> cls, float bars) {
        return value_of_classes(cls, bars, bar_error);
    });
    if (r.value < 0) {
        r.decodability = 0;
        return;
    }
    const float K = min_distance({lists.distances.data(), 4}, {lists.thresholds.data(), 7});
    r.decodability = std::min(22 * K / r.total_width, (1.75f - bar_error) / 1.75f);
}

} // namespace

int code128_decodability(const Context &, DecodabilityList &list, IsoValues &iso, uint32_t start_code)
{
    const int n = list.last_bar;
    const bool vosel = (start_code & 0x4u) != 0; // start codes 5 and 6
    const std::span<const BarRecord> bars(list.bars);
    int count = 0;
    auto next = [&]() -> DecodabilityRecord & {
        DecodabilityRecord &r = list.records[static_cast<std::size_t>(count++)];
        r = {};
        return r;
    };
    auto fixed = [&](int32_t value, float width) {
        DecodabilityRecord &r = next();
        r.value = value;
        r.decodability = 1;
        r.total_width = width;
    };
    if (n < (vosel ? 10 : 8)) {
        if (vosel && n >= 4) {
            fixed(kC128VoselStart, bars[1].width + bars[2].width);
            fixed(kC128VoselStop, bars[static_cast<std::size_t>(n - 1)].width);
        }
        list.count = static_cast<uint16_t>(count);
        return count;
    }
    int k = 1;
    if (vosel) {
        fixed(kC128VoselStart, bars[1].width + bars[2].width);
        k = 3;
    }
    float widths = 0;
    int measured = 0;
    // A character is measured while its first element lies more than six before the end: for a
    // normal symbol the stop's first six elements too.
    for (; k < n - 6 && count < kDecodabilityCapacity - 2; k += 6) {
        DecodabilityRecord &r = next();
        measure_char(r, bars.subspan(static_cast<std::size_t>(k)));
        widths += r.total_width;
        ++measured;
    }
    if (vosel) {
        fixed(kC128VoselStop, bars[static_cast<std::size_t>(n - 1)].width);
        iso.symbology_measures = {0, 0, 0, widths};
    } else {
        // The stop seen from its end: its last six elements read backwards.
        std::array<BarRecord, 6> reversed{};
        copy_records_reversed(reversed, bars.subspan(static_cast<std::size_t>(n - 6)), 6);
        measure_char(next(), reversed);
        const float final_bar = bars[static_cast<std::size_t>(n - 1)].width;
        iso.symbology_measures = {0, 0, 0, (widths + final_bar) / (static_cast<float>(measured) + 2.0f / 11.0f)};
    }
    list.count = static_cast<uint16_t>(count);
    return count;
}

} // namespace hbx::linear
