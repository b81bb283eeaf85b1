// The staged plug-ins driven directly, as a minimal host would, to compare the decode manager's
// results and times with the plug-ins' own on the same pixels (the tests and the benchmark). A
// plug-in loader of the decode manager's tests until the shared test support offers one.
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

// A decode context as the decode manager lays it out for one image, and the outline the Data
// Matrix plug-in's area callback (on_area) gave last.
struct DirectContext {
    struct Host {
        DecodeContext ctx{}; // first: the callbacks find the outline from its address
        iquad outline{};
    };
    std::vector<uint16_t> raw, filtered;
    std::vector<RegionHint> hints;
    Host host;
    DecodeContext &ctx = host.ctx;

    DirectContext(const img &im, const hbxr_info &info) : raw(im.data, im.data + size_t(im.width) * size_t(im.height))
    {
        filtered = raw;
        ctx.raw = {raw.data(), im.width, im.height};
        ctx.filtered = {filtered.data(), im.width, im.height};
        ctx.dpm = ctx.raw;
        ctx.reader = info;
        ctx.dpm_ref.stick_len = -1;
    }
    DirectContext(const DirectContext &) = delete;
    DirectContext &operator=(const DirectContext &) = delete;

    static void on_area(DecodeContext *c, int, int, const iquad *q, const iquad *)
    {
        reinterpret_cast<Host *>(c)->outline = *q;
    }
};

} // namespace decmgr_test
