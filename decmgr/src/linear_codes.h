// The linear finder plug-in as the decode manager drives it: its result entries, kept from one
// decode to the next because each entry owns the polyscan its code is graded on.
#pragma once

#include <hbx/linear_finder.h>

#include <mutex>
#include <vector>

namespace hbx::decmgr {

// Results per decode; more symbols than this in one frame are not looked for.
inline constexpr int kMaxLinearResults = 64;

// The finder's entries, freed as its host frees them (slots past the count too: they may hold the
// polyscans of failed attempts, which the next search reuses).
class LinearResults {
public:
    LinearResults() : entries(kMaxLinearResults) {}
    ~LinearResults();
    LinearResults(const LinearResults &) = delete;
    LinearResults &operator=(const LinearResults &) = delete;

    std::vector<hbx_linear_find_result> entries;
    int count = 0;
};

// The finder plug-in and the linear decoding library keep their settings and working state once per
// process: every call into either, from any handle, takes this lock.
std::mutex &linear_lock();

// hbx_linear_init with the built-in settings, once per process.
void init_linear_library();

} // namespace hbx::decmgr
