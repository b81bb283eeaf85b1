#include "itf.h"

#include <algorithm>
#include <array>
#include <bit>

#include "check_chars.h"
#include "context.h"
#include "scan_flags.h"
#include "width_measures.h"

namespace hbx::linear {

namespace {

// ISO/IEC 16390: the 2-of-5 weights of the five elements of a digit; the two wide ones sum to the
// digit, 11 meaning 0.
constexpr std::array<int, 5> kWeights{1, 2, 4, 7, 0};

// The five elements of each digit, a set bit for a wide one, the first element highest.
constexpr std::array<uint32_t, 10> kDigitPatterns{0b00110, 0b10001, 0b01001, 0b11000, 0b00101,
                                                  0b10100, 0b01100, 0b00011, 0b10010, 0b01010};

int digit_of_weights(int sum)
{
    return sum == 11 ? 0 : sum;
}

// The wide/narrow thresholds of a pair's bars and spaces, 7/32 of the five widths of each kind. A
// pair read backwards has its bars at the odd offsets.
struct PairThresholds {
    int bar;
    int space;
};

PairThresholds thresholds(const ElementRing &ring, int pos, bool forward)
{
    int even = 0, odd = 0;
    for (int i = 0; i < 10; i += 2) {
        even += ring.width(pos + i);
        odd += ring.width(pos + i + 1);
    }
    const int te = 7 * even / 32, to = 7 * odd / 32;
    return forward ? PairThresholds{te, to} : PairThresholds{to, te};
}

// Each listed element narrow (or wide) against the thresholds; bars and spaces as `first_bar` says.
bool pattern_is(const ElementRing &ring, int pos, std::initializer_list<bool> wide, bool first_bar, PairThresholds t)
{
    int i = 0;
    for (bool w : wide) {
        const bool bar = (i % 2 == 0) == first_bar;
        const bool is_wide = ring.width(pos + i) > (bar ? t.bar : t.space);
        if (is_wide != w)
            return false;
        ++i;
    }
    return true;
}

// The start test at a leading quiet zone p: 10 for a start read forward, 11 for a stop read
// backwards, -1 for neither.
int start_test(const Context &ctx, int p, bool forward)
{
    const ElementRing &ring = ctx.ring;
    if (forward)
        return pattern_is(ring, p + 1, {false, false, false, false}, true, thresholds(ring, p + 5, true)) ? kItfStart
                                                                                                          : -1;
    return pattern_is(ring, p + 1, {false, false, true}, true, thresholds(ring, p + 4, false)) ? kItfStop : -1;
}

// The stop test at q, after the last pair: 11 for a stop read forward, 10 for a start read
// backwards, -1 for neither.
int stop_test(const Context &ctx, int q, bool forward)
{
    const ElementRing &ring = ctx.ring;
    if (forward)
        return pattern_is(ring, q, {true, false, false}, true, thresholds(ring, q - 10, true)) ? kItfStop : -1;
    return pattern_is(ring, q, {false, false, false, false}, false, thresholds(ring, q - 10, false)) ? kItfStart : -1;
}

// A quiet zone at `at` against the pair at `pair`, X = S10 / 14: mode 1 the two elements at
// `neighbours`, mode 2 3X, mode 3 10X; the timeout always passes. Without a test of its own (mode 0)
// it must be wider than the pair's elements: a start or stop read inside the data, with an element
// of the symbol as its zone, would give a part of the message (an ITF read as a shorter one inside
// itself).
bool zone_passes(const Context &ctx, int at, int pair, int neighbours, int mode)
{
    const int w = ctx.ring.width(at);
    if (w >= ctx.settings.timeout())
        return true;
    const int X = ctx.ring.width_sum(pair, 10) / 14;
    switch (mode) {
    case 0: return ctx.ring.zone_clears(at, ctx.ring.widest(pair, 10), ctx.settings.timeout());
    case 1: return w >= ctx.ring.width_sum(neighbours, 2);
    case 2: return w >= 3 * X;
    default: return w >= 10 * X;
    }
}

// The score of a start in one direction: 1 when the start (or reversed stop) and the pairs after
// it pass, else 0.
int start_score(const Context &ctx, int p, uint32_t start_word, bool forward)
{
    const StartWord sw(start_word);
    const int first = p + (forward ? 5 : 4);
    int reference = 0;
    if (sw.strict != 0) {
        reference = ctx.ring.width_sum(p + 1, forward ? 4 : 3);
        if (!zone_passes(ctx, p, first, p + 1, sw.quiet_mode))
            return 0;
        if (sw.strict == 3 && start_test(ctx, p, forward) < 0)
            return 0;
    }
    for (int k = 0, d = first; k < sw.follow; ++k, d += 10)
        if (ctx.ring.width_sum(d, 10) < reference || itf_decode_pair(ctx, d, forward) < 0)
            return 0;
    return 1;
}

} // namespace

int itf_decode_pair(const Context &ctx, int pos, bool forward)
{
    const ElementRing &ring = ctx.ring;
    const PairThresholds t = thresholds(ring, pos, true);
    int digits[2] = {0, 0}; // of the elements at even and at odd offsets
    for (int group = 0; group < 2; ++group) {
        int wide = 0, sum = 0;
        for (int k = 0; k < 5; ++k) {
            // Read first element first forward, the other way round backwards.
            const int offset = forward ? 2 * k + group : 9 - 2 * k - (1 - group);
            const int threshold = offset % 2 == 0 ? t.bar : t.space;
            if (ring.width(pos + offset) > threshold) {
                ++wide;
                sum += kWeights[static_cast<std::size_t>(k)];
            }
        }
        if (wide != 2)
            return -1;
        digits[group] = digit_of_weights(sum);
    }
    return forward ? digits[0] * 16 + digits[1] : digits[1] * 16 + digits[0];
}

int itf_find_start(const Context &ctx, int p, uint32_t start_word, const SymbologyDescriptor &)
{
    if (start_score(ctx, p, start_word, true) != 0)
        return 1;
    return start_score(ctx, p, start_word, false) != 0 ? 2 : 0;
}

int itf_decode_chars(Context &ctx, IntVector &chars, int p, int newest, int code, uint32_t struc)
{
    const bool forward = code == 1;
    const StrucWord sw(struc);
    const int stop_length = forward ? 3 : 4; // the stop, or the start read backwards
    auto finish = [&](int end) {
        if (!forward)
            std::reverse(chars.items.begin(), chars.items.end());
        return end;
    };
    auto remaining = [&](int d) { return ring_distance(newest, d); };

    chars.items.push_back(start_test(ctx, p, forward));
    int d = p + (forward ? 5 : 4);
    int pairs = 0;
    int candidate = -1, candidate_result = -1, candidate_count = 0;
    int previous_width = 0;
    int widest = 0; // of the symbol's elements so far
    // A stop at d ends the symbol when a quiet zone follows it. Without a zone test of its own the
    // zone must be wider than the symbol's elements so far: a pair whose first elements look like
    // a stop must not end or pin the symbol inside its data.
    auto zone_after_stop = [&](int at) {
        const int zone = at + stop_length;
        if (sw.trailing_mode != 0)
            return zone_passes(ctx, zone, at - 10, zone - 2, sw.trailing_mode);
        return ctx.ring.zone_clears(zone, std::max(widest, ctx.ring.widest(at, stop_length)), ctx.settings.timeout());
    };
    for (;;) {
        if (pairs > 0 && remaining(d) >= stop_length) {
            if (zone_after_stop(d)) {
                const int result = stop_test(ctx, d, forward);
                if (!(sw.give_up && candidate >= 0 && candidate_result >= 0)) {
                    candidate = d;
                    candidate_result = result;
                    candidate_count = chars.count();
                }
                if (sw.end_at_stop && result >= 0) {
                    chars.items.push_back(result);
                    break;
                }
            }
        }
        if (remaining(d) < 10 + stop_length) {
            // At the end of the line too: a line that ends inside the symbol has no stop.
            if (remaining(d) >= stop_length)
                chars.items.push_back(zone_after_stop(d) ? stop_test(ctx, d, forward) : -1);
            break;
        }
        const int value = itf_decode_pair(ctx, d, forward);
        const int width = ctx.ring.width_sum(d, 10);
        if (value < 0 || (pairs > 0 && width_ratio_test(static_cast<uint16_t>(previous_width),
                                                        static_cast<uint16_t>(width), 1.2) != 0)) {
            if (candidate >= 0) {
                chars.items.resize(static_cast<std::size_t>(candidate_count));
                chars.items.push_back(candidate_result);
                d = candidate;
                break;
            }
            if (sw.give_up)
                return finish(p);
            chars.items.push_back(-1);
        } else {
            chars.items.push_back(value);
        }
        if (chars.count() >= kCharCapacity)
            return finish(p);
        ++pairs;
        previous_width = width;
        widest = std::max(widest, ctx.ring.widest(d, 10));
        d += 10;
    }
    const int32_t last = chars.items.back();
    if (sw.stop_last && last != kItfStart && last != kItfStop)
        return finish(p);
    const int T = d + stop_length;
    const bool leading = StartWord(ctx.settings.symbology(kItf).start).quiet_mode == 0;
    const bool trailing = sw.trailing_mode == 0;
    if (!ctx.ring.symbol_zones_clear(p, T, leading, trailing, ctx.settings.timeout()))
        return finish(p);
    // A zone that the line's start or end cuts (no element beyond it before the line's end but
    // noise slivers) may be a space of the symbol whose rest lies beyond the line, and the bar
    // beside it a cut one read as narrow: a part of the message. There a zone without a test of its
    // own still needs 5 X of the pair next to it.
    auto cut_zone_holds = [&](int zone, int pair, int outward) {
        const ElementRing &ring = ctx.ring;
        if (ring.width(zone) >= ctx.settings.timeout() || ring.width(zone) >= 5 * (ring.width_sum(pair, 10) / 14))
            return true;
        int narrowest = ring.width(pair);
        for (int k = 1; k < 10; ++k)
            narrowest = std::min<int>(narrowest, ring.width(pair + k));
        for (int k = 1; k <= 3; ++k) {
            const int at = zone + k * outward;
            if (ring.kind(at) >= kStartMarker)
                return false;
            if (k % 2 == 1 && 2 * ring.width(at) >= narrowest) // an element of the other colour bounds it
                return true;
        }
        return true;
    };
    if ((leading && !cut_zone_holds(p, p + (forward ? 5 : 4), -1)) || (trailing && !cut_zone_holds(T, d - 10, 1)))
        return finish(p);
    return finish(ring_wrap(T));
}

int itf_validate(const Context &, const IntVector &chars)
{
    const auto &v = chars.items;
    if (v.size() < 3)
        return kNoDataChars;
    if (v.front() != kItfStart)
        return kNoStart;
    if (v.back() != kItfStop)
        return kNoStop;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
        if (v[i] == -1)
            return kBadChar;
        if (v[i] >= 160 || (v[i] & 15) > 9)
            return kNotAllowedChar;
    }
    return kNoError;
}

CheckRecord itf14_check(const ByteVector &data)
{
    const IntVector unused;
    return {static_cast<int16_t>(gtin14_read_check_digit(unused, data)),
            static_cast<int16_t>(gtin14_check_digit(unused, data)), 1};
}

int itf_to_data(const Context &, ByteVector &data, const IntVector &chars)
{
    for (std::size_t i = 1; i + 1 < chars.items.size(); ++i) {
        const int32_t v = chars.items[i];
        if (v < 0) {
            data.push(0xFF);
            data.push(0xFF);
        } else {
            data.push(static_cast<uint8_t>('0' + ((v >> 4) & 15)));
            data.push(static_cast<uint8_t>('0' + (v & 15)));
        }
    }
    return kNoError;
}

int itf_char_geometry(CharGeometryRecord &r, int32_t value)
{
    r = {};
    if (value == kItfStart) {
        r.advance = r.elements = 4;
        r.modules = 4;
    } else if (value == kItfStop) {
        r.advance = r.elements = 3;
        r.pattern = 0b100;
        r.modules = 3;
    } else if (value < 0) {
        r.advance = 10;
        r.modules = 10;
    } else {
        r.advance = r.elements = 10;
        r.modules = 10;
        const int a = (value >> 4) & 15, b = value & 15;
        if (a <= 9 && b <= 9) {
            // Bars carry the first digit, the spaces between them the second.
            for (int k = 0; k < 5; ++k) {
                r.pattern = r.pattern << 1 | ((kDigitPatterns[static_cast<std::size_t>(a)] >> (4 - k)) & 1u);
                r.pattern = r.pattern << 1 | ((kDigitPatterns[static_cast<std::size_t>(b)] >> (4 - k)) & 1u);
            }
        }
    }
    return r.elements;
}

namespace {

// A pair from its ten-element pattern (bar bits at the even offsets): exactly two wide bars and two
// wide spaces, each digit the sum of its wide elements' weights.
int32_t pair_of_pattern(uint32_t pattern, const WidthClasses &)
{
    int bars = 0, spaces = 0, nb = 0, ns = 0;
    for (int i = 0; i < 10; ++i) {
        if (((pattern >> (9 - i)) & 1u) == 0)
            continue;
        const int w = kWeights[static_cast<std::size_t>(i / 2)];
        if (i % 2 == 0) {
            bars += w;
            ++nb;
        } else {
            spaces += w;
            ++ns;
        }
    }
    if (nb != 2 || ns != 2)
        return -1;
    return digit_of_weights(bars) * 16 + digit_of_weights(spaces);
}

// The standard method: every pair against the scan's narrow width and ratio, the start and stop
// patterns against their neighbouring pairs.
int measure_standard(const Context &ctx, DecodabilityList &list, IsoValues &iso, int n)
{
    const std::span<const BarRecord> all(list.bars);
    const bool ends_one = (ctx.settings.symbology(kItf).flags & kItfEndsMeasureOne) != 0;
    int count = 0;
    DecodabilityRecord &start = list.records[static_cast<std::size_t>(count++)];
    start = {};
    start.value = kItfStart;
    for (int i = 1; i <= 4; ++i) {
        const float w = all[static_cast<std::size_t>(i)].width;
        add_width(i % 2 == 1 ? start.widths.narrow_bar : start.widths.narrow_space,
                  i % 2 == 1 ? start.widths.narrow_bars : start.widths.narrow_spaces, w);
        start.largest_narrow = std::max(start.largest_narrow, w);
        start.total_width += w;
    }
    width_class_means(start.widths);
    WidthClasses scan{};
    int k = 5;
    for (; k < n - 12 && count < kDecodabilityCapacity - 1; k += 10) {
        DecodabilityRecord &r = list.records[static_cast<std::size_t>(count++)];
        r = {};
        two_width_char(r, scan, all.subspan(static_cast<std::size_t>(k)), 10, 64.0f / 7.0f, pair_of_pattern);
    }
    const int pairs = count - 1;
    DecodabilityRecord &stop = list.records[static_cast<std::size_t>(count++)];
    stop = {};
    stop.value = kItfStop;
    const BarRecord *s = &all[static_cast<std::size_t>(std::min(k, static_cast<int>(all.size()) - 3))];
    stop.total_width = s[0].width + s[1].width + s[2].width;
    stop.smallest_wide = s[0].width;
    stop.largest_narrow = std::max(s[1].width, s[2].width);
    add_width(stop.widths.wide_bar, stop.widths.wide_bars, s[0].width);
    add_width(stop.widths.narrow_space, stop.widths.narrow_spaces, s[1].width);
    add_width(stop.widths.narrow_bar, stop.widths.narrow_bars, s[2].width);

    width_class_means(scan);
    const float X = mean_narrow_width(scan);
    const float N = wide_narrow_ratio(scan);
    iso.symbology_measures = {N, bar_width_gain(scan, X), X, 0};
    for (int i = 1; i <= pairs; ++i)
        two_width_decodability(list.records[static_cast<std::size_t>(i)], X, N);
    if (ends_one) {
        start.decodability = stop.decodability = 1;
    } else if (pairs > 0) {
        const DecodabilityRecord &first = list.records[1];
        const DecodabilityRecord &last = list.records[static_cast<std::size_t>(pairs)];
        start.threshold = first.threshold;
        start.decodability = decodability_ratio(first.threshold, start.largest_narrow, mean_narrow_width(first.widths));
        stop.threshold = last.threshold;
        const float own_narrow = (s[1].width + s[2].width) / 2;
        stop.decodability = std::min(decodability_ratio(last.threshold, stop.largest_narrow, own_narrow),
                                     decodability_ratio(last.threshold, stop.smallest_wide, stop.smallest_wide));
        width_class_means(stop.widths);
    }
    for (DecodabilityRecord *r : {&start, &stop})
        if (!(r->decodability > 0))
            r->value = -1;
    return count;
}

// The sorted-width method: the two widest bars and spaces of each pair give its digits; the
// decodability comes from the gaps between the sorted widths.
int measure_sorted(DecodabilityList &list, IsoValues &iso, int n)
{
    const std::span<const BarRecord> all(list.bars);
    int count = 0;
    auto end_record = [&](int32_t value) {
        DecodabilityRecord &r = list.records[static_cast<std::size_t>(count++)];
        r = {};
        r.value = value;
        r.decodability = 1;
    };
    end_record(kItfStart);
    for (int k = 5; k < n - 12 && count < kDecodabilityCapacity - 1; k += 10) {
        DecodabilityRecord &r = list.records[static_cast<std::size_t>(count++)];
        r = {};
        std::array<std::pair<float, int>, 5> b{}, s{};
        for (int i = 0; i < 5; ++i) {
            b[static_cast<std::size_t>(i)] = {all[static_cast<std::size_t>(k + 2 * i)].width, i};
            s[static_cast<std::size_t>(i)] = {all[static_cast<std::size_t>(k + 2 * i + 1)].width, i};
        }
        r.total_width = sum_widths(all.subspan(static_cast<std::size_t>(k)), 10);
        r.bar_width_sum = sum_bar_widths(all.subspan(static_cast<std::size_t>(k)), 10);
        std::sort(b.begin(), b.end());
        std::sort(s.begin(), s.end());
        const int first = digit_of_weights(kWeights[static_cast<std::size_t>(b[3].second)] +
                                           kWeights[static_cast<std::size_t>(b[4].second)]);
        const int second = digit_of_weights(kWeights[static_cast<std::size_t>(s[3].second)] +
                                            kWeights[static_cast<std::size_t>(s[4].second)]);
        r.value = first * 16 + second;
        for (int i = 0; i < 5; ++i) {
            const bool wide = i >= 3;
            const float bw = b[static_cast<std::size_t>(i)].first, sw = s[static_cast<std::size_t>(i)].first;
            add_width(wide ? r.widths.wide_bar : r.widths.narrow_bar, wide ? r.widths.wide_bars : r.widths.narrow_bars, bw);
            add_width(wide ? r.widths.wide_space : r.widths.narrow_space,
                      wide ? r.widths.wide_spaces : r.widths.narrow_spaces, sw);
        }
        auto at = [](const auto &v, int i) { return v[static_cast<std::size_t>(i - 1)].first; };
        const float w = (at(b, 1) + at(b, 2) + at(b, 3) + at(s, 1) + at(s, 2) + at(s, 3)) / 6;
        if (w == 0) {
            r.decodability = 0;
            continue;
        }
        const float gap = std::min(at(b, 4) - at(b, 3), at(s, 4) - at(s, 3)) / w - 0.5f;
        const float spread =
            1 - std::max({at(b, 5) - at(b, 4), at(b, 3) - at(b, 1), at(s, 5) - at(s, 4), at(s, 3) - at(s, 1)}) / w;
        const float thinnest = (std::min(at(b, 1), at(s, 1)) / w - 0.25f) / 0.75f;
        r.decodability = std::min({gap, spread, thinnest});
    }
    end_record(kItfStop);
    iso.symbology_measures = {0, 0, 0, 0};
    return count;
}

} // namespace

int itf_decodability(const Context &ctx, DecodabilityList &list, IsoValues &iso, uint32_t)
{
    const int n = list.last_bar;
    const int32_t flags = ctx.settings.symbology(kItf).flags;
    const bool standard_forced = (flags & kItfStandardMeasure) != 0;
    const bool sorted_forced = (flags & kItfSortedMeasure) != 0;
    if (sorted_forced && !standard_forced && n < 18)
        return 0;
    const bool itf14_sized = ctx.settings[kGenspec] != 0 && n >= 78 && n <= 87;
    int count = 0;
    if (standard_forced || (!sorted_forced && !itf14_sized)) {
        if (n > 17)
            count = measure_standard(ctx, list, iso, n);
    } else {
        count = measure_sorted(list, iso, n);
    }
    list.count = static_cast<uint16_t>(count);
    return count;
}

} // namespace hbx::linear
