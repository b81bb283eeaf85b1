#include "context.h"

namespace hbx::linear {

Context &process_context()
{
    // Process-wide by design: the library's state is shared by every caller.
    static Context context;
    return context;
}

} // namespace hbx::linear
