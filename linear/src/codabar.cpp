/*
 * Finds and reads Codabar in the ring of element widths, then checks, converts and grades the
 * result. codabar_find_start tests the zone at p and the first characters and settles the reading
 * direction, 1 for forward and 2 for backwards, which codabar_decode_chars takes as its code. That
 * function gathers one value per character, -1 for an unread one, and answers the trailing zone's
 * position, or p when it accepts no symbol. codabar_validate has to pass the list before
 * codabar_to_data, which would turn a -1 into the byte 0xFF. Grading does not touch the ring: it
 * classifies the bar records of the list again.
 */
#include "codabar.h"

#include <algorithm>
#include <array>
#include <bit>

#include "context.h"
#include "scan_flags.h"
#include "width_measures.h"

namespace hbx::linear {

namespace {

// The Codabar characters by their seven elements (a set bit for a wide element, the first element
// highest), sorted: the published character set of EN 798.
constexpr std::array<std::pair<int32_t, int32_t>, 20> kCodabarPatterns{{
    {3, '0'},  {6, '1'},  {9, '2'},  {11, 'C'}, {12, '-'}, {14, 'D'}, {18, '4'}, {21, '+'}, {24, '$'}, {26, 'A'},
    {33, '6'}, {36, '7'}, {41, 'B'}, {48, '8'}, {66, '5'}, {69, ':'}, {72, '9'}, {81, '/'}, {84, '.'}, {96, '3'},
}};

bool is_start_stop(int32_t c)
{
    return c >= 'A' && c <= 'D';
}

int seven(const Context &ctx, int pos)
{
    return ctx.ring.width_sum(pos, 7);
}

// A quiet zone against the character next to it, unless it reached the timeout: mode 1 the two
// elements next to it, mode 2 5 and mode 3 10 narrow elements of about S7 / 13 each; mode 0 (no test
// of its own) wider than the character's elements, as the whole symbol's are once it is read.
bool zone_passes(const Context &ctx, int at, int mode, int s7, int neighbours, int widest)
{
    const int w = ctx.ring.width(at);
    if (w >= ctx.settings.timeout())
        return true;
    switch (mode) {
    case 0: return ctx.ring.zone_clears(at, widest, ctx.settings.timeout());
    case 1: return w >= ctx.ring.width_sum(neighbours, 2);
    // The division comes first and drops the remainder: s7 = 135 gives a unit of 10, so mode 2
    // asks for 50 and mode 3 for 100.
    case 2: return w >= 5 * (s7 / 13);
    default: return w >= 10 * (s7 / 13);
    }
}

} // namespace

// Bars and spaces are judged apart, each against 5/8 of the widest of its kind, so bars printed
// fatter than the spaces do not upset the result. Widths 2 2 2 2 2 5 5 give tb = ts = 3 and the
// pattern 0000011 = 3, '0'; the same elements read backwards give 1100000 = 96, '3'.
int codabar_decode_char(const Context &ctx, int pos, bool forward)
{
    std::array<int, 7> e{};
    for (int i = 0; i < 7; ++i)
        e[static_cast<std::size_t>(i)] = ctx.ring.width(forward ? pos + i : pos + 6 - i);
    int widest_bar = 0, widest_space = 0;
    for (std::size_t i = 0; i < 7; ++i)
        (i % 2 == 0 ? widest_bar : widest_space) = std::max(i % 2 == 0 ? widest_bar : widest_space, e[i]);
    const int tb = 5 * widest_bar / 8;
    const int ts = 5 * widest_space / 8;
    int wide_bars = 0;
    for (std::size_t i = 0; i < 7; i += 2)
        wide_bars += e[i] >= tb ? 1 : 0;
    // The table holds only patterns with one or three wide bars. Four equal bars all reach tb,
    // count as four wide ones and are refused here.
    if (wide_bars != 1 && wide_bars != 3)
        return -1;
    int pattern = 0;
    for (std::size_t i = 0; i < 7; ++i) {
        bool wide;
        if (i % 2 == 0) {
            wide = e[i] >= tb;
        } else if (wide_bars == 1) {
            // Each pattern with one wide bar also has a wide space, so the widest space can set
            // the threshold. Three equal spaces all come out wide and match no pattern.
            wide = e[i] >= ts;
        } else {
            // Three wide bars: the spaces are all narrow, but none may be a sliver.
            if (e[i] < 3 * widest_space / 8)
                return -1;
            wide = false;
        }
        pattern = pattern << 1 | (wide ? 1 : 0);
    }
    const auto *hit = find_pair(pattern, kCodabarPatterns);
    return hit ? hit->second : -1;
}

int codabar_find_start(const Context &ctx, int p, uint32_t start_word, const SymbologyDescriptor &)
{
    const StartWord sw(start_word);
    // Mode 1 makes no zone test here; in zone_passes it is reached from the trailing zone only.
    if (sw.quiet_mode != 1 &&
        !zone_passes(ctx, p, sw.quiet_mode, seven(ctx, p + 1), p + 1, ctx.ring.widest(p + 1, 7)))
        return 0;
    bool forward = true;
    // Forward has to be tried first. Digits and punctuation mirror into other valid characters,
    // but the mirrored patterns of A to D are not in the table, so a forward miss with a backward
    // hit means a start or stop character seen from behind. That is also why the backward branch
    // needs no strict 3 test.
    const int c = codabar_decode_char(ctx, p + 1, true);
    if (c >= 0) {
        if (sw.strict == 3 && !is_start_stop(c))
            return 0;
    } else if (codabar_decode_char(ctx, p + 1, false) >= 0) {
        forward = false;
    } else if (sw.strict >= 2) {
        return 0;
    }
    // With strict 0 the first character counts as one of the follow characters, read or not:
    // follow 3 then tests two more, otherwise three.
    const int more = sw.strict == 0 ? sw.follow - 1 : sw.follow;
    for (int k = 0, q = p + 9; k < more; ++k, q += 8)
        if (codabar_decode_char(ctx, q, forward) < 0)
            return 0;
    return forward ? 1 : 2;
}

int codabar_decode_chars(Context &ctx, IntVector &chars, int p, int newest, int code, uint32_t struc)
{
    const bool forward = code == 1;
    const StrucWord sw(struc);
    const ElementRing &ring = ctx.ring;
    auto finish = [&](int end) {
        // Backward reading collects the stop character first, so the list is turned round on
        // failing exits too.
        if (!forward)
            std::reverse(chars.items.begin(), chars.items.end());
        return end;
    };
    // Asks for the seven elements and the one after them, because the gap or trailing zone is
    // measured as well.
    auto available = [&](int at) { return ring_distance(at, p) + 7 <= ring_distance(newest, p); };

    int q = p + 1;
    if (!available(q))
        return p;
    chars.items.push_back(codabar_decode_char(ctx, q, forward));
    int W = seven(ctx, q);
    int gap = ring.width(q + 7);
    // The gap may be as wide as the character but not under 1/32 of it: for W = 100, from 4 to
    // 100.
    if (gap > W || 32 * gap < W)
        return finish(p);
    for (;;) {
        q += 8;
        if (!available(q) || chars.count() >= kCharCapacity)
            return finish(p);
        const int W2 = seven(ctx, q);
        // Neighbouring characters may differ by 3/4 to 4/3: after W = 90, widths 68 to 120 pass. W
        // moves on with each character, so a slow drift in scan speed is tolerated.
        if (3 * W2 > 4 * W || 3 * W > 4 * W2)
            return finish(p);
        const int c = codabar_decode_char(ctx, q, forward);
        chars.items.push_back(c);
        // Without give_up the -1 stays in the list and reading goes on; codabar_validate then
        // reports it.
        if (sw.give_up && c < 0)
            return finish(p);
        // The only way to an accepted symbol. Another character would start at q + 8 and need
        // elements up to q + 15, so with fewer than 15 left this one must be the last.
        if ((sw.end_at_stop && is_start_stop(c)) || ring_distance(newest, q) < 15) {
            if (sw.stop_last && !is_start_stop(c))
                return finish(p);
            const int T = q + 7;
            if (sw.trailing_mode != 0 && !zone_passes(ctx, T, sw.trailing_mode, W2, q + 5, 0))
                return finish(p);
            // Without zone tests of their own, zones narrow enough for an element of other print
            // must still be wider than every element of the symbol's: Code 128 holds many
            // Codabar-like runs, and Codabar has no check character that would refuse them.
            const bool leading = StartWord(ctx.settings.symbology(kCodabar).start).quiet_mode == 0;
            return finish(ctx.ring.symbol_zones_clear(p, T, leading, sw.trailing_mode == 0, ctx.settings.timeout())
                              ? ring_wrap(T)
                              : p);
        }
        // This gap is held against the last two characters: no wider than the narrower one, and at
        // least 1/32 of both.
        const int g = ring.width(q + 7);
        if (g > std::min(W, W2) || 32 * g < W2 || 32 * g < W)
            return finish(p);
        W = W2;
    }
}

int codabar_validate(const Context &, const IntVector &chars)
{
    const auto &v = chars.items;
    // Start, one data character and stop are the least accepted; this also keeps front() and
    // back() off an empty list.
    if (v.size() < 3)
        return kNoDataChars;
    // Comes before the start and stop tests, so an unread end character is reported as a bad
    // character, not as a missing start or stop.
    if (std::find(v.begin(), v.end(), -1) != v.end())
        return kBadChar;
    if (!is_start_stop(v.front()))
        return kNoStart;
    if (!is_start_stop(v.back()))
        return kNoStop;
    for (std::size_t i = 1; i + 1 < v.size(); ++i)
        if (is_start_stop(v[i]))
            return kUnexpectedStartStop;
    return kNoError;
}

int codabar_to_data(const Context &, ByteVector &data, const IntVector &chars)
{
    for (int32_t c : chars.items)
        data.push(static_cast<uint8_t>(c));
    return kNoError;
}

int codabar_char_geometry(CharGeometryRecord &r, int32_t value)
{
    // Cleared first, so an unknown value leaves an empty record along with the answer 0.
    r = {};
    for (const auto &[pattern, c] : kCodabarPatterns) {
        if (c == value) {
            // Seven elements and the gap after them.
            r.advance = 8;
            r.elements = 7;
            r.pattern = static_cast<uint32_t>(pattern);
            r.modules = 7;
            return 7;
        }
    }
    return 0;
}

int codabar_decodability(const Context &, DecodabilityList &list, IsoValues &iso, uint32_t)
{
    const int n = list.last_bar;
    if (n < 10)
        return 0;
    const std::span<const BarRecord> all(list.bars);
    WidthClasses scan{};
    int count = 0;
    // Record 0 is skipped and a character must end before record n: with n = 16 the characters
    // begin at 1 and 9, and 8 and 16 are left out.
    for (int k = 1; k < n - 6 && count < kDecodabilityCapacity; k += 8) {
        const std::span<const BarRecord> rec = all.subspan(static_cast<std::size_t>(k));
        DecodabilityRecord &r = list.records[static_cast<std::size_t>(count++)];
        r = {};
        r.total_width = sum_widths(rec, 7);
        r.bar_width_sum = sum_bar_widths(rec, 7);
        r.threshold = 0.625f * max_bar_width(rec, 7);
        WidthClasses own{};
        const uint32_t bars = classify_widths(2, 0, 7, r.threshold, r.smallest_wide, r.largest_narrow, own, rec);
        const int wide_bars = std::popcount(bars);
        float widest_space = 0, smallest_space = kNoWideWidth;
        for (int i = 1; i < 7; i += 2) {
            widest_space = std::max(widest_space, rec[static_cast<std::size_t>(i)].width);
            smallest_space = std::min(smallest_space, rec[static_cast<std::size_t>(i)].width);
        }
        // With three wide bars every space must be narrow: none may reach 8/3 of the smallest.
        uint32_t spaces = 0;
        if (wide_bars == 1 || wide_bars == 3) {
            // The three-bar case mirrors the sliver test of codabar_decode_char: the widest space
            // is held to 8/3 of the smallest instead of the smallest to 3/8 of the widest.
            r.second_threshold = wide_bars == 1 ? 0.625f * widest_space : 8.0f / 3.0f * smallest_space;
            spaces = classify_widths(2, 1, 7, r.second_threshold, r.smallest_wide_space, r.largest_narrow_space, own,
                                     rec);
        }
        // Merge before own is averaged, so that scan collects the classes as classify_widths left
        // them; its own means follow after the loop.
        merge_width_classes(scan, own);
        width_class_means(own);
        r.widths = own;
        const bool valid = wide_bars == 1 || (wide_bars == 3 && spaces == 0);
        const auto *hit = valid ? find_pair(static_cast<int32_t>(bars | spaces), kCodabarPatterns) : nullptr;
        r.value = hit ? hit->second : -1;
    }
    width_class_means(scan);
    const float X = mean_narrow_width(scan);
    iso.symbology_measures = {wide_narrow_ratio(scan), bar_width_gain(scan, X), X, 0};
    // A second pass is needed because each character is graded against the means of the whole
    // scan, known only now. The lowest ratio counts, and an undecoded character gets 0.
    for (int i = 0; i < count; ++i) {
        DecodabilityRecord &r = list.records[static_cast<std::size_t>(i)];
        const float space_threshold = r.second_threshold;
        if (r.value == -1) {
            r.decodability = 0;
            continue;
        }
        float v = std::min(decodability_ratio(r.threshold, r.largest_narrow, scan.narrow_bar),
                           decodability_ratio(r.threshold, r.smallest_wide, scan.wide_bar));
        v = std::min(v, decodability_ratio(space_threshold, r.largest_narrow_space, scan.narrow_space));
        // Characters with three wide bars have no wide space, so there is no ratio to take for
        // them.
        if (r.widths.wide_spaces > 0)
            v = std::min(v, decodability_ratio(space_threshold, r.smallest_wide_space, scan.wide_space));
        r.decodability = v;
    }
    list.count = static_cast<uint16_t>(count);
    return count;
}

} // namespace hbx::linear
