// The exported C interface: each function checks its arguments, runs the core on the process-wide
// context, and lets no exception out (hbx::guarded).
#include <memory>

#include <hbx/c_boundary.h>
#include <hbx/linear.h>

#include "context.h"
#include "polyscan.h"
#include "subsymbology.h"

using namespace hbx::linear;

namespace {

// Runs `body` on a valid handle; NULL gives `on_null`.
template <class Body>
int with_polyscan(hbx_polyscan *ps, int on_null, Body &&body)
{
    if (!ps)
        return on_null;
    return hbx::guarded(on_null, [&] { return body(*ps); });
}

} // namespace

extern "C" {

int hbx_linear_init(const char *ini_path)
{
    return hbx::guarded(-1, [&] {
        Context &ctx = process_context();
        Hooks hooks;
        // A line without a decode is kept when the scan-line call asks for it.
        hooks.keep_undecoded = [&ctx](const ScanRecord &) { return ctx.keep_undecoded ? 1 : 0; };
        return linear_init_ex(ctx, ini_path, std::move(hooks));
    });
}

hbx_polyscan *hbx_linear_new_polyscan(int capacity)
{
    return hbx::guarded<hbx_polyscan *>(nullptr, [&] { return polyscan_for_caller(capacity).release(); });
}

void hbx_linear_free(hbx_polyscan *ps)
{
    hbx::guarded_void([&] {
        // The pipeline must never be left filling a polyscan that is gone.
        Context &ctx = process_context();
        if (ctx.current == ps)
            ctx.current = ctx.own_polyscan.get();
        std::unique_ptr<Polyscan> owned(ps);
    });
}

int hbx_linear_reset_polyscan(hbx_polyscan *ps)
{
    return with_polyscan(ps, -1, [](Polyscan &p) { return polyscan_reset(p); });
}

int hbx_linear_get_numscans(hbx_polyscan *ps)
{
    return with_polyscan(ps, -1, [](Polyscan &p) { return int(p.scan_count); });
}

int hbx_linear_get_nounique(hbx_polyscan *ps)
{
    return with_polyscan(ps, -1, [](Polyscan &p) { return int(p.nounique); });
}

int hbx_linear_get_rowcount(hbx_polyscan *ps)
{
    return with_polyscan(ps, -1, [](Polyscan &p) { return int(p.pdf417_rows); });
}

int hbx_linear_get_incomplete(hbx_polyscan *ps)
{
    return with_polyscan(ps, -1, [](Polyscan &p) { return (p.flags & kPolyscanIncomplete) ? 1 : 0; });
}

int hbx_linear_get_linktype(hbx_polyscan *ps)
{
    return with_polyscan(ps, -1, [](Polyscan &p) { return int(p.combined().data->link); });
}

int hbx_linear_get_subsymb(hbx_polyscan *ps)
{
    return with_polyscan(ps, -1, [](Polyscan &p) { return get_subsymbology(p, -1, process_context().settings); });
}

} // extern "C"
