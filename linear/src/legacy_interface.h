// The older single-polyscan interface: thin operations on the context's current polyscan (or on
// one passed in) from the time the library held one symbol at a time. Nothing outside the library
// calls them; they stay for hosts of that interface. The stored-scan attribute list and the device
// back-end are not part of this library: a stored scan is written without the attribute text, and
// the device layer serves no device.
#pragma once

#include <cstdint>

#include "polyscan.h"

namespace hbx::linear {

class Context;

// Writes the current polyscan as a stored scan with `extra_len` bytes of `extra` after it (none
// when `extra` is null or the length is not positive; -1 with a null `extra` asks for the
// attribute text, which is not kept). -1 without a current polyscan, else the writer's answer.
int legacy_write_stored_scan(Context &ctx, const char *path, int extra_len, const uint8_t *extra);

// Writes `ps` as a stored scan: -1 for a null polyscan, else the writer's answer.
int legacy_write_polyscan(const Polyscan *ps, const char *path);

// Reads a stored scan into the current polyscan, recomputing what the "recalc" setting asks for.
// `length` gives the size of `buffer` and comes back as the extra bytes read. -1 without a current
// polyscan, else the reader's answer.
int legacy_read_stored_scan(Context &ctx, const char *path, int &length, uint8_t *buffer);

// Names the device (mode 2 when `flag` is set, else 1), keeping copies of both texts; 0.
int legacy_set_device(Context &ctx, const char *name, int flag, const char *path);

// The device layer serves no device: -1 for any request.
int legacy_device_call(const Context &ctx, int request);

// Removes scan `index` of the current polyscan (its slot goes to the end) and recombines the scans
// left, averaging their grades. The scans left; -1 for a negative index, no current polyscan or an
// index beyond the scans held.
int legacy_delete_scan(Context &ctx, int index);

// Clears the current polyscan's flags and scans: 0, or -1 without a current polyscan.
int legacy_reset(Context &ctx);

// Averages over n scans from now on (n below 1 counts as 1): the polyscan grows to n + 1 slots when
// it has no more than n, holds at most n scans, and every slot from n on is emptied. Answers n; -1
// without a current polyscan or when it cannot grow that far (nothing changed).
int legacy_set_average(Context &ctx, int n);

// Reads the parameter file into the context's settings: 0 read, -1 unreadable or without a file
// format, 1 another file format.
int legacy_read_param_ini(Context &ctx, const char *path);

// A polyscan of `capacity` slots of 4096 elements, owned by the caller until legacy_free_polyscan;
// null for a capacity outside 0..65535.
Polyscan *legacy_new_polyscan(int capacity);

// Frees a polyscan of legacy_new_polyscan (null allowed). The pipeline goes back to the library's
// own polyscan when `ps` was current; the library's own polyscan is never freed here.
void legacy_free_polyscan(Context &ctx, Polyscan *ps);

// Combines the scans of `ps` with averaging: the combination's answer, -1 for a null polyscan.
int legacy_combine(const Context &ctx, Polyscan *ps);

// Copies slot `from` of the current polyscan over slot `to`: 0, or -1 without a current polyscan
// or for a slot outside it.
int legacy_copy_slot(Context &ctx, int to, int from);

// Strict comparison of slots a and b of the current polyscan: 0 equal; -1 also without a current
// polyscan or for a slot outside it.
int legacy_compare(const Context &ctx, int a, int b);

// Decoding from the caller's samples in two calls: with count > 0 the samples are loaded (at most
// the sample buffer's capacity; 8-bit samples scaled by 256) and the edge methods are reset (0);
// with count <= 0 the methods (`methods` OR "dflags") run over the samples loaded, with the scan
// flags, for any symbology, and the run's answer comes back (0 decoded into the current
// polyscan's next slot). "genspec" takes flags bit 0 on every call. -1 for count > 0 without
// samples.
int legacy_decode_bytes(Context &ctx, const uint8_t *bytes, int count, uint32_t methods, uint32_t flags);
int legacy_decode_words(Context &ctx, const uint16_t *samples, int count, uint32_t methods, uint32_t flags);

// The text of a decode error code.
const char *legacy_error_text(int code);

} // namespace hbx::linear
