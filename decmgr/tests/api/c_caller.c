#include "c_caller.h"

#include <string.h>

static void on_locate(void *user, int32_t index, const iquad *quad)
{
    c_decode_run *run = (c_decode_run *)user;
    if (run->locate_calls < C_CALLER_MAX_CODES) {
        run->located[run->locate_calls] = index;
        run->outlines[run->locate_calls] = *quad;
    }
    run->locate_calls++;
}

static int32_t go_on(void *user)
{
    const c_decode_run *run = (const c_decode_run *)user;
    return run->stop_after > 0 && run->locate_calls >= run->stop_after ? 0 : 1;
}

void c_decode(void *h, const uint16_t *pixels, const hbxr_info *info, int dpm, c_decode_run *run)
{
    uint32_t count = 0;
    uint16_t *image;
    int i;

    hbx_dec_mgr_clear_codes(h);
    hbx_dec_mgr_set_reader(h, info);
    hbx_dec_mgr_update_scan_metadata(h);
    image = hbx_dec_mgr_get_image(h, &count);
    if (image && count == (uint32_t)info->width * info->height)
        memcpy(image, pixels, (size_t)count * sizeof *image);

    hbx_dec_mgr_set_locate_callback(h, on_locate, run);
    hbx_dec_mgr_set_continue_callback(h, go_on, run);
    run->result = dpm ? hbx_dec_mgr_decode_dpm(h, 0) : hbx_dec_mgr_decode(h, 0);
    hbx_dec_mgr_set_locate_callback(h, NULL, NULL);
    hbx_dec_mgr_set_continue_callback(h, NULL, NULL);

    for (i = 0; i < run->result && i < C_CALLER_MAX_CODES; ++i) {
        c_code *c = &run->codes[i];
        memset(&c->info, 0, sizeof c->info);
        c->info.Family = -1;
        if (hbx_dec_mgr_get_decode_info(h, &c->info, i) != 0)
            continue;
        c->message_status = -1;
        if (c->info.MessageLength >= 0 && c->info.MessageLength < (int32_t)sizeof c->message)
            c->message_status = hbx_dec_mgr_get_transmitted_msg(h, c->message, c->info.MessageLength + 1, i);
    }
}
