#include <hbx/databar_expanded.h>

#include <array>
#include <stdexcept>
#include <string_view>

namespace hbx::test {

namespace {

// ISO/IEC 24724 DataBar Expanded character groups: modules and widest element of the odd elements,
// of the even elements, the number of even patterns and the group's first value.
struct Group {
    int odd_modules, odd_widest, even_modules, even_widest, even_patterns, first;
};
constexpr std::array<Group, 5> kGroups{{{12, 7, 5, 2, 4, 0},
                                        {10, 5, 7, 4, 20, 348},
                                        {8, 4, 9, 5, 52, 1388},
                                        {6, 3, 11, 6, 104, 2948},
                                        {4, 1, 13, 8, 204, 3988}}};

// Finder patterns A to F, left to right as a forward finder is printed.
constexpr std::array<std::array<int, 5>, 6> kFinders{{{1, 8, 4, 1, 1},
                                                      {3, 6, 4, 1, 1},
                                                      {3, 4, 6, 1, 1},
                                                      {3, 2, 8, 1, 1},
                                                      {2, 6, 5, 1, 1},
                                                      {2, 2, 9, 1, 1}}};

// The finder sequences of 2 to 11 finders ("2" a finder printed reversed).
constexpr std::array<std::string_view, 10> kSequences{
    "A1A2",
    "A1B2B1",
    "A1C2B1D2",
    "A1E2B1D2C1",
    "A1E2B1D2D1F2",
    "A1E2B1D2E1F2F1",
    "A1A2B1B2C1C2D1D2",
    "A1A2B1B2C1C2D1E2E1",
    "A1A2B1B2C1C2D1E2F1F2",
    "A1A2B1B2C1D2D1E2E1F2F1",
};

int binomial(int n, int r)
{
    if (r < 0 || r > n)
        return 0;
    long long c = 1;
    for (int i = 1; i <= r; ++i)
        c = c * (n - r + i) / i;
    return int(c);
}

// The standard's widths of a pattern value: `elements` widths of `modules` modules in all, none
// above `widest`; unless `no_narrow`, only the patterns with a one-module element are counted.
std::vector<int> pattern_widths(int value, int modules, int elements, int widest, bool no_narrow)
{
    std::vector<int> widths(static_cast<size_t>(elements));
    bool narrow = false;
    for (int bar = 0; bar < elements - 1; ++bar) {
        const int after = elements - bar - 1;
        int width = 1, sub = 0;
        for (;; ++width) {
            const bool narrow_so_far = narrow || width == 1;
            sub = binomial(modules - width - 1, after - 1);
            if (!no_narrow && !narrow_so_far && modules - width - after >= after)
                sub -= binomial(modules - width - after - 1, after - 1);
            if (after > 1) {
                int less = 0;
                for (int w = modules - width - (after - 1); w > widest; --w)
                    less += binomial(modules - width - w - 1, after - 2);
                sub -= less * after;
            } else if (modules - width > widest) {
                --sub;
            }
            value -= sub;
            if (value < 0)
                break;
        }
        value += sub;
        narrow = narrow || width == 1;
        modules -= width;
        widths[size_t(bar)] = width;
    }
    widths[size_t(elements - 1)] = modules;
    return widths;
}

// The eight widths of a character value, from the end it is read from (odd elements first).
std::array<int, 8> char_widths(int value)
{
    const Group *g = &kGroups[0];
    for (const Group &x : kGroups)
        if (x.first <= value)
            g = &x;
    const int v = value - g->first;
    const auto odd = pattern_widths(v / g->even_patterns, g->odd_modules, 4, g->odd_widest, false);
    const auto even = pattern_widths(v % g->even_patterns, g->even_modules, 4, g->even_widest, true);
    std::array<int, 8> w{};
    for (size_t i = 0; i < 4; ++i) {
        w[2 * i] = odd[i];
        w[2 * i + 1] = even[i];
    }
    return w;
}

} // namespace

std::string gs1_bits(int value, int n)
{
    std::string s;
    for (int i = n - 1; i >= 0; --i)
        s += ((value >> i) & 1) ? '1' : '0';
    return s;
}

std::string gs1_numeric(std::string_view pairs)
{
    const auto value = [](char c) { return c == 'F' ? 10 : c - '0'; };
    std::string s;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2)
        s += gs1_bits(8 + 11 * value(pairs[i]) + value(pairs[i + 1]), 7);
    return s;
}

std::string gs1_text(std::string_view chars, bool iso646)
{
    std::string s;
    for (char c : chars) {
        if (c >= '0' && c <= '9')
            s += gs1_bits(c - '0' + 5, 5);
        else if (c == 'F')
            s += "01111";
        else if (c >= 'A' && c <= 'Z')
            s += iso646 ? gs1_bits(c - 1, 7) : gs1_bits(c - 33, 6);
        else if (c >= 'a' && c <= 'z')
            s += gs1_bits(c - 7, 7);
        else
            throw std::invalid_argument("gs1_text: a character the test encoder does not write");
    }
    return s;
}

std::vector<int> databar_expanded_chars(std::string_view bits)
{
    std::vector<int> chars;
    int value = 0, count = 0;
    for (char c : bits) {
        if (c != '0' && c != '1')
            continue;
        value = 2 * value + (c - '0');
        if (++count % 12 == 0) {
            chars.push_back(value);
            value = 0;
        }
    }
    if (count % 12 != 0)
        throw std::invalid_argument("DataBar Expanded bits: not a whole number of characters");
    return chars;
}

Symbol databar_expanded_symbol(const std::vector<int> &data_chars, double height)
{
    if (data_chars.size() < 3 || data_chars.size() > 21)
        throw std::invalid_argument("DataBar Expanded: 3 to 21 data characters");
    for (int v : data_chars)
        if (v < 0 || v > 4095)
            throw std::invalid_argument("DataBar Expanded: a data character outside 0-4095");
    std::vector<std::array<int, 8>> chars(1); // the check character first
    for (int v : data_chars)
        chars.push_back(char_widths(v));
    const size_t pairs = (chars.size() + 1) / 2;
    const std::string_view sequence = kSequences[pairs - 2];
    const auto finder_at = [&](size_t pair) { return size_t(sequence[2 * pair] - 'A'); };
    const auto reversed_at = [&](size_t pair) { return sequence[2 * pair + 1] == '2'; };

    // Check character: each data character's widths, read from its outer end, weighted with the
    // row of its place beside its finder; rows hold 3^k modulo 211.
    int sum = 0;
    for (size_t i = 1; i < chars.size(); ++i) {
        const size_t pair = i / 2;
        const int row = int(4 * finder_at(pair) + (reversed_at(pair) ? 2 : 0)) - (i % 2 == 0 ? 1 : 0);
        int weight = 1;
        for (int k = 0; k < 8 * row; ++k)
            weight = weight * 3 % 211;
        for (int w : chars[i]) {
            sum += w * weight;
            weight = weight * 3 % 211;
        }
    }
    chars[0] = char_widths(211 * (int(chars.size()) - 4) + sum % 211);

    // Guard (light, dark), then pairs of a character read from the left, a finder and a character
    // read from the right, then the guard (dark, light). The leading light module is quiet zone.
    std::vector<int> widths{1};
    for (size_t pair = 0; pair < pairs; ++pair) {
        widths.insert(widths.end(), chars[2 * pair].begin(), chars[2 * pair].end());
        const auto &f = kFinders[finder_at(pair)];
        if (reversed_at(pair))
            widths.insert(widths.end(), f.rbegin(), f.rend());
        else
            widths.insert(widths.end(), f.begin(), f.end());
        if (2 * pair + 1 < chars.size())
            widths.insert(widths.end(), chars[2 * pair + 1].rbegin(), chars[2 * pair + 1].rend());
    }
    widths.push_back(1);
    widths.push_back(1);
    return bar_row_symbol(widths, height);
}

} // namespace hbx::test
