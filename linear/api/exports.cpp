// The exported C interface: each function checks its arguments, runs the core on the calling
// thread's context, and lets no exception out (hbx::guarded).
#include <memory>
#include <span>
#include <vector>

#include <hbx/c_boundary.h>
#include <hbx/linear.h>

#include "context.h"
#include "params.h"
#include "polyscan.h"
#include "polyscan_ops.h"
#include "regrade.h"
#include "scanline.h"
#include "stored_scan.h"
#include "subsymbology.h"

using namespace hbx::linear;

namespace {

// Runs `body` on a valid handle; NULL gives `on_null`.
template <class Body>
int with_polyscan(hbx_polyscan *ps, int on_null, Body &&body)
{
    // The test comes before the lambda because `*ps` forms a reference, which a NULL handle must
    // never reach. `on_null` doubles as the fallback given to hbx::guarded, so a caller sees the
    // same value for a NULL handle and for a caught exception.
    if (!ps)
        return on_null;
    return hbx::guarded(on_null, [&] { return body(*ps); });
}

} // namespace

extern "C" {

int hbx_linear_init(const char *ini_path)
{
    return hbx::guarded(-1, [&] { return init_caller_context(ini_path); });
}

hbx_polyscan *hbx_linear_new_polyscan(int capacity)
{
    // release() hands ownership across the C boundary: from here no smart pointer holds the
    // polyscan, and it lives until hbx_linear_free takes it back.
    return hbx::guarded<hbx_polyscan *>(nullptr, [&] { return polyscan_for_caller(capacity).release(); });
}

void hbx_linear_free(hbx_polyscan *ps)
{
    hbx::guarded_void([&] {
        // The pipeline must never be left filling a polyscan that is gone.
        Context &ctx = caller_context();
        // Falling back to the context's own polyscan has to happen before the delete below, while
        // `ps` still names a live object.
        if (ctx.current == ps)
            ctx.current = ctx.own_polyscan.get();
        // Takes ownership only to delete at the end of this scope; a NULL `ps` makes an empty
        // pointer and deletes nothing.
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
    // Folds the masked bit to 1 or 0, so callers never depend on the numeric value of
    // kPolyscanIncomplete.
    return with_polyscan(ps, -1, [](Polyscan &p) { return (p.flags & kPolyscanIncomplete) ? 1 : 0; });
}

int hbx_linear_get_linktype(hbx_polyscan *ps)
{
    // `data` is followed without a test, so combined() has to supply a record even when nothing
    // has been combined yet.
    return with_polyscan(ps, -1, [](Polyscan &p) { return int(p.combined().data->link); });
}

int hbx_linear_get_subsymb(hbx_polyscan *ps)
{
    return with_polyscan(ps, -1, [](Polyscan &p) { return get_subsymbology(p, -1, caller_context().settings); });
}

int hbx_linear_decode_scanline(hbx_polyscan *ps, hbx_scanline_result *out, const double *samples, int count,
                               double pitch, uint32_t flags, int symbology, int methods)
{
    // NULL samples pass when count is 0 or less, since nothing is then read through the pointer.
    if (!out || (count > 0 && !samples))
        return -1;
    return with_polyscan(ps, -1, [&](Polyscan &p) {
        // Clamps before the cast: a count of -5 converted straight to size_t would make an
        // enormous span, whereas here it becomes an empty line that still goes to decode_scanline.
        const std::span<const double> line(samples, count > 0 ? static_cast<std::size_t>(count) : 0);
        return decode_scanline(caller_context(), p, *out, line, pitch, flags, symbology, methods);
    });
}

int hbx_linear_stitch_scans(hbx_polyscan *ps)
{
    return with_polyscan(ps, -1, [](Polyscan &p) { return stitch_scans(caller_context(), p); });
}

int hbx_linear_delete_last_scan(hbx_polyscan *ps)
{
    return with_polyscan(ps, -1, [](Polyscan &p) { return delete_last_scan(caller_context(), p); });
}

int hbx_linear_last_mismatch(hbx_polyscan *ps)
{
    return with_polyscan(ps, -1, [](Polyscan &p) { return last_mismatch(p); });
}

int hbx_linear_compare(hbx_polyscan *ps, hbx_polyscan *other)
{
    // with_polyscan only checks its own handle, so the second one is tested here before the lambda
    // dereferences it.
    if (!other)
        return -1;
    return with_polyscan(ps, -1, [&](Polyscan &p) { return compare_combined(p, *other); });
}

int hbx_linear_combine(hbx_polyscan *ps, hbx_polyscan *other)
{
    if (!other)
        return -1;
    return with_polyscan(ps, -1, [&](Polyscan &p) { return join_polyscans(caller_context(), p, *other); });
}

int hbx_linear_get_desired_aperture(hbx_polyscan *ps)
{
    return with_polyscan(ps, -1, [](Polyscan &p) { return polyscan_desired_aperture(p); });
}

int hbx_linear_msglen(hbx_polyscan *ps)
{
    return with_polyscan(ps, -1, [](Polyscan &p) { return escaped_message_length(p); });
}

int hbx_linear_msgstr(char *out, int32_t *out_len, hbx_polyscan *ps)
{
    if (!out)
        return -1;
    return with_polyscan(ps, -1, [&](Polyscan &p) {
        // Measuring first gives the span its exact size. For example, "A", a backslash and FNC1
        // take 1 + 2 + 2 = 5 bytes. The size of `out` cannot be checked here, so callers ask
        // hbx_linear_msglen beforehand.
        const int length = escaped_message_length(p);
        if (length < 0)
            return -1;
        write_escaped_message(p, std::span<char>(out, static_cast<std::size_t>(length)));
        if (out_len)
            *out_len = length;
        return 0;
    });
}

int hbx_linear_ref(hbx_polyscan *ps, const double *values, int count, int scan_index, int first_edge, int last_edge,
                   int wavelength)
{
    // Unlike in hbx_linear_decode_scanline, a negative count is refused, which is what lets the
    // cast below go without a clamp.
    if (count < 0 || (count > 0 && !values))
        return -1;
    return with_polyscan(ps, -1, [&](Polyscan &p) {
        const std::span<const double> profile(values, static_cast<std::size_t>(count));
        return load_reference_profile(p, profile, scan_index, first_edge, last_edge, wavelength);
    });
}

int hbx_linear_avg(hbx_polyscan *ps, int aperture, const char *stored_scan_path, uint64_t time)
{
    return with_polyscan(ps, -1, [&](Polyscan &p) {
        // Grading precedes writing so that the stored scan carries the new grades; a failed write
        // still leaves the polyscan regraded.
        regrade_polyscan(caller_context(), p, aperture, time);
        return stored_scan_path ? write_stored_scan(stored_scan_path, p) : 0;
    });
}

int hbx_linear_get_params(hbx_param *root, hbx_polyscan *ps, const double *scan_lines, const void * /*reserved*/,
                          double symbol_offset, int itf14_check, double symbol_height, double default_xdim,
                          int profile_step)
{
    if (!root)
        return -1;
    return with_polyscan(ps, -1, [&](Polyscan &p) {
        // Sits inside the body because the answer depends on scan_count, readable only once the
        // handle is known not to be NULL.
        if (p.scan_count > 0 && !scan_lines)
            return -1;
        std::vector<hbx_param_line> lines(scan_lines ? p.scan_count : 0);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Each scan takes four consecutive doubles: scan 2 reads indexes 8 to 11, so three
            // scans need an array of 12.
            const double *l = scan_lines + 4 * i;
            lines[i] = {l[0], l[1], l[2], l[3]};
        }
        ParamOptions options;
        options.symbol_offset = symbol_offset;
        options.itf14_check = itf14_check != 0;
        options.symbol_height = symbol_height;
        options.default_xdim = default_xdim;
        options.profile_step = profile_step;
        // `*root` is first touched here, so the -1 answers above leave it as it was.
        return build_params(*root, p, lines, options);
    });
}

} // extern "C"
