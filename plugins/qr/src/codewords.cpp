#include "codewords.h"

#include "format_info.h"
#include "qr_tables.h"

#include <hbx/rs.h>

#include <memory>

namespace hbx::qr {

std::vector<hbxqr_codeword> place_codewords(const ModuleMatrix &m, bool mirrored, int mask)
{
    std::vector<hbxqr_codeword> out;
    if (m.empty())
        return out;
    const int size = m.size;
    hbxqr_codeword cw{};
    int bits = 0;
    bool upwards = true;
    for (int right = size - 1; right >= 1; right -= 2) {
        if (right == 6) // the vertical timing pattern takes column 6 out of the pairs
            right = 5;
        for (int step = 0; step < size; ++step) {
            const int row = upwards ? size - 1 - step : step;
            for (int column = right; column >= right - 1; --column) {
                if (m.function(column, row, mirrored))
                    continue;
                const bool bit = m.dark(column, row, mirrored) != mask_condition(mask, row, column);
                const int slot = 7 - bits;
                cw.value = uint8_t(cw.value | (bit ? 1u << slot : 0u));
                cw.bit[slot] = {double(column), double(row)};
                if (++bits == 8) {
                    out.push_back(cw);
                    cw = {};
                    bits = 0;
                }
            }
        }
        upwards = !upwards;
    }
    return out;
}

int split_blocks(int version, int level, size_t codeword_count, std::vector<Block> &blocks)
{
    blocks.clear();
    const LevelBlocks *lb = level_blocks(version, level);
    if (!lb)
        return HBXQR_CODEWORD_ERROR;
    for (const BlockGroup &g : {lb->group1, lb->group2})
        for (int i = 0; i < g.count; ++i) {
            Block b;
            b.n = g.n;
            b.k = g.k;
            b.t = (g.n - g.k - lb->p) / 2;
            blocks.push_back(std::move(b));
        }
    // Interleaving (ISO/IEC 18004 7.6): codewords are dealt to the blocks in turn, skipping blocks that
    // are already full; the data codewords first, then the error correction codewords.
    int32_t next = 0;
    while (int(blocks.back().data.size()) < blocks.back().k)
        for (Block &b : blocks)
            if (int(b.data.size()) < b.k)
                b.data.push_back(next++);
    while (int(blocks.back().ec.size()) < blocks.back().n - blocks.back().k)
        for (Block &b : blocks)
            if (int(b.ec.size()) < b.n - b.k)
                b.ec.push_back(next++);
    return size_t(next) == codeword_count ? HBXQR_SUCCESS : HBXQR_CODEWORD_ERROR;
}

int correct_blocks(std::vector<hbxqr_codeword> &codewords, std::vector<Block> &blocks)
{
    struct CodecFree {
        void operator()(rs_codec *c) const { rs_free(c); }
    };
    std::unique_ptr<rs_codec, CodecFree> codec;
    int codec_n = -1, codec_k = -1;
    int status = HBXQR_SUCCESS;
    std::vector<uint8_t> word;
    std::vector<int> positions;
    for (Block &b : blocks) {
        b.error_positions.clear();
        b.corrections.clear();
        b.failed = 0;
        word.clear();
        for (const std::vector<int32_t> *list : {&b.data, &b.ec})
            for (int32_t i : *list)
                if (i >= 0 && size_t(i) < codewords.size())
                    word.push_back(codewords[size_t(i)].value);
        if (word.size() != size_t(b.n) || b.data.size() != size_t(b.k)) { // blocks not dealt for these codewords
            b.failed = 1;
            status = HBXQR_ECC_ERROR;
            continue;
        }
        if (!codec || codec_n != b.n || codec_k != b.k) {
            rs_codec *c = nullptr;
            if (rs_init_qr(&c, b.n, b.k) != RS_OK || !c) {
                b.failed = 1;
                status = HBXQR_ECC_ERROR;
                codec.reset();
                codec_n = codec_k = -1;
                continue;
            }
            codec.reset(c);
            codec_n = b.n;
            codec_k = b.k;
        }
        const int h = rs_decode_u8(codec.get(), word.data());
        // Corrections beyond t would eat into the codewords the standard keeps for detecting misdecodes.
        if (h < 0 || h > b.t) {
            b.failed = 1;
            status = HBXQR_ECC_ERROR;
            continue;
        }
        if (h > 0) {
            positions.assign(size_t(h), 0);
            b.corrections.assign(size_t(h), 0);
            rs_get_corrections_u8(codec.get(), positions.data(), b.corrections.data());
            b.error_positions.assign(positions.begin(), positions.end());
        }
    }
    for (const Block &b : blocks) {
        if (b.failed)
            continue;
        for (size_t i = 0; i < b.error_positions.size(); ++i) {
            const int q = b.error_positions[i];
            hbxqr_codeword &cw = codewords[size_t(q < b.k ? b.data[size_t(q)] : b.ec[size_t(q - b.k)])];
            cw.corrected_value = b.corrections[i];
            cw.corrected = 1;
        }
    }
    return status;
}

int read_codewords(const ModuleMatrix &m, int version, bool mirrored, CodewordRead &out)
{
    out.blocks.clear();
    out.codewords = place_codewords(m, mirrored, out.mask);
    if (const int st = split_blocks(version, out.ec_level, out.codewords.size(), out.blocks); st != HBXQR_SUCCESS)
        return st;
    return correct_blocks(out.codewords, out.blocks);
}

int read_format_codewords(const ModuleMatrix &m, int version, bool mirrored, CodewordRead &out)
{
    out.format_ul = read_format_ul(m, mirrored);
    out.format_urlb = read_format_urlb(m, mirrored);
    out.codewords.clear();
    out.blocks.clear();
    if (!out.format_ul.valid && !out.format_urlb.valid)
        return HBXQR_FORMAT_INFORMATION_ERROR;
    int status = HBXQR_FORMAT_INFORMATION_ERROR;
    if (out.format_ul.valid) {
        out.ec_level = out.format_ul.ec_level;
        out.mask = out.format_ul.mask;
        status = read_codewords(m, version, mirrored, out);
        if (status == HBXQR_SUCCESS) {
            rebuild_wrong_bits(out.format_urlb, out.format_ul.code);
            return status;
        }
    }
    if (out.format_urlb.valid) {
        out.ec_level = out.format_urlb.ec_level;
        out.mask = out.format_urlb.mask;
        status = read_codewords(m, version, mirrored, out);
        if (status == HBXQR_SUCCESS)
            rebuild_wrong_bits(out.format_ul, out.format_urlb.code);
    }
    return status;
}

std::vector<hbxqr_module_pos> corrected_modules(std::span<const hbxqr_codeword> codewords)
{
    std::vector<hbxqr_module_pos> out;
    for (const hbxqr_codeword &cw : codewords) {
        if (!cw.corrected)
            continue;
        const unsigned diff = unsigned(cw.value ^ cw.corrected_value);
        for (int slot = 0; slot < 8; ++slot)
            if (diff & (1u << slot))
                out.push_back(cw.bit[slot]);
    }
    return out;
}

void read_format_codewords(Symbol &s)
{
    s.format_ul = {};
    s.format_urlb = {};
    if (s.status != HBXQR_SUCCESS)
        return;
    const int size = s.dims.grid_size;
    const ModuleMatrix m = matrix_from_grid(size, s.grid);
    if (m.empty() || version_of_size(size) != s.version) {
        // A grid that does not belong to the version cannot hold its codewords.
        s.codewords.clear();
        s.blocks.clear();
        s.status = HBXQR_CODEWORD_ERROR;
        return;
    }
    CodewordRead r;
    r.ec_level = s.ec_level;
    r.mask = s.mask;
    s.status = read_format_codewords(m, s.version, s.mirrored != 0, r);
    s.ec_level = r.ec_level;
    s.mask = r.mask;
    s.format_ul = std::move(r.format_ul);
    s.format_urlb = std::move(r.format_urlb);
    s.codewords = std::move(r.codewords);
    s.blocks = std::move(r.blocks);
    for (const hbxqr_module_pos &p : corrected_modules(s.codewords)) {
        const size_t c = size_t(p.column), row = size_t(p.row);
        hbxqr_module &mod = s.mirrored ? s.grid[row + c * size_t(size)] : s.grid[c + row * size_t(size)];
        mod.error = 1;
    }
}

} // namespace hbx::qr
