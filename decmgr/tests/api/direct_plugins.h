// The staged plug-ins driven directly, as a minimal host would, to compare the decode manager's
// results with the plug-ins' own on the same pixels. (A plug-in loader of the tests' own until the
// shared test support offers one.)
#pragma once

#include <hbx/blur.h>
#include <hbx/dmx_plugin.h>
#include <hbx/qr.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

namespace decmgr_test {

class Module {
public:
    explicit Module(const std::string &file)
        : h_(dlopen((std::string(HBX_STAGE_DIR) + "/plugins/" + file).c_str(), RTLD_NOW | RTLD_LOCAL))
    {
    }
    ~Module()
    {
        if (h_)
            dlclose(h_);
    }
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;
    bool loaded() const { return h_ != nullptr; }
    template <class F>
    F *fn(const char *name) const
    {
        return reinterpret_cast<F *>(dlsym(h_, name));
    }

private:
    void *h_;
};

#define DIRECT_FN(m, name) (m).fn<decltype(name)>(#name)

// The measuring aperture as the decode manager applies it with its default settings to a reader
// without a base aperture: a Gaussian of sigma aperture / pixel size / 4 around the outline (the
// whole image when quad is NULL).
inline void aperture_blur(std::vector<uint16_t> &dst, const img &src, int aperture_um, double pixel_um,
                          const iquad *quad)
{
    dst.assign(src.data, src.data + size_t(src.width) * size_t(src.height));
    img out{dst.data(), src.width, src.height};
    gauss_blur(&src, &out, quad, aperture_um / pixel_um / 4);
}

// A decode context as the decode manager lays it out for one image.
struct DirectContext {
    std::vector<uint16_t> raw, filtered;
    std::vector<RegionHint> hints;
    DecodeContext ctx{};

    DirectContext(const img &im, const hbxr_info &info) : raw(im.data, im.data + size_t(im.width) * size_t(im.height))
    {
        filtered = raw;
        ctx.raw = {raw.data(), im.width, im.height};
        ctx.filtered = {filtered.data(), im.width, im.height};
        ctx.dpm = ctx.raw;
        ctx.reader = info;
        ctx.dpm_ref.stick_len = -1;
    }
};

} // namespace decmgr_test
