/*
 * Turns element widths from the ring into DataBar items, checks their structure and converts them
 * into text. databar_find_start answers code bits for the layouts that could begin at a position;
 * databar_decode_chars tries the matching readers, Limited first and Expanded last, until one
 * returns a position other than its start. Items are 32-bit words with flags above a value, and -1
 * stands for a part that could not be read. Readers bring reversed reads into symbol order, so
 * validation, the sequence check and the text conversion work in one order.
 */
#include "databar.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "context.h"
#include "databar_values.h"
#include "gs1_compressed.h"

namespace hbx::linear {

namespace {

constexpr uint8_t kSpace = kLightEnded;
constexpr uint8_t kBar = kDarkEnded;

// The ISO/IEC 24724 finder sequences of 2 to 11 finders: 2k + 1 is finder k forward, 2k + 2 the
// same finder reversed (A1 = 1, A2 = 2, B1 = 3 ...).
constexpr std::array<std::array<int, 11>, 10> kSequences{{
    {1, 2},
    {1, 4, 3},
    {1, 6, 3, 8},
    {1, 10, 3, 8, 5},
    {1, 10, 3, 8, 7, 12},
    {1, 10, 3, 8, 9, 12, 11},
    {1, 2, 3, 4, 5, 6, 7, 8},
    {1, 2, 3, 4, 5, 6, 7, 10, 9},
    {1, 2, 3, 4, 5, 6, 7, 10, 11, 12},
    {1, 2, 3, 4, 5, 8, 7, 10, 9, 12, 11}}};

// Builds an Expanded finder item with its colour bit clear, in the layout databar_finder_value
// uses, so that it compares with finder_key. Code 1 gives 0x90000000; code 10 gives k = 4 and is
// even, hence 0xB0000004.
int32_t sequence_item(int code)
{
    const int k = (code - 1) / 2;
    return static_cast<int32_t>(0x90000000u + static_cast<uint32_t>(k) + ((code % 2 == 0) ? 0x20000000u : 0u));
}

int32_t finder_key(int32_t item)
{
    return item & ~kDbColour;
}

int ring_sum(const ElementRing &ring, int p, int n)
{
    return ring.width_sum(p, n);
}

// Whether at least n elements lie from p to the newest element.
bool room(int p, int newest, int n)
{
    // The distance leaves out p itself: room(q + 4, newest, 8) first holds when newest is q + 12,
    // the far end of a right character.
    return ring_distance(newest, p) >= n;
}

// One character: 8 widths from the outer end, then the adjacent finder element.
int32_t read_char(const ElementRing &ring, int outer, int step, int n, int g, int reference, bool colour,
                  bool right)
{
    // A step of -1 reads a right character from its far end inwards, so for either side the ninth
    // width is the finder element touching the character.
    std::array<int, 9> p{};
    for (int i = 0; i < 9; ++i)
        p[static_cast<std::size_t>(i)] = ring.width(outer + step * i);
    int d = 0;
    for (int i = 0; i < 8; ++i)
        d += p[static_cast<std::size_t>(i)];
    // Checks the character's width against the finder's before decoding it. With n = 17 and
    // reference 140, d must lie from 160 to 181.
    if (!(27 * d <= (2 * n + 1) * reference && (2 * n - 1) * reference <= 29 * d))
        return -1;
    const int v = databar_char_value(p, n, g);
    if (v < 0)
        return -1;
    return v | (colour ? kDbColour : 0) | (right ? kDbReversed : 0) | (n == 17 ? kDbExpanded : 0);
}

// A pair with its finder at p + e (e = 8 with a left character, 0 without), read in `dir`:
// appends character, finder, character in reading order; answers 0-3 as the decoder does, -1 when
// the finder is unfit.
int pair_decode(const ElementRing &ring, IntVector &out, int p, int e, int newest, int dir, bool colour, bool expanded)
{
    const int q = p + e;
    const int32_t finder = databar_finder_value(ring, q, dir, colour);
    // Nothing has been appended at this point; decode_expanded relies on that when it gets -1.
    if (finder == -1 || ((finder & kDbExpanded) != 0) != expanded)
        return -1;
    const int index = db_value(finder);
    // The reference is four of the five finder elements, leaving out the last one in reading
    // direction.
    const int reference = dir == 1 ? ring_sum(ring, q, 4) : ring_sum(ring, q + 1, 4);
    const int first = databar_finder_widths(index, expanded)[0];
    // Outer characters have 16 modules and inner ones 15, so the two counts change sides with the
    // direction; Expanded characters have 17 on both sides.
    const int left_n = expanded ? 17 : (dir == 1 ? 16 : 15);
    const int right_n = expanded ? 17 : (dir == 1 ? 15 : 16);
    const int left_g = dir == 1 ? first : 1;
    const int right_g = dir == 2 ? first : 1;
    const bool right_room = room(q + 4, newest, 8);
    int result = 0;
    // An unreadable character is appended as -1 and still counts, so an answer of 3 means both
    // characters had room, not that both were read.
    if (e == 8) {
        out.items.push_back(read_char(ring, q - 8, 1, left_n, left_g, reference, colour, false));
        result = 1;
    }
    out.items.push_back(finder);
    if (right_room) {
        out.items.push_back(read_char(ring, q + 12, -1, right_n, right_g, reference, !colour, true));
        result += 2;
    }
    return result;
}

// DataBar pair at p (the left character's first element): its three items, or nothing.
bool databar_pair(const ElementRing &ring, IntVector &out, int p, int newest, bool colour)
{
    if (!room(p, newest, 13))
        return false;
    const int shape = databar_finder_shape(ring, p + 8);
    IntVector best;
    bool found = false;
    // Each direction is read into a temporary, so a failed try leaves `out` unchanged. When both
    // succeed, the reversed read replaces the forward one.
    for (int dir : {1, 2}) {
        if (!(shape & dir))
            continue;
        IntVector tmp;
        if (pair_decode(ring, tmp, p, 8, newest, dir, colour, false) == 3) {
            best = tmp;
            found = true;
        }
    }
    if (!found)
        return false;
    out.items.insert(out.items.end(), best.items.begin(), best.items.end());
    return true;
}

// Starts the items with the guard after the start position; true when that element is a space.
bool leading_guard(const ElementRing &ring, IntVector &chars, int p)
{
    chars.items.clear();
    const bool lead_space = ring.kind(p + 1) == kSpace;
    chars.items.push_back(kDbGuard | (lead_space ? 0 : kDbColour));
    return lead_space;
}

// Puts items read right to left into symbol order and tells the element decoder the direction.
void finish_direction(Context &ctx, IntVector &chars, bool reversed)
{
    if (reversed)
        databar_reverse_items(chars);
    ctx.decoder.current_start_code = reversed ? 2 : 1;
}

int decode_databar(Context &ctx, IntVector &chars, int p, int newest, int code, uint32_t struc)
{
    const ElementRing &ring = ctx.ring;
    const bool flag = leading_guard(ring, chars, p);
    // The guard element is p + 1, so the first pair covers p + 2 to p + 22: eight, five and eight
    // elements.
    if (!databar_pair(ring, chars, p + 2, newest, flag))
        return p;
    int end = p + 23;
    // The second pair starts 21 elements after the first, an odd number, so its colour is the
    // opposite one.
    if (databar_pair(ring, chars, end, newest, !flag)) {
        end += 21;
        if (room(end, newest, 1)) {
            // This guard is p + 44, 43 elements after the leading one, and therefore of the other
            // colour.
            chars.items.push_back(kDbGuard | (flag ? kDbColour : 0));
            ++end;
        }
    } else if (room(end, newest, 1)) {
        // After a single pair the guard is p + 23, 22 elements after the leading one, and has the
        // same colour.
        chars.items.push_back(kDbGuard | (flag ? 0 : kDbColour));
        ++end;
    }
    end = ring_wrap(end);
    if (databar_structure_check(chars, struc) != 0 || end == ring_wrap(p))
        return p;
    finish_direction(ctx, chars, (code & kDbStartReversed) != 0);
    return end;
}

int decode_expanded(Context &ctx, IntVector &chars, int p, int newest, int code, uint32_t struc)
{
    const ElementRing &ring = ctx.ring;
    const bool lead_space = leading_guard(ring, chars, p);
    int v = p + 2;
    bool left = (code & kDbStartExpFinderFirst) == 0;
    // Starts inverted because the loop flips it before each pair; the first pair thus gets
    // lead_space.
    bool colour = !lead_space;
    for (;;) {
        colour = !colour;
        if (!room(v, newest, left ? 13 : 5))
            break;
        const int fq = v + (left ? 8 : 0);
        const int shape = databar_finder_shape(ring, fq);
        // Forward is taken when both shapes fit, whereas databar_pair tries both.
        const int dir = (shape & 1) ? 1 : (shape & 2) ? 2 : 0;
        if (dir == 0)
            break;
        const int r = pair_decode(ring, chars, v, left ? 8 : 0, newest, dir, colour, true);
        if (r == 3 || r == 2) {
            v += r == 3 ? 21 : 13; // a pair, or a finder-first pair and its right character
        } else if (r == 1) {
            v += 13; // the left character and the finder: nothing follows
            // Makes the flip the next round would have made, so that the trailing guard below gets
            // the right colour on this way out too.
            colour = !colour;
            break;
        } else {
            if (r == 0)
                chars.items.pop_back(); // the finder alone
            break;
        }
        // The first group alone may lack its left character; later ones start with it.
        left = true;
    }
    if (room(v, newest, 1)) {
        chars.items.push_back(kDbGuard | (colour ? kDbColour : 0));
        ++v;
    }
    if (chars.count() < 3 || databar_structure_check(chars, struc) != 0)
        return p;
    // databar_reverse_items leaves guards as they are, so their colour is turned here.
    if (!(code & kDbStartExpForward)) {
        chars.items.front() ^= kDbColour;
        chars.items.back() ^= kDbColour;
    }
    finish_direction(ctx, chars, (code & (kDbStartExpReversed | kDbStartExpFinderFirst)) != 0);
    return ring_wrap(v);
}

// Tests whether the 14 elements after q look like a 26-module character with a one-module element
// at q. B and C are the largest and smallest sum of two neighbours, and D / 52 is half a module.
// With D = 260, B must lie between 25 and 95, C between 15 and 35 and w between 5 and 15, the
// limits themselves excluded.
bool limited_start(const Context &ctx, int q)
{
    const ElementRing &ring = ctx.ring;
    const int timeout = ctx.settings.timeout();
    int D = 0, B = 0, C = 1 << 30;
    for (int i = 1; i <= 14; ++i) {
        if (ring.width(q + i) > timeout)
            return false;
        D += ring.width(q + i);
        if (i < 14) {
            const int s = ring.width(q + i) + ring.width(q + i + 1);
            B = std::max(B, s);
            C = std::min(C, s);
        }
    }
    const int w = ring.width(q);
    return B < D * 19 / 52 && B > D * 5 / 52 && C < D * 7 / 52 && C > D * 3 / 52 && w > D / 52 && w < 3 * D / 52;
}

// Reads three groups of 14 elements: left, check and right character. An unreadable check
// character refuses the read, while an unreadable left or right one becomes -1 and is left to
// databar_structure_check.
int decode_limited(Context &ctx, IntVector &chars, int p, int newest, int f, uint32_t struc)
{
    const ElementRing &ring = ctx.ring;
    const bool lead_space = ring.kind(p + 1) == kSpace;
    if ((ctx.settings.symbology(kDataBar).flags & 1) && lead_space)
        return p;
    // The characters start one element after the position databar_find_start gave to
    // limited_start: p + 1 forward, p + 2 reversed.
    const int c0 = p + (f == 1 ? 2 : 3);
    if (!room(c0, newest, 42))
        return p;
    std::array<int, 42> w{};
    for (int i = 0; i < 42; ++i)
        w[static_cast<std::size_t>(i)] = ring.width(c0 + i);
    auto group = [&](int g) {
        int s = 0;
        for (int i = 0; i < 14; ++i)
            s += w[static_cast<std::size_t>(14 * g + i)];
        return s;
    };
    const double S1 = group(0), S2 = group(1), S3 = group(2);
    if (S1 == 0 || S3 == 0)
        return p;
    // Estimates the check character's module count from its 26-module neighbours; the expression
    // comes to (52 / S1 - 26 / S3) * S2. S1 = S3 = 260 with S2 = 180 gives 18, the expected count,
    // while S3 = 286 gives about 19.6 and is refused.
    const double predicted = (26 / S1 - (S1 + S3) * ((26 / S3 - 26 / S1) / (S1 + S3))) * S2;
    if (!(predicted > 16.5 && predicted < 19.5))
        return p;
    // Widths are put into symbol order before decoding, so the items need no databar_reverse_items
    // afterwards; the outer sums swap along with them.
    if (f == 2)
        std::reverse(w.begin(), w.end());
    const std::span<const int, 14> left(w.data(), 14), check(w.data() + 14, 14), right(w.data() + 28, 14);
    const int left_sum = f == 2 ? static_cast<int>(S3) : static_cast<int>(S1);
    const int right_sum = f == 2 ? static_cast<int>(S1) : static_cast<int>(S3);

    // Module width in thousandths, which keeps fractions in integer arithmetic: S2 = 180 gives
    // 10000. It is a divisor below, so 0 must not get through.
    const int X = static_cast<int>(1000LL * static_cast<int>(S2) / 18);
    if (X <= 0)
        return p;
    const int64_t last_two = 1000LL * (check[12] + check[13]);
    // The last two elements must measure 1.5 to 2.5 modules together and the two before them at
    // least 2.5: with X = 10000, 15 to 25 and at least 25.
    if (last_two < 3LL * X / 2 || last_two > 5LL * X / 2 || 1000LL * (check[10] + check[11]) < 5LL * X / 2)
        return p;
    const auto cm = databar_limited_widths(check, X, -1);
    if (!cm)
        return p;
    const int cv = databar_limited_check_value(*cm);
    if (cv < 0)
        return p;

    // Rounds the sum of two widths to modules: 41 with X = 10000 gives (41000 + 5000) / 10000 = 4.
    auto round_modules = [&](int a, int b) { return static_cast<int>((1000LL * (a + b) + X / 2) / X); };
    int32_t lv = -1, rv = -1;
    // The pair across the border is measured as one, then the check character's known first width
    // is taken off: 4 modules less 1 leaves 3 for the left character's last element. It is passed
    // negated because it is a last element; right_first below is passed positive.
    const int left_last = round_modules(left[13], check[0]) - (*cm)[0];
    if (left_last >= 1)
        if (const auto lm = databar_limited_widths(left, static_cast<int>(1000LL * left_sum / 26), -left_last))
            lv = databar_limited_char_value(*lm);
    // The check character's last element counts as one module, the same width its own decode was
    // given.
    const int right_first = round_modules(check[13], right[0]) - 1;
    if (right_first >= 1)
        if (const auto rm = databar_limited_widths(right, static_cast<int>(1000LL * right_sum / 26), right_first))
            rv = databar_limited_char_value(*rm);

    chars.items.clear();
    chars.items.push_back(kDbLimitedLeft | (lead_space ? 0 : kDbColour));
    chars.items.push_back(lv < 0 ? -1 : (lv | kDbLimited));
    chars.items.push_back(static_cast<int32_t>(0x88000000u | static_cast<uint32_t>(cv)));
    chars.items.push_back(rv < 0 ? -1 : (rv | kDbLimited));
    int end = c0 + 42;
    int32_t guard = kDbLimitedRight | (lead_space ? kDbColour : 0);
    if (f == 1) {
        if (!room(end, newest, 2))
            guard = -1;
        else
            ++end;
    }
    chars.items.push_back(guard);
    if (databar_structure_check(chars, struc) != 0)
        return p;
    ctx.decoder.current_start_code = f;
    return ring_wrap(end + 1);
}

// The method code of an Expanded first data character and its header length in bits.
struct Method {
    int code = -1;
    int header = 0;
    // Both counts include the check character.
    int min_chars = 0, max_chars = 0;
    int size_bit = -1; // bit of the variable-length field telling more than 14 characters
};

// Reads the method bits below the top bit of a 12-bit value. The header covers that top bit, the
// method bits and, where size_bit is set, a two-bit length field: 1 + 1 + 2 = 4 for method 1. A
// value of 0x280 has 0101 there and gives method 5.
Method method_of(int v)
{
    if (v & 0x400)
        return {1, 4, 5, 22, 8};
    if ((v & 0x600) == 0)
        return {0, 5, 4, 22, 7};
    if ((v & 0x700) == 0x200)
        return {(v >> 7) & 0xF, 5, 6, 6, -1}; // 0100 and 0101
    if ((v & 0x7C0) == 0x300)
        return {12, 8, 6, 22, 4};
    if ((v & 0x7C0) == 0x340)
        return {13, 8, 7, 22, 4};
    return {(v >> 4) & 0x7F, 8, 8, 8, -1}; // 0111000 - 0111111
}

void append_text(ByteVector &data, const char *fmt, int value)
{
    char buf[96];
    // snprintf answers the length of the untruncated text, so the formatted text must stay below
    // 96 characters for the view to lie inside buf.
    const int n = std::snprintf(buf, sizeof buf, fmt, value);
    data.append(std::string_view(buf, static_cast<std::size_t>(n > 0 ? n : 0)));
}

} // namespace

// Tests the five elements from p as a finder: bit 1 forward, bit 2 reversed, and both may be set.
// Forward, p + 1 and p + 2 must make up 19/24 to 25/28 of p + 1 to p + 4, which for a total of 120
// means 95 to 107. Reversed uses the mirrored elements.
int databar_finder_shape(const ElementRing &ring, int p)
{
    int s = 0;
    const int a2 = ring_sum(ring, p + 1, 2), a4 = ring_sum(ring, p + 1, 4);
    if (24 * a2 >= 19 * a4 && 25 * a4 >= 28 * a2)
        s |= 1;
    const int b2 = ring_sum(ring, p + 2, 2), b4 = ring_sum(ring, p, 4);
    if (24 * b2 >= 19 * b4 && 25 * b4 >= 28 * b2)
        s |= 2;
    return s;
}

int32_t databar_finder_value(const ElementRing &ring, int q, int direction, bool colour)
{
    std::array<int64_t, 4> e{};
    // Each sum spans a bar and a space, so bars growing at the expense of spaces barely change it.
    // Reversing the four sums equals reading the five elements from the other end.
    for (int j = 0; j < 4; ++j)
        e[static_cast<std::size_t>(j)] = ring.width(q + j) + ring.width(q + j + 1);
    if (direction == 2)
        std::reverse(e.begin(), e.end());
    const int index = databar_finder_index(e);
    if (index < 0)
        return -1;
    // Index 0x12, reversed and without colour, gives 0xB0000002, the same word as
    // sequence_item(6).
    uint32_t item = 0x80000000u + static_cast<uint32_t>(index & 0xF) + ((index & 0x10) ? 0x10000000u : 0u);
    if (direction == 2)
        item += 0x20000000u;
    if (colour)
        item += 0x40000000u;
    return static_cast<int32_t>(item);
}

int databar_find_start(const Context &ctx, int p, uint32_t, const SymbologyDescriptor &)
{
    const ElementRing &ring = ctx.ring;
    // With the guard at p + 1 and an eight-element character after it, the finder starts at p +
    // 10.
    const int S = databar_finder_shape(ring, p + 10);
    const uint8_t t = ring.kind(p + 10);
    int code = 0;
    // Shape and element kind decide together: forward on a bar and reversed on a space give 10,
    // the opposite pairings give 5, and both shapes on a bar or a space give 15.
    if (S & 1) {
        if (t == kBar)
            code = (S & 2) ? 15 : 10;
        else
            code = ((S & 2) && t == kSpace) ? 15 : 5;
    } else if (S & 2) {
        code = t == kSpace ? 10 : 5;
    } else {
        // Without a finder behind a left character, one may still follow the guard directly, as in
        // an Expanded read that starts with its finder.
        const int S2 = databar_finder_shape(ring, p + 2);
        const uint8_t t2 = ring.kind(p + 2);
        if ((t2 == kBar && (S2 & 1)) || (t2 == kSpace && (S2 & 2)))
            code = kDbStartExpFinderFirst;
    }
    // The Limited bits are added to whatever was found above, so one start can offer several
    // layouts to databar_decode_chars.
    if (limited_start(ctx, p + 1))
        code += kDbStartLimForward;
    if (limited_start(ctx, p + 2)) {
        const int L = ring.width_sum(p + 2, 14);
        // The element before the reversed candidate must also be about one module wide: L = 260
        // gives m = 10 and admits widths 5 to 15.
        const int m = L / 26;
        const int two = 2 * ring.width(p + 1);
        if (m <= two && two <= 3 * m)
            code += kDbStartLimReversed;
    }
    return code;
}

int databar_decode_chars(Context &ctx, IntVector &chars, int pos, int newest, int code, uint32_t struc)
{
    // A reader answers its start position on failure, wrapped or not, so both sides are wrapped
    // before comparing.
    auto tried = [&](int end) { return ring_wrap(end) != ring_wrap(pos); };
    if (code & kDbStartLimForward) {
        const int end = decode_limited(ctx, chars, pos, newest, 1, struc);
        if (tried(end))
            return end;
    }
    if (code & kDbStartLimReversed) {
        const int end = decode_limited(ctx, chars, pos, newest, 2, struc);
        if (tried(end))
            return end;
    }
    if (code & (kDbStartForward | kDbStartReversed)) {
        const int end = decode_databar(ctx, chars, pos, newest, code, struc);
        if (tried(end))
            return end;
    }
    if (code & (kDbStartExpForward | kDbStartExpReversed | kDbStartExpFinderFirst)) {
        const int end = decode_expanded(ctx, chars, pos, newest, code, struc);
        if (tried(end))
            return end;
    }
    // A reader that failed may have left items behind.
    chars.items.clear();
    return pos;
}

// Bit 0 of struc refuses unread items and bit 2 demands a full guard at both ends. With neither
// set, even an empty list passes.
int databar_structure_check(const IntVector &chars, uint32_t struc)
{
    const auto &it = chars.items;
    if ((struc & 1u) && std::find(it.begin(), it.end(), -1) != it.end())
        return -1;
    if (struc & 4u) {
        if (it.empty() || !db_is_full_guard(it.front()))
            return -2;
        if (!db_is_full_guard(it.back()))
            return -3;
    }
    return 0;
}

void databar_reverse_items(IntVector &chars)
{
    std::reverse(chars.items.begin(), chars.items.end());
    // A finder has five elements, so it begins with the same kind from either end and only its
    // direction changes. A character has eight, so its colour changes along with its side.
    for (int32_t &item : chars.items) {
        if (db_is_finder(item))
            item ^= kDbReversed;
        else if (!db_is_guard(item))
            item ^= kDbColour | kDbReversed;
    }
}

int databar_validate(const Context &, const IntVector &chars)
{
    const auto &it = chars.items;
    const int n = chars.count();
    if (n < 5)
        return -99;
    if (db_is_finder(it[0]))
        return -188;
    for (int i = 1; i < n - 1; ++i) {
        const bool f = db_is_finder(it[static_cast<std::size_t>(i)]);
        const bool before = db_is_finder(it[static_cast<std::size_t>(i - 1)]);
        const bool after = db_is_finder(it[static_cast<std::size_t>(i + 1)]);
        // A finder needs a non-finder on both sides, and any other inner item exactly one finder
        // beside it. This yields guard, character, finder, character, character, finder and so on.
        if (f ? (before || after) : (before == after))
            return -188;
    }
    // -1 has every bit set and would pass the flag test, so it is excluded first.
    if (n == 5 && it[2] != -1 && (it[2] & kDbLimited)) {
        if (it[0] == -1 || db_value(it[0]) != kDbLimitedLeft)
            return -189;
        if (it[4] == -1 || db_value(it[4]) != kDbLimitedRight)
            return -187;
        return 0;
    }
    if (!db_is_full_guard(it[0]))
        return -189;
    if (!db_is_full_guard(it[static_cast<std::size_t>(n - 1)]))
        return -187;
    return 0;
}

// Judges how far the finders, and then the first data character, prove a whole symbol. Returns
// that set no result leave the one the struct starts with; contradictions set an error, and
// kDbComplete is reached only after the last comparison.
ExpandedSequence databar_expanded_sequence(const IntVector &chars)
{
    ExpandedSequence r;
    std::vector<int32_t> f;
    for (int32_t item : chars.items)
        if (db_is_finder(item))
            f.push_back(finder_key(item));
    const int n = static_cast<int>(f.size());
    r.finders = n;
    if (n == 1)
        return r;
    if (n == 0 || n > 11) {
        r.result = kDbErrSequence;
        return r;
    }
    bool matched = false;
    // Looks for the finders as an unbroken run, shortest sequence first, and judges the first
    // place found.
    for (int len = n; len <= 11 && !matched; ++len) {
        const auto &seq = kSequences[static_cast<std::size_t>(len - 2)];
        for (int u = 0; u + n <= len; ++u) {
            bool same = true;
            for (int k = 0; k < n && same; ++k)
                same = sequence_item(seq[static_cast<std::size_t>(u + k)]) == f[static_cast<std::size_t>(k)];
            if (!same)
                continue;
            // A run inside a sequence must start at a multiple of n, as rows of n finders would; a
            // run at the end may be at most half the sequence unless it is the whole. Finders 3,
            // 8, 5 end the sequence of five at u = 2, and 6 > 5 refuses them; 3, 8 end the
            // sequence of four, and 4 > 4 lets them pass.
            if (u + n == len ? (u > 0 && 2 * n > len) : (u % n != 0)) {
                r.result = kDbErrSequence;
                return r;
            }
            matched = true;
            break;
        }
    }
    if (!matched) {
        r.result = kDbErrSequence;
        return r;
    }
    if (f[0] != sequence_item(1))
        return r;
    // Characters without the two guards and the finders. Two belong to each finder, but the last
    // may lack its right one.
    const int d = chars.count() - 2 - n;
    if (d != 2 * n - 1 && d != 2 * n)
        return r;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (f[static_cast<std::size_t>(i)] == f[static_cast<std::size_t>(j)]) {
                r.result = kDbErrRepeatedFinder;
                return r;
            }
    // The first data character follows finder A1.
    std::size_t a1 = 0;
    while (a1 < chars.items.size() && !db_is_finder(chars.items[a1]))
        ++a1;
    if (a1 + 1 >= chars.items.size() || chars.items[a1 + 1] == -1 || db_is_finder(chars.items[a1 + 1]))
        return r;
    const int v = db_value(chars.items[a1 + 1]) & 0xFFF;
    const Method m = method_of(v);
    r.method = m.code;
    if (d < m.min_chars)
        return r;
    // Methods of a fixed length cannot hold more characters, so a surplus is an error rather than
    // a partial read.
    if (m.max_chars == m.min_chars && d > m.max_chars) {
        r.result = kDbErrTooManyChars;
        return r;
    }
    if (m.size_bit >= 0) {
        // With the size bit clear, the second finder tells how many finders to expect. Code 10 is
        // shared by the sequences of 5, 6 and 7, so 5 is just a lower bound there. With the bit
        // set, at least 8 finders are needed.
        if (((v >> m.size_bit) & 1) == 0) {
            int least = 0;
            switch (f[1] == sequence_item(2) ? 2 : f[1] == sequence_item(4) ? 3 : f[1] == sequence_item(6) ? 4
                    : f[1] == sequence_item(10) ? 5 : f[1] == sequence_item(8) ? -1 : 0) {
            case 2: least = 2; break;
            case 3: least = 3; break;
            case 4: least = 4; break;
            case 5: least = 5; break;
            case -1: r.result = kDbErrSecondFinderD2; return r;
            default: r.result = kDbErrSecondFinder; return r;
            }
            if (n < least)
                return r;
        } else if (n <= 7) {
            return r;
        }
    }
    const auto &seq = kSequences[static_cast<std::size_t>(n - 2)];
    // Must equal the whole sequence for n: 1, 10, 3, 8, 7 passes the lower bound of 5 but is the
    // start of a longer sequence, so it stays unfinished.
    for (int k = 0; k < n; ++k)
        if (sequence_item(seq[static_cast<std::size_t>(k)]) != f[static_cast<std::size_t>(k)])
            return r;
    r.result = kDbComplete;
    return r;
}

// Appends the decoded message, a count of the finders for a partial read, or an error text.
// data.link tells them apart: 0 or 8 for a message, 5 for a partial read, -1 for an error.
int databar_expanded_data(ByteVector &data, const IntVector &chars)
{
    const ExpandedSequence seq = databar_expanded_sequence(chars);
    auto fail = [&](int code) {
        append_text(data, "Invalid GS1 Databar (Expanded) (%d)", code);
        data.link = -1;
        return code;
    };
    if (seq.result == kDbIncomplete) {
        char buf[64];
        const int n = std::snprintf(buf, sizeof buf, "GS1 Databar (Expanded): %d triplet%s", seq.finders,
                                    seq.finders == 1 ? "" : "s");
        data.append(std::string_view(buf, static_cast<std::size_t>(n)));
        data.link = 5;
        return kDbIncomplete;
    }
    if (seq.result != kDbComplete)
        return fail(seq.result);

    // The data characters after the check character, the first one's header left out.
    std::vector<int32_t> values;
    // The bounds skip the two guards, so values[0] is the check character and values[1] the first
    // data character.
    for (std::size_t i = 1; i + 1 < chars.items.size(); ++i)
        if (!db_is_finder(chars.items[i]))
            values.push_back(chars.items[i]);
    const int symbol_chars = static_cast<int>(values.size());
    if (symbol_chars < 2)
        return fail(kDbErrBadBits);
    const int first = db_value(values[1]) & 0xFFF;
    const Method m = method_of(first);
    if (chars.count() < 6 || symbol_chars < m.min_chars || symbol_chars > m.max_chars)
        return fail(kDbErrBadBits);
    // The first data character gives what its header leaves and each later one 12 bits: method 0
    // with six characters has 7 + 12 * 4 = 55 bits.
    const int head_bits = 12 - m.header;
    Gs1Bits bits(head_bits + 12 * (symbol_chars - 2));
    bool ok = bits.put(0, head_bits, static_cast<uint32_t>(first));
    for (int i = 2; i < symbol_chars; ++i) {
        const int32_t v = values[static_cast<std::size_t>(i)];
        // An unread character is filled with twelve one bits to keep the later ones in place.
        ok = ok && bits.put(head_bits + 12 * (i - 2), 12, v == -1 ? 0xFFFu : static_cast<uint32_t>(db_value(v) & 0xFFF));
    }
    std::string text;
    if (!ok || !gs1_expanded_decode(bits, m.code, text, kCharCapacity - 1)) {
        data.append("Invalid GS1 Databar (Expanded)");
        data.link = -1;
        return kDbErrBadData;
    }
    data.append(text);
    // The top bit of the first data character is the linkage flag.
    data.link = (first & 0x800) ? 8 : 0;
    return kDbComplete;
}

int databar_to_data(const Context &, ByteVector &data, const IntVector &chars)
{
    const auto &it = chars.items;
    const int n = chars.count();
    auto invalid = [&]() {
        data.append("Invalid Databar-14|");
        data.link = -1;
        return -1;
    };
    if (n < 3)
        return invalid();
    // Expanded characters carry the flag as well as finders, so a read that starts with its
    // finder, and has a character third, is recognised too.
    if (it[2] != -1 && (it[2] & kDbExpanded) != 0) {
        const int r = databar_expanded_data(data, chars);
        if (r != 0)
            data.push('|');
        return r < 0 ? r : 0;
    }
    // Two pairs with their guards make eight items, and item 5 is the second finder; an Expanded
    // one cannot follow a first pair of the other type.
    if (n == 8)
        return (it[5] != -1 && (it[5] & kDbExpanded)) ? invalid() : (databar_number_text(data, chars), 0);
    if (n == 5 && it[2] != -1 && (it[2] & kDbLimited)) {
        const double left = it[1] == -1 ? -2013571.0 : db_value(it[1]);
        const double right = it[3] == -1 ? -1.0 : db_value(it[3]);
        // The left value counts in steps of 2013571: left 1 and right 5 give 2013576. A double
        // holds integers of this size exactly.
        double value = left * 2013571.0 + right;
        data.link = 0;
        // Values from this offset upwards carry the link mark: the offset itself becomes value 0
        // with link 7.
        if (value >= 2015133531096.0) {
            value -= 2015133531096.0;
            data.link = 7;
        }
        gtin_text(data, value);
        return 0;
    }
    if (n == 5) {
        auto field = [](int32_t item) {
            return item == -1 ? std::string("???") : std::to_string(db_value(item));
        };
        const std::string text = std::string("GS1 Databar ") + ((it[0] != -1 && (it[0] & kDbColour)) ? "upper" : "lower") +
                                 ", " + field(it[1]) + ":" + field(it[2]) + ":" + field(it[3]) + "|";
        data.append(text);
        data.link = 4;
        return 0;
    }
    return invalid();
}

std::vector<int32_t> databar_sequence_keys(int n)
{
    std::vector<int32_t> keys;
    // The table has rows for 2 to 11 finders; other counts get an empty list.
    if (n < 2 || n > 11)
        return keys;
    for (int k = 0; k < n; ++k)
        keys.push_back(sequence_item(kSequences[static_cast<std::size_t>(n - 2)][static_cast<std::size_t>(k)]));
    return keys;
}

int databar_init_tables()
{
    // No tables are built here; the votes kept from earlier scans are dropped, and 0 tells
    // init_symbologies that the set-up succeeded.
    databar_reset_votes();
    return 0;
}

} // namespace hbx::linear
