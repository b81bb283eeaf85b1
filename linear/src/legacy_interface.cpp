/*
 * Turns raw pointers, signed lengths and slot indexes into the spans, slots and owned objects the
 * rest of the library works with, checking them before any cast to an unsigned size. Operations
 * without a polyscan argument share ctx.current, so a change made by one is what the next one
 * sees. Decoding keeps its state in the context between calls: samples must be loaded by one call
 * before a later call with a count of 0 or less runs the methods over them.
 */
#include "legacy_interface.h"

#include <algorithm>
#include <span>
#include <type_traits>
#include <vector>

#include "combination.h"
#include "context.h"
#include "edge_methods.h"
#include "param_file.h"
#include "scan_flags.h"
#include "stored_scan.h"

namespace hbx::linear {

namespace {

// Tests against the slots allocated, not scan_count, so a slot that holds no counted scan yet is
// accepted too.
bool holds_slot(const Polyscan &ps, int i)
{
    return i >= 0 && i < static_cast<int>(ps.slots.size());
}

// Decoding in two calls: the first loads the caller's samples (no more than the buffer holds) and
// resets the edge methods, the second runs the methods over them.
template <class Sample, class ToWord>
int decode_in_two_calls(Context &ctx, const Sample *in, int count, uint32_t methods, uint32_t flags, ToWord to_word)
{
    ctx.settings[kGenspec] = static_cast<int32_t>(flags & 1u);
    // The run looks only at samples already in the context; `in` is not touched here and may be
    // null.
    if (count <= 0)
        return run_edge_methods(ctx, methods | static_cast<uint32_t>(ctx.settings[kDflags]), 1, flags, -1, -1);
    if (!in)
        return -1;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), SampleBuffer::kCapacity);
    // Only 8-bit samples need a temporary vector; for 16-bit ones `to_word` is never called.
    if constexpr (std::is_same_v<Sample, uint16_t>) {
        ctx.samples.load({in, n}); // the buffer copies 16-bit samples as they are
    } else {
        std::vector<uint16_t> samples(n);
        std::transform(in, in + n, samples.begin(), to_word);
        ctx.samples.load(samples);
    }
    // Apart from bit 0 of `flags`, the caller's methods and flags are dropped here, so they must
    // be given again on the call that runs.
    return run_edge_methods(ctx, 0, 0, 0, -1, -1);
}

} // namespace

int legacy_write_stored_scan(Context &ctx, const char *path, int extra_len, const uint8_t *extra)
{
    if (!ctx.current)
        return -1;
    // Without the attribute list, the block it would have filled stays empty.
    std::span<const uint8_t> block;
    // A negative length must not reach the cast, where it would become a huge size.
    if (extra && extra_len > 0)
        block = {extra, static_cast<std::size_t>(extra_len)};
    return write_stored_scan(path, *ctx.current, block);
}

int legacy_write_polyscan(const Polyscan *ps, const char *path)
{
    return ps ? write_stored_scan(path, *ps) : -1;
}

int legacy_read_stored_scan(Context &ctx, const char *path, int &length, uint8_t *buffer)
{
    if (!ctx.current)
        return -1;
    const std::size_t size = buffer && length > 0 ? static_cast<std::size_t>(length) : 0;
    std::size_t count = 0;
    const int rc = read_stored_scan(path, *ctx.current, std::span<uint8_t>(buffer, size), count, ctx);
    // Set whatever the reader answers, so the caller's buffer size is overwritten and must be
    // given afresh before another read.
    length = static_cast<int>(count);
    return rc;
}

int legacy_set_device(Context &ctx, const char *name, int flag, const char *path)
{
    ctx.legacy_device.mode = flag ? 2 : 1;
    ctx.legacy_device.name = name ? name : "";
    ctx.legacy_device.path = path ? path : "";
    return 0;
}

int legacy_device_call(const Context &, int)
{
    return -1;
}

int legacy_delete_scan(Context &ctx, int index)
{
    Polyscan *ps = ctx.current;
    if (index < 0 || !ps || index >= ps->scan_count)
        return -1;
    // The slot keeps its storage and goes behind the others.
    std::rotate(ps->slots.begin() + index, ps->slots.begin() + index + 1, ps->slots.end());
    // With slots A B C D, three scans and index 1, the rotation gives A C D B; the count of 2 then
    // covers A and C.
    --ps->scan_count;
    // The combination's own answer is dropped; with no scan left it is skipped and 0 is returned.
    if (ps->scan_count > 0)
        combine_scans(*ps, ctx.settings, true, ctx.table());
    return ps->scan_count;
}

int legacy_reset(Context &ctx)
{
    if (!ctx.current)
        return -1;
    // The slots keep their contents; only the count says that none is in use.
    ctx.current->flags = 0;
    ctx.current->scan_count = 0;
    return 0;
}

int legacy_set_average(Context &ctx, int n)
{
    Polyscan *ps = ctx.current;
    if (!ps)
        return -1;
    n = std::max(n, 1);
    // Growing comes before any field is changed, so a failure leaves limit and count as they were.
    // With n = 4, a capacity of 4 grows to 5, while 5 is enough.
    if (n >= ps->capacity && polyscan_grow(*ps, n + 1) != 0)
        return -1;
    ps->scan_limit = static_cast<uint16_t>(n);
    ps->scan_count = static_cast<uint16_t>(std::min<int>(ps->scan_count, n));
    for (std::size_t i = static_cast<std::size_t>(n); i < ps->slots.size(); ++i) {
        ScanRecord &s = *ps->slots[i].scan;
        s.chars.items.clear();
        s.data.bytes.clear();
        s.symbology = kNoSymbology;
    }
    return n;
}

int legacy_read_param_ini(Context &ctx, const char *path)
{
    return read_param_ini(ctx.settings, path);
}

Polyscan *legacy_new_polyscan(int capacity)
{
    // release() hands ownership to the caller as a bare pointer, which legacy_free_polyscan takes
    // back.
    return polyscan_new(capacity, kElementCapacity).release();
}

void legacy_free_polyscan(Context &ctx, Polyscan *ps)
{
    if (!ps || ps == ctx.own_polyscan.get())
        return;
    // The pipeline must never be left filling a polyscan that is gone.
    if (ctx.current == ps)
        ctx.current = ctx.own_polyscan.get();
    // Takes ownership back and deletes the polyscan on leaving the function, after ctx.current has
    // been moved off it.
    std::unique_ptr<Polyscan> owned(ps);
}

int legacy_combine(const Context &ctx, Polyscan *ps)
{
    return ps ? combine_scans(*ps, ctx.settings, true, ctx.table()) : -1;
}

int legacy_copy_slot(Context &ctx, int to, int from)
{
    Polyscan *ps = ctx.current;
    if (!ps || !holds_slot(*ps, to) || !holds_slot(*ps, from))
        return -1;
    if (to != from)
        slot_copy(ps->slots[static_cast<std::size_t>(to)], ps->slots[static_cast<std::size_t>(from)]);
    return 0;
}

int legacy_compare(const Context &ctx, int a, int b)
{
    const Polyscan *ps = ctx.current;
    if (!ps || !holds_slot(*ps, a) || !holds_slot(*ps, b))
        return -1;
    return compare_scans(ps->slots[static_cast<std::size_t>(a)], ps->slots[static_cast<std::size_t>(b)]);
}

int legacy_decode_bytes(Context &ctx, const uint8_t *bytes, int count, uint32_t methods, uint32_t flags)
{
    // A byte of 255 becomes 65280, so the product always fits 16 bits.
    return decode_in_two_calls(ctx, bytes, count, methods, flags, [](uint8_t b) { return uint16_t(b * 256); });
}

int legacy_decode_words(Context &ctx, const uint16_t *samples, int count, uint32_t methods, uint32_t flags)
{
    return decode_in_two_calls(ctx, samples, count, methods, flags, [](uint16_t w) { return w; });
}

const char *legacy_error_text(int code)
{
    return error_text(code);
}

} // namespace hbx::linear
