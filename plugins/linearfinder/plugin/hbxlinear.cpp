// The exported C interface of the linear finder plug-in.
#include <cstring>

#include <hbx/c_boundary.h>
#include <hbx/linear_finder.h>

#include "finder.h"

namespace lf = hbx::linear_finder;

namespace {

// The drawing callbacks last handed in, kept for calls that pass none (process-wide, see the header).
struct OpsCopy {
    hbx_visual_cbs ops{};
    bool present = false;
};

OpsCopy &ops_copy()
{
    static OpsCopy copy;
    return copy;
}

} // namespace

extern "C" {

int hbxl_initialise(ini *store, const char *section)
{
    return hbx::guarded(0, [&] {
        hbxl_settings &s = lf::settings();
        if (section != nullptr && std::strcmp(section, "linear") == 0)
            lf::read_linear_settings(s, store, section);
        return 0;
    });
}

hbxl_settings *hbxl_set_continue_cb(hbx_continue_cb cb, void *user)
{
    hbxl_settings &s = lf::settings();
    s.continue_cb = cb;
    s.continue_user = user;
    return &s;
}

int hbxl_find_barcodes(hbx_linear_find_result *results, int32_t max_results, const hbxl_image_input *input,
                       const hbx_visual_cbs *ops)
{
    return hbx::guarded(0, [&] {
        OpsCopy &copy = ops_copy();
        if (ops != nullptr) {
            copy.ops = *ops;
            copy.present = true;
        }
        return lf::find_barcodes(results, max_results, input, copy.present ? &copy.ops : nullptr);
    });
}

} // extern "C"
