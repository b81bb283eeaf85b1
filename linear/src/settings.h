// The library's tuning: 30 integer settings, the decoding and edge-method orders, and one settings
// record per symbology, with their built-in defaults.
#pragma once

#include <array>
#include <cstdint>

namespace hbx::linear {

inline constexpr int kSymbologyCount = 9;

// Index of each integer setting, named by its key in the [General] section of the parameter file.
enum Setting : int {
    kTimeout,      // element time-out, timer units (kept as an unsigned 16-bit value)
    kTimerdiv,     // timer units per sample
    kMinbars,      // fewest elements after the search position before start tests run
    kAverage,      // characters per window of the size measurement; negative: weighted means
    kPcsbars,      // element reflectances averaged at each end for the print contrast
    kMarginz,      // characters averaged at each end for the quiet-zone module width
    kNoSetting6,   // the slot of "decorder", which fills the symbology order instead; always 0
    kNfilt,        // forced smoothing length in samples when above 0
    kSkiptotmo,    // where the search goes on after a decode
    kSmallbar,     // elements narrower than this are merged into their neighbours (0 = none)
    kAvgedecay,    // peak averaging of edge method 5
    kFactor,       // threshold factor of edge methods 4 and 5, in hundredths
    kOffset,       // threshold offset of edge methods 4 and 5, in percent of 65280
    kLothresh,     // step threshold of edge method 7
    kHithresh,     // step threshold of edge method 6
    kSearchW,      // look-ahead of edge methods 6 and 7, in samples
    kThreshold,    // slope threshold of edge methods 1 to 3
    kStupidthresh, // threshold of edge method 8, percent of the range
    kUseglobth,
    kFailnegs,     // reject negative symbols (except DataBar and MSI)
    kMarmodex,     // quiet zone taken beyond the requirement, hundredths of a module
    kRecalc,
    kDflags,       // default edge-method mask
    kGenspec,      // GS1 rules
    kNewern,
    kErnA,
    kVarth,
    kFracgrades,   // fractional-grade mode
    kOtsuthresh,
    kMinmaxavg,
    kSettingCount
};

// Bits of a symbology's option byte.
enum : uint8_t { kOptionEnable = 1u << 0, kOptionFmterr = 1u << 1 };

struct SymbologySettings {
    // bits 0-1: leading quiet-zone mode; 2-3: strictness of the first character; 4-6: characters
    // that must follow it; handed to the symbology's start test as it is.
    uint32_t start = 0;
    // bits 0-3: give up at the first bad character, structure check, stop required last, end at
    // the first stop; bits 4-5: trailing quiet-zone test. Handed to the decoder as it is.
    uint32_t struc = 0;
    uint8_t options = 0;
    uint16_t length_min = 0;
    uint16_t length_max = 0;
    std::array<int32_t, 2> cdmthd{}; // check method of each check descriptor
    int32_t flags = 0;               // symbology-specific option bits

    bool enabled() const { return (options & kOptionEnable) != 0; }
    bool fmterr() const { return (options & kOptionFmterr) != 0; }
};

// Packs the three "start" values and the five "struc" values as the decoders receive them.
constexpr uint32_t pack_start(uint32_t word, int32_t quiet, int32_t strict, int32_t follow)
{
    return (word & ~0x7Fu) | (uint32_t(quiet) & 3u) | ((uint32_t(strict) & 3u) << 2) |
           ((uint32_t(follow) & 7u) << 4);
}

constexpr uint32_t pack_struc(uint32_t word, const std::array<int32_t, 5> &v)
{
    return (word & ~0x3Fu) | (uint32_t(v[0]) & 1u) | ((uint32_t(v[1]) & 1u) << 1) |
           ((uint32_t(v[2]) & 1u) << 2) | ((uint32_t(v[3]) & 1u) << 3) | ((uint32_t(v[4]) & 3u) << 4);
}

// The start word as a symbology's start test reads it.
struct StartWord {
    int quiet_mode; // start[0]: the leading quiet-zone test
    int strict;     // start[1]: how strictly the first character is tested
    int follow;     // start[2]: characters after it that must decode too

    constexpr explicit StartWord(uint32_t w)
        : quiet_mode(static_cast<int>(w & 3u)), strict(static_cast<int>((w >> 2) & 3u)),
          follow(static_cast<int>((w >> 4) & 7u))
    {
    }
};

// The struc word as a symbology's decoder reads it.
struct StrucWord {
    bool give_up;       // struc[0]: no symbol once a character fails
    bool structure;     // struc[1]: the symbology's structure check
    bool stop_last;     // struc[2]: the last character must be a stop
    bool end_at_stop;   // struc[3]: the first stop ends the symbol
    int trailing_mode;  // struc[4]: the trailing quiet-zone test

    constexpr explicit StrucWord(uint32_t w)
        : give_up((w & 1u) != 0), structure((w & 2u) != 0), stop_last((w & 4u) != 0), end_at_stop((w & 8u) != 0),
          trailing_mode(static_cast<int>((w >> 4) & 3u))
    {
    }
};

struct Settings {
    std::array<int32_t, kSettingCount> general{};
    std::array<int32_t, kSymbologyCount> decorder{4, 0, 1, 5, 2, 3, 6, 7, 8};
    std::array<int32_t, kSymbologyCount> dorder{5, 1, 2, 3, 4, 6, 7, 8, 9};
    std::array<SymbologySettings, kSymbologyCount> symbologies = default_symbology_settings();

    Settings() { load_general_defaults(); }

    int32_t operator[](Setting s) const { return general[static_cast<std::size_t>(s)]; }
    int32_t &operator[](Setting s) { return general[static_cast<std::size_t>(s)]; }
    const SymbologySettings &symbology(int index) const { return symbologies[static_cast<std::size_t>(index)]; }
    SymbologySettings &symbology(int index) { return symbologies[static_cast<std::size_t>(index)]; }
    uint16_t timeout() const { return static_cast<uint16_t>(general[kTimeout]); }

    // The 30 integers only; the orders and the symbology records keep what files set.
    void load_general_defaults();
    static std::array<SymbologySettings, kSymbologyCount> default_symbology_settings();
};

// The default of each integer setting.
extern const std::array<int32_t, kSettingCount> kGeneralDefaults;

// The [General] key of each setting ("decorder" for slot 6).
extern const std::array<const char *, kSettingCount> kGeneralKeys;

} // namespace hbx::linear
