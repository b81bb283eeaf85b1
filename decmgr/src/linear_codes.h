// The linear finder plug-in as the decode manager drives it: its result entries, kept from one
// decode to the next because each entry owns the polyscan its code is graded on.
#pragma once

#include <hbx/linear_finder.h>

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

// hbx_linear_init with the built-in settings, once per process.
void init_linear_library();

} // namespace hbx::decmgr
