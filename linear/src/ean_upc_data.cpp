// EAN/UPC characters as a symbol: validation, the message (the EAN-13 leading digit from the left
// half's parity, UPC-E expanded to 13 digits, the add-on after a space), the geometry of each
// character and the decodability of characters and guards.
#include "ean_upc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "context.h"
#include "ean_tables.h"
#include "profile_grading.h"
#include "scan_flags.h"
#include "width_measures.h"

namespace hbx::linear {

namespace {

// ISO/IEC 15420: the set A patterns of the digits, a set bit for a dark module, the first module
// highest.
constexpr std::array<uint32_t, 10> kSetA{0b0001101, 0b0011001, 0b0010011, 0b0111101, 0b0100011,
                                          0b0110001, 0b0101111, 0b0111011, 0b0110111, 0b0001011};

constexpr int kMainMax = 15;

int digit_of(int32_t v)
{
    return v & 0x0F;
}

bool bad_digit(int32_t v)
{
    return v > 0x3F || digit_of(v) > 9;
}

uint32_t mirror7(uint32_t p)
{
    uint32_t m = 0;
    for (int i = 0; i < 7; ++i)
        m |= ((p >> i) & 1u) << (6 - i);
    return m;
}

char ascii_digit(int32_t v)
{
    return v < 0 ? '\xff' : static_cast<char>('0' + digit_of(v));
}

// The ten digits of a UPC-E symbol's UPC-A form, with '?' where the digits cannot stand.
bool expand_upce(const std::array<int32_t, 6> &d, std::string &out)
{
    auto c = [&](int i) { return ascii_digit(d[static_cast<std::size_t>(i - 1)]); };
    const int last = d[5] < 0 ? -1 : digit_of(d[5]);
    bool valid = true;
    if (last >= 0 && last <= 2) {
        out = {c(1), c(2), c(6), '0', '0', '0', '0', c(3), c(4), c(5)};
    } else if (last == 3) {
        out = {c(1), c(2), c(3), '0', '0', '0', '0', '0', c(4), c(5)};
        if (d[2] >= 0 && digit_of(d[2]) <= 2) {
            out[7] = '?';
            valid = false;
        }
    } else if (last == 4) {
        out = {c(1), c(2), c(3), c(4), '0', '0', '0', '0', '0', c(5)};
        if (d[3] >= 0 && digit_of(d[3]) == 0) {
            out[3] = '?';
            valid = false;
        }
    } else {
        out = {c(1), c(2), c(3), c(4), c(5), '0', '0', '0', '0', c(6)};
        if (d[4] >= 0 && digit_of(d[4]) == 0) {
            out[4] = '?';
            valid = false;
        }
    }
    return valid;
}

} // namespace

int ean_upce_check_digit(const int32_t *digits, int number_system)
{
    uint32_t pattern = 0;
    for (int i = 0; i < 5; ++i)
        pattern = pattern << 1 | ((digits[i] & kEanSetABit) ? 1u : 0u);
    if (number_system == 1)
        pattern = ~pattern & 31u;
    return ean_parity_index(pattern);
}

int ean_validate(const Context &, const IntVector &chars)
{
    const auto &v = chars.items;
    const int n = chars.count();
    if (n == 0)
        return kEmpty;
    if (n < 8)
        return kTooShort;
    if (v[0] == -1)
        return kBadStart;
    if (v[0] != kEanGuard)
        return kNoStart;
    const int left = v[7] == kEanCentre || v[7] == kUpcEGuard ? 6 : 4;
    for (int i = 1; i <= left; ++i) {
        if (v[static_cast<std::size_t>(i)] == -1)
            return kBadChar;
        if (bad_digit(v[static_cast<std::size_t>(i)]))
            return kNotAllowedChar;
    }
    const int32_t after = v[static_cast<std::size_t>(left + 1)];
    if (after == kEanCentre) {
        const int right_end = 2 * left + 2;
        if (n <= right_end)
            return kNoStop;
        for (int i = left + 2; i < right_end; ++i) {
            const int32_t d = v[static_cast<std::size_t>(i)];
            if (d == -1)
                return kBadChar;
            if ((d & kEanSetABit) == 0)
                return kParity;
            if (bad_digit(d))
                return kNotAllowedChar;
        }
        const int32_t guard = v[static_cast<std::size_t>(right_end)];
        if (guard == -1)
            return kBadStop;
        if (guard != kEanRightGuard)
            return kNoStop;
    } else if (after != kUpcEGuard) {
        return kBadCentre;
    }
    if (n <= kMainMax)
        return kNoError;
    if (n != 19 && n != 25)
        return kAddonLength;
    if (v[15] == -1)
        return kBadStart;
    if (v[15] != kEanAddonGuard)
        return kAddonError;
    for (int i = 17; i < n; i += 2)
        if (v[static_cast<std::size_t>(i)] != kEanDelimiter)
            return kAddonError;
    for (int i = 16; i < n; i += 2) {
        if (v[static_cast<std::size_t>(i)] & 0x20)
            return kParity;
        if (bad_digit(v[static_cast<std::size_t>(i)]))
            return kNotAllowedChar;
    }
    return kNoError;
}

int ean_to_data(const Context &, ByteVector &data, const IntVector &chars)
{
    const auto &v = chars.items;
    const int n = chars.count();
    if (n < 8)
        return kTooShort;
    int result = kNoError;
    std::string text;
    if (v[7] == kEanCentre) {
        // The leading digit of EAN-13 from the set-B characters of the left half.
        uint32_t pattern = 0;
        for (int i = 1; i <= 6; ++i)
            pattern = pattern << 1 | ((v[static_cast<std::size_t>(i)] & kEanSetABit) ? 0u : 1u);
        const int lead = pattern == 0 ? 0 : pattern == 7 ? -1 : ean_parity_index(pattern);
        if (lead < 0)
            result = kParity;
        text.push_back(lead < 0 ? '\xff' : static_cast<char>('0' + lead));
        for (int i = 1; i <= 6; ++i)
            text.push_back(ascii_digit(v[static_cast<std::size_t>(i)]));
        for (int i = 8; i <= 13 && i < n; ++i)
            text.push_back(ascii_digit(v[static_cast<std::size_t>(i)]));
        data.link = 3;
    } else if (v[7] == kUpcEGuard) {
        std::array<int32_t, 6> d{};
        std::copy(v.begin() + 1, v.begin() + 7, d.begin());
        const int ns = (d[0] & kEanSetABit) ? 1 : 0;
        std::string ten;
        if (!expand_upce(d, ten))
            result = kBadStructure;
        const int check = ean_upce_check_digit(&d[1], ns);
        text = "0";
        text.push_back(static_cast<char>('0' + ns));
        text += ten;
        text.push_back(check < 0 ? '\xff' : static_cast<char>('0' + check));
        for (int32_t x : d) {
            if (result == kNoError && x == -1)
                result = kBadChar;
            if (result == kNoError && x != -1 && bad_digit(x))
                result = kNotAllowedChar;
        }
        if (result == kNoError && check < 0)
            result = kParity;
        data.link = 1;
    } else {
        for (int i = 1; i <= 4; ++i)
            text.push_back(ascii_digit(v[static_cast<std::size_t>(i)]));
        for (int i = 6; i <= 9 && i < n; ++i)
            text.push_back(ascii_digit(v[static_cast<std::size_t>(i)]));
        data.link = 2;
        if (n > kMainMax)
            result = kUnexpectedAddon;
    }
    if (n > kMainMax) {
        text.push_back(' ');
        for (int i = 16; i < n; i += 2)
            text.push_back(ascii_digit(v[static_cast<std::size_t>(i)]));
    }
    data.append(text);
    return result;
}

int ean_char_geometry(CharGeometryRecord &r, int32_t value)
{
    r = {};
    auto fill = [&](int advance, int elements, uint32_t pattern, int modules, float bars) {
        r.advance = static_cast<uint16_t>(advance);
        r.elements = static_cast<uint16_t>(elements);
        r.pattern = pattern;
        r.modules = static_cast<uint16_t>(modules);
        r.bar_modules = bars;
    };
    switch (value) {
    case kEanGuard: case kEanRightGuard: fill(3, 3, 0b010, 3, 2); return 3;
    case kEanCentre: fill(5, 5, 0b10101, 5, 2); return 5;
    case kUpcEGuard: fill(6, 6, 0b101010, 6, 3); return 6;
    case kEanAddonGuard: fill(4, 3, 0b0100, 4, 3); return 3; // its advance counts the gap before it
    case kEanDelimiter: fill(2, 2, 0b10, 2, 1); return 2;
    case kEanFiller: return 0;
    case -1: fill(4, 0, 0, 0, 0); return 0;
    default: break;
    }
    if (value < 0 || bad_digit(value))
        return 0;
    const int d = digit_of(value);
    const uint32_t a = kSetA[static_cast<std::size_t>(d)] ^ 0x7Fu; // space modules of set A
    uint32_t pattern = 0;
    switch (value & 0x30) {
    case 0x30: pattern = kSetA[static_cast<std::size_t>(d)]; break; // set C: the bars of set A as spaces
    case 0x10: pattern = a; break;
    case 0x00: pattern = mirror7(kSetA[static_cast<std::size_t>(d)]); break;
    default: pattern = mirror7(kSetA[static_cast<std::size_t>(d)]) ^ 0x7Fu; break;
    }
    float bars = static_cast<float>(7 - std::popcount(pattern));
    // The bar width adjustment of 1/13 module of digits 1, 2, 7 and 8.
    const bool c_or_b = (value & 0x30) == 0x30 || (value & 0x30) == 0;
    if (d == 1 || d == 2)
        bars += c_or_b ? 2.0f / 13 : -2.0f / 13;
    else if (d == 7 || d == 8)
        bars += c_or_b ? -2.0f / 13 : 2.0f / 13;
    fill(4, 4, pattern, 7, bars);
    return 4;
}

namespace {

// The layouts a scan can be measured in: the main symbol and the digits of its add-on.
enum class Layout { None, UpcE, Ean8, Ean13 };

struct Shape {
    Layout main = Layout::None;
    int addon = 0;
};

Shape shape_of_count(int elements)
{
    switch (elements) {
    case 34: return {Layout::UpcE, 0};
    case 44: return {Layout::Ean8, 0};
    case 48: return {Layout::UpcE, 2};
    case 58: return {Layout::Ean8, 2};
    case 60: return {Layout::Ean13, 0};
    case 66: return {Layout::UpcE, 5};
    case 74: return {Layout::Ean13, 2};
    case 76: return {Layout::Ean8, 5};
    case 92: return {Layout::Ean13, 5};
    default: return {};
    }
}

Shape shape_of_scan(int n)
{
    if (n > 91) return {Layout::Ean13, 5};
    if (n >= 76) return {Layout::Ean8, 5};
    if (n >= 74) return {Layout::Ean13, 2};
    if (n >= 66) return {Layout::UpcE, 5};
    if (n >= 60) return {Layout::Ean13, 0};
    if (n >= 58) return {Layout::Ean8, 2};
    if (n >= 48) return {Layout::UpcE, 2};
    if (n >= 44) return {Layout::Ean8, 0};
    return {Layout::UpcE, 0};
}

struct Measurer {
    DecodabilityList &list;
    std::span<const BarRecord> bars;
    bool addon_unmeasured;
    int count = 0;

    // A digit's bar term as measured, for its margin once the line's print gain is known.
    struct BarTerm {
        int record;
        float edges;       // the edge term of its decodability
        float bars;        // modules of its bars
        float excess;      // ... beyond its bars as printed (whole modules)
        float threshold;   // the bar modules that tell 1 from 7 and 2 from 8
        bool bar_term;     // digits 1, 2, 7 and 8
        int t1, t2;        // its edge-to-similar-edge distances, whole modules
        bool right;        // a right-half character
    };
    std::vector<BarTerm> terms;

    float width(int e) const { return bars[static_cast<std::size_t>(e)].width; }
    float char_width(int e) const { return sum_widths(bars.subspan(static_cast<std::size_t>(e)), 4); }

    DecodabilityRecord &next()
    {
        DecodabilityRecord &r = list.records[static_cast<std::size_t>(count++)];
        r = {};
        return r;
    }

    // A digit at element e: its two edge-to-similar-edge distances from the first bar (the
    // elements taken in reverse for a bar-first right-half character) classed against 1.5 ... 5.5
    // modules; the bars settle 1/7 and 2/8.
    void digit(int e, bool right)
    {
        DecodabilityRecord &r = next();
        std::array<BarRecord, 4> cc{};
        for (int i = 0; i < 4; ++i)
            cc[static_cast<std::size_t>(i)] = bars[static_cast<std::size_t>(right ? e + 3 - i : e + i)];
        // In the order bar, space, bar, space from the first bar: the distances are the first two
        // pairs and the bars the even records.
        const std::array<BarRecord, 4> ordered{cc[1], cc[2], cc[3], cc[0]};
        EdgeLists lists;
        int t1 = 0, t2 = 0;
        float modules_of_bars = 0;
        edge_distance_char(r, ordered, 2, 5, 7, false, lists, [&](std::span<const uint16_t> cls, float bar_modules) {
            t1 = cls[0];
            t2 = cls[1];
            modules_of_bars = bar_modules;
            const int32_t v = ean_char_from_edges(t1, t2, static_cast<int>(16 * bar_modules));
            return v < 0 || !right ? v : v ^ 0x30;
        });
        if (r.value < 0 || r.total_width <= 0) {
            r.decodability = 0;
            return;
        }
        const float K = min_distance({lists.distances.data(), 2}, {lists.thresholds.data(), 5});
        const float edges = 2 * 7 * K / r.total_width;
        const float threshold = static_cast<float>(3 + (t1 + t2) % 2);
        const int d = r.value & 0x0F;
        const bool bar_term = d == 1 || d == 2 || d == 7 || d == 8;
        const float v2 = bar_term ? bar_value(modules_of_bars, threshold) : 1;
        r.decodability = std::min(edges, v2);
        CharGeometryRecord printed;
        ean_char_geometry(printed, r.value);
        const float printed_bars = std::round(printed.bar_modules); // without the 1/13 adjustment
        terms.push_back(
            {count - 1, edges, modules_of_bars, modules_of_bars - printed_bars, threshold, bar_term, t1, t2, right});
    }

    static float bar_value(float modules_of_bars, float threshold)
    {
        return std::fabs(modules_of_bars - threshold) / (15.0f / 13.0f);
    }

    // Each 1, 2, 7 and 8's margin: its bar term on bars less the line's print gain, the middle
    // excess of the other digits' bars (each digit has two), as the decoder reads them, and the
    // digit those bars then tell. Uniform gain moves every digit's bars alike; a streak along one
    // bar moves its own digit's only. The gain is taken from digits whose bars their edges settle:
    // gain that turns a 1 into a 7 makes its excess that of a 7, a module and more off.
    void set_margins()
    {
        if (terms.empty())
            return;
        std::vector<float> excess;
        for (const BarTerm &t : terms)
            if (!t.bar_term)
                excess.push_back(t.excess);
        if (excess.empty())
            for (const BarTerm &t : terms)
                excess.push_back(t.excess);
        const auto middle = excess.begin() + static_cast<std::ptrdiff_t>(excess.size() / 2);
        std::nth_element(excess.begin(), middle, excess.end());
        const float gain = *middle;
        list.margins.assign(list.records.size(), -1.0f);
        list.margin_values.assign(list.records.size(), -1);
        for (const BarTerm &t : terms) {
            if (!t.bar_term)
                continue;
            const auto k = static_cast<std::size_t>(t.record);
            list.margins[k] = std::min(t.edges, bar_value(t.bars - gain, t.threshold));
            const int32_t v = ean_char_from_edges(t.t1, t.t2, static_cast<int>(16 * (t.bars - gain)));
            list.margin_values[k] = v < 0 || !t.right ? v : v ^ 0x30;
        }
    }

    // A guard of `pairs` neighbouring-element sums from element e, against the thresholds lo and hi
    // (in modules) of the character at `neighbour`; 0 and -1 when a sum lies outside them.
    float guard_value(int e, int pairs, float lo, float hi, int neighbour) const
    {
        const float p = char_width(neighbour);
        if (p <= 0)
            return -1;
        const std::array<float, 2> t{lo * p / 7, hi * p / 7};
        float K = p;
        for (int k = 0; k < pairs; ++k) {
            const float m = width(e + k) + width(e + k + 1);
            if (m <= t[0] || m >= t[1])
                return -1;
            K = std::min({K, m - t[0], t[1] - m});
        }
        return std::min(1.0f, 2 * 7 * K / p);
    }

    void guard(int32_t value, int e, int pairs, int neighbour, bool addon_part = false, int second_neighbour = -1)
    {
        DecodabilityRecord &r = next();
        r.value = value;
        // The guard's own elements, so that the characters after it are placed along the line.
        const int elements = value == kEanCentre ? 5 : value == kEanDelimiter ? 2 : 3;
        r.total_width = sum_widths(bars.subspan(static_cast<std::size_t>(e)), elements);
        if (addon_part && addon_unmeasured) {
            r.decodability = 1;
            return;
        }
        const float lo = value == kEanAddonGuard ? 2.5f : 1.5f;
        const int first = value == kEanAddonGuard ? e + 1 : e; // the space and the two-module bar
        float v = guard_value(first, pairs, lo, lo + 1, neighbour);
        if (second_neighbour >= 0)
            v = std::min(v, guard_value(first, pairs, lo, lo + 1, second_neighbour));
        if (v < 0) {
            r.value = -1;
            r.decodability = 0;
            return;
        }
        r.decodability = v;
    }
};

} // namespace

int ean_decodability(const Context &ctx, DecodabilityList &list, IsoValues &, uint32_t elements)
{
    const int n = list.last_bar;
    if (n <= 33)
        return 0;
    const int stored = static_cast<int>(elements);
    const Shape shape = stored > 0 && stored <= n ? shape_of_count(stored) : shape_of_scan(n);
    if (shape.main == Layout::None)
        return 0;
    Measurer m{list, list.bars, (ctx.settings.symbology(kEanUpc).flags & kEanAddonUnmeasured) != 0, 0, {}};
    int end = 0; // the gap after the main symbol
    switch (shape.main) {
    case Layout::UpcE:
        m.guard(kEanGuard, 1, 1, 4);
        for (int i = 0; i < 6; ++i)
            m.digit(4 + 4 * i, false);
        m.guard(kUpcEGuard, 28, 4, 24);
        end = 34;
        break;
    case Layout::Ean8:
    case Layout::Ean13: {
        const int half = shape.main == Layout::Ean13 ? 6 : 4;
        const int centre = 4 + 4 * half;
        m.guard(kEanGuard, 1, 1, 4);
        for (int i = 0; i < half; ++i)
            m.digit(4 + 4 * i, false);
        m.guard(kEanCentre, centre, 4, centre - 4, false, centre + 5);
        for (int i = 0; i < half; ++i)
            m.digit(centre + 5 + 4 * i, true);
        m.guard(kEanRightGuard, centre + 5 + 4 * half, 1, centre + 1 + 4 * half);
        end = centre + 8 + 4 * half;
        break;
    }
    case Layout::None: break;
    }
    for (int k = 0; k < shape.addon; ++k) {
        const int digit = end + 4 + 6 * k;
        if (k == 0)
            m.guard(kEanAddonGuard, end + 1, 1, digit, true);
        else
            m.guard(kEanDelimiter, digit - 2, 1, digit, true);
        m.digit(digit, false);
    }
    m.set_margins();
    const int used = end + (shape.addon ? 6 * shape.addon + 2 : 0);
    // Elements beyond the symbol (a mark in its quiet zone) are not the symbol's to grade: the
    // grading measures the profile again over the symbol's own.
    if (used < n)
        list.last_bar = static_cast<uint16_t>(used);
    list.count = static_cast<uint16_t>(m.count);
    return m.count;
}

void ean_margins(const Context &ctx, DecodabilityList &list, uint32_t elements)
{
    DecodabilityList scratch = list;
    IsoValues iso;
    ean_decodability(ctx, scratch, iso, elements);
    list.margins = std::move(scratch.margins);
    list.margin_values = std::move(scratch.margin_values);
}

} // namespace hbx::linear
