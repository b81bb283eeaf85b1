// A decode context as a decode manager lays it out, for the tests.
#pragma once

#include <hbx/dmx_plugin.h>

#include <vector>

// Owns three image buffers of equal size and points the views in ctx at them, so those views hold
// only while this object lives and its vectors are not reallocated.
struct HostContext {
    std::vector<uint16_t> raw, filtered, dpm;
    std::vector<RegionHint> hints;
    DecodeContext ctx{};

    // Members initialise in declaration order, so raw must stay declared before filtered and dpm,
    // which start as copies of it.
    HostContext(int width, int height, double pixel_size_um, uint16_t grey = 40000)
        : raw(size_t(width) * size_t(height), grey), filtered(raw), dpm(raw)
    {
        ctx.raw = {raw.data(), width, height};
        ctx.filtered = {filtered.data(), width, height};
        ctx.dpm = {dpm.data(), width, height};
        ctx.reader.width = uint16_t(width);
        ctx.reader.height = uint16_t(height);
        ctx.reader.pixel_size = pixel_size_um;
        ctx.reader.pixel_min = 0;
        ctx.reader.pixel_max = 65535;
        ctx.dpm_ref.stick_len = -1;
    }
};
