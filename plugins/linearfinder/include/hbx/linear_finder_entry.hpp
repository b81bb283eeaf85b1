// For C++ hosts of the linear finder: frees what one result entry owns, as the finder's host must
// (parts, message, extra, polyscan, Laetus record with its elements), and empties the entry.
// hbx_linear_free works on the calling thread's state of the linear decoding library, which it
// leaves filling no freed polyscan; any thread may call it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <vector>

#include <hbx/linear.h>
#include <hbx/linear_finder.h>

namespace hbx {

inline void free_linear_entry(hbx_linear_find_result &e)
{
    std::free(e.parts);
    std::free(e.message);
    std::free(e.extra);
    hbx_linear_free(e.polyscan);
    if (e.laetus != nullptr) {
        std::free(e.laetus->elements);
        std::free(e.laetus);
    }
    e = hbx_linear_find_result{};
}

// A caller's array of result entries, kept from one search to the next as the decode manager keeps
// them (each slot's polyscan made once and reset for later candidates); every slot, also those past
// the last count, is freed with the array.
struct LinearEntries {
    explicit LinearEntries(std::size_t n) : results(n) {}
    LinearEntries(const LinearEntries &) = delete;
    LinearEntries &operator=(const LinearEntries &) = delete;
    ~LinearEntries()
    {
        for (hbx_linear_find_result &e : results)
            free_linear_entry(e);
    }

    std::vector<hbx_linear_find_result> results;
};

} // namespace hbx
