// Direct part marks. A mark on metal comes back at whatever light level the part reflects; like a
// reader adjusting its exposure, the DPM image brings the light elements to a fixed share of full
// scale with one gain. The reference record then carries the light and dark levels (the median of
// each side of Otsu's split) and the threshold of a region of that image, and a reference value that undoes the gain, so that the light element
// reflectance the plug-ins derive (light mean / reference / 65535 x 88 / 78) is the light mean of
// the original image over the reader's 100 % level.
#pragma once

#include <hbx/img.h>
#include <hbx/plugin_host.h>

#include <cstdint>
#include <span>

namespace hbx::decmgr {

// Share of full scale the light elements are brought to.
inline constexpr double kDpmLightLevel = 0.78;
// The gains dpm_gain gives (light levels from 65535 down to 1), and the largest reference value
// (88 / 78 of the gain, rounded up) dpm_reference makes of them.
inline constexpr double kMinDpmGain = kDpmLightLevel * 65535.0 / 65535.0;
inline constexpr double kMaxDpmGain = kDpmLightLevel * 65535.0;
inline constexpr double kMaxDpmReference = kMaxDpmGain * 1.13;

// The gain that brings the mean of the light pixels of src inside roi (NULL: all) to kDpmLightLevel.
double dpm_gain(const img &src, const irect *roi);

// dst[i] = src[i] x gain, limited to 65535 (dst may be src).
void apply_gain(std::span<uint16_t> dst, std::span<const uint16_t> src, double gain);

// The reference of the DPM image dpm inside quad (NULL: all) made with gain from an image whose 100 %
// level is pixel_max (0: 65535). Stick length -1.
hbx_dpm_ref dpm_reference(const img &dpm, const iquad *quad, double gain, uint16_t pixel_max);

} // namespace hbx::decmgr
