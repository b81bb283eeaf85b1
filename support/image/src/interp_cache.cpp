#include "interp_cache.hpp"

#include <cstdio>
#include <cstring>

namespace hbx::img {

InterpCache::InterpCache()
{
    // Allocated on first use so that threads that never sample carry no table.
    auto *p = static_cast<Slot *>(std::calloc(slots, sizeof(Slot)));
    if (!p) {
        std::perror("calloc");
        std::exit(1);
    }
    table_.reset(p);
}

InterpCache &InterpCache::local()
{
    // Per thread: samplers running on different threads (two plug-ins decoding at once) must not
    // overwrite each other's samples.
    thread_local InterpCache cache;
    return cache;
}

void InterpCache::clear()
{
    // Emptying is a generation step rather than a pass over the table, so short scans stay cheap.
    if (++generation_ == 0) {
        std::memset(static_cast<void *>(table_.get()), 0, slots * sizeof(Slot));
        generation_ = 1;
    }
}

} // namespace hbx::img
