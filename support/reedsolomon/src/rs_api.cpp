// C interface of the codec: argument checks, the C++ core, one exception barrier.
#include <hbx/rs.h>

#include "reed_solomon.h"

#include <hbx/c_boundary.h>

#include <memory>
#include <vector>

struct rs_codec {
    hbx::rs::ReedSolomon code;
};

namespace {

using hbx::rs::GaloisField;
using hbx::guarded;
using hbx::guarded_void;
using hbx::rs::ReedSolomon;

template <class MakeField>
int make_codec(rs_codec **rs, int field_size, int n, int k, int b, MakeField make_field)
{
    if (rs == nullptr)
        return RS_ERR_ARGUMENT;
    *rs = nullptr;
    if (!ReedSolomon::valid_lengths(field_size, n, k))
        return RS_ERR_ARGUMENT;
    return guarded(int(RS_ERR_ARGUMENT), [&] {
        *rs = new rs_codec{ReedSolomon(make_field(), n, k, b)};
        return int(RS_OK);
    });
}

// Decodes a received word of n symbols held as int or as bytes.
template <class Symbol>
int decode_word(rs_codec *rs, const Symbol *word)
{
    if (rs == nullptr || word == nullptr)
        return RS_ERR_ARGUMENT;
    return guarded(int(RS_ERR_ARGUMENT), [&] { return rs->code.decode(std::vector<int>(word, word + rs->code.n())); });
}

// Copies the last decode's corrections; either output may be NULL.
template <class Symbol>
void copy_corrections(const rs_codec *rs, int *positions, Symbol *values)
{
    if (rs == nullptr)
        return;
    const auto &p = rs->code.positions();
    const auto &v = rs->code.values();
    for (size_t i = 0; i < p.size(); ++i) {
        if (positions)
            positions[i] = p[i];
        if (values)
            values[i] = Symbol(v[i]);
    }
}

} // namespace

extern "C" {

int rs_init_test(rs_codec **rs, int n, int k)
{
    return make_codec(rs, 16, n, k, 1, [] { return GaloisField::binary(16, 0x13); });
}

int rs_init_qr(rs_codec **rs, int n, int k)
{
    return make_codec(rs, 256, n, k, 0, [] { return GaloisField::binary(256, 0x11D); });
}

int rs_init_dmx(rs_codec **rs, int n, int k)
{
    return make_codec(rs, 256, n, k, 1, [] { return GaloisField::binary(256, 0x12D); });
}

int rs_init_pdf417(rs_codec **rs, int n, int k)
{
    return make_codec(rs, 929, n, k, 1, [] { return GaloisField::prime(929, 3); });
}

void rs_free(rs_codec *rs)
{
    delete rs;
}

void rs_encode(rs_codec *rs, const int *data, int *parity)
{
    if (rs == nullptr || data == nullptr || parity == nullptr)
        return;
    guarded_void([&] {
        const ReedSolomon &c = rs->code;
        c.encode({data, size_t(c.k())}, {parity, size_t(c.n() - c.k())});
    });
}

void rs_encode_u8(rs_codec *rs, const uint8_t *data, uint8_t *parity)
{
    if (rs == nullptr || data == nullptr || parity == nullptr)
        return;
    guarded_void([&] {
        const ReedSolomon &c = rs->code;
        const std::vector<int> in(data, data + c.k());
        std::vector<int> out(size_t(c.n() - c.k()));
        if (c.encode(in, out))
            for (size_t i = 0; i < out.size(); ++i)
                parity[i] = uint8_t(out[i]);
    });
}

int rs_decode(rs_codec *rs, const int *word)
{
    return decode_word(rs, word);
}

int rs_decode_u8(rs_codec *rs, const uint8_t *word)
{
    return decode_word(rs, word);
}

void rs_get_corrections(rs_codec *rs, int *positions, int *values)
{
    copy_corrections(rs, positions, values);
}

void rs_get_corrections_u8(rs_codec *rs, int *positions, uint8_t *values)
{
    copy_corrections(rs, positions, values);
}

} // extern "C"
