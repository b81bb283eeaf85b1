#include "polyscan_ops.h"

#include <algorithm>

#include "combination.h"
#include "context.h"
#include "databar.h"
#include "msi.h"
#include "subsymbology.h"
#include "symbology.h"

namespace hbx::linear {

namespace {

// The two-byte escape of a message byte, or 0 for a byte written as it is.
char escape_of(uint8_t b)
{
    switch (b) {
    case '\\': return '\\';
    case 0x80: return '1';
    case 0x81: return '2';
    case 0x82: return '3';
    case 0x83: return '4';
    case 0xFF: return '?';
    default: return 0;
    }
}

bool combined_has_symbology(const Polyscan &ps)
{
    return *ps.combined().symbology != kNoSymbology;
}

// Check characters every symbol of a symbology carries: a read whose characters do not give them
// is not the symbol's, whatever data its characters make. A DataBar symbol's (in the finders' pair
// or its own character; Expanded: the first character, over the finder sequence), Code 93's C and K,
// and MSI's check digits, those the process's MSI settings name (`msi_check`), which its message
// leaves out (a symbol printed without one would lose its last digit). Their records are made
// whatever the check methods say.
bool carried_checks_agree(const LinearResult &combined)
{
    const auto agrees = [&](std::size_t d) {
        const CheckRecord &c = combined.checks->at(d);
        return c.computed >= 0 && c.read == c.computed;
    };
    switch (*combined.symbology) {
    case kDataBar: return agrees(0);
    case kMsi: return msi_check(*combined.chars, caller_context().settings.symbology(kMsi)).digits > 0;
    case kCode93: return agrees(0) && agrees(1);
    default: return true;
    }
}

// Only a whole symbol, read and checked, has a message. A combination still awaiting rows or
// segments, a PDF417 that could not be sized, corrected or decoded, and a symbol whose carried check
// characters disagree keep their texts (a partial read's, a row dump) in the data for diagnosis.
bool holds_message(const Polyscan &ps)
{
    if (!combined_has_symbology(ps) || (ps.flags & kPolyscanIncomplete) != 0)
        return false;
    return carried_checks_agree(ps.combined());
}

} // namespace

int stitch_scans(const Context &ctx, Polyscan &ps)
{
    if (ps.scan_count == 0)
        return 0;
    return (combine_scans(ps, ctx.settings) & (kNewestMismatched | kUnusableLeftOut)) != 0 ? 1 : 0;
}

int delete_last_scan(const Context &ctx, Polyscan &ps)
{
    if (ps.scan_count <= 1) {
        ps.scan_count = 0;
        return 0;
    }
    --ps.scan_count;
    combine_scans(ps, ctx.settings);
    return ps.scan_count;
}

int compare_combined(const Polyscan &a, const Polyscan &b)
{
    if (a.scan_count == 0 || b.scan_count == 0)
        return -1;
    const LinearResult &x = a.combined();
    const LinearResult &y = b.combined();
    if (*x.symbology != *y.symbology)
        return -2;
    if (x.chars->count() != y.chars->count())
        return -3;
    if (*x.symbology == kDataBar)
        return databar_same_characters(*x.chars, *y.chars) ? 0 : -4;
    return x.chars->items == y.chars->items ? 0 : -4;
}

int last_mismatch(const Polyscan &ps)
{
    const int n = ps.scan_count;
    if (n < 2)
        return 0;
    const ScanSlot &first = ps.slots[0];
    const ScanSlot &newest = ps.slots[static_cast<std::size_t>(n - 1)];
    // The same PDF417 row read twice: the caller drops the second line and reads another row.
    if (n == 2 && first.scan->symbology == kPdf417 && newest.scan->symbology == kPdf417 &&
        compare_scans(first, newest) == 0)
        return -1;
    return compare_scans_lenient(first, newest);
}

int join_polyscans(const Context &ctx, Polyscan &ps, const Polyscan &other)
{
    if (*ps.combined().symbology != *other.combined().symbology)
        return -1;
    if ((ps.flags & kPolyscanIncomplete) == 0 || (other.flags & kPolyscanIncomplete) == 0)
        return -2;
    if (compare_combined(ps, other) == 0)
        return 1;
    const int held = ps.scan_count;
    const int total = held + other.scan_count;
    if (total > ps.capacity) {
        if (polyscan_grow(ps, total) != 0)
            return -2;
        ps.scan_limit = ps.capacity;
    }
    for (int i = 0; i < other.scan_count; ++i) {
        slot_copy(ps.slots[static_cast<std::size_t>(ps.scan_count)], other.slots[static_cast<std::size_t>(i)]);
        ++ps.scan_count;
        if (combine_scans(ps, ctx.settings) & kNewestMismatched) {
            ps.scan_count = static_cast<uint16_t>(held);
            combine_scans(ps, ctx.settings);
            return -4;
        }
    }
    return 0;
}

int polyscan_desired_aperture(const Polyscan &ps)
{
    if (ps.scan_count == 0)
        return -1;
    const LinearResult &c = ps.combined();
    if (*c.symbology == kPdf417 && (c.chars->flags & kPdf417Composite) != 0)
        return 150; // a composite component is graded with the aperture of its linear part
    return ps.slots[0].result->aperture;
}

int escaped_message_length(const Polyscan &ps)
{
    if (!holds_message(ps))
        return -1;
    const auto &bytes = ps.combined().data->bytes;
    return static_cast<int>(bytes.size()) +
           static_cast<int>(std::count_if(bytes.begin(), bytes.end(), [](uint8_t b) { return escape_of(b) != 0; }));
}

int write_escaped_message(const Polyscan &ps, std::span<char> out)
{
    if (!holds_message(ps))
        return -1;
    std::size_t k = 0;
    auto put = [&](char c) {
        if (k < out.size())
            out[k++] = c;
    };
    for (uint8_t b : ps.combined().data->bytes) {
        if (const char e = escape_of(b)) {
            put('\\');
            put(e);
        } else {
            put(static_cast<char>(b));
        }
    }
    return static_cast<int>(k);
}

} // namespace hbx::linear
