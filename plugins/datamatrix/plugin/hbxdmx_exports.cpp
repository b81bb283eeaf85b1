// The plug-in functions a decode manager calls: check arguments, run the core, stop exceptions.
#include "core/dmx_status.h"
#include "core/plugin_handle.h"

#include <hbx/c_boundary.h>

using namespace hbx::dmx;

namespace {

// Runs f on a live handle; a NULL handle or anything thrown gives `failure`.
template <class R, class F>
R on_handle(DMXPluginHandle *h, R failure, F &&f)
{
    if (!h)
        return failure;
    return hbx::guarded(failure, [&] { return f(*h); });
}

template <class F>
void on_handle(DMXPluginHandle *h, F &&f)
{
    if (h)
        hbx::guarded_void([&] { f(*h); });
}

} // namespace

extern "C" {

DMXPluginHandle *hbxdmx_init(DecodeContext *ctx, int index, const char *section, void *arg)
{
    return hbx::guarded(static_cast<DMXPluginHandle *>(nullptr),
                        [&] { return plugin::init(ctx, index, section, arg).release(); });
}

DMXPluginHandle *hbxdmx_test_init(void)
{
    return hbx::guarded(static_cast<DMXPluginHandle *>(nullptr), [] { return plugin::test_init().release(); });
}

void hbxdmx_set_callbacks(DMXPluginHandle *h, DMXContinueCallback cont, DMXAreaCallback area)
{
    on_handle(h, [&](DMXPluginHandle &hh) { plugin::set_callbacks(hh, cont, area); });
}

void hbxdmx_set_visual_cbs(DMXPluginHandle *h, const hbx_visual_cbs *cbs)
{
    on_handle(h, [&](DMXPluginHandle &hh) { plugin::set_visual_cbs(hh, cbs); });
}

bool hbxdmx_need_decode_blur(DMXPluginHandle *h)
{
    return on_handle(h, false, [](DMXPluginHandle &hh) { return plugin::need_decode_blur(hh); });
}

int hbxdmx_decode(DMXPluginHandle *h, int aperture_um, const uint16_t *pixels)
{
    return on_handle(h, -1, [&](DMXPluginHandle &hh) { return plugin::decode(hh, aperture_um, pixels); });
}

int hbxdmx_decode_stick(DMXPluginHandle *h, int aperture_um, const uint16_t *pixels)
{
    return on_handle(h, -1, [&](DMXPluginHandle &hh) { return plugin::decode_stick(hh, aperture_um, pixels); });
}

int hbxdmx_test_decode(DMXPluginHandle *h, int aperture_um, const uint16_t *pixels, const hbxr_info *info)
{
    return on_handle(h, -1,
                     [&](DMXPluginHandle &hh) { return plugin::test_decode(hh, aperture_um, pixels, info); });
}

void hbxdmx_decode_big(DMXPluginHandle *h)
{
    on_handle(h, [](DMXPluginHandle &hh) { plugin::decode_big(hh); });
}

int hbxdmx_get_dec_info(DMXPluginHandle *h, TDecMgrDecodeInfo *info, int i)
{
    return on_handle(h, -1, [&](DMXPluginHandle &hh) { return plugin::get_dec_info(hh, info, i); });
}

int hbxdmx_get_dec_mod_count(DMXPluginHandle *h, int i)
{
    return on_handle(h, int(StatusNotAvailable),
                     [&](DMXPluginHandle &hh) { return plugin::get_dec_mod_count(hh, i); });
}

int hbxdmx_get_dec_mod_centres(DMXPluginHandle *h, int i, struct dpoint *out, int n)
{
    return on_handle(h, -1, [&](DMXPluginHandle &hh) { return plugin::get_dec_mod_centres(hh, i, out, n); });
}

int hbxdmx_get_tx_msg(DMXPluginHandle *h, char *buf, int i)
{
    return on_handle(h, -1, [&](DMXPluginHandle &hh) { return plugin::get_tx_msg(hh, buf, i); });
}

int hbxdmx_verify(DMXPluginHandle *h, int i, int aperture_um, int stick_len)
{
    return on_handle(h, -1, [&](DMXPluginHandle &hh) { return plugin::verify(hh, i, aperture_um, stick_len); });
}

void hbxdmx_test_verify(DMXPluginHandle *h, int aperture_um, const uint16_t *pixels)
{
    on_handle(h, [&](DMXPluginHandle &hh) { plugin::test_verify(hh, aperture_um, pixels); });
}

int hbxdmx_get_param_list(DMXPluginHandle *h, THBXTopLevelParam **list, int i)
{
    return on_handle(h, -1, [&](DMXPluginHandle &hh) { return plugin::get_param_list(hh, list, i); });
}

int hbxdmx_free_param_list(DMXPluginHandle *h, THBXTopLevelParam *list, int count, int i)
{
    return on_handle(h, -1, [&](DMXPluginHandle &hh) { return plugin::free_param_list(hh, list, count, i); });
}

void hbxdmx_free(DMXPluginHandle *h)
{
    hbx::guarded_void([&] { delete h; });
}

} // extern "C"
