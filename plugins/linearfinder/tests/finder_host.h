// Test host: loads hbxlinear.so as the decode manager does (after hbx_linear_init of the linear
// decoding library, whose settings the module shares) and owns the result entries.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <hbx/ini.h>
#include <hbx/linear.h>
#include <hbx/linear_finder.h>
#include <hbx/linear_finder_entry.hpp>
#include <hbx/plugin_loader.h>
#include <hbx/symbol_render.h>

namespace lftest {

struct FinderApi {
    decltype(&hbxl_initialise) initialise;
    decltype(&hbxl_set_continue_cb) set_continue_cb;
    decltype(&hbxl_find_barcodes) find_barcodes;
    decltype(&::average_laetus_dims) average_dims;
    decltype(&::check_laetus_structure) check_structure;
    decltype(&hbx_laetus_get_params) laetus_get_params;
};

inline const FinderApi &finder()
{
    static const bool linear_ready = hbx_linear_init(nullptr) == 0;
    static const hbx::test::PluginModule module(HBXLINEAR_MODULE);
    static const FinderApi api = [] {
        if (!linear_ready)
            std::abort();
        FinderApi a{};
        a.initialise = HBX_REQUIRE(module, hbxl_initialise);
        a.set_continue_cb = HBX_REQUIRE(module, hbxl_set_continue_cb);
        a.find_barcodes = HBX_REQUIRE(module, hbxl_find_barcodes);
        a.average_dims = HBX_REQUIRE(module, average_laetus_dims);
        a.check_structure = HBX_REQUIRE(module, check_laetus_structure);
        a.laetus_get_params = HBX_REQUIRE(module, hbx_laetus_get_params);
        return a;
    }();
    return api;
}

// The defaults of the "linear" section, read again so that each test starts from them.
inline hbxl_settings &default_settings()
{
    finder().initialise(nullptr, "linear");
    hbxl_settings *s = finder().set_continue_cb(nullptr, nullptr);
    return *s;
}

// The "linear" section the camera-image tests run with: the defaults, with the image enlarged twice
// before the edge map. At 2.5 to 3 pixels per module the edges of neighbouring bars lie 2 to 3
// pixels apart, and unenlarged the Hough transform joins them into lines across the symbol that use
// up the bars' own edge pixels.
inline constexpr const char *kTunedLinear = "[linear]\nhough.zoom = 2\n";

inline hbxl_settings &tuned_settings()
{
    ini *store = ini_parse(kTunedLinear);
    finder().initialise(store, "linear");
    ini_free(store);
    return *finder().set_continue_cb(nullptr, nullptr);
}

// The caller's array of entries, freed as the Part of the host says (also slots past the count).
struct Results {
    explicit Results(size_t n) : entries(n) {}
    ~Results() { clear(); }
    Results(const Results &) = delete;
    Results &operator=(const Results &) = delete;

    void clear()
    {
        for (hbx_linear_find_result &e : entries)
            hbx::free_linear_entry(e);
    }

    std::vector<hbx_linear_find_result> entries;
    int count = 0;
};

inline std::string message_of(const hbx_linear_find_result &e)
{
    return e.message != nullptr ? std::string(e.message, size_t(e.message_length)) : std::string();
}

// Searches image with pixel size px (micrometres) into results.
inline int find(Results &r, const img *image, double px, const hbx_visual_cbs *ops = nullptr, int scale = 1)
{
    const hbxl_image_input input{image, px, scale, {}};
    r.count = finder().find_barcodes(r.entries.data(), int32_t(r.entries.size()), &input, ops);
    return r.count;
}

} // namespace lftest
