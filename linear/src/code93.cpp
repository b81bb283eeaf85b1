#include "code93.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "context.h"
#include "profile_utils.h"
#include "scan_flags.h"
#include "width_measures.h"

namespace hbx::linear {

namespace {

// The bar and space widths of every character of the symbology (value order: digits, letters,
// "-. $/+%", the four shifts, start/stop), and the stop with its termination bar read from its end.
constexpr std::array<std::string_view, 49> kWidths{
    "131112", "111213", "111312", "111411", "121113", "121212", "121311", "111114", "131211", "141111",
    "211113", "211212", "211311", "221112", "221211", "231111", "112113", "112212", "112311", "122112",
    "132111", "111123", "111222", "111321", "121122", "131121", "212112", "212211", "211122", "211221",
    "221121", "222111", "112122", "112221", "122121", "123111", "121131", "311112", "311211", "321111",
    "112131", "113121", "211131", "121221", "312111", "311121", "122211", "111141", "114111",
};

// Four edge-to-similar-edge distances, one per nibble, the first highest.
constexpr int32_t key_of(std::string_view w)
{
    int32_t key = 0;
    for (std::size_t i = 0; i < 4; ++i)
        key = key << 4 | ((w[i] - '0') + (w[i + 1] - '0'));
    return key;
}

// Modules as bits, bars 0 and spaces 1, the first module highest; the stop gets its termination bar.
constexpr uint32_t modules_of(std::string_view w, bool with_bar)
{
    uint32_t bits = 0;
    for (std::size_t i = 0; i < w.size(); ++i)
        for (int m = 0; m < w[i] - '0'; ++m)
            bits = bits << 1 | (i % 2 == 0 ? 0u : 1u);
    return with_bar ? bits << 1 : bits;
}

using KeyTable = std::array<std::pair<int32_t, int32_t>, 49>;

constexpr KeyTable make_keys()
{
    KeyTable t{};
    for (std::size_t v = 0; v < t.size(); ++v)
        t[v] = {key_of(kWidths[v]), static_cast<int32_t>(v)};
    // The value 48 is the stop's termination bar and last five elements, read backwards.
    t[48].first = 0x2552;
    std::sort(t.begin(), t.end());
    return t;
}

constexpr KeyTable kByKey = make_keys();

int32_t value_of_key(int32_t key)
{
    const auto *hit = find_pair(key & 0xFFFF, kByKey);
    return hit ? hit->second : -1;
}

// The full-ASCII byte of a percent shift before each letter A..Z. The symbology's own full-ASCII
// table gives the grave accent for "%W".
constexpr std::array<uint8_t, 26> kPercentShift{27, 28, 29, 30, 31, 59, 60, 61, 62, 63, 91, 92, 93,
                                                94, 95, 123, 124, 125, 126, 127, 0, 64, 96, 127, 127, 127};

constexpr int32_t kDollarShift = 43, kPercentShiftChar = 44, kSlashShift = 45, kPlusShift = 46;

bool is_start_stop(int32_t c)
{
    return c == kCode93Start || c == kCode93Stop;
}

// A quiet zone of 5 (mode 2) or 10 (mode 3) modules of the character at `ref`.
bool zone_passes(const Context &ctx, int at, int ref, int mode)
{
    const int w = ctx.ring.width(at);
    if (w >= ctx.settings.timeout() || mode < 2)
        return true;
    const int module = ctx.ring.width_sum(ref, 6) / 9;
    return w >= (mode == 2 ? 5 : 10) * module;
}

} // namespace

int code93_decode_char(const Context &ctx, int pos, bool forward)
{
    const ElementRing &ring = ctx.ring;
    const int S = ring.width_sum(pos, 6);
    if (S <= 8)
        return -1;
    const int u = S / 9, h = S / 6;
    int32_t key = 0;
    for (int i = 0; i < 4; ++i) {
        const int a = forward ? pos + i : pos + 5 - i;
        const int pair = ring.width(a) + ring.width(forward ? a + 1 : a - 1);
        key = key << 4 | ((pair - h) / u + 2);
    }
    return value_of_key(key);
}

int code93_find_start(const Context &ctx, int p, uint32_t start_word, const SymbologyDescriptor &)
{
    const StartWord sw(start_word);
    if (!zone_passes(ctx, p, p + 1, sw.quiet_mode))
        return 0;
    bool forward = true;
    int first = p + 7;
    if (sw.strict == 0) {
        first = p + 1;
    } else if (sw.strict >= 2) {
        const int c = code93_decode_char(ctx, p + 1, true);
        if (c == kCode93Stop) {
            forward = false;
            first = p + 8;
        } else if (c == -1 || (c != kCode93Start && sw.strict == 3)) {
            return 0;
        }
    }
    for (int k = 0; k < sw.follow; ++k)
        if (code93_decode_char(ctx, first + 6 * k, forward) < 0)
            return 0;
    return forward ? 1 : 2;
}

int code93_decode_chars(Context &ctx, IntVector &chars, int p, int newest, int start_code, uint32_t struc)
{
    const bool forward = start_code == 1;
    const StrucWord sw(struc);
    auto finish = [&](int end) {
        if (!forward)
            std::reverse(chars.items.begin(), chars.items.end());
        return end;
    };
    int q = p + (forward ? 1 : 2);
    int c = code93_decode_char(ctx, q, forward);
    if (c == -1 && sw.give_up)
        return p;
    chars.items.push_back(!forward && c == kCode93Start ? kCode93Stop : c);
    bool ended = false;
    // Elements after the character at q up to the newest.
    while (ring_distance(newest, q) - 6 > (forward ? 6 : 5) && chars.count() < kCharCapacity) {
        q += 6;
        c = code93_decode_char(ctx, q, forward);
        if (c == -1 && sw.give_up)
            return finish(p);
        if (forward && c == kCode93Start)
            c = kCode93Stop;
        else if (!forward && c == kCode93Stop)
            c = kCode93Start;
        chars.items.push_back(c);
        if (sw.end_at_stop && is_start_stop(c)) {
            if (chars.count() < 5)
                return finish(p);
            ended = true;
            break;
        }
    }
    if (!ended && (chars.count() <= 4 || (sw.stop_last && !is_start_stop(chars.items.back()))))
        return finish(p);
    // Forward the stop is followed by its termination bar.
    const int zone = q + 6 + (forward && c == kCode93Stop ? 1 : 0);
    if (!zone_passes(ctx, zone, zone - 6, sw.trailing_mode))
        return finish(p);
    // Zones without a test of their own must still be wider than every element of the symbol's:
    // the runs of an ITF hold Code 93 frames whose two check characters agree by chance, between
    // wide spaces of the ITF.
    const bool leading = StartWord(ctx.settings.symbology(kCode93).start).quiet_mode < 2;
    const bool trailing = sw.trailing_mode < 2;
    return finish(ctx.ring.symbol_zones_clear(p, zone, leading, trailing, ctx.settings.timeout()) ? ring_wrap(zone)
                                                                                                  : p);
}

int code93_validate(const Context &, const IntVector &chars)
{
    const auto &v = chars.items;
    if (std::find(v.begin(), v.end(), -1) != v.end())
        return kBadChar;
    if (v.empty() || !is_start_stop(v.back()))
        return kNoStop;
    if (v.front() != kCode93Start)
        return kNoStart;
    if (v.size() <= 2)
        return kTooShort;
    for (std::size_t i = 1; i + 1 < v.size(); ++i)
        if (is_start_stop(v[i]))
            return kUnexpectedStartStop;
    if (v.size() == 3)
        return kTooShort;
    return kNoError;
}

int code93_to_data(const Context &, ByteVector &data, const IntVector &chars)
{
    data.bytes.clear();
    const int n = chars.count();
    if (n <= 4)
        return kNoError;
    static constexpr std::string_view kSymbols = "-. $/+%";
    // The data characters: without start, the two check characters and the stop.
    const int last = n - 4;
    int result = kNoError;
    for (int i = 1; i <= last; ++i) {
        const int32_t v = chars.items[static_cast<std::size_t>(i)];
        if (v >= 0 && v <= 9) {
            data.push(static_cast<uint8_t>('0' + v));
        } else if (v >= 10 && v <= 35) {
            data.push(static_cast<uint8_t>('A' + v - 10));
        } else if (v >= 36 && v <= 42) {
            data.push(static_cast<uint8_t>(kSymbols[static_cast<std::size_t>(v - 36)]));
        } else if (v >= kDollarShift && v <= kPlusShift) {
            const bool has_next = i < last;
            const int32_t x = has_next ? chars.items[static_cast<std::size_t>(++i)] : -1;
            if (x < 10 || x > 35) {
                // A shift without its letter is written by no Code 93 printer (an unread letter
                // is only a bad character).
                data.push(0xFF);
                if (!has_next || x != -1)
                    result = kNotAllowedChar;
                continue;
            }
            switch (v) {
            case kDollarShift: data.push(static_cast<uint8_t>(x - 9)); break;
            case kPercentShiftChar: data.push(kPercentShift[static_cast<std::size_t>(x - 10)]); break;
            case kSlashShift: data.push(static_cast<uint8_t>(x + 23)); break;
            default: data.push(static_cast<uint8_t>(x + 87)); break;
            }
        } else {
            data.push(0xFF);
        }
    }
    return result;
}

int code93_char_geometry(CharGeometryRecord &r, int32_t value)
{
    r = {};
    if (value < 0 || value > kCode93Stop)
        return 0;
    const bool stop = value == kCode93Stop;
    const int elements = stop ? 7 : 6;
    r.advance = r.elements = static_cast<uint16_t>(elements);
    r.modules = stop ? 10 : 9;
    r.pattern = modules_of(kWidths[static_cast<std::size_t>(stop ? kCode93Start : value)], stop);
    r.bar_modules = count_zero_bits(r.pattern, r.modules);
    return elements;
}

int code93_decodability(const Context &, DecodabilityList &list, IsoValues &iso, uint32_t)
{
    const int n = list.last_bar; // the trailing quiet zone
    const std::span<const BarRecord> bars(list.bars);
    int count = 0;
    float total = 0;
    auto measure = [&](int k) {
        DecodabilityRecord &r = list.records[static_cast<std::size_t>(count++)];
        r = {};
        EdgeLists lists;
        edge_distance_char(r, bars.subspan(static_cast<std::size_t>(k)), 4, 6, 9, false, lists,
                           [](std::span<const uint16_t> cls, float) {
                               int32_t key = 0;
                               for (uint16_t c : cls)
                                   key = key << 4 | c;
                               return value_of_key(key);
                           });
        r.decodability = r.total_width > 0
                             ? 18 * min_distance({lists.distances.data(), 4}, {lists.thresholds.data(), 6}) /
                                   r.total_width
                             : 0;
        total += r.total_width;
    };
    // Every character but the last while another character and the termination bar follow it.
    int k = 1;
    for (; n >= 9 && k + 6 < n - 6 && count < kDecodabilityCapacity - 1; k += 6)
        measure(k);
    measure(k);
    DecodabilityRecord &last = list.records[static_cast<std::size_t>(count - 1)];
    if (last.value == kCode93Start)
        last.value = kCode93Stop;
    const float bar = bars[static_cast<std::size_t>(std::min(k + 6, n))].width;
    last.total_width += bar;
    total += bar;
    iso.symbology_measures[3] += total;
    list.count = static_cast<uint16_t>(count);
    return count;
}

} // namespace hbx::linear
