/*
 * Each element is stored in the ring, offered to the element decoder, and turned into a graded
 * scan when a symbol is decoded or an undecoded line is to be kept. The decoder writes straight
 * into the scan of the slot picked from the polyscan's count, and that slot counts as taken only
 * once the host's stamp has accepted it. The markers around a pass set the ring's stream bounds,
 * from which the extent of an undecoded line is taken. The ring, its carry and skip counters and
 * the stream bounds persist between calls, so elements must arrive in scan order.
 */
#include "element_pipeline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "combination.h"
#include "context.h"
#include "edge_methods.h"
#include "element_decoder.h"
#include "profile_grading.h"
#include "scan_analysis.h"
#include "scan_flags.h"
#include "scan_grading.h"

namespace hbx::linear {

int pipeline_slot(const Polyscan &ps)
{
    // With a limit above 1 and the count at the limit, this is the slot just past the limit, so
    // the list needs one spare slot.
    return ps.scan_limit == 1 ? 0 : ps.scan_count;
}

void copy_chosen_decode(Polyscan &ps, int slot)
{
    // Only a decode in an earlier slot is copied; a negative choice means there is none.
    if (ps.chosen < 0 || ps.chosen >= slot || slot >= static_cast<int>(ps.slots.size()))
        return;
    const ScanRecord &from = *ps.slots[static_cast<std::size_t>(ps.chosen)].scan;
    ScanRecord &to = *ps.slots[static_cast<std::size_t>(slot)].scan;
    to.symbology = from.symbology;
    to.chars.copy_from(from.chars);
    to.data.copy_from(from.data);
}

namespace {

// The small-element filter: an element narrower than "smallbar" is merged with the one before it
// and the one after is dropped. Answers false when the element goes no further.
bool filter_small(ElementRing &ring, int32_t &width, int kind, int smallbar)
{
    if (smallbar <= 0)
        return true;
    if (kind == kStartMarker || kind == kEndMarker) {
        ring.skip = 0;
        return true;
    }
    if (kind == kDarkEnded || kind == kLightEnded) {
        if (width < smallbar) {
            // Stepping back reopens the previous element's slot, and the carry keeps both widths
            // for the next element stored there.
            ring.write = ring_wrap(ring.write - 1);
            ring.carry += ring.at(ring.write).width + width;
            ++ring.skip;
            return false;
        }
        if (ring.skip > 0) {
            --ring.skip;
            return false;
        }
    }
    width += ring.carry;
    return true;
}

// With reader information from the host, a decoded (or kept) scan is analysed, graded and added to
// the polyscan, which is combined with averaging; the host may stamp the polyscan and may refuse
// the combination, which takes the scan out again.
int grade_new_scan(Context &ctx, Polyscan &ps, int slot, const EdgeContext &ec, int r)
{
    ScanSlot &s = ps.slots[static_cast<std::size_t>(slot)];
    const ReaderInfo *reader = ctx.hooks.reader_info ? ctx.hooks.reader_info(*s.scan) : nullptr;
    if (!reader)
        return r;
    const ReaderInfo info = *reader; // the host's record may not outlive the call
    bool good = false;
    for (int i = 0; i + 1 < ps.scan_count; ++i)
        good = good || scan_usable(*ps.slots[static_cast<std::size_t>(i)].scan);
    analyse_scan(ctx, s, good, ps.combined(), info, ec.flags);
    grade_scan(ctx, s, info);

    ps.version[0] = '\0';
    // Without a stamp, or when it refuses, the count stays as it was, so the next scan overwrites
    // this slot.
    if (!ctx.hooks.stamp || ctx.hooks.stamp(ps.version.data(), ps) != 0)
        return r;
    const int frac = ctx.settings[kFracgrades];
    ps.flags = static_cast<uint16_t>((ps.flags & ~(kPolyscanFracGrades1 | kPolyscanFracGrades2)) |
                                     (frac >= 1 ? kPolyscanFracGrades1 : 0) | (frac >= 2 ? kPolyscanFracGrades2 : 0));
    if (ps.scan_count < ps.scan_limit) {
        // With a limit of 10 and 10 scans held, the new one sits in slot 10, moves to slot 0 and
        // the count becomes 1. With a limit of 1 it is already in slot 0 and the count stays 1.
        ++ps.scan_count;
    } else if (ps.scan_limit > 1) {
        // Averaging starts again from the newest scan.
        slot_copy(ps.slots[0], s);
        ps.scan_count = 1;
    }
    ps.reader = info;
    ps.time = static_cast<int64_t>(std::time(nullptr));
    const std::size_t used = strnlen(ps.version.data(), ps.version.size() - 1);
    std::snprintf(ps.version.data() + used, ps.version.size() - used, "; %s", runtime_tag());

    const int v = combine_scans(ps, ctx.settings, true, ctx.table());
    if (!ctx.hooks.combined || ctx.hooks.combined(v) != 0) {
        if (ps.scan_count > 0)
            --ps.scan_count;
        // Combining again makes the results match the reduced count.
        combine_scans(ps, ctx.settings, true, ctx.table());
    }
    return r;
}

} // namespace

int process_element(Context &ctx, int32_t width, int sample, int kind, EdgeContext &ec, double edge)
{
    Polyscan *ps = ctx.current;
    if (!ps)
        return -1;
    const int slot = pipeline_slot(*ps);
    if (slot >= static_cast<int>(ps->slots.size()))
        return -1;
    ElementRing &ring = ctx.ring;
    // The kind is written before filtering, so even a filtered element marks the open slot; the
    // next element to arrive overwrites it.
    ring.at(ring.write).kind = static_cast<uint8_t>(kind);
    if (!filter_small(ring, width, kind, ctx.settings[kSmallbar]))
        return kElementFiltered;

    const int entry = ring.write;
    ring.at(entry).width = static_cast<uint16_t>(std::clamp<int32_t>(width, 0, 0xFFFF));
    ring.at(entry).sample = sample;
    ring.at(entry).edge = static_cast<float>(edge < 0 ? sample : edge);
    ring.carry = 0;
    ring.write = ring_wrap(ring.write + 1);
    if (kind == kStartMarker) {
        ring.stream_start = entry;
        ring.stream_end = -1;
    } else if (kind == kEndMarker) {
        ring.stream_end = entry;
    }

    ScanRecord &scan = *ps->slots[static_cast<std::size_t>(slot)].scan;
    const int excluded = (ec.flags & (1u << 3)) ? kPdf417 : -1;
    // Must be set before decoding, because a faulty read copies it and restoring that read puts
    // its own value back.
    ctx.decoder.pass_method = ec.method_bit;
    const int r = decode_elements(ctx, scan, entry, ec.methods_left, ec.forced, ec.start_mask, excluded);
    if (r == kDecoded) {
        // Clearing the bounds keeps this pass's end marker from also reporting the decoded line as
        // undecoded.
        ring.stream_start = ring.stream_end = -1;
        scan.method_mask = ec.mask;
        scan.method_bit = ctx.decoder.pass_method; // a faulty read kept back names its own pass
        return grade_new_scan(ctx, *ps, slot, ec, r);
    }
    const bool final_end = kind == kEndMarker && ec.methods_left == 0 && ring.stream_start >= 0 &&
                           ring.stream_end >= 0;
    const bool keep_partial = (ec.mask & 1u) != 0;
    bool whole_stream = final_end;
    // The failed start's extent survives only when a time-out ended the run; at a final end marker
    // with both bounds set, the whole-line extent below replaces it.
    if (r == kFailedStart && keep_partial) {
        if (take_failed_run(ctx, scan) == 0)
            copy_chosen_decode(*ps, slot);
        else if (!final_end)
            return r;
    } else if (r == kNothing || r == kFailedStart) {
        if (!final_end)
            return r;
    } else {
        return r;
    }
    if (whole_stream) {
        // The whole line, from the element after the start marker to the end marker.
        copy_chosen_decode(*ps, slot);
        for (CheckRecord &c : scan.checks)
            c.read = c.computed = -2;
        // The characters just copied are dropped again, leaving the symbology and data of the
        // chosen decode.
        scan.chars.items.clear();
        // With the start marker at 10 and the end marker at 70, first is 11, last is 70 and the
        // count is 59.
        scan.first = ring_wrap(ring.stream_start + 1);
        scan.last = ring.stream_end;
        scan.element_count = static_cast<uint16_t>(ring_distance(scan.last, scan.first));
    }
    if (!ctx.hooks.keep_undecoded || ctx.hooks.keep_undecoded(scan) == 0)
        return -1;
    ring.stream_start = ring.stream_end = -1;
    scan.method_mask = ec.mask;
    scan.direction = 0;
    scan.flags = kFlagDecodeFail;
    scan.method_bit = ec.method_bit;
    return grade_new_scan(ctx, *ps, slot, ec, r);
}

} // namespace hbx::linear
