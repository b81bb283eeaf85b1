// Feeds module matrices made from the input through version and format reading, codeword placement,
// block correction and data segments. Byte 0 picks the version (1 + byte % 40), byte 1 the way in:
// bit 0 transposes the matrix, bits 1-2 the level and bits 3-5 the mask for a direct codeword read
// whatever the format says. The remaining bytes are the modules, row by row, most significant bit
// first (missing modules light). The same bytes are also decoded as a data bit stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codewords.h"
#include "data_segments.h"
#include "matrix_decode.h"
#include "qr_tables.h"

using namespace hbx::qr;

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// What every data result must hold, whatever the input.
void check_data(const DataRead &r, int status)
{
    check(status == HBXQR_SUCCESS || status == HBXQR_DATA_ERROR);
    std::string message;
    int32_t next = 0;
    for (const DataSegment &s : r.segments) {
        check(s.start == next && s.bits > 0 && s.mode >= 0 && s.mode <= ModeTerminator);
        next = s.start + s.bits;
        if (s.mode <= ModeByte)
            message += s.text;
    }
    check(size_t(next) <= r.bit_stream.size());
    check(message == r.message);
}

void check_blocks(const CodewordRead &r, int status)
{
    if (status != HBXQR_SUCCESS && status != HBXQR_ECC_ERROR)
        return;
    for (const Block &b : r.blocks) {
        check(b.data.size() == size_t(b.k) && b.ec.size() == size_t(b.n - b.k));
        check(b.failed || b.error_positions.size() <= size_t(b.t));
        check(b.error_positions.size() == b.corrections.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int version = 1 + data[0] % 40;
    const int n = grid_size_of(version);
    const uint8_t how = data[1];
    std::vector<uint8_t> dark(size_t(n) * size_t(n), 0);
    for (size_t i = 0; i < dark.size() && 2 + i / 8 < size; ++i) {
        const size_t row = i / size_t(n), col = i % size_t(n);
        const bool bit = (data[2 + i / 8] >> (7 - i % 8)) & 1;
        dark[(how & 1) ? row + col * size_t(n) : col + row * size_t(n)] = bit;
    }
    const ModuleMatrix m = matrix_from_modules(n, std::span<const uint8_t>(dark));
    check(m.size == n);

    const MatrixDecode d = decode_matrix(m);
    check(d.status == HBXQR_SUCCESS || d.status == HBXQR_VERSION_INFORMATION_ERROR ||
          (d.status >= HBXQR_FORMAT_INFORMATION_ERROR && d.status <= HBXQR_DATA_ERROR));
    if (d.status == HBXQR_SUCCESS || d.status == HBXQR_DATA_ERROR) {
        check(d.codewords.codewords.size() == size_t(total_codewords(version)));
        check_data(d.data, d.status);
    }
    check_blocks(d.codewords, d.status);

    // The codewords under a chosen level and mask, corrected or not, through the data step.
    CodewordRead r;
    r.ec_level = (how >> 1) & 3;
    r.mask = uint8_t((how >> 3) & 7);
    const int st = read_codewords(m, version, false, r);
    check(st == HBXQR_SUCCESS || st == HBXQR_ECC_ERROR);
    check_blocks(r, st);
    DataRead dr;
    check_data(dr, decode_data(version, r.codewords, r.blocks, dr));

    // The input itself as a data bit stream.
    std::vector<uint8_t> bits;
    for (size_t i = 2; i < size; ++i)
        for (int b = 7; b >= 0; --b)
            bits.push_back(uint8_t((data[i] >> b) & 1));
    DataRead raw;
    check_data(raw, decode_bit_stream(version, bits, raw));
    return 0;
}
