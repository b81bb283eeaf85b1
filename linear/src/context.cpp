#include "context.h"

#include "param_file.h"

namespace hbx::linear {

Context::~Context()
{
    for (int i = 0; i < kSymbologyCount; ++i)
        if (tables_ready[static_cast<std::size_t>(i)] && row(i).free_tables)
            row(i).free_tables();
}

Context &process_context()
{
    // Process-wide by design: the library's state is shared by every caller.
    static Context context;
    return context;
}

namespace {

// Every row's tables, in table order, on every initialisation: a row's set-up also forgets what it
// kept from earlier scans (DataBar's character votes), so each initialisation starts the decoders
// afresh. False when one cannot be set up.
bool init_symbologies(Context &ctx)
{
    for (int i = 0; i < kSymbologyCount; ++i) {
        const SymbologyDescriptor &row = ctx.row(i);
        if (row.init_tables && row.init_tables() != 0)
            return false;
        ctx.tables_ready[static_cast<std::size_t>(i)] = true;
    }
    return true;
}

} // namespace

int linear_init_ex(Context &ctx, const char *ini_path, Hooks hooks)
{
    ctx.settings.load_general_defaults();
    if (!ctx.own_polyscan) {
        ctx.own_polyscan = polyscan_new(11, kElementCapacity);
        ctx.current = ctx.own_polyscan.get();
    }
    if (!ctx.current)
        return -1;
    const bool file_read = !ini_path || read_param_ini(ctx.settings, ini_path) == kParamFileRead;
    if (!init_symbologies(ctx))
        return -3;
    ctx.hooks = std::move(hooks);
    return file_read ? 0 : -2;
}

} // namespace hbx::linear
