#include "qr_results.h"

namespace hbx::qr {

void fill_decode_info(const Handle &h, const Symbol &s, hbxqr_decode_info &info)
{
    const double um = h.reader_info.pixel_size;
    info.nominal_x_dim = s.geo.module_x * um;
    info.x_dim = s.dims.x_dim * um;
    info.y_dim = s.dims.y_dim * um;
    if (s.dims.x_gain_valid)
        info.x_growth = s.dims.x_gain * um;
    if (s.dims.y_gain_valid)
        info.y_growth = s.dims.y_gain * um;
    info.x_growth_valid = s.dims.x_gain_valid;
    info.y_growth_valid = s.dims.y_gain_valid;
    info.version = s.version;
    info.mask = s.mask;
    info.ec_level = s.ec_level;
    info.status = s.status;
    info.aim_modifier = aim_modifier(s);
    // Levels are reported in the polarity of the printed symbol.
    const double dark = s.inverted ? 65535.0 - s.light_level : s.dark_level;
    const double light = s.inverted ? 65535.0 - s.dark_level : s.light_level;
    info.dark_level = dark * 100 / 65535;
    info.light_level = light * 100 / 65535;
}

int32_t aim_modifier(const Symbol &s)
{
    const int32_t eci = s.eci_present ? 1 : 0;
    if (s.fnc1_first)
        return 3 + eci;
    if (s.fnc1_second)
        return 5 + eci;
    return 1 + eci;
}

std::vector<hbxqr_module> *module_array(Symbol &s, int type, bool decoded)
{
    switch (type) {
    case HBXQR_MODULES_GRID:
        return decoded ? &s.decoded_grid : &s.grid;
    case HBXQR_MODULES_QZ_UL:
        return decoded ? &s.decoded_qz_ul.modules : &s.qz_ul.modules;
    case HBXQR_MODULES_QZ_UR:
        return decoded ? &s.decoded_qz_ur.modules : &s.qz_ur.modules;
    case HBXQR_MODULES_QZ_DL:
        return decoded ? &s.decoded_qz_dl.modules : &s.qz_dl.modules;
    default:
        return nullptr;
    }
}

hbxqr_module *grid_module(Symbol &s, int x, int y)
{
    const int n = s.dims.grid_size;
    if (x < 0 || y < 0 || x >= n || y >= n)
        return nullptr;
    const size_t i = s.mirrored ? size_t(y) + size_t(x) * size_t(n) : size_t(x) + size_t(y) * size_t(n);
    if (i >= s.grid.size())
        return nullptr;
    return &s.grid[i];
}

int encodation_chunk(const Symbol &s, hbxqr_chunk *chunk, int n)
{
    int count = 0;
    for (const DataSegment &seg : s.segments) {
        int32_t mode;
        if (seg.mode >= ModeNumeric && seg.mode <= ModeByte)
            mode = seg.mode;
        else if (seg.mode == ModeEci)
            mode = 4;
        else
            continue;
        if (chunk != nullptr && count == n) {
            chunk->mode = mode;
            chunk->length = int32_t(seg.text.size());
            chunk->text = seg.text.c_str();
            return 0;
        }
        ++count;
    }
    return chunk == nullptr ? count : -1;
}

} // namespace hbx::qr
