#include "msi.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "check_chars.h"
#include "context.h"
#include "scan_flags.h"
#include "width_measures.h"

namespace hbx::linear {

namespace {

// A quiet zone against n digits of reference from `ref`: at least half (mode 2) or one (mode 3)
// digit pair of 3/4 of a digit's quarter; modes 0 and 1 test nothing.
bool zone_passes(const Context &ctx, int at, int ref, int n, int mode)
{
    const int w = ctx.ring.width(at);
    if (w >= ctx.settings.timeout() || mode < 2)
        return true;
    // A look-ahead of 0 would leave no reference digit: one digit serves.
    n = std::max(n, 1);
    const int t = 3 * (ctx.ring.width_sum(ref, 8 * n) / (4 * n));
    return mode == 2 ? w >= t / 2 : w >= t;
}

// The MOD 11 check digit of the digits at items 1 .. end - 1, weighted 2 to `top` repeating from
// the last one: the digit that makes the weighted sum a multiple of 11 (10 is printed "10"). -1 for
// a digit not read or above 9.
int mod11_digit(const std::vector<int32_t> &items, std::size_t end, int top)
{
    int sum = 0;
    int weight = 2;
    for (std::size_t i = end; i-- > 1;) {
        if (items[i] < 0 || items[i] > 9)
            return -1;
        sum = (sum + weight * items[i]) % 11;
        weight = weight == top ? 2 : weight + 1;
    }
    return (11 - sum) % 11;
}

// One way an MSI carries its check: a MOD 11 digit (weights up to `mod11_top`, 0 for none) followed
// by a modulo-10 digit over the data and the MOD 11 digit (`mod10`), either alone or both.
struct MsiLayout {
    int mod11_top = 0;
    bool mod10 = false;
};

// The digits before the stop the layout's checks take where they agree with the read: bit k set
// for k digits (one each, two for a MOD 11 of 10; a read ending in "10" may agree both ways).
unsigned agreeing_digits(const IntVector &chars, MsiLayout layout)
{
    const auto &v = chars.items;
    const std::size_t n = v.size();
    const std::size_t mod10_digits = layout.mod10 ? 1 : 0;
    if (layout.mod10 && msi_mod10(chars, ByteVector{}) != v[n - 2])
        return 0;
    if (layout.mod11_top == 0)
        return 1u << 1;
    // The MOD 11 digits end before the modulo-10 digit; at least one data digit stands before them.
    const std::size_t end = n - 1 - mod10_digits; // one past the MOD 11 digits
    unsigned counts = 0;
    if (end >= 3 && mod11_digit(v, end - 1, layout.mod11_top) == v[end - 1])
        counts |= 1u << (1 + mod10_digits);
    if (end >= 4 && v[end - 2] == 1 && v[end - 1] == 0 && mod11_digit(v, end - 2, layout.mod11_top) == 10)
        counts |= 1u << (2 + mod10_digits);
    return counts;
}

} // namespace

MsiCheck msi_check(const IntVector &chars, const SymbologySettings &settings)
{
    const auto &v = chars.items;
    const std::size_t n = v.size();
    const int mod10 = msi_mod10(chars, ByteVector{});
    const int read = n >= 2 ? v[n - 2] : -1;
    MsiCheck c{0, {static_cast<int16_t>(read), static_cast<int16_t>(mod10), 0}};
    if (n < 4 || read < 0)
        return c;
    // The checks the settings name are the ones the symbol carries: a one-bit change of a digit
    // that makes another check agree leaves a print of another MSI, which nothing on the lines
    // tells from it, and it must not be read. With no check named, a modulo-10 or a MOD 11 digit
    // weighted to 7 (weights up to 9 as well would let a quarter of the one-digit changes agree).
    const int m10 = settings.cdmthd[0], m11 = settings.cdmthd[1];
    std::vector<MsiLayout> layouts;
    if (m10 == 0 && m11 == 0)
        layouts = {{0, true}, {7, false}};
    else
        layouts = {{m11 == 0 ? 0 : m11 == 2 ? 9 : 7, m10 != 0}};
    unsigned counts = 0;
    int16_t last = 0;
    for (const MsiLayout &l : layouts)
        if (const unsigned d = agreeing_digits(chars, l)) {
            counts |= d;
            last = !l.mod10 && d == 1u << 2 ? 10 : static_cast<int16_t>(read);
        }
    // Which digits are data must be known: a guess between a check of 10 and data and a check
    // would give another message for some symbols.
    if (counts == 0 || (counts & (counts - 1)) != 0)
        return c;
    return {std::countr_zero(counts), {last, last, 0}};
}

int msi_bit(const Context &ctx, int pos, bool forward)
{
    const int bar = ctx.ring.width(forward ? pos : pos + 1);
    const int space = ctx.ring.width(forward ? pos + 1 : pos);
    const int a = (bar + space) / 2;
    if (bar < a && space > a)
        return 0;
    if (space < a && a < bar)
        return 1;
    return -1;
}

int msi_start_stop(const Context &ctx, int pos, bool forward)
{
    const bool stop = msi_bit(ctx, pos, true) == 0 && msi_bit(ctx, pos + 1, false) == 0;
    if (forward) {
        if (msi_bit(ctx, pos, true) == 1)
            return kMsiStart;
        return stop ? kMsiStop : -1;
    }
    if (stop)
        return kMsiStop;
    return msi_bit(ctx, pos, false) == 1 ? kMsiStart : -1;
}

int msi_digit(const Context &ctx, int pos, bool forward)
{
    const ElementRing &ring = ctx.ring;
    int X = 0, Y = ctx.settings.timeout();
    for (int i = 0; i < 8; i += 2) {
        const int pair = ring.width_sum(pos + i, 2);
        X = std::max(X, pair);
        Y = std::min(Y, pair);
    }
    // Pairs more than a quarter apart belong to no one digit.
    if (4 * Y < 3 * X)
        return -1;
    const int hx = X / 2, hy = Y / 2;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int at = pos + 2 * i;
        const int bar = ring.width(forward ? at : at + 1);
        const int space = ring.width(forward ? at + 1 : at);
        int bit;
        if (bar < hx && space > hy)
            bit = 0;
        else if (bar > hy && space < hx)
            bit = 1;
        else
            return -1;
        // Backwards the pairs come last first.
        value = forward ? value << 1 | bit : value | bit << i;
    }
    return value;
}

int msi_find_start(const Context &ctx, int p, uint32_t start_word, const SymbologyDescriptor &)
{
    if (ctx.ring.kind(p) != kLightEnded)
        return 0;
    const StartWord sw(start_word);
    bool forward = true;
    int first = p;
    if (sw.strict == 1) {
        first = p + 3;
    } else if (sw.strict >= 2) {
        const int ss = msi_start_stop(ctx, p + 1, true);
        if (ss == kMsiStart) {
            first = p + 3;
        } else if (ss == kMsiStop) {
            forward = false;
            first = p + 4;
        }
    }
    if (!zone_passes(ctx, p, first, sw.follow, sw.quiet_mode))
        return 0;
    for (int k = 0; k < sw.follow; ++k)
        if (msi_digit(ctx, first + 8 * k, forward) < 0)
            return 0;
    return forward ? 1 : 2;
}

int msi_decode_chars(Context &ctx, IntVector &chars, int p, int newest, int start_code, uint32_t struc)
{
    const bool forward = start_code == 1;
    const StrucWord sw(struc);
    const ElementRing &ring = ctx.ring;
    const int first = msi_start_stop(ctx, p + 1, forward);
    chars.items.push_back(first);
    if (first != (forward ? kMsiStart : kMsiStop))
        return p;
    // The end pattern: the stop (three elements) forward, the start (two) backwards.
    const int l = forward ? 3 : 2;
    int q = p + (forward ? 3 : 4);
    int previous = 0;
    while (ring_distance(newest, q) >= l) {
        if (ring_distance(newest, q) < l + 8) {
            const int end = msi_start_stop(ctx, q, forward);
            if ((end == -1 && sw.give_up) || (sw.stop_last && end != (forward ? kMsiStop : kMsiStart)))
                return p;
            chars.items.push_back(end);
            q += l;
            break;
        }
        if (chars.count() >= kCharCapacity)
            return p;
        const int d = msi_digit(ctx, q, forward);
        if ((d == -1 && sw.give_up) || (d > 9 && sw.structure))
            return p;
        const int width = ring.width_sum(q, 8);
        if (chars.count() > 2 && width_ratio_test(static_cast<uint16_t>(previous), static_cast<uint16_t>(width), 1.05) != 0)
            return p;
        previous = width;
        chars.items.push_back(d);
        q += 8;
    }
    if (chars.count() <= 3 || !zone_passes(ctx, q, q - (l + 8), 1, sw.trailing_mode))
        return p;
    if (!forward)
        std::reverse(chars.items.begin(), chars.items.end());
    return ring_wrap(q);
}

int msi_validate(const Context &, const IntVector &chars)
{
    const auto &v = chars.items;
    if (v.empty())
        return kNoDataChars;
    if (std::find(v.begin(), v.end(), -1) != v.end())
        return kBadChar;
    for (std::size_t i = 1; i + 1 < v.size(); ++i)
        if (v[i] > 9)
            return kNotAllowedChar;
    if (v.front() != kMsiStart)
        return kNoStart;
    if (v.back() != kMsiStop)
        return kNoStop;
    if (v.size() < 4)
        return kTooShort;
    return kNoError;
}

int msi_to_data(const Context &ctx, ByteVector &data, const IntVector &chars)
{
    data.bytes.clear();
    const int n = chars.count();
    // The check digits are not data; a read no check explains loses its last digit as well, and
    // has no message.
    const int last = n - 2 - std::max(msi_check(chars, ctx.settings.symbology(kMsi)).digits, 1);
    for (int i = 1; n > 3 && i <= last; ++i) {
        const int32_t v = chars.items[static_cast<std::size_t>(i)];
        data.push(v == -1 ? 0xFF : static_cast<uint8_t>((v & 15) | 0x30));
    }
    return kNoError;
}

int msi_char_geometry(CharGeometryRecord &r, int32_t value)
{
    r = {};
    int elements;
    uint32_t pattern = 0;
    if (value == kMsiStart) {
        elements = 2;
        pattern = 0b10;
    } else if (value == kMsiStop) {
        elements = 3;
        pattern = 0b010;
    } else if (value >= 0 && value <= 15) {
        elements = 8;
        for (int k = 3; k >= 0; --k)
            pattern = pattern << 2 | (((value >> k) & 1) != 0 ? 0b10u : 0b01u);
    } else {
        return 0;
    }
    r.advance = r.elements = static_cast<uint16_t>(elements);
    r.pattern = pattern;
    r.modules = static_cast<uint16_t>(elements);
    return elements;
}

int msi_decodability(const Context &, DecodabilityList &list, IsoValues &iso, uint32_t)
{
    const int n = list.last_bar; // the trailing quiet zone
    if (n <= 14)
        return 0;
    const std::span<const BarRecord> bars(list.bars);
    auto decode = [](uint32_t pattern, const WidthClasses &c) -> int32_t {
        if (c.wide_bars == 1 && c.narrow_bars == 0 && c.wide_spaces == 0 && c.narrow_spaces == 1 && pattern == 2)
            return kMsiStart;
        if (c.wide_bars == 0 && c.narrow_bars == 2 && c.wide_spaces == 1 && c.narrow_spaces == 0 && pattern == 2)
            return kMsiStop;
        if (c.wide_bars + c.narrow_bars != 4 || c.wide_spaces + c.narrow_spaces != 4)
            return -1;
        int value = 0;
        for (int k = 0; k < 4; ++k) {
            const uint32_t pair = (pattern >> (2 * k)) & 3u;
            if (pair != 1 && pair != 2)
                return -1;
            value |= (pair == 2 ? 1 : 0) << k;
        }
        return value < 10 ? value : -1;
    };
    WidthClasses scan{};
    int count = 0;
    auto next = [&]() -> DecodabilityRecord & {
        DecodabilityRecord &r = list.records[static_cast<std::size_t>(count++)];
        r = {};
        return r;
    };
    std::vector<TwoWidthChar> chars;
    const auto measure = [&](int first, int elements, float D) {
        const TwoWidthChar &c = chars.emplace_back(TwoWidthChar{bars.subspan(static_cast<std::size_t>(first)), elements, D});
        two_width_char(next(), scan, c.records, c.count, c.D, decode);
    };
    measure(1, 2, 2.0f);
    // Digits while one more digit and the stop fit before the trailing quiet zone.
    int k = 3;
    for (; k + 11 <= n && count < kDecodabilityCapacity - 1; k += 8)
        measure(k, 8, 8.0f);
    measure(k, 3, 8.0f / 3.0f);
    finish_two_width_scan(list, iso, scan, count);
    two_width_margins(list, iso, chars, decode);
    return count;
}

} // namespace hbx::linear
