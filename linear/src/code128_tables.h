// Code 128 symbol characters (ISO/IEC 15417): their bar and space widths and the tables the decoder
// and the measures derive from them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace hbx::linear {

enum Code128Value : int32_t {
    kC128Shift = 98,
    kC128CodeC = 99,
    kC128CodeB = 100, // FNC4 in set B
    kC128CodeA = 101, // FNC4 in set A
    kC128Fnc1 = 102,
    kC128StartA = 103,
    kC128StartB = 104,
    kC128StartC = 105,
    kC128Stop = 106,
    kC128ReverseStop = 107, // the stop's last six elements read backwards
    kC128VoselStart = 208,  // the vosel variant's two-element start
    kC128VoselStop = 209,   // ... and its one-bar stop
};

// ISO/IEC 15417 Table 1: widths in modules of the elements of each symbol character, bar first;
// the stop (106) carries its final bar.
inline constexpr std::array<const char *, 107> kCode128Widths{
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", // 0
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", // 10
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", // 20
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313", // 30
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331", // 40
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111", // 50
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214", // 60
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", // 70
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141", // 80
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141", // 90
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",                              // 100
};

// The reverse stop: the stop's last six elements in reverse order.
inline constexpr const char *kCode128ReverseStopWidths = "211133";

// One entry of the edge table: the four sums of neighbouring elements (edge to similar edge) in
// modules as octal digits E1 E2 E3 E4, the character's bar modules and its value.
struct Code128Edge {
    uint16_t key;
    int8_t bar_modules;
    int8_t value;
};

constexpr Code128Edge code128_edge_entry(const char *w, int value)
{
    auto at = [&](int i) { return w[i] - '0'; };
    const int key = (at(0) + at(1)) * 512 + (at(1) + at(2)) * 64 + (at(2) + at(3)) * 8 + (at(3) + at(4));
    return {static_cast<uint16_t>(key), static_cast<int8_t>(at(0) + at(2) + at(4)), static_cast<int8_t>(value)};
}

// Values 0 to 107 sorted by key, for the search by halving.
inline constexpr std::array<Code128Edge, 108> kCode128EdgeTable = [] {
    std::array<Code128Edge, 108> t{};
    for (int v = 0; v < 107; ++v)
        t[static_cast<std::size_t>(v)] = code128_edge_entry(kCode128Widths[static_cast<std::size_t>(v)], v);
    t[107] = code128_edge_entry(kCode128ReverseStopWidths, kC128ReverseStop);
    std::sort(t.begin(), t.end(), [](const Code128Edge &a, const Code128Edge &b) { return a.key < b.key; });
    return t;
}();

// The module pattern of a character: one bit per module, set for a space module, the first module
// in the highest used bit; with its module count and bar modules.
struct Code128Pattern {
    uint32_t bits;
    int modules;
    int bar_modules;
};

constexpr Code128Pattern code128_pattern(int value)
{
    const char *w = kCode128Widths[static_cast<std::size_t>(value)];
    Code128Pattern p{0, 0, 0};
    for (int i = 0; w[i]; ++i) {
        const int m = w[i] - '0';
        const bool space = i % 2 == 1;
        for (int k = 0; k < m; ++k)
            p.bits = p.bits << 1 | (space ? 1u : 0u);
        p.modules += m;
        if (!space)
            p.bar_modules += m;
    }
    return p;
}

} // namespace hbx::linear
