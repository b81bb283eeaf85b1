#include "qr_decode.h"

#include <algorithm>
#include <cmath>

#include "codewords.h"
#include "data_segments.h"
#include "qr_global_threshold.h"
#include "qr_grid.h"
#include "qr_module_size.h"
#include "version_info.h"

namespace hbx::qr {

namespace {

bool is_duplicate(const Handle &h, size_t index)
{
    const Symbol &s = h.symbols[index];
    for (size_t j = 0; j < index; ++j) {
        const Symbol &earlier = h.symbols[j];
        // Symbols not decoded yet have status 0 too: callers decode in ascending order.
        if (earlier.status != HBXQR_SUCCESS)
            continue;
        const iquad &q = earlier.geo.quad;
        if (xy_in_iquad(s.geo.ul.x, s.geo.ul.y, &q) && xy_in_iquad(s.geo.ur.x, s.geo.ur.y, &q) &&
            xy_in_iquad(s.geo.dl.x, s.geo.dl.y, &q))
            return true;
    }
    return false;
}

// Vectors keep their contents; the capacity of the kept copies is rounded up to a power of two as
// every growable array of the plug-in.
template <class T>
void copy_array(std::vector<T> &dst, const std::vector<T> &src)
{
    size_t cap = 1;
    while (cap < src.size())
        cap *= 2;
    dst.clear();
    dst.reserve(cap);
    dst.insert(dst.end(), src.begin(), src.end());
}

} // namespace

namespace {

void decode_chain(Handle &h, Symbol &s, bool local_levels)
{
    s.status = HBXQR_SUCCESS;
    s.local_levels = local_levels;
    global_threshold(h, s);
    read_version(h, s);
    sample_grid(h, s);
    if (s.status != HBXQR_SUCCESS)
        return;
    if (local_levels)
        relevel_modules(s);
    s.mirrored = 0;
    read_format_codewords(s);
    if (s.status != HBXQR_SUCCESS) {
        // A symbol printed mirror-inverted reads correctly with rows and columns exchanged. The error
        // flags of the first reading belong to the wrong orientation.
        for (hbxqr_module &m : s.grid)
            m.error = 0;
        s.status = HBXQR_SUCCESS;
        s.mirrored = 1;
        read_format_codewords(s);
        if (s.status != HBXQR_SUCCESS)
            return;
    }
    decode_data(s);
}

// Whether the module sizes at the two ends of a finder side differ as in a symbol seen at a slant.
bool looks_slanted(const Handle &h, const Symbol &s)
{
    Geometry g = s.geo;
    estimate_module_sizes(h, g, s.binary_threshold);
    const auto differ = [](double a, double b) { return a > 0 && b > 0 && std::fabs(a - b) > 0.1 * std::max(a, b); };
    return differ(g.mod_ul_ur, g.mod_ur_ul) || differ(g.mod_ul_dl, g.mod_dl_ul);
}

} // namespace

void decode_symbol(Handle &h, Symbol &s)
{
    s.perspective_grid = false;
    decode_chain(h, s, false);
    // The cell trackers step along straight lines between patterns from the finder centres; a symbol
    // seen at a slant needs one projective map for its whole grid, and one whose finder centres lie a
    // little off (a small symbol with no pattern to correct them) is placed better through the
    // finders' whole outlines that map is fitted to. When that fails too the first reading stands.
    if (s.status != HBXQR_SUCCESS) {
        Symbol first = s;
        if (!s.geo.slanted && looks_slanted(h, s))
            s.geo.slanted = true;
        s.perspective_grid = true;
        decode_chain(h, s, false);
        if (s.status != HBXQR_SUCCESS)
            s = std::move(first);
    }
    // Light falling off across the symbol: the version blocks, the alignment patterns and each module
    // against the levels around them, on the grid model of the reading that stands. When that fails
    // too the reading stands.
    if (s.status != HBXQR_SUCCESS) {
        Symbol first = s;
        decode_chain(h, s, true);
        if (s.status != HBXQR_SUCCESS)
            s = std::move(first);
    }
}

void keep_decoded_state(Symbol &s)
{
    s.located = s.geo;
    s.decoded = 1;
    s.decoded_dims = s.dims;
    copy_array(s.decoded_grid, s.grid);
    copy_array(s.decoded_align, s.align);
    for (auto [dst, src] : {std::pair{&s.decoded_qz_ul, &s.qz_ul}, std::pair{&s.decoded_qz_ur, &s.qz_ur},
                            std::pair{&s.decoded_qz_dl, &s.qz_dl}}) {
        dst->valid = src->valid;
        copy_array(dst->modules, src->modules);
    }
}

int decode(Handle &h, int index)
{
    if (index < 0 || size_t(index) >= h.symbols.size())
        return -1;
    if (is_duplicate(h, size_t(index)))
        return -2;
    Symbol &s = h.symbols[size_t(index)];
    h.search_image = s.source_image;
    h.sample_image = s.inverted ? WorkImage::Inverted : WorkImage::Pixels;
    decode_symbol(h, s);
    keep_decoded_state(s);
    return 0;
}

} // namespace hbx::qr
