// Test helper: QR Code symbols made by libzint as module matrices, with the damage the tests inflict.
#pragma once

#include <zint.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <hbx/symbol_render.h>

#include "codewords.h"
#include "module_matrix.h"
#include "qr_tables.h"

namespace qrdata {

struct QrRequest {
    int level = 0;   // zint option_1: 1 L, 2 M, 3 Q, 4 H; 0 automatic
    int version = 0; // 1..40; 0 automatic
    int mask = -1;   // 0..7; -1 automatic
    int input_mode = DATA_MODE;
    int eci = 0;
};

inline hbx::test::Symbol zint_qr(std::string_view data, const QrRequest &r = {})
{
    hbx::test::SymbolOptions o;
    o.option_1 = r.level > 0 ? r.level : -1;
    o.option_2 = r.version;
    o.option_3 = r.mask >= 0 ? (r.mask + 1) << 8 : 0;
    o.input_mode = r.input_mode;
    o.eci = r.eci;
    return hbx::test::make_symbol(BARCODE_QRCODE, data, o);
}

inline hbx::qr::ModuleMatrix matrix_of(const hbx::test::Symbol &s)
{
    return hbx::qr::matrix_from_modules(s.cols, std::span<const uint8_t>(s.modules));
}

inline hbx::qr::ModuleMatrix zint_matrix(std::string_view data, const QrRequest &r = {})
{
    return matrix_of(zint_qr(data, r));
}

// The matrix transposed, as a symbol printed mirror-inverted is read.
inline hbx::qr::ModuleMatrix transposed(const hbx::qr::ModuleMatrix &m)
{
    hbx::qr::ModuleMatrix t = m;
    for (int r = 0; r < m.size; ++r)
        for (int c = 0; c < m.size; ++c)
            t.flags[size_t(c) + size_t(r) * size_t(m.size)] = m.flags[size_t(r) + size_t(c) * size_t(m.size)];
    return t;
}

inline void flip_module(hbx::qr::ModuleMatrix &m, int column, int row)
{
    m.flags[size_t(column) + size_t(row) * size_t(m.size)] ^= HBXQR_MODULE_DARK;
}

// Inverts `bits` (a mask of the eight bits, bit k = slot k) of codeword i as placed in the matrix.
inline void damage_codeword(hbx::qr::ModuleMatrix &m, const std::vector<hbxqr_codeword> &placed, size_t i,
                            unsigned bits = 0xFF)
{
    for (int slot = 0; slot < 8; ++slot)
        if (bits & (1u << slot))
            flip_module(m, int(placed.at(i).bit[slot].column), int(placed.at(i).bit[slot].row));
}

// Codewords as placed with the symbol's own mask (read from its upper-left format copy).
inline std::vector<hbxqr_codeword> placed_codewords(const hbx::qr::ModuleMatrix &m)
{
    hbx::qr::CodewordRead r;
    hbx::qr::read_format_codewords(m, hbx::qr::version_of_size(m.size), false, r);
    return r.codewords;
}

} // namespace qrdata
