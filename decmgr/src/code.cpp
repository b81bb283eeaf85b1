#include "code.h"

namespace hbx::decmgr {

TDecMgrDecodeInfo decode_info(const Code &c)
{
    TDecMgrDecodeInfo d{};
    d.Kind = c.kind;
    d.Family = c.family;
    d.SubType = c.sub_type;
    d.QuadCount = int32_t(c.quads.size());
    d.Quads = c.quads.empty() ? nullptr : const_cast<iquad *>(c.quads.data());
    d.MessageLength = int32_t(c.message.size());
    d.ModuleSize = c.module_size;
    d.RecommendedAperture = c.recommended_aperture;
    d.DecodeTime = c.decode_time;
    d.DpmReference = c.dpm_reference;
    return d;
}

TDecMgrVerificationInfo unverified()
{
    TDecMgrVerificationInfo v{};
    v.Graded = 0;
    v.Grade = -1;
    v.Aperture = 0;
    v.Wavelength = -1;
    v.PassGrade = -1;
    v.FailReason = 0;
    v.DpmReference = 0;
    return v;
}

} // namespace hbx::decmgr
