// The linear finder plug-in as the decode manager drives it: its result entries, kept from one
// decode to the next because each entry owns the polyscan its code is graded on.
#pragma once

#include <hbx/linear_finder.h>

#include <mutex>
#include <vector>

namespace hbx::decmgr {

// The finder's entries, freed as its host frees them (slots past the count too: they may hold the
// polyscans of failed attempts, which the next search reuses). A search gets a slot for every code
// the decode manager still has room for: a sheet holds more symbols than any fixed few.
class LinearResults {
public:
    LinearResults() = default;
    ~LinearResults();
    LinearResults(const LinearResults &) = delete;
    LinearResults &operator=(const LinearResults &) = delete;

    std::vector<hbx_linear_find_result> entries;
    int count = 0;
};

// The finder plug-in and the linear decoding library keep their settings and working state once per
// process: every call into either, from any handle, takes this lock. A frame's search holds it
// throughout (the finder's settings and continue callback are the process's); the confirmation of
// its reads takes it a line at a time, so that other handles decode between.
std::mutex &linear_lock();

// hbx_linear_free under the lock: freeing a polyscan touches the library's state.
void free_polyscan(hbx_polyscan *ps);

// hbx_linear_init with the built-in settings, once per process.
void init_linear_library();

} // namespace hbx::decmgr
