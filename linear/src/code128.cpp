// Code 128 from the element ring: the character decision by edge-to-similar-edge distances, the
// start search in both reading directions, and the decoding of a symbol's characters.
#include "code128.h"

#include <algorithm>
#include <cstdlib>

#include "code128_tables.h"
#include "context.h"

namespace hbx::linear {

namespace {

constexpr bool keys_distinct()
{
    for (std::size_t i = 1; i < kCode128EdgeTable.size(); ++i)
        if (kCode128EdgeTable[i - 1].key >= kCode128EdgeTable[i].key)
            return false;
    return true;
}
static_assert(keys_distinct(), "every Code 128 character has edge distances of its own");

const SymbologySettings &settings_of(const Context &ctx)
{
    return ctx.settings.symbology(kCode128);
}

bool is_start(int v)
{
    return v >= kC128StartA && v <= kC128StartC;
}

bool is_start_or_stop(int v)
{
    return v >= kC128StartA && v <= kC128ReverseStop;
}

int six(const Context &ctx, int pos)
{
    return ctx.ring.width_sum(pos, 6);
}

// A width within 3/4 to 4/3 of the one before: neighbouring characters of one symbol.
bool width_follows(int previous, int width)
{
    return width >= previous * 3 / 4 && width <= previous * 4 / 3;
}

// The leading (or trailing) quiet zone against the timeout or, by the quiet-zone mode, against
// 5 or 10 modules of M. Modes 0 and 1 test nothing here: a narrow quiet zone is graded, not refused.
bool quiet_zone_passes(const Context &ctx, int width, int mode, int M)
{
    if (width >= ctx.settings.timeout())
        return true;
    switch (mode) {
    case 2: return width >= 5 * M;
    case 3: return width >= 10 * M;
    default: return true;
    }
}

// The vosel variant's start: 5 read start first, 6 read stop first, 0 none.
int find_vosel_start(const Context &ctx, int p, int quiet_mode, bool lenient)
{
    const ElementRing &ring = ctx.ring;
    const int qz = ring.width(p);
    // Forward: a narrow bar and a narrow space, then the characters.
    const int M = six(ctx, p + 3) / 11;
    auto narrow = [&](int w) { return 2 * w > M && 2 * w < 3 * M; };
    bool forward = narrow(ring.width(p + 1)) && narrow(ring.width(p + 2)) && quiet_zone_passes(ctx, qz, quiet_mode, M);
    // Reverse: the two-module stop bar first.
    const int Mr = six(ctx, p + 2) / 11;
    const int bar = ring.width(p + 1);
    bool reverse = 2 * bar > 3 * Mr && 2 * bar < 5 * Mr && quiet_zone_passes(ctx, qz, quiet_mode, Mr);

    int fw = 0, rw = 0;
    for (int k = 0; k < 3 && (forward || reverse); ++k) {
        if (forward) {
            const int q = p + 3 + 6 * k;
            const int w = six(ctx, q);
            forward = code128_decode_char(ctx, q, true, lenient) >= 0 && (k == 0 || width_follows(fw, w));
            fw = w;
        }
        if (reverse) {
            const int q = p + 2 + 6 * k;
            const int w = six(ctx, q);
            const int v = code128_decode_char(ctx, q, false, lenient);
            reverse = v >= 0 && v != kC128Stop && (k == 0 || width_follows(rw, w));
            rw = w;
        }
    }
    return forward ? kC128VoselForward : reverse ? kC128VoselReversed : 0;
}

} // namespace

int code128_decode_char(const Context &ctx, int pos, bool forward, bool lenient)
{
    const ElementRing &ring = ctx.ring;
    std::array<int, 6> e{};
    for (int i = 0; i < 6; ++i)
        e[static_cast<std::size_t>(i)] = ring.width(forward ? pos + i : pos + 5 - i);
    int S = 0;
    for (int w : e)
        S += w;
    if (S <= 10)
        return -1;
    const int M = S / 11;
    const int offset = S / 22 + S / 11; // one and a half modules
    int key = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const int t = (e[k] + e[k + 1] - offset) / M;
        if (t < 0 || t > 5)
            return -1;
        key = key * 8 + t + 2;
    }
    const auto it = std::lower_bound(kCode128EdgeTable.begin(), kCode128EdgeTable.end(), key,
                                     [](const Code128Edge &a, int k) { return a.key < k; });
    const bool found = it != kCode128EdgeTable.end() && it->key == key;
    const Code128Edge &entry = it != kCode128EdgeTable.end() ? *it : kCode128EdgeTable.back();
    const int bars = e[0] + e[2] + e[4];
    const bool bars_fit = std::abs(bars - entry.bar_modules * M) <= 7 * M / 4;
    if (found && bars_fit)
        return entry.value;
    // Lenient matching takes the nearest entry, but never for a start or stop.
    if (lenient && !is_start_or_stop(entry.value))
        return entry.value;
    return -1;
}

int code128_find_start(const Context &ctx, int p, uint32_t start_word, const SymbologyDescriptor &)
{
    const SymbologySettings &set = settings_of(ctx);
    const bool lenient = (set.flags & kC128Lenient) != 0;
    const StartWord sw(start_word);

    if (set.flags & kC128FindVosel) {
        if (const int code = find_vosel_start(ctx, p, sw.quiet_mode, lenient))
            return code;
    }
    if (!quiet_zone_passes(ctx, ctx.ring.width(p), sw.quiet_mode, six(ctx, p + 1) / 11))
        return 0;
    const int c = code128_decode_char(ctx, p + 1, true, lenient);
    if (c < 0 && sw.strict >= 2)
        return 0;
    bool forward = false, reverse = false;
    int q = sw.strict != 0 ? p + 7 : p + 1;
    if (is_start(c)) {
        forward = true;
    } else if (c == kC128ReverseStop) {
        if (sw.strict >= 2 && code128_decode_char(ctx, p + 2, false, lenient) != kC128Stop)
            return 0;
        reverse = true;
    } else if (c == kC128Stop && sw.strict >= 2) {
        return 0;
    } else {
        // A data character (or none) at the start: only the characters after it can tell the
        // reading direction; the strictest test wants a start or a reversed stop.
        if (sw.strict == 3)
            return 0;
        forward = reverse = true;
    }
    if (sw.follow == 0)
        return c < 0 ? 0 : forward ? kC128Forward : kC128Reversed;
    for (int k = 0; k < sw.follow; ++k, q += 6) {
        if (forward && code128_decode_char(ctx, q, true, lenient) < 0)
            forward = false;
        if (reverse && code128_decode_char(ctx, q + 1, false, lenient) < 0)
            reverse = false;
        if (!forward && !reverse)
            return 0;
    }
    return forward ? kC128Forward : kC128Reversed;
}

int code128_decode_chars(Context &ctx, IntVector &chars, int p, int newest, int code, uint32_t struc)
{
    const SymbologySettings &set = settings_of(ctx);
    const bool lenient = (set.flags & kC128Lenient) != 0;
    const StrucWord sw(struc);
    const bool forward = (code & 1) != 0;
    const bool vosel = code == kC128VoselForward || code == kC128VoselReversed;

    int q = 0;
    switch (code) {
    case kC128Forward: q = p + 1; break;
    case kC128Reversed: q = p + 2; break;
    case kC128VoselForward:
        chars.items.push_back(kC128VoselStart);
        q = p + 3;
        ctx.decoder.current_start_code = kC128Forward;
        break;
    case kC128VoselReversed:
        chars.items.push_back(kC128VoselStop);
        q = p + 2;
        ctx.decoder.current_start_code = kC128Reversed;
        break;
    default: return p;
    }
    // A symbol read stop first comes out in the symbol's own order, start first.
    auto finish = [&](int end) {
        if (code & 2)
            std::reverse(chars.items.begin(), chars.items.end());
        return end;
    };
    // A character needs its six elements between the quiet zone and the newest element.
    auto available = [&](int at) { return ring_distance(at, p) + 5 <= ring_distance(newest, p); };
    auto read = [&](int at) { return code128_decode_char(ctx, at, forward, lenient); };

    if (!available(q))
        return finish(p);
    int c = read(q);
    chars.items.push_back(c);
    if (sw.give_up && c < 0)
        return finish(p);
    int width = six(ctx, q);
    const int remaining_limit = forward ? 12 : code == kC128VoselReversed ? 13 : 11;
    for (;;) {
        if (chars.count() >= kCharCapacity || !available(q + 6))
            return finish(p);
        q += 6;
        c = read(q);
        if (vosel && c < 0) {
            // The vosel stop (or start) is no character: the one before was the last.
            if (chars.count() < 6)
                return finish(p);
            q -= 6;
            break;
        }
        chars.items.push_back(c);
        const int w = six(ctx, q);
        if (!width_follows(width, w) || (sw.give_up && c < 0))
            return finish(p);
        width = w;
        if ((sw.end_at_stop && is_start_or_stop(c)) || ring_distance(newest, q) <= remaining_limit)
            break;
    }
    const int last = chars.items.back();
    int end = 0;
    if (!vosel) {
        if (sw.stop_last && !is_start_or_stop(last))
            return finish(p);
        end = q + (forward ? 7 : 6);
    } else {
        if ((set.flags & kC128AcceptVosel) == 0)
            return finish(p);
        chars.items.push_back(forward ? kC128VoselStop : kC128VoselStart);
        end = q + (forward ? 7 : 8);
    }
    chars.flags = static_cast<uint32_t>(code);
    const int qz = ctx.ring.width(end);
    const int M = six(ctx, q) / 11;
    bool trailing = qz >= ctx.settings.timeout();
    switch (sw.trailing_mode) {
    case 0: trailing = true; break;
    case 1: trailing = trailing || qz >= ctx.ring.width_sum(end - 2, 2); break;
    case 2: trailing = trailing || qz >= 5 * M; break;
    default: trailing = trailing || qz >= 10 * M; break;
    }
    if (!trailing)
        return finish(p);
    return finish(ring_wrap(end));
}

} // namespace hbx::linear
