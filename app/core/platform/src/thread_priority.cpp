#include "hbx/platform/thread_priority.h"

#include <algorithm>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hbx::platform {

void raiseCurrentThreadPriority()
{
    // On Linux a nice value set for a thread id applies to that thread only.
    const auto tid = id_t(::syscall(SYS_gettid));
    if (::setpriority(PRIO_PROCESS, tid, -20) == 0)
        return;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur <= 0)
        return;
    const int floor = std::max(-20, 20 - int(std::min<rlim_t>(limit.rlim_cur, 40)));
    if (floor < ::getpriority(PRIO_PROCESS, tid))
        ::setpriority(PRIO_PROCESS, tid, floor);
}

} // namespace hbx::platform
