#include "settings.h"

namespace hbx::linear {

const std::array<int32_t, kSettingCount> kGeneralDefaults{
    8192, 32, 25, 3, 8, 3, 0, 0, 2, 0, 8, 133, 6, 20, 100,
    10, 36, 40, 0, 0, 200, 1, 114, 1, 1, 75, 1, 2, 2, 30,
};

const std::array<const char *, kSettingCount> kGeneralKeys{
    "timeout", "timerdiv", "minbars", "average", "pcsbars", "marginz", "decorder", "nfilt",
    "skiptotmo", "smallbar", "avgedecay", "factor", "offset", "lothresh", "hithresh", "search_w",
    "threshold", "stupidthresh", "useglobth", "failnegs", "marmodex", "recalc", "dflags", "genspec",
    "newern", "ernA", "varth", "fracgrades", "otsuthresh", "minmaxavg",
};

void Settings::load_general_defaults()
{
    general = kGeneralDefaults;
}

std::array<SymbologySettings, kSymbologyCount> Settings::default_symbology_settings()
{
    // Start values (quiet zone, strictness, following characters) by symbology index.
    constexpr std::array<std::array<int32_t, 3>, kSymbologyCount> starts{{
        {0, 3, 4}, // EAN/UPC
        {0, 3, 1}, // Code 39
        {0, 3, 2}, // ITF
        {0, 3, 2}, // Codabar
        {0, 3, 1}, // Code 128
        {0, 3, 1}, // RSS
        {0, 3, 2}, // MSI
        {0, 3, 2}, // Code 93
        {0, 3, 1}, // PDF417
    }};
    std::array<SymbologySettings, kSymbologyCount> all{};
    for (std::size_t i = 0; i < all.size(); ++i) {
        SymbologySettings &s = all[i];
        s.start = pack_start(0, starts[i][0], starts[i][1], starts[i][2]);
        s.struc = pack_struc(0, {1, 0, 0, 1, 0});
        s.options = kOptionEnable;
        s.length_min = i == 0 ? 0 : 3;
        s.length_max = 1024;
    }
    return all;
}

} // namespace hbx::linear
