#include "context.h"

#include "param_file.h"

#include <atomic>
#include <mutex>

namespace hbx::linear {

Context::~Context()
{
    for (int i = 0; i < kSymbologyCount; ++i)
        if (tables_ready[static_cast<std::size_t>(i)] && row(i).free_tables)
            row(i).free_tables();
}

namespace {

// The settings of the last initialisation, from any thread; each thread's context takes them up
// before its next call. Generation 0: never initialised.
struct Published {
    std::mutex lock;
    std::atomic<unsigned> generation{0};
    Settings settings;
};

Published &published()
{
    static Published p;
    return p;
}

Hooks caller_hooks(Context &ctx)
{
    Hooks hooks;
    // A line without a decode is kept when the scan-line call asks for it.
    hooks.keep_undecoded = [&ctx](const ScanRecord &) { return ctx.keep_undecoded ? 1 : 0; };
    return hooks;
}

bool init_symbologies(Context &ctx);

// The library's own polyscan, made on a context's first set-up; the pipeline fills it until a
// caller's polyscan is handed in.
void own_polyscan(Context &ctx)
{
    if (!ctx.own_polyscan) {
        ctx.own_polyscan = polyscan_new(11, kElementCapacity);
        ctx.current = ctx.own_polyscan.get();
    }
}

} // namespace

Context &caller_context()
{
    // One per thread: handles on different threads decode side by side, each line on its own
    // buffers and decoder state, while the settings stay the process's (the last initialisation's).
    thread_local Context context;
    Published &p = published();
    if (context.generation != p.generation.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> hold(p.lock);
        context.settings = p.settings;
        own_polyscan(context);
        init_symbologies(context);
        context.hooks = caller_hooks(context);
        context.generation = p.generation.load(std::memory_order_relaxed);
    }
    return context;
}

int init_caller_context(const char *ini_path)
{
    Context &ctx = caller_context();
    const int rc = linear_init_ex(ctx, ini_path, caller_hooks(ctx));
    if (rc == -1)
        return rc;
    Published &p = published();
    const std::lock_guard<std::mutex> hold(p.lock);
    p.settings = ctx.settings;
    ctx.generation = p.generation.fetch_add(1, std::memory_order_release) + 1;
    return rc;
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
    own_polyscan(ctx);
    if (!ctx.current)
        return -1;
    const bool file_read = !ini_path || read_param_ini(ctx.settings, ini_path) == kParamFileRead;
    if (!init_symbologies(ctx))
        return -3;
    ctx.hooks = std::move(hooks);
    return file_read ? 0 : -2;
}

} // namespace hbx::linear
