/*
 * Takes a module matrix through version, format, codeword and data decoding, each step adding to
 * one result and a failure ending the run. Only the format and codeword step gets a second,
 * transposed reading.
 */
#include "matrix_decode.h"

#include "qr_tables.h"
#include "version_info.h"

namespace hbx::qr {

MatrixDecode decode_matrix(const ModuleMatrix &m)
{
    MatrixDecode out;
    const int version = version_of_size(m.size);
    if (m.empty() || version == 0 || m.flags.size() != size_t(m.size) * size_t(m.size)) {
        out.status = HBXQR_MODULE_ERROR;
        return out;
    }
    if (version >= 7) {
        read_version_blocks(m, out.version_ur, out.version_dl);
        if (decide_version(out.version_ur, out.version_dl) != version) {
            out.status = HBXQR_VERSION_INFORMATION_ERROR;
            return out;
        }
    }
    out.version = version;
    out.status = read_format_codewords(m, version, false, out.codewords);
    if (out.status != HBXQR_SUCCESS) {
        // Stays 1 when this reading fails too, and the status returned is then the second one's.
        out.mirrored = 1;
        out.status = read_format_codewords(m, version, true, out.codewords);
        if (out.status != HBXQR_SUCCESS)
            return out;
    }
    out.status = decode_data(version, out.codewords.codewords, out.codewords.blocks, out.data);
    return out;
}

} // namespace hbx::qr
