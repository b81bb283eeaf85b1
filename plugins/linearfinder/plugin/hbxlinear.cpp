// The exported C interface of the linear finder plug-in.
#include <cstring>

#include <hbx/c_boundary.h>
#include <hbx/linear_finder.h>

#include "finder.h"

namespace lf = hbx::linear_finder;

namespace {

// The drawing callbacks last handed in on this thread, kept for its calls that pass none (see the
// header).
struct OpsCopy {
    hbx_visual_cbs ops{};
    // Once set, this is not cleared again, so a later call with null callbacks reuses the last set
    // and does not turn drawing off.
    bool present = false;
};

OpsCopy &ops_copy()
{
    // One copy a thread: callbacks handed in on one thread are not seen by searches on another.
    thread_local OpsCopy copy;
    return copy;
}

} // namespace

extern "C" {

int hbxl_initialise(ini *store, const char *section)
{
    return hbx::guarded(0, [&] {
        hbxl_settings &s = lf::settings();
        // The null test must come first, since strcmp may not be given null. Any other section
        // leaves the linear settings as they are, while the Laetus settings below are read on
        // every call.
        if (section != nullptr && std::strcmp(section, "linear") == 0)
            lf::read_linear_settings(s, store, section);
        lf::read_laetus_settings(lf::laetus_settings(), store);
        return 0;
    });
}

// Returns the settings object itself, not a copy, so what the host writes through the pointer
// changes that object.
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
            // Copied by value: the caller's struct may go after the call, but the functions it
            // points to must stay callable for later calls on this thread.
            copy.ops = *ops;
            copy.present = true;
        }
        return lf::find_barcodes(results, max_results, input, copy.present ? &copy.ops : nullptr);
    });
}

double average_laetus_dims(hbx_laetus_result *result)
{
    return hbx::guarded(-1.0, [&] { return result != nullptr ? lf::average_dims(*result, lf::laetus_settings()) : -1.0; });
}

int check_laetus_structure(const hbx_laetus_result *result)
{
    return hbx::guarded(0, [&] {
        // A null result is checked as an all-zero record, so check_structure decides the answer
        // for it too.
        const hbx_laetus_result none{};
        return lf::check_structure(result != nullptr ? *result : none, lf::laetus_settings());
    });
}

int hbx_laetus_get_params(THBXTopLevelParam *entries, void *, const hbx_laetus_result *result)
{
    return hbx::guarded(0, [&] {
        return entries != nullptr && result != nullptr ? lf::laetus_params(entries, *result, lf::laetus_settings())
                                                       : 0;
    });
}

} // extern "C"
