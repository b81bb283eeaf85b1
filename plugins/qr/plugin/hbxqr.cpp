// The exported C interface of the QR plug-in.
#include <cstdio>
#include <cstring>
#include <new>

#include <hbx/c_boundary.h>
#include <hbx/qr.h>

#include "qr_decode.h"
#include "qr_grading.h"
#include "qr_handle.h"
#include "qr_report.h"
#include "qr_results.h"

struct hbxqr_handle : hbx::qr::Handle {};

using namespace hbx::qr;
using hbx::guarded;

namespace {

Symbol *symbol_at(const hbxqr_handle *h, int32_t index)
{
    if (h == nullptr || index < 0 || size_t(index) >= h->symbols.size())
        return nullptr;
    return const_cast<Symbol *>(&h->symbols[size_t(index)]);
}

} // namespace

extern "C" {

int hbxqr_init(hbxqr_handle **handle)
{
    if (handle == nullptr)
        return -1;
    auto *h = new (std::nothrow) hbxqr_handle();
    if (h == nullptr)
        hbx::out_of_memory();
    *handle = h;
    return 0;
}

int hbxqr_load_settings(hbxqr_handle *h, ini *store, const char *section)
{
    if (h == nullptr)
        return -1;
    return guarded(-1, [&] {
        h->settings = load_settings(store, section);
        return 0;
    });
}

int hbxqr_set_callbacks(hbxqr_handle *h, const hbx_visual_cbs *cbs)
{
    if (h == nullptr)
        return -1;
    h->visual_cbs = cbs;
    return 0;
}

int hbxqr_set_continue_cb(hbxqr_handle *h, hbx_continue_cb cb, void *user)
{
    if (h == nullptr)
        return -1;
    h->continue_cb = cb;
    h->continue_user = user;
    return 0;
}

int hbxqr_get_qz_size(const hbxqr_handle *h)
{
    return h == nullptr ? -1 : h->settings.qz_size;
}

int hbxqr_locate(hbxqr_handle *h, const uint16_t *pixels, const hbxr_info *info, int32_t dpm)
{
    if (h == nullptr || info == nullptr || (pixels == nullptr && info->width != 0 && info->height != 0))
        return -1;
    return guarded(-1, [&] { return locate(*h, pixels, *info, dpm != 0); });
}

int hbxqr_decode(hbxqr_handle *h, int32_t index)
{
    if (symbol_at(h, index) == nullptr)
        return -1;
    return guarded(-1, [&] { return decode(*h, index); });
}

int hbxqr_verify(hbxqr_handle *h, int32_t index, const uint16_t *pixels, const hbx_dpm_ref *ref)
{
    if (symbol_at(h, index) == nullptr || pixels == nullptr)
        return -1;
    return guarded(-1, [&] { return verify(*h, index, pixels, ref); });
}

int hbxqr_decode_all(hbxqr_handle *h, const uint16_t *pixels, const hbxr_info *info)
{
    if (h == nullptr || info == nullptr || (pixels == nullptr && info->width != 0 && info->height != 0))
        return -1;
    return guarded(-1, [&] { return decode_all(*h, pixels, *info, stdout); });
}

int hbxqr_get_location(const hbxqr_handle *h, int32_t index, iquad *quad, iquad *outline)
{
    const Symbol *s = symbol_at(h, index);
    if (s == nullptr)
        return -1;
    if (quad != nullptr)
        *quad = s->geo.quad;
    if (outline != nullptr)
        *outline = s->geo.outline;
    return 0;
}

int hbxqr_get_data_length(const hbxqr_handle *h, int32_t index, int32_t *length)
{
    const Symbol *s = symbol_at(h, index);
    if (s == nullptr || length == nullptr)
        return -1;
    *length = int32_t(s->message.size());
    return 0;
}

int hbxqr_get_data(const hbxqr_handle *h, int32_t index, void *dst)
{
    const Symbol *s = symbol_at(h, index);
    if (s == nullptr || (dst == nullptr && !s->message.empty()))
        return -1;
    if (!s->message.empty())
        std::memcpy(dst, s->message.data(), s->message.size());
    return 0;
}

int hbxqr_get_verification(const hbxqr_handle *h, int32_t index, double *values)
{
    const Symbol *s = symbol_at(h, index);
    if (s == nullptr || values == nullptr)
        return -1;
    std::memcpy(values, &s->verification, sizeof s->verification);
    return 0;
}

int hbxqr_get_decode_info(const hbxqr_handle *h, int32_t index, hbxqr_decode_info *info)
{
    const Symbol *s = symbol_at(h, index);
    if (s == nullptr || info == nullptr)
        return -1;
    fill_decode_info(*h, *s, *info);
    return 0;
}

static int get_module_array(hbxqr_handle *h, hbxqr_module **modules, int32_t index, int32_t type, bool decoded)
{
    Symbol *s = symbol_at(h, index);
    if (s == nullptr || modules == nullptr)
        return -1;
    std::vector<hbxqr_module> *a = module_array(*s, type, decoded);
    if (a == nullptr)
        return -1;
    *modules = a->data();
    return int(a->size());
}

int hbxqr_get_modules(hbxqr_handle *h, hbxqr_module **modules, int32_t index, int32_t type)
{
    return get_module_array(h, modules, index, type, false);
}

int hbxqr_get_dec_modules(hbxqr_handle *h, hbxqr_module **modules, int32_t index, int32_t type)
{
    return get_module_array(h, modules, index, type, true);
}

hbxqr_module *hbxqr_get_module(hbxqr_handle *h, int32_t index, int32_t x, int32_t y)
{
    Symbol *s = symbol_at(h, index);
    return s == nullptr ? nullptr : grid_module(*s, x, y);
}

int hbxqr_get_message_detail(hbxqr_handle *h, hbxqr_codeword **codewords, int32_t index)
{
    Symbol *s = symbol_at(h, index);
    if (s == nullptr || codewords == nullptr)
        return -1;
    *codewords = s->codewords.data();
    return int(s->codewords.size());
}

int hbxqr_get_encodation_chunk(const hbxqr_handle *h, hbxqr_chunk *chunk, int32_t n, int32_t index)
{
    const Symbol *s = symbol_at(h, index);
    if (s == nullptr)
        return -1;
    return encodation_chunk(*s, chunk, n);
}

void hbxqr_exit(hbxqr_handle *h)
{
    delete h;
}

} // extern "C"
