// Test entry point over the exports: the verification of a polyscan's symbol, as the decode
// manager runs it after the finder decoded the scan lines. The aperture to grade with is asked
// for, each scan line is sampled again with it and loaded as that scan's reference profile with the
// symbol's first and last edge, and the polyscan is regraded.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <hbx/linear.h>
#include <hbx/scan_line.h>

#include "polyscan.h"
#include "support/line_decode.h"

namespace lineartest {

// The reflectances of scan line `scan` sampled again through a measuring aperture of `aperture_um`.
using ProfileAt = std::function<std::vector<double>(std::size_t scan, int aperture_um)>;

struct Verification {
    int aperture = -1;
    std::vector<int> ref_rc;
    int avg_rc = -2;
};

// The wavelength of the readers' red light, in nanometres.
inline constexpr int kRedLight = 660;

inline Verification verify(hbx_polyscan *ps, std::span<const LineResult> lines, const ProfileAt &profile_at,
                           int wavelength = kRedLight, uint64_t time = 0)
{
    Verification v;
    v.aperture = hbx_linear_get_desired_aperture(ps);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const hbx_scanline_result &out = lines[i].out;
        const std::vector<double> profile = profile_at(i, v.aperture);
        v.ref_rc.push_back(hbx_linear_ref(ps, profile.data(), int(profile.size()), int(i), out.symbol_start,
                                          out.symbol_start + out.symbol_length, wavelength));
    }
    v.avg_rc = hbx_linear_avg(ps, v.aperture, nullptr, time);
    return v;
}

// Blur of a round measuring aperture of `aperture_um` on a line of `pitch_um` per sample: the
// spread of the disc across the line (a quarter of its diameter), in samples.
inline double aperture_sigma(int aperture_um, double pitch_um)
{
    return aperture_um > 0 && pitch_um > 0 ? aperture_um / pitch_um / 4 : 0;
}

// The same row and options as the decoded line, sampled through the aperture.
inline ProfileAt resample(const hbx::test::ElementRow &row, hbx::test::ScanLineOptions options, double pitch_um)
{
    return [row, options, pitch_um](std::size_t, int aperture_um) mutable {
        options.blur_sigma = aperture_sigma(aperture_um, pitch_um);
        return hbx::test::sample_row(row, options).samples;
    };
}

// What verification left in the polyscan (the handle is the library's record; tests read it).
inline const hbx::linear::LinearResult &combined_result(const hbx_polyscan *ps)
{
    return ps->combined();
}

// The text the last combination keeps in its data: the message, or for a combination without one
// (a partial read, an unassembled or uncorrected PDF417) its text kept for diagnosis.
inline std::string combined_text(const hbx_polyscan *ps)
{
    const auto &bytes = ps->combined().data->bytes;
    return std::string(bytes.begin(), bytes.end());
}

inline const hbx::linear::ScanSlot &scan_slot(const hbx_polyscan *ps, int i)
{
    return ps->slots[std::size_t(i)];
}

} // namespace lineartest
