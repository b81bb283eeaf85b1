// Element width measures of graded scans, shared by the symbologies' decodability operations: the
// edge-to-similar-edge family (EAN/UPC, Code 128, Code 93, PDF417) and the two-width family (Code 39,
// ITF, Codabar, MSI), with the width sums and class figures they share. Widths are those of the
// scan's bar records, in samples; record 0 of a character is a bar unless said otherwise.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>
#include <utility>

#include "records.h"

namespace hbx::linear {

inline constexpr float kNoWideWidth = std::numeric_limits<float>::max();

float sum_widths(std::span<const BarRecord> records, int n);
// Records 0, 2, 4 ... below n: the bars of a character that starts with a bar.
float sum_bar_widths(std::span<const BarRecord> records, int n);
float max_bar_width(std::span<const BarRecord> records, int n); // 0 for n <= 0
float min_bar_width(std::span<const BarRecord> records, int n); // kNoWideWidth for n <= 0
// n records of `source`, the last first.
void copy_records_reversed(std::span<BarRecord> destination, std::span<const BarRecord> source, int n);

// The pair whose key is `key` in pairs sorted by key; null when there is none.
const std::pair<int32_t, int32_t> *find_pair(int32_t key, std::span<const std::pair<int32_t, int32_t>> pairs);

// The smallest |p_i - q_j|; 0 without a pair.
float min_distance(std::span<const float> p, std::span<const float> q);

// ---- Edge-to-similar-edge family ----

// The working lists a character's record refers to while it is measured.
struct EdgeLists {
    std::array<float, 9> thresholds{};
    std::array<float, 6> distances{};
    std::array<uint16_t, 6> classes{};
};

// The character of e edge-to-similar-edge distances over T modules, classed against n thresholds at
// 1.5, 2.5 ... modules (a distance exactly on a threshold takes the upper class); `decode`
// (classes, estimated bar modules) gives its value. With `reverse` the records are taken from
// record 1 on and the classes are reversed. The record gets the total width, bar width sum, value
// and the lists; its decodability is left to the caller.
template <class Decode>
void edge_distance_char(DecodabilityRecord &r, std::span<const BarRecord> records, int e, int n, int T, bool reverse,
                        EdgeLists &lists, Decode &&decode);

// ---- Two-width family ----

// Adds a width to one (sum, count) accumulator.
void add_width(float &sum, uint16_t &count, float w);
void merge_width_classes(WidthClasses &total, const WidthClasses &part);
// Turns each sum into its class mean (counts kept; an empty class keeps its sum).
void width_class_means(WidthClasses &c);
// Of class means: (narrow bar + narrow space) / 2.
float mean_narrow_width(const WidthClasses &means);
// Of class means: (wide bar + wide space) / (narrow bar + narrow space), a side with a missing kind
// doubled; 0 without narrow widths.
float wide_narrow_ratio(const WidthClasses &means);
// Of class means: the bars' growth over the spaces as a fraction of x.
float bar_width_gain(const WidthClasses &means, float x);

// Elements first, first + step ... below end: wide when above the threshold (counted as bars at even
// indexes, spaces at odd ones). Answers the pattern (a set bit for a wide element, the first one
// highest) shifted left by `first`, and the smallest wide and largest narrow width.
uint32_t classify_widths(int step, int first, int end, float threshold, float &smallest_wide, float &largest_narrow,
                         WidthClasses &classes, std::span<const BarRecord> records);

// One character of `count` elements against the threshold total width / D: its pattern, class means
// (added into `scan` first as sums) and the value `decode` (pattern, class means) gives.
template <class Decode>
void two_width_char(DecodabilityRecord &r, WidthClasses &scan, std::span<const BarRecord> records, int count, float D,
                    Decode &&decode);

// Where a two-width character was measured: its elements and divisor.
struct TwoWidthChar {
    std::span<const BarRecord> records;
    int count = 0;
    float D = 1;
};

// Each measured character's margin (see DecodabilityList::margins) once finish_two_width_scan
// measured the line: measured again on bars less the line's print gain and spaces plus it, its
// value as `decode` then reads it and its decodability against the line's narrow width and ratio.
// Uniform gain moves every narrow bar towards the wide spaces (and loss every narrow space towards
// the wide bars) in every character; a streak along one bar moves its own character's alone.
template <class Decode>
void two_width_margins(DecodabilityList &list, const IsoValues &iso, std::span<const TwoWidthChar> chars,
                       Decode &&decode);

// (a - b) / (a - c), at most 1; 0 when a equals c. Negative when b lies beyond a from c.
float decodability_ratio(float a, float b, float c);

// The decodability of a two-width character against the scan's mean narrow width Z and ratio N.
void two_width_decodability(DecodabilityRecord &r, float Z, float N);

// The end of a two-width scan's measure: the scan's class means give its ratio, gain and narrow
// width (into `iso`) and the decodability of its first `count` records; answers `count`.
int finish_two_width_scan(DecodabilityList &list, IsoValues &iso, WidthClasses scan, int count);

// ---- Templates ----

template <class Decode>
void edge_distance_char(DecodabilityRecord &r, std::span<const BarRecord> records, int e, int n, int T, bool reverse,
                        EdgeLists &lists, Decode &&decode)
{
    const int m = (e + 2) & ~1;
    const std::span<const BarRecord> rec = reverse ? records.subspan(1) : records;
    r.total_width = sum_widths(rec, m);
    for (int i = 0; i < n; ++i)
        lists.thresholds[static_cast<std::size_t>(i)] = (static_cast<float>(i) + 1.5f) / static_cast<float>(T) * r.total_width;
    for (int i = 0; i < e; ++i) {
        const float d = rec[static_cast<std::size_t>(i)].width + rec[static_cast<std::size_t>(i) + 1].width;
        lists.distances[static_cast<std::size_t>(i)] = d;
        int cls = 1;
        while (cls < n && d >= lists.thresholds[static_cast<std::size_t>(cls) - 1])
            ++cls;
        lists.classes[static_cast<std::size_t>(i)] = static_cast<uint16_t>(cls);
    }
    if (reverse)
        std::reverse(lists.classes.begin(), lists.classes.begin() + e);
    r.bar_width_sum = sum_bar_widths(rec, m);
    r.thresholds = lists.thresholds.data();
    r.edge_distances = lists.distances.data();
    r.classes = lists.classes.data();
    r.value = r.total_width > 0
                  ? decode(std::span<const uint16_t>(lists.classes.data(), static_cast<std::size_t>(e)),
                           static_cast<float>(T) * r.bar_width_sum / r.total_width)
                  : -1;
}

template <class Decode>
void two_width_char(DecodabilityRecord &r, WidthClasses &scan, std::span<const BarRecord> records, int count, float D,
                    Decode &&decode)
{
    r.total_width = sum_widths(records, count);
    r.threshold = r.total_width / D;
    WidthClasses own{};
    const uint32_t pattern =
        classify_widths(1, 0, count, r.threshold, r.smallest_wide, r.largest_narrow, own, records);
    merge_width_classes(scan, own);
    width_class_means(own);
    r.widths = own;
    r.value = decode(pattern, own);
    r.bar_width_sum = sum_bar_widths(records, count);
}

template <class Decode>
void two_width_margins(DecodabilityList &list, const IsoValues &iso, std::span<const TwoWidthChar> chars,
                       Decode &&decode)
{
    const float N = iso.symbology_measures[0], X = iso.symbology_measures[2];
    const float gain = iso.symbology_measures[1] * X;
    list.margins.assign(list.records.size(), -1.0f);
    list.margin_values.assign(list.records.size(), -1);
    std::vector<BarRecord> less;
    for (std::size_t i = 0; i < chars.size() && i < list.records.size(); ++i) {
        const TwoWidthChar &c = chars[i];
        less.assign(c.records.begin(), c.records.begin() + std::min<std::ptrdiff_t>(c.count, std::ssize(c.records)));
        for (std::size_t k = 0; k < less.size(); ++k)
            less[k].width += k % 2 == 0 ? -gain : gain;
        DecodabilityRecord again;
        WidthClasses unused{};
        two_width_char(again, unused, less, c.count, c.D, decode);
        list.margin_values[i] = again.value;
        list.margins[i] = again.value == -1 ? 0.0f
                                            : std::max(0.0f, std::min(decodability_ratio(again.threshold, again.largest_narrow, X),
                                                                      decodability_ratio(again.threshold, again.smallest_wide, X * N)));
    }
}

} // namespace hbx::linear
