// Decoding of a sampled module matrix: version, format information and codewords (plain and, when
// that fails, transposed), then the data segments and the message.
#pragma once

#include <cstdint>

#include "codewords.h"
#include "data_segments.h"
#include "module_matrix.h"
#include "qr_symbol.h"

namespace hbx::qr {

struct MatrixDecode {
    int32_t status = HBXQR_SUCCESS; // hbxqr_status
    int32_t version = -1;
    int32_t mirrored = 0;           // the matrix was read transposed
    VersionBlock version_ur, version_dl; // version 7 and above; points are module coordinates
    CodewordRead codewords;
    DataRead data;
};

// Runs the decoding steps on the matrix. The version comes from the size; from version 7 the version
// blocks must agree with it (status 2 otherwise). A format or codeword failure (status 6, 7 or 8) is
// retried once with the matrix transposed. An empty matrix gives status 5 ("module error").
MatrixDecode decode_matrix(const ModuleMatrix &m);

} // namespace hbx::qr
