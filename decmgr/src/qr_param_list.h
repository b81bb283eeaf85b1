// The parameter list of a graded QR Code symbol, built from the plug-in's 33 grading values, its
// decode information, codewords, segments and modules, in the order and on the pages of the Data
// Matrix list so that both read alike:
//   general  matrix size (rows, columns), version, error correction level, mask
//   iso      overall, decode, symbol contrast (DPM: cell contrast, minimum reflectance),
//            axial and grid non-uniformity, modulation (DPM: cell modulation) with one child per
//            codeword and its eight modules, reflectance margin (stepped grading only), unused error
//            correction, contrast uniformity
//   general  Rmin and Rmax (DPM: mean dark and mean light)
//   iso      fixed pattern damage with its six segments (instances 1-3 the finders upper left,
//            upper right, lower left; 4-5 the horizontal and vertical timing patterns; 6 the
//            alignment patterns), format information (instances: the copy beside the upper-left
//            finder, the split copy), version information (the blocks beside the upper-right and
//            lower-left finders), print growth (continuous grading without DPM)
//   general  X and Y dimension, X and Y print gain, dot connecting (DPM)
//   details  codewords (as read against corrected, bit by bit), encodation segments
//   modules  every module with the measurements it took part in
#pragma once

#include "param_list.h"
#include "plugins.h"

namespace hbx::decmgr {

struct QrGrading {
    const QrApi *api;
    hbxqr_handle *handle;
    int index;
    hbxqr_decode_info info;
    double slots[HBXQR_VERIFICATION_SLOTS];
    bool continuous;           // the plug-in's "continuous_15415"
    const hbx_dpm_ref *dpm;    // the reference of the verification, or nullptr
};

ParamList qr_param_list(const QrGrading &g);

} // namespace hbx::decmgr
