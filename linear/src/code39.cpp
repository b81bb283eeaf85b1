#include "code39.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "context.h"
#include "scan_flags.h"
#include "width_measures.h"

namespace hbx::linear {

namespace {

struct Code39Char {
    uint16_t pattern; // nine elements, a set bit for a wide one, the first element highest
    char c;
};

// ISO/IEC 16388 Table 1: the wide and narrow elements of each character (bar first).
constexpr std::array<Code39Char, 44> kCode39Patterns{{
    {0b000110100, '0'}, {0b100100001, '1'}, {0b001100001, '2'}, {0b101100000, '3'}, {0b000110001, '4'},
    {0b100110000, '5'}, {0b001110000, '6'}, {0b000100101, '7'}, {0b100100100, '8'}, {0b001100100, '9'},
    {0b100001001, 'A'}, {0b001001001, 'B'}, {0b101001000, 'C'}, {0b000011001, 'D'}, {0b100011000, 'E'},
    {0b001011000, 'F'}, {0b000001101, 'G'}, {0b100001100, 'H'}, {0b001001100, 'I'}, {0b000011100, 'J'},
    {0b100000011, 'K'}, {0b001000011, 'L'}, {0b101000010, 'M'}, {0b000010011, 'N'}, {0b100010010, 'O'},
    {0b001010010, 'P'}, {0b000000111, 'Q'}, {0b100000110, 'R'}, {0b001000110, 'S'}, {0b000010110, 'T'},
    {0b110000001, 'U'}, {0b011000001, 'V'}, {0b111000000, 'W'}, {0b010010001, 'X'}, {0b110010000, 'Y'},
    {0b011010000, 'Z'}, {0b010000101, '-'}, {0b110000100, '.'}, {0b011000100, ' '}, {0b010101000, '$'},
    {0b010100010, '/'}, {0b010001010, '+'}, {0b000101010, '%'}, {0b010010100, '*'},
}};

// The same characters keyed by their first eight elements, sorted, for the decision.
constexpr std::array<std::pair<int32_t, int32_t>, 44> kByFirstEight = [] {
    std::array<std::pair<int32_t, int32_t>, 44> t{};
    for (std::size_t i = 0; i < kCode39Patterns.size(); ++i)
        t[i] = {kCode39Patterns[i].pattern >> 1, kCode39Patterns[i].c};
    std::sort(t.begin(), t.end());
    return t;
}();

// The same keyed by all nine elements, for the geometry and the measures.
constexpr std::array<std::pair<int32_t, int32_t>, 44> kByPattern = [] {
    std::array<std::pair<int32_t, int32_t>, 44> t{};
    for (std::size_t i = 0; i < kCode39Patterns.size(); ++i)
        t[i] = {kCode39Patterns[i].pattern, kCode39Patterns[i].c};
    std::sort(t.begin(), t.end());
    return t;
}();

int pattern_of(int32_t c)
{
    for (const Code39Char &k : kCode39Patterns)
        if (k.c == c)
            return k.pattern;
    return -1;
}

bool is_stop(int32_t c, int32_t first)
{
    return c == '*' || (c == '$' && first == '$');
}

int nine(const Context &ctx, int pos)
{
    return ctx.ring.width_sum(pos, 9);
}

// The start's score in one direction: the first character, then the characters after it.
int start_score(const Context &ctx, int p, uint32_t start_word, bool forward)
{
    const StartWord sw(start_word);
    int q = p + 1;
    int score = 0;
    const int first_width = nine(ctx, q);
    if (sw.strict >= 2) {
        const int c = code39_decode_char(ctx, q, forward);
        if (c == '*')
            score = sw.strict == 2 ? 6 : 4;
        else if (c == '$')
            score = sw.strict == 2 ? 4 : 2;
        else if (sw.strict == 3 || c < 0)
            return 0;
        else
            score = c == '%' || c == 'P' ? 1 : 2; // the reversed readings of "$" and "*"
    }
    if (sw.strict != 0)
        q += 10;
    for (int k = 0; k < sw.follow; ++k, q += 10) {
        if (code39_decode_char(ctx, q, forward) < 0)
            continue;
        const int w = nine(ctx, q);
        if (2 * w < first_width || w > 2 * first_width)
            return 0;
        ++score;
    }
    return score;
}

// The quiet zone against the first character, unless it reached the timeout: 5 (mode 2) or 10
// (mode 3) narrow elements of about S9 / 16 each; without a test of its own (modes 0 and 1) wider
// than the character's elements, as the whole symbol's are once it is read.
bool leading_zone_passes(const Context &ctx, int p, int mode)
{
    const int width = ctx.ring.width(p);
    const int s9 = nine(ctx, p + 1);
    if (width >= ctx.settings.timeout())
        return true;
    if (mode == 2)
        return width >= 5 * (s9 / 16);
    if (mode == 3)
        return width >= 5 * (s9 / 8);
    return ctx.ring.zone_clears(p, ctx.ring.widest(p + 1, 9), ctx.settings.timeout());
}

} // namespace

int code39_decode_char(const Context &ctx, int pos, bool forward)
{
    const ElementRing &ring = ctx.ring;
    std::array<int, 9> e{};
    for (int i = 0; i < 9; ++i)
        e[static_cast<std::size_t>(i)] = ring.width(forward ? pos + i : pos + 8 - i);
    int s9 = 0;
    for (int w : e)
        s9 += w;
    const int T = s9 / 8;
    if (T == 0)
        return -1;
    int key = 0, wide = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const bool w = e[i] > T;
        key = key << 1 | (w ? 1 : 0);
        wide += w ? 1 : 0;
    }
    // Odd parity: the ninth element is wide exactly when the first eight hold an even number.
    if ((e[8] > T) != (wide % 2 == 0))
        return -1;
    const auto *hit = find_pair(key, kByFirstEight);
    return hit ? hit->second : -1;
}

int code39_find_start(const Context &ctx, int p, uint32_t start_word, const SymbologyDescriptor &)
{
    if (!leading_zone_passes(ctx, p, StartWord(start_word).quiet_mode))
        return 0;
    const int forward = start_score(ctx, p, start_word, true);
    const int backward = start_score(ctx, p, start_word, false);
    if (forward == 0 && backward == 0)
        return 0;
    return backward > forward ? 2 : 1;
}

int code39_decode_chars(Context &ctx, IntVector &chars, int p, int newest, int code, uint32_t struc)
{
    const bool forward = code == 1;
    const StrucWord sw(struc);
    auto finish = [&](int end) {
        if (!forward)
            std::reverse(chars.items.begin(), chars.items.end());
        return end;
    };
    // A character needs its nine elements between the quiet zone and the newest element.
    auto available = [&](int at) { return ring_distance(at, p) + 8 <= ring_distance(newest, p); };

    int q = p + 1;
    if (!available(q))
        return p;
    chars.items.push_back(code39_decode_char(ctx, q, forward));
    const int32_t first = chars.items.front();
    int stop_at = -1;     // a stop found and remembered: its position
    int stop_count = 0;   // ... and the characters up to it
    for (;;) {
        if (ring_distance(newest, q) < 19 || chars.count() >= kCharCapacity)
            break;
        q += 10;
        const int c = code39_decode_char(ctx, q, forward);
        chars.items.push_back(c);
        if (c < 0) {
            if (stop_at >= 0) {
                chars.items.resize(static_cast<std::size_t>(stop_count));
                q = stop_at;
                break;
            }
            if (sw.give_up)
                return finish(p);
            continue;
        }
        if (is_stop(c, first) && chars.count() > 2) {
            if (sw.end_at_stop)
                break;
            stop_at = q;
            stop_count = chars.count();
        }
    }
    const int32_t last = chars.items.back();
    if (sw.stop_last && last != '*' && last != '$')
        return finish(p);
    const int end = q + 9;
    const int qz = ctx.ring.width(end);
    const int s9 = nine(ctx, q);
    bool passes = qz >= ctx.settings.timeout();
    switch (sw.trailing_mode) {
    case 0: passes = true; break;
    case 1: passes = passes || qz >= ctx.ring.width_sum(end - 2, 2); break;
    case 2: passes = passes || qz >= 5 * (s9 / 16); break;
    default: passes = passes || qz >= 5 * (s9 / 8); break;
    }
    // Code 39 carries no check character, and the pairs of an ITF symbol (five bars and five
    // spaces) read as its characters with their gaps: a leading zone without a test of its own
    // must still be wider than every element of the symbol's, which an element of the ITF is not.
    const bool leading = StartWord(ctx.settings.symbology(kCode39).start).quiet_mode < 2;
    passes = passes && ctx.ring.symbol_zones_clear(p, end, leading, false, ctx.settings.timeout());
    return finish(passes ? ring_wrap(end) : p);
}

int code39_validate(const Context &ctx, const IntVector &chars)
{
    const auto &v = chars.items;
    if (v.empty())
        return kNoDataChars;
    if (std::find(v.begin(), v.end(), -1) != v.end())
        return kBadChar;
    for (std::size_t i = 1; i + 1 < v.size(); ++i)
        if (v[i] == '*')
            return kUnexpectedStartStop;
    const bool tri_optic = (ctx.settings.symbology(kCode39).flags & kCode39TriOptic) != 0;
    const int32_t first = v.front();
    if (first == '*' || (tri_optic && first == '$'))
        return v.back() == first ? kNoError : kNoStop;
    return kNoStart;
}

int code39_to_data(const Context &, ByteVector &data, const IntVector &chars)
{
    const auto &v = chars.items;
    std::size_t from = 0, to = v.size();
    if (to > from && v[from] == '*')
        ++from;
    if (to > from && v[to - 1] == '*')
        --to;
    for (std::size_t i = from; i < to; ++i)
        data.push(static_cast<uint8_t>(v[i]));
    return kNoError;
}

int code39_char_geometry(CharGeometryRecord &r, int32_t value)
{
    r = {};
    const int pattern = pattern_of(value);
    if (pattern < 0)
        return 0;
    r.advance = 10;
    r.elements = 9;
    r.pattern = static_cast<uint32_t>(pattern);
    r.modules = 9;
    return 9;
}

int code39_decodability(const Context &, DecodabilityList &list, IsoValues &iso, uint32_t)
{
    const int n = list.last_bar;
    if (n < 12)
        return 0;
    const std::span<const BarRecord> bars(list.bars);
    WidthClasses scan{};
    int count = 0;
    std::vector<TwoWidthChar> chars;
    const auto decode = [](uint32_t pattern, const WidthClasses &) -> int32_t {
        if (std::popcount(pattern) != 3)
            return -1;
        const auto *hit = find_pair(static_cast<int32_t>(pattern), kByPattern);
        return hit ? hit->second : -1;
    };
    // A character is measured while its first element lies more than eight before the end.
    for (int k = 1; k < n - 8 && count < kDecodabilityCapacity; k += 10) {
        DecodabilityRecord &r = list.records[static_cast<std::size_t>(count++)];
        r = {};
        const TwoWidthChar &c = chars.emplace_back(TwoWidthChar{bars.subspan(static_cast<std::size_t>(k)), 9, 8.0f});
        two_width_char(r, scan, c.records, c.count, c.D, decode);
    }
    finish_two_width_scan(list, iso, scan, count);
    two_width_margins(list, iso, chars, decode);
    return count;
}

} // namespace hbx::linear
