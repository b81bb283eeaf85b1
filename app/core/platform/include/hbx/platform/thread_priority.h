// Thread priority: what the program asks of the system for threads that must keep up with a device.
#pragma once

namespace hbx::platform {

// Raises the calling thread to the highest priority the process may take (a nice value of -20 for a
// privileged process, else the floor its RLIMIT_NICE allows); leaves it as it is when it may take none.
void raiseCurrentThreadPriority();

} // namespace hbx::platform
