// EAN/UPC from the element ring: characters by edge-to-similar-edge measurement (ISO/IEC 15420) with
// the 1/7 and 2/8 ambiguity settled by bar widths corrected for print gain, the guard tests, the
// start search over the possible layouts and reading directions, and the decoding of each layout
// with its add-on.
#include "ean_upc.h"

#include <algorithm>
#include <array>
#include <vector>

#include "context.h"
#include "ean_tables.h"

namespace hbx::linear {

namespace {

// Candidate bits of the start search.
enum : int {
    kFwdEan8 = 0x03,     // bits 0 and 1: EAN-8 read forward (with EAN-13)
    kFwdEan13 = 0x07,    // bits 0 to 2: EAN-13 read forward
    kFwdUpcE = 0x08,
    kBwdUpcE2 = 0x10,    // UPC-E read backwards behind a 2-digit add-on
    kBwdEan2 = 0x20,     // EAN-8 or EAN-13 read backwards behind a 2-digit add-on
    kBwd5 = 0x40,        // any main symbol read backwards behind a 5-digit add-on
    kBwdUpcE = 0x80,
};

// The decoding state of one attempt.
struct Ean {
    const Context &ctx;
    const ElementRing &ring;
    int newest;
    StrucWord struc;
    int32_t flags;
    int direction = 1; // 1 read from the left guard, 2 from the right

    int w(int p) const { return ring.width(p); }
    int sum(int p, int n) const { return ring.width_sum(p, n); }
    // The module estimate of the character at p: its four widths over 7.
    int module(int p) const { return sum(p, 4) / 7; }
    int left(int p) const { return ring_distance(newest, p); }
};

bool differ(int a, int b, double factor)
{
    return width_ratio_test(static_cast<uint16_t>(std::min(a, 0xFFFF)), static_cast<uint16_t>(std::min(b, 0xFFFF)),
                            factor) != 0;
}

bool pair_fits(int pair, int M)
{
    return 4 * M <= 3 * pair && 3 * pair <= 8 * M;
}

// ---- Guards ----

int start_guard(const Ean &e, int pos, int direction)
{
    const int pair = direction == 1 ? e.w(pos + 1) + e.w(pos + 2) : e.w(pos) + e.w(pos + 1);
    const int M = e.module(direction == 1 ? pos + 4 : pos - 4);
    return pair_fits(pair, M) ? kEanGuard : -1;
}

int end_guard(const Ean &e, int pos, int direction)
{
    const int pair = direction == 1 ? e.w(pos) + e.w(pos + 1) : e.w(pos + 1) + e.w(pos + 2);
    const int M = e.module(direction == 1 ? pos - 4 : pos + 4);
    return pair_fits(pair, M) ? kEanRightGuard : -1;
}

int centre_guard(const Ean &e, int pos)
{
    const int half = (e.module(pos - 4) + e.module(pos + 5)) / 2;
    for (int k = 0; k < 4; ++k)
        if (!pair_fits(e.w(pos + k) + e.w(pos + k + 1), half))
            return -1;
    return kEanCentre;
}

int upce_guard(const Ean &e, int pos, int direction)
{
    const int first = direction == 1 ? pos : pos + 1;
    const int M = e.module(direction == 1 ? pos - 4 : pos + 7);
    for (int k = 0; k < 5; ++k)
        if (!pair_fits(e.w(first + k) + e.w(first + k + 1), M))
            return -1;
    return kUpcEGuard;
}

int addon_guard(const Ean &e, int pos, bool forward)
{
    // The guard is bar, space and a two-module bar; the gap before it must be wider than all three.
    const int f = forward ? e.w(pos + 1) + e.w(pos + 2) : e.w(pos + 2) + e.w(pos + 1);
    const int d = forward ? e.w(pos + 2) + e.w(pos + 3) : e.w(pos + 1) + e.w(pos);
    const int gap = forward ? e.w(pos) : e.w(pos + 3);
    const int M = e.module(forward ? pos + 4 : pos - 4);
    return M < f && f < 3 * M && 2 * M < d && d < 4 * M && gap > f + d ? kEanAddonGuard : -1;
}

int delimiter(const Ean &e, int pos)
{
    const int t2 = 2 * (e.w(pos) + e.w(pos + 1));
    const int m1 = e.module(pos + 2), m2 = e.module(pos - 4);
    return 3 * m1 < t2 && t2 < 5 * m1 && 3 * m2 < t2 && t2 < 5 * m2 ? kEanDelimiter : -1;
}

// A quiet zone of `modules` modules of X (the character at `ref` over 7) in `mode`; mode 1 against
// the two elements at `neighbours`; mode 0 always passes.
bool quiet_zone(const Ean &e, int pos, int ref, int neighbours, int modules, int mode)
{
    const int w = e.w(pos);
    if (w >= e.ctx.settings.timeout() || mode == 0)
        return true;
    const int X = e.module(ref);
    switch (mode) {
    case 1: return w >= e.sum(neighbours, 2);
    case 2: return w >= modules * X / 2;
    default: return w >= modules * X;
    }
}

// The bars' print-gain bias from two guard (or delimiter) elements on either side of a run of
// characters, in sixteenths of a module: 32 (a + b - c - d) / (a + b + c + d).
int gain_bias(const Ean &e, int a, int b, int c, int d)
{
    const int s = e.w(a) + e.w(b) + e.w(c) + e.w(d);
    return s ? 32 * (e.w(a) + e.w(b) - e.w(c) - e.w(d)) / s : 0;
}

// n characters from q: each against the module of the one before (the guard's for the first);
// stored first to last, or last to first in direction 2. Answers the position after them.
int decode_half(const Ean &e, int q, int direction, bool right, int n, int32_t *out)
{
    int bias = gain_bias(e, q - 2, q + 4 * n, q - 1, q + 4 * n + 1);
    if (right)
        bias = -bias;
    int r = (e.w(q - 2) + e.w(q - 1)) / 2;
    int u = r;
    int last = 0;
    for (int i = 0; i < n; ++i, q += 4) {
        u = e.module(q);
        const int v = differ(u, r, 1.5) ? -1 : ean_decode_char(e.ctx, q, direction, right, bias);
        last = direction == 1 ? i : n - 1 - i;
        out[last] = v;
        r = u;
    }
    if (differ((e.w(q) + e.w(q + 1)) / 2, u, 1.5))
        out[last] = -1;
    return q;
}

bool any_unread(const IntVector &v)
{
    return std::find(v.items.begin(), v.items.end(), -1) != v.items.end();
}

int set_of(int32_t v)
{
    return v & 0x30;
}

// ---- Add-ons ----

// ISO/IEC 15420: an add-on stands 7 to 12 modules after its main symbol, with a quiet zone of 5
// modules beyond it. The gap element `gap` in modules of the character at `ref` (seven modules
// edge to similar edge, whatever the print gain) within a module and a half of the standard's
// range: print gain narrows it, and a bar that spread into it (a streak beside the add-on guard)
// leaves 6 modules of a 7-module gap.
bool addon_gap(const Ean &e, int gap, int ref)
{
    const int64_t g = 7 * int64_t(e.w(gap)), S = e.sum(ref, 4);
    return 11 * S <= 2 * g && 2 * g <= 27 * S;
}

// The quiet zone beyond an add-on: at least 4.5 modules of the character at `ref`, more than any
// space inside a character (4 modules). Bars that go on are the start of another symbol, not the
// end of an add-on.
bool addon_zone(const Ean &e, int zone, int ref)
{
    const int w = e.w(zone);
    return w >= e.ctx.settings.timeout() || 14 * int64_t(w) >= 9 * int64_t(e.sum(ref, 4));
}

// Drops an add-on from the vector: the main symbol's entries stay.
void drop_addon(IntVector &v, int main_count)
{
    v.items.resize(static_cast<std::size_t>(main_count));
}

bool addon_length_accepted(const Ean &e, int digits)
{
    if ((e.flags & kEanAnyAddonLength) == 0 && digits != 2 && digits != 5)
        return false;
    return !(digits == 2 && (e.flags & kEanNoAddon2)) && !(digits == 5 && (e.flags & kEanNoAddon5));
}

// The add-on after a main symbol that ended at the gap `a`; answers the position after it, or -1
// (and the vector as it was) when there is none.
int addon_forward(const Ean &e, IntVector &v, int a, int last_main_char)
{
    const int main_count = v.count();
    if (e.left(a) < 8 || addon_guard(e, a, true) < 0 || !addon_gap(e, a, last_main_char))
        return -1;
    v.items.resize(15, kEanFiller);
    v.items.push_back(kEanAddonGuard);
    const int bias = gain_bias(e, a + 2, a + 8, a + 1, a + 9);
    int q = a + 4;
    int d = ean_decode_char(e.ctx, q, 1, false, bias);
    if ((d < 0 && e.struc.give_up) || differ(e.sum(q, 4), e.sum(last_main_char, 4), 2.5)) {
        drop_addon(v, main_count);
        return -1;
    }
    v.items.push_back(d);
    int digits = 1;
    int previous = e.sum(q, 4);
    q += 4;
    while (e.left(q) > 5 && digits < 5) {
        const int dl = delimiter(e, q);
        const int next = q + 2;
        d = ean_decode_char(e.ctx, next, 1, false, bias);
        if (differ(e.sum(next, 4), previous, 1.2))
            break;
        if (e.struc.give_up && (dl < 0 || d < 0)) {
            if (digits == 1) {
                drop_addon(v, main_count);
                return -1;
            }
            break;
        }
        v.items.push_back(dl);
        v.items.push_back(d);
        ++digits;
        previous = e.sum(next, 4);
        q = next + 4;
    }
    if (!e.struc.end_at_stop && digits != 5 && digits > 2) {
        v.items.resize(16 + 2 * 2 - 1);
        digits = 2;
        q = a + 4 + 4 + 2 + 4;
    }
    if (!quiet_zone(e, q, q - 4, q - 2, 5, e.struc.trailing_mode) || !addon_zone(e, q, q - 4) ||
        !addon_length_accepted(e, digits)) {
        drop_addon(v, main_count);
        return -1;
    }
    return q;
}

// The add-on in front of a main symbol read backwards (in ring order before it), from the quiet
// zone p; `digits` 2 or 5, `main_first` the ring position of the main symbol's first character.
bool addon_backward(const Ean &e, IntVector &v, int p, int digits, int main_first)
{
    v.items.resize(15, kEanFiller);
    v.items.resize(static_cast<std::size_t>(16 + 2 * digits - 1), kEanFiller);
    // Read backwards, a character's second and fourth elements are its spaces: the correction of
    // their widths takes the bars over the spaces of the delimiter and guard elements beside the
    // digits, as the main symbol's halves read backwards do.
    const int bias = digits == 2 ? gain_bias(e, p + 5, p + 13, p + 6, p + 12) : gain_bias(e, p + 5, p + 11, p + 6, p + 12);
    int previous = e.sum(main_first, 4);
    bool widths_ok = true;
    auto digit = [&](int pos, int index) {
        v.items[static_cast<std::size_t>(index)] = ean_decode_char(e.ctx, pos, 2, false, bias);
        const int width = e.sum(pos, 4);
        widths_ok = widths_ok && !differ(width, previous, 1.2);
        previous = width;
    };
    const int last = 16 + 2 * digits - 2;
    for (int k = 0; k < digits - 1; ++k) {
        digit(p + 1 + 6 * k, last - 2 * k);
        v.items[static_cast<std::size_t>(last - 1 - 2 * k)] = delimiter(e, p + 5 + 6 * k);
    }
    digit(p + 1 + 6 * (digits - 1), 16);
    const int guard = p + 6 * digits - 1;
    v.items[15] = addon_guard(e, guard, false);
    // The guard and the gap together are within 2.5 of the last digit.
    widths_ok = widths_ok && !differ(e.sum(guard, 4), previous, 2.5);
    // In ring order the add-on's quiet zone comes first and the gap before the main symbol last.
    const bool placed = addon_zone(e, p, p + 1) && addon_gap(e, guard + 3, main_first);
    return widths_ok && placed && !(e.struc.give_up && any_unread(v));
}

// ---- Main symbols ----

// EAN-13 (n = 6) or EAN-8 (n = 4) at p in either reading direction: the vector gets guard, left
// digits, centre, right digits, right guard in the symbol's order. Answers the gap after it, or -1.
int decode_main(Ean &e, IntVector &v, int p, int n)
{
    v.items.assign(static_cast<std::size_t>(2 * n + 3), 0);
    v.items[0] = start_guard(e, p, 1);
    int32_t *digits_left = v.items.data() + 1;
    int32_t *digits_right = v.items.data() + n + 2;
    const int centre = decode_half(e, p + 4, 1, false, n, digits_left);
    v.items[static_cast<std::size_t>(n + 1)] = centre_guard(e, centre);
    const int right_end = decode_half(e, centre + 5, 1, true, n, digits_right);
    v.items[static_cast<std::size_t>(2 * n + 2)] = end_guard(e, right_end, 1);
    if (e.struc.give_up && any_unread(v))
        return -1;
    // A first digit without set A was read from the symbol's right end.
    const bool backwards = (digits_left[0] & kEanSetABit) == 0;
    if (backwards) {
        std::vector<int32_t> all(digits_left, digits_left + n);
        all.insert(all.end(), digits_right, digits_right + n);
        std::reverse(all.begin(), all.end());
        for (int32_t &d : all)
            if (d != -1)
                d ^= 0x30;
        std::copy(all.begin(), all.begin() + n, digits_left);
        std::copy(all.begin() + n, all.end(), digits_right);
    }
    e.direction = backwards ? 2 : 1;
    if (e.struc.structure) {
        for (int i = 0; i < n; ++i) {
            const int32_t l = digits_left[i], r = digits_right[i];
            const bool ok = n == 6 ? (l & 0x20) == 0 && set_of(r) == 0x30 : set_of(l) == kEanSetABit && set_of(r) == 0x30;
            if (!ok)
                return -1;
        }
    }
    return right_end + 3;
}

// UPC-E digits pass the structure test: no wrong-parity digit and a parity pattern of UPC-E.
bool upce_structure(const int32_t *d)
{
    for (int i = 0; i < 6; ++i)
        if (d[i] & 0x20)
            return false;
    return ean_upce_check_digit(d + 1, (d[0] & kEanSetABit) ? 1 : 0) >= 0;
}

int decode_upce_forward(Ean &e, IntVector &v, int p)
{
    v.items.assign(8, 0);
    v.items[0] = start_guard(e, p, 1);
    const int after = decode_half(e, p + 4, 1, false, 6, v.items.data() + 1);
    v.items[7] = upce_guard(e, after, 1);
    if ((e.struc.give_up && any_unread(v)) || (e.struc.structure && !upce_structure(v.items.data() + 1)))
        return -1;
    e.direction = 1;
    return after + 6;
}

int decode_upce_backward(Ean &e, IntVector &v, int p)
{
    v.items.assign(8, 0);
    v.items[7] = upce_guard(e, p, 2);
    decode_half(e, p + 7, 2, false, 6, v.items.data() + 1);
    v.items[0] = start_guard(e, p + 31, 2);
    if ((e.struc.give_up && any_unread(v)) || (e.struc.structure && !upce_structure(v.items.data() + 1)))
        return -1;
    const int mode = e.struc.trailing_mode == 0 ? 1 : e.struc.trailing_mode;
    if (!quiet_zone(e, p + 34, p + 27, p + 32, 9, mode))
        return -1;
    e.direction = 2;
    return p + 34;
}

// A main symbol read forward with the add-on that may follow it, or the quiet zone after it.
int with_addon_or_zone(Ean &e, IntVector &v, int end, int last_char, int modules, int mode, bool look)
{
    if (look) {
        const int after = addon_forward(e, v, end, last_char);
        if (after >= 0)
            return after;
    }
    return quiet_zone(e, end, last_char, end - 2, modules, mode) ? end : -1;
}

int decode_ean13(Ean &e, IntVector &v, int p)
{
    const int end = decode_main(e, v, p, 6);
    if (end < 0)
        return -1;
    const bool forward = e.direction == 1;
    return with_addon_or_zone(e, v, end, end - 7, forward ? 7 : 11, e.struc.trailing_mode, forward);
}

int decode_ean8(Ean &e, IntVector &v, int p)
{
    const int end = decode_main(e, v, p, 4);
    if (end < 0)
        return -1;
    const bool look = (e.flags & kEanEan8Addons) && e.direction == 1;
    return with_addon_or_zone(e, v, end, end - 7, 7, e.struc.trailing_mode, look);
}

int decode_upce(Ean &e, IntVector &v, int p)
{
    const int end = decode_upce_forward(e, v, p);
    if (end < 0)
        return -1;
    const int mode = e.struc.trailing_mode == 0 ? 1 : e.struc.trailing_mode;
    return with_addon_or_zone(e, v, end, end - 10, 7, mode, true);
}

// A main symbol read backwards behind a 2- or 5-digit add-on (in ring order the add-on comes first).
enum class Main { Ean13, Ean8, UpcE };

int decode_behind_addon(Ean &e, IntVector &v, int p, Main kind, int digits)
{
    if (kind == Main::Ean8 ? (e.flags & kEanEan8Addons) == 0
                           : (e.flags & (digits == 2 ? kEanNoAddon2 : kEanNoAddon5)) != 0)
        return -1;
    const int m = p + (digits == 2 ? 14 : 32);
    int end = -1;
    int main_first = m + 4;
    switch (kind) {
    case Main::Ean13: end = decode_ean13(e, v, m); break;
    case Main::Ean8: end = decode_ean8(e, v, m); break;
    case Main::UpcE:
        end = decode_upce_backward(e, v, m);
        main_first = m + 7;
        break;
    }
    if (end < 0 || e.direction != 2)
        return -1;
    return addon_backward(e, v, p, digits, main_first) ? end : -1;
}

// ---- Start search ----

int forward_candidates(const Ean &e, int p, int quiet_mode, int strict, int follow)
{
    if (!quiet_zone(e, p, p + 4, p + 1, 7, quiet_mode))
        return 0;
    if (strict >= 2 && start_guard(e, p, 1) < 0)
        return 0;
    int q = strict != 0 ? p + 4 : p;
    if (follow <= 1) {
        if (follow == 1 && ean_decode_char(e.ctx, q, 1, false, 0) < 0)
            return 0;
        return kFwdEan13 | kFwdUpcE;
    }
    int first_set = -1;
    bool b_then_a = false, a_then_b = false;
    for (int k = 0; k < follow; ++k, q += 4) {
        const int v = ean_decode_char(e.ctx, q, 1, false, 0);
        if (v < 0)
            return 0;
        const int set = v & kEanSetABit;
        if (k == 0)
            first_set = set;
        else if (set != first_set)
            (first_set == 0 ? b_then_a : a_then_b) = true;
    }
    if (b_then_a)
        return kFwdUpcE;
    if (a_then_b)
        return kFwdUpcE | 0x04;
    return follow <= 3 ? kFwdEan13 | kFwdUpcE : kFwdEan8;
}

int addon_candidates(const Ean &e, int p, int quiet_mode, int follow)
{
    if (!quiet_zone(e, p, p + 1, p + 1, 5, quiet_mode))
        return 0;
    int bits = kBwdUpcE2 | kBwdEan2 | kBwd5;
    if (follow == 0)
        return bits;
    for (int i = 0; i < follow && bits != 0; ++i) {
        const int slot = p + 1 + 6 * i;
        if (i <= 1 || (bits & kBwd5)) {
            if (ean_decode_char(e.ctx, slot, 2, false, 0) < 0)
                bits = i <= 1 ? 0 : bits & ~kBwd5;
        }
        if (bits != 0 && i <= 2 && delimiter(e, slot + 4) < 0)
            bits = i == 0 ? 0 : bits & ~kBwd5;
        if (i == 2 && (bits & (kBwdUpcE2 | kBwdEan2))) {
            if (addon_guard(e, slot - 2, false) < 0) {
                bits &= ~(kBwdUpcE2 | kBwdEan2);
            } else {
                if (upce_guard(e, slot + 1, 2) < 0)
                    bits &= ~kBwdUpcE2;
                if (end_guard(e, slot + 1, 2) < 0)
                    bits &= ~kBwdEan2;
            }
        }
        if (i == 3) {
            // The main symbol's first digit: after the UPC-E guard, or after the right guard.
            if ((bits & kBwdUpcE2) && ean_decode_char(e.ctx, slot + 2, 2, true, 0) < 0)
                bits &= ~kBwdUpcE2;
            if ((bits & kBwdEan2) && ean_decode_char(e.ctx, slot - 1, 2, true, 0) < 0)
                bits &= ~kBwdEan2;
        }
    }
    return bits;
}

int upce_backward_candidate(const Ean &e, int p, int quiet_mode, int strict, int follow)
{
    if (!quiet_zone(e, p, p + 7, p + 1, 7, quiet_mode == 0 ? 1 : quiet_mode))
        return 0;
    if (strict >= 2 && upce_guard(e, p, 2) < 0)
        return 0;
    int q = strict != 0 ? p + 7 : p;
    for (int k = 0; k < follow; ++k, q += 4)
        if (ean_decode_char(e.ctx, q, 1, false, 0) < 0)
            return 0;
    return kBwdUpcE;
}

} // namespace

int32_t ean_char_from_edges(int t1, int t2, int bar_sixteenths)
{
    if (t1 < 2 || t1 > 5 || t2 < 2 || t2 > 5)
        return -1;
    const int B = bar_sixteenths;
    int d = 5;
    if (t2 == 2 || t2 == 5) {
        d = std::array<int, 4>{6, 0, 4, 3}[static_cast<std::size_t>(t1 - 2)];
    } else if (t1 == 2) {
        d = 9;
    } else if (t1 == 3) {
        if (t2 == 3 && B > 48)
            return 2;
        if (t2 == 4 && B <= 64)
            return 0x12;
        d = 8;
    } else if (t1 == 4) {
        if (t2 == 3 && B > 64)
            return 0x17;
        if (t2 == 4 && B <= 48)
            return 7;
        d = 1;
    }
    // Set A (odd parity) when the distances add up to an odd number of modules.
    return d | ((t1 + t2) % 2 == 1 ? kEanSetABit : 0);
}

int ean_decode_char(const Context &ctx, int pos, int direction, bool right_half, int bias)
{
    const ElementRing &ring = ctx.ring;
    std::array<int, 4> c{};
    for (int i = 0; i < 4; ++i)
        c[static_cast<std::size_t>(i)] = ring.width(right_half ? pos + 3 - i : pos + i);
    const int S = c[0] + c[1] + c[2] + c[3];
    if (S <= 6)
        return -1;
    const int M = S / 7;
    // Edge-to-similar-edge distances to the nearest whole module.
    const int T1 = (2 * (c[1] + c[2]) / M + 1) / 2;
    const int T2 = (2 * (c[2] + c[3]) / M + 1) / 2;
    // 1/7 and 2/8 share their edge distances: their bars (in sixteenths of a module, corrected for
    // print gain) tell them apart.
    int value = ean_char_from_edges(T1, T2, bias + 16 * c[3] / M + 16 * c[1] / M);
    if (value < 0)
        return -1;
    if (right_half)
        value ^= 0x30;
    if (direction == 2)
        value ^= kEanSetABit;
    return static_cast<int8_t>(value);
}

int ean_find_start(const Context &ctx, int p, uint32_t start_word, const SymbologyDescriptor &)
{
    const Ean e{ctx, ctx.ring, ctx.ring.newest(), StrucWord(0), ctx.settings.symbology(kEanUpc).flags};
    const StartWord sw(start_word);
    return forward_candidates(e, p, sw.quiet_mode, sw.strict, sw.follow) | addon_candidates(e, p, sw.quiet_mode, sw.follow) |
           upce_backward_candidate(e, p, sw.quiet_mode, sw.strict, sw.follow);
}

int ean_decode_chars(Context &ctx, IntVector &v, int p, int newest, int candidates, uint32_t struc)
{
    Ean e{ctx, ctx.ring, newest, StrucWord(struc), ctx.settings.symbology(kEanUpc).flags};
    const int g = ring_distance(newest, p);
    if (g <= 32)
        return p;
    auto right_guard = [&](int pos, bool upce) {
        // struc[2] (a stop last) is, for EAN/UPC, the right guard.
        if (!e.struc.stop_last)
            return true;
        return upce ? upce_guard(e, pos, 1) >= 0 : end_guard(e, pos, 1) >= 0;
    };
    auto centre = [&](int pos) { return centre_guard(e, pos) >= 0; };
    struct Layout {
        int needs;
        int min_g;
        int centre_at; // 0: none
        int guard_at;
        bool upce_guard;
        int (*decode)(Ean &, IntVector &, int);
    };
    static constexpr auto ean13_5 = [](Ean &x, IntVector &y, int q) { return decode_behind_addon(x, y, q, Main::Ean13, 5); };
    static constexpr auto ean8_5 = [](Ean &x, IntVector &y, int q) { return decode_behind_addon(x, y, q, Main::Ean8, 5); };
    static constexpr auto ean13_2 = [](Ean &x, IntVector &y, int q) { return decode_behind_addon(x, y, q, Main::Ean13, 2); };
    static constexpr auto upce_5 = [](Ean &x, IntVector &y, int q) { return decode_behind_addon(x, y, q, Main::UpcE, 5); };
    static constexpr auto ean8_2 = [](Ean &x, IntVector &y, int q) { return decode_behind_addon(x, y, q, Main::Ean8, 2); };
    static constexpr auto upce_2 = [](Ean &x, IntVector &y, int q) { return decode_behind_addon(x, y, q, Main::UpcE, 2); };
    static constexpr std::array<Layout, 10> kLayouts{{
        {kBwd5, 90, 60, 89, false, ean13_5},
        {kBwd5, 74, 52, 73, false, ean8_5},
        {kBwdEan2, 72, 42, 71, false, ean13_2},
        {kBwd5, 64, 0, 63, false, upce_5},
        {kFwdEan13, 58, 28, 57, false, decode_ean13},
        {kBwdEan2, 56, 34, 55, false, ean8_2},
        {kBwdUpcE2, 46, 0, 45, false, upce_2},
        {kFwdEan8, 42, 20, 41, false, decode_ean8},
        {kFwdUpcE, 0, 0, 28, true, decode_upce},
        {kBwdUpcE, 0, 0, 31, false, decode_upce_backward},
    }};
    bool tried = false;
    for (const Layout &l : kLayouts) {
        if ((candidates & l.needs) == 0 || g <= l.min_g)
            continue;
        if ((l.centre_at && !centre(p + l.centre_at)) || !right_guard(p + l.guard_at, l.upce_guard))
            continue;
        tried = true;
        const int end = l.decode(e, v, p);
        if (end >= 0) {
            v.flags = static_cast<uint32_t>(ring_distance(end, p));
            ctx.decoder.current_start_code = e.direction;
            return ring_wrap(end);
        }
    }
    if (tried)
        v.items.clear();
    return p;
}

} // namespace hbx::linear
