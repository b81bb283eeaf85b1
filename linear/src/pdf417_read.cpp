/*
 * Reads one row of a PDF417, MicroPDF417 or CC-A symbol from the ring of element widths.
 * pdf417_find_start looks behind a quiet zone and returns a mask of the row variants that may
 * begin there; pdf417_decode_chars tries those in a fixed order and keeps the first row that
 * passes, stored left to right. The row readers step through the ring with a RowReader and
 * classify characters by edge distances, the widths of neighbouring element pairs in modules.
 * pdf417_validate judges the finished items, and the geometry and decodability functions go back
 * to the same pattern tables.
 */
#include "pdf417_read.h"

#include <algorithm>
#include <array>
#include <vector>

#include "context.h"
#include "pdf417_rows.h"
#include "pdf417_tables.h"
#include "profile_utils.h"
#include "scan_flags.h"
#include "width_measures.h"

namespace hbx::linear {

namespace {

// One nibble per pair of neighbouring elements, holding the pair's width in modules:
// 8,1,1,1,1,1,1,3 gives 9,2,2,2,2,2,4.
constexpr int32_t kStartKey = 0x9222224;  // 8,1,1,1,1,1,1,3
constexpr int32_t kStopKey = 0x8244223;   // 7,1,1,3,1,1,1,2 (and a final bar)
constexpr int32_t kReversedStopKey = 0x3322442;

// A codeword pattern: the value and cluster of each edge-distance key, for a lookup by key that
// gives what a search value upwards, clusters 0, 3, 6 would find first.
struct KeyEntry {
    uint32_t key;
    int32_t item; // cluster x 1024 + value
};

// mask and shift pick the distances that make the key. The nested loops lay down the search order
// that the stable sort then keeps; item 3077 is value 5 of cluster 3, as 3 x 1024 + 5.
std::vector<KeyEntry> make_index(uint32_t mask, int shift)
{
    std::vector<KeyEntry> index;
    index.reserve(3 * 929);
    for (int v = 0; v < 929; ++v)
        for (int c = 0; c < 3; ++c)
            index.push_back({(pdf417_key(kPdf417Patterns[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)]) &
                              mask) >> shift,
                             3 * c * 1024 + v});
    // Stable: among equal keys the first in search order stays first.
    std::stable_sort(index.begin(), index.end(), [](const KeyEntry &a, const KeyEntry &b) { return a.key < b.key; });
    return index;
}

// All seven distances; the first six (what the decodability measure reads).
const std::vector<KeyEntry> &full_index()
{
    static const std::vector<KeyEntry> index = make_index(0x0FFFFFFFu, 0);
    return index;
}
const std::vector<KeyEntry> &six_index()
{
    static const std::vector<KeyEntry> index = make_index(0x0FFFFFF0u, 4);
    return index;
}

// Items of `index` with `key`, in search order.
std::span<const KeyEntry> entries_of(const std::vector<KeyEntry> &index, uint32_t key)
{
    const auto lo = std::lower_bound(index.begin(), index.end(), key,
                                     [](const KeyEntry &e, uint32_t k) { return e.key < k; });
    auto hi = lo;
    while (hi != index.end() && hi->key == key)
        ++hi;
    return {lo, hi};
}

// The tables hold six widths, one per nibble. Adding the value to itself shifted by a nibble gives
// the five sums of neighbours at once: widths 2,2,1,3,1,1 give 4,3,4,4,2. The six make 10 modules,
// so no sum carries into the next nibble.
int32_t rap_of_key(uint32_t key)
{
    for (int n = 1; n <= 52; ++n) {
        const std::size_t i = static_cast<std::size_t>(n - 1);
        if (((kRapSidePatterns[i] >> 4) + (kRapSidePatterns[i] & 0xFFFFFu)) == key)
            return kPdfSideRap + n;
        if (((kRapCentrePatterns[i] >> 4) + (kRapCentrePatterns[i] & 0xFFFFFu)) == key)
            return kPdfCentreRap + n;
    }
    return kPdfNoRap;
}

// Edge distances of the n + 1 elements at pos over M modules, one per nibble, the first highest;
// -1 when they cannot be measured or one exceeds `limit`.
int32_t edge_key(const Context &ctx, int pos, int n, int M, int limit, bool forward)
{
    // Rounds each pair to whole modules: with S = 340 and M = 17 a module is 20 and half of one
    // 10, so a pair of 50 to 69 gives 3. A sum of 0xFFFF or more counts as unmeasurable, and a
    // module width of 0 must be caught before the division.
    const ElementRing &ring = ctx.ring;
    const int S = ring.width_sum(pos, n + 1);
    if (S >= 0xFFFF)
        return -1;
    const int u = S / M, h = S / (2 * M);
    if (u == 0)
        return -1;
    // Backward reading runs from the far end, so the key comes out in the pattern's own direction
    // whichever way the scan crossed it.
    auto w = [&](int i) { return ring.width(forward ? pos + i - 1 : pos + n - (i - 1)); };
    int32_t key = 0;
    for (int i = 1; i <= n; ++i) {
        const int d = (w(i) + w(i + 1) - h) / u + 1;
        if (d > limit)
            return -1;
        key = key << 4 | d;
    }
    return key;
}

bool decodes(int32_t v)
{
    return v >= 0 && v != kPdfReversedStop;
}

// The reading state of one row: position, reference width, carry of skipped widths.
struct RowReader {
    const Context &ctx;
    int newest;
    bool forward;
    int pos;
    // Expected codeword width. The row readers must set it before the first call of codeword():
    // from the first eight elements, or as 17/10 of a RAP.
    float W = 0;
    // Width skipped so far less the codewords it has been counted as; a codeword that reads clears
    // it.
    float carry = 0;

    // Elements from the position up to the newest, both counted.
    int remaining() const { return ring_distance(newest, pos) + 1; }
    int sum(int at, int n) const { return ctx.ring.width_sum(at, n); }

    // A codeword at the position; a pattern that does not decode or is not as wide as expected is
    // skipped by bar/space pairs until 16/17 of a codeword has gone by: -(pairs x 2 + 1).
    int32_t codeword()
    {
        const float S8 = static_cast<float>(sum(pos, 8));
        const int32_t v = pdf417_pattern(ctx, pos, forward);
        // With W = 340 a codeword must be 320 to 360 wide, which is one module either way.
        if (v != -1 && 16 * W / 17 <= S8 && S8 <= 18 * W / 17) {
            carry = 0;
            pos += 8;
            return v == kPdfReversedStop ? -1 : v;
        }
        int k = 0;
        for (;;) {
            // Steps of two keep the position on the same kind of element. Four pairs give -9, from
            // which pdf417_char_geometry gets the eight elements back; a skip that reaches 100
            // elements gives a plain -1.
            k += 2;
            carry += static_cast<float>(sum(pos, 2));
            pos += 2;
            if (k >= 100)
                return -1;
            if (carry >= 16 * W / 17 || remaining() <= 2)
                break;
        }
        // What was skipped beyond or short of W counts towards the next skip, so a run of
        // unreadable codewords does not drift against the real ones: 350 skipped with W = 340
        // leaves 10.
        carry -= W;
        return -(k + 1);
    }

    int32_t rap(int at) const { return pdf417_rap(ctx, at, forward); }
};

// Whether the six elements at `at` are as wide as a RAP beside the codeword before them (10 of its
// 17 modules, within a tenth): six elements of a codeword can read as a RAP, and without this a
// misaligned reading is taken for a row.
bool rap_width_fits(const RowReader &rd, int at)
{
    const int S8 = rd.sum(at - 8, 8), S6 = rd.sum(at, 6);
    return 17 * S6 >= 9 * S8 && 17 * S6 <= 11 * S8;
}

// The quiet zone at z against the eight widths at r.
bool zone_passes(const Context &ctx, int z, int r, int mode)
{
    const int w = ctx.ring.width(z);
    if (w >= ctx.settings.timeout() || mode == 0)
        return true;
    // The eight widths are taken as 17 modules, so mode 1 asks for half a module, mode 2 for one
    // and the others for two: 10, 20 and 40 for a sum of 340.
    const int S8 = ctx.ring.width_sum(r, 8);
    switch (mode) {
    case 1: return w >= S8 / 34;
    case 2: return w >= S8 / 17;
    default: return w >= 2 * (S8 / 17);
    }
}

// A stop bar no wider than two modules of the RAP at r.
bool stop_bar_passes(const Context &ctx, int b, int r)
{
    return ctx.ring.width(b) <= ctx.ring.width_sum(r, 6) / 5;
}

int rap_reference(const Context &ctx, int at)
{
    return 17 * ctx.ring.width_sum(at, 6) / 10;
}

// A standard row from the quiet zone p; the position after the row or p.
int read_standard(const Context &ctx, IntVector &chars, int p, int newest, bool forward, const StrucWord &sw)
{
    // Backward, p + 1 is the stop's final bar, so the first character begins one element later.
    RowReader rd{ctx, newest, forward, p + (forward ? 1 : 2)};
    // No expected width exists yet, so the first character is read without a width test and then
    // gives W for the rest of the row.
    const int32_t first = pdf417_pattern(ctx, rd.pos, forward);
    if (first == -1 && sw.give_up)
        return p;
    chars.items.push_back(first == kPdfReversedStop ? -1 : first);
    rd.W = static_cast<float>(rd.sum(rd.pos, 8));
    rd.pos += 8;
    for (;;) {
        if (chars.count() >= kCharCapacity)
            return p;
        const int32_t v = rd.codeword();
        if (v < 0 && sw.give_up)
            return p;
        chars.items.push_back(v);
        if (forward) {
            // Forward, nine elements must remain, because pdf417_pattern recognises a stop only
            // together with the final bar behind it.
            if ((v == kPdfStop && sw.end_at_stop) || rd.remaining() < 9) {
                if (chars.count() < 5 || (sw.stop_last && chars.items.back() != kPdfStop))
                    return p;
                // Past the stop's final bar. A row whose stop did not read ends past the bar that
                // follows its last codeword (the first of a damaged stop), or where the stream does.
                const bool past = chars.items.back() == kPdfStop || ctx.ring.kind(rd.pos) == kDarkEnded;
                const int z = past ? rd.pos + 1 : rd.pos;
                return zone_passes(ctx, z, z - 10, sw.trailing_mode) ? ring_wrap(z) : p;
            }
        } else {
            // Backward the row ends with the start character, which has no extra bar, so eight
            // elements are enough. The items are still in scan order here; pdf417_decode_chars
            // turns them round.
            const bool at_start = v == kPdfStart && sw.end_at_stop;
            if (at_start || rd.remaining() <= 7) {
                if (chars.count() < 5 || (!at_start && sw.stop_last && chars.items.back() != kPdfStart))
                    return p;
                return zone_passes(ctx, rd.pos, rd.pos - 9, sw.trailing_mode) ? ring_wrap(rd.pos) : p;
            }
        }
    }
}

// A MicroPDF417 row of g codewords before the second RAP from the quiet zone p.
int read_micro(const Context &ctx, IntVector &chars, int p, int newest, bool forward, int g, const StrucWord &sw)
{
    const int e = forward ? 9 : 8;
    const int d = forward ? 1 : 2;
    RowReader rd{ctx, newest, forward, p + (forward ? 1 : 2)};
    // The shortest row is two RAPs of six elements, g codewords of eight and the stop bar: 29
    // elements for g = 2.
    if (rd.remaining() < 8 * g + 13)
        return p;
    if (!forward && !stop_bar_passes(ctx, p + 1, p + 2))
        return p;
    const int32_t first = rd.rap(rd.pos);
    if (first == kPdfNoRap)
        return p;
    chars.items.push_back(first);
    // Each RAP that reads before further codewords sets the expected width anew, so the width test
    // follows a change of scan speed along the row.
    rd.W = static_cast<float>(rap_reference(ctx, rd.pos));
    rd.pos += 6;
    for (int k = 0; k < g; ++k) {
        if (rd.remaining() < e)
            return p;
        const int32_t v = rd.codeword();
        if (v < 0 && sw.give_up)
            return p;
        chars.items.push_back(v);
    }
    if (rd.remaining() < e - 2)
        return sw.stop_last ? p : ring_wrap(rd.pos + (forward ? 1 : 0));
    const int32_t second = rd.rap(rd.pos);
    if (second == kPdfNoRap || !rap_width_fits(rd, rd.pos))
        return p;
    chars.items.push_back(second);
    rd.W = static_cast<float>(rap_reference(ctx, rd.pos));
    rd.pos += 6;
    // A side RAP closes a row that has no centre RAP. Backward this is the left end, which has no
    // stop bar to check.
    if (is_side_rap(second) && sw.end_at_stop) {
        if (!forward)
            return ring_wrap(rd.pos);
        if (!stop_bar_passes(ctx, rd.pos, rd.pos - 7))
            return p;
        rd.pos += 1;
        return zone_passes(ctx, rd.pos, rd.pos - 15, sw.trailing_mode) ? ring_wrap(rd.pos) : p;
    }
    // The row may go on from here. fallback is the end to report if the rest does not read: behind
    // this RAP when a quiet zone follows it and sw.structure is clear, else p, which means no row.
    int fallback = p;
    if (!sw.structure && zone_passes(ctx, rd.pos, rd.pos - 7, sw.trailing_mode))
        fallback = ring_wrap(rd.pos + (forward ? 1 : 0));
    if (rd.remaining() < e)
        return fallback;
    const int32_t v = rd.codeword();
    if (v < 0 && sw.give_up)
        return fallback;
    chars.items.push_back(v);
    if (rd.remaining() > 16 - d) {
        // The second codeword after the centre RAP is an attempt. When it fails, position and
        // carry go back and the closing RAP is looked for at the old place; W needs no restoring
        // because codeword() does not change it.
        const RowReader before = rd;
        const int32_t w = rd.codeword();
        if (w >= 0 && zone_passes(ctx, rd.pos, rd.pos - 9, sw.trailing_mode)) {
            chars.items.push_back(w);
        } else {
            rd.pos = before.pos;
            rd.carry = before.carry;
        }
    }
    if (rd.remaining() <= e - 2 || !rap_width_fits(rd, rd.pos) || !is_side_rap(rd.rap(rd.pos)))
        return ring_wrap(rd.pos);
    chars.items.push_back(rd.rap(rd.pos));
    rd.pos += 6;
    if (forward) {
        if (!stop_bar_passes(ctx, rd.pos, rd.pos - 7))
            return fallback;
        rd.pos += 1;
    }
    return zone_passes(ctx, rd.pos, rd.pos - 15, sw.trailing_mode) ? ring_wrap(rd.pos) : fallback;
}

// A three-column CC-A row (codeword, centre RAP, two codewords, right RAP) from the quiet zone p.
int read_cca(const Context &ctx, IntVector &chars, int p, int newest, const StrucWord &sw)
{
    RowReader rd{ctx, newest, true, p + 1};
    if (rd.remaining() <= 14)
        return p;
    // The first codeword is its own reference, so only its pattern can fail it.
    rd.W = static_cast<float>(rd.sum(rd.pos, 8));
    const int32_t first = rd.codeword();
    if (first < 0 && sw.give_up)
        return p;
    chars.items.push_back(first);
    // The centre RAP must be as wide as one next to the codeword (see read_micro).
    const int32_t centre = rd.rap(rd.pos);
    if (centre == kPdfNoRap || !rap_width_fits(rd, rd.pos))
        return p;
    chars.items.push_back(centre);
    if (!is_centre_rap(centre) || rd.remaining() <= 22)
        return p;
    rd.pos += 6;
    for (int k = 0; k < 2; ++k) {
        if (rd.remaining() < 9)
            return p;
        const int32_t v = rd.codeword();
        if (v < 0 && sw.give_up)
            return p;
        chars.items.push_back(v);
    }
    if (rd.remaining() < 6)
        return sw.stop_last ? p : ring_wrap(rd.pos);
    const int32_t closing = rd.rap(rd.pos);
    if ((sw.stop_last && closing == kPdfNoRap) || !rap_width_fits(rd, rd.pos))
        return p;
    chars.items.push_back(closing);
    rd.pos += 6;
    if (!stop_bar_passes(ctx, rd.pos, rd.pos - 7))
        return p;
    rd.pos += 1;
    return zone_passes(ctx, rd.pos, rd.pos - 15, sw.trailing_mode) ? ring_wrap(rd.pos) : p;
}

// RAP numbers run in a cycle of 52, so a difference is first brought into 0 to 51: from 47 to 3 is
// -44, or 8, and passes. The sign matters, since 52 is no multiple of 8: a difference of -8
// becomes 44 and fails.
bool step_of_eight(int difference)
{
    return ((difference % 52 + 52) % 52) % 8 == 0;
}

} // namespace

// Subtracting neighbouring distances cancels the space they share: the first minus the second is
// bar 1 minus bar 2, and the fifth minus the sixth is bar 3 minus bar 4. The stop key gives 8 - 2
// + 2 - 2 = 6.
int pdf417_cluster_of_key(uint32_t key)
{
    auto e = [&](int i) { return static_cast<int>((key >> (4 * (7 - i))) & 15u); };
    return (e(1) - e(2) + e(5) - e(6) + 9) % 9;
}

namespace {

// The stop seen from its right end: 1,2,1,1,1,3,1,1 over 11 modules, then its 7-module bar.
bool is_reversed_stop(const Context &ctx, int pos)
{
    // Measured over 11 modules, because the wide bar stands behind these eight elements. With a
    // sum of 220 a module is 20 and that bar must be 120 to 160.
    const ElementRing &ring = ctx.ring;
    const int S8 = ring.width_sum(pos, 8);
    const int u = S8 / 11;
    if (S8 >= 0xFFFF || u == 0)
        return false;
    int32_t key = 0;
    for (int i = 0; i < 7; ++i) {
        const int dist = (ring.width(pos + i) + ring.width(pos + i + 1) - S8 / 22) / u + 1;
        if (dist > 4)
            return false;
        key = key << 4 | dist;
    }
    const int bar = ring.width(pos + 8);
    return key == kReversedStopKey && bar >= 6 * S8 / 11 && bar <= 8 * S8 / 11;
}

} // namespace

int pdf417_pattern(const Context &ctx, int pos, bool forward)
{
    const int32_t key = edge_key(ctx, pos, 7, 17, 10, forward);
    if (key == kStartKey)
        return kPdfStart;
    // A forward stop must be followed by its narrow final bar, less than two modules wide.
    // Backward that bar lies before pos, so it cannot be tested at pos + 8.
    if (key == kStopKey) {
        const int S = ctx.ring.width_sum(pos, 8);
        if (!forward || ctx.ring.width(pos + 8) < 2 * S / 17)
            return kPdfStop;
    }
    // Before the codeword search: measured as 17 modules the reversed stop's eight elements are a
    // codeword of cluster 0 (640), and a row read from its right end would never be found.
    if (forward && is_reversed_stop(ctx, pos))
        return kPdfReversedStop;
    if (key != -1) {
        const int cluster = pdf417_cluster_of_key(static_cast<uint32_t>(key));
        for (const KeyEntry &hit : entries_of(full_index(), static_cast<uint32_t>(key)))
            if ((hit.item >> 10) == cluster)
                return hit.item;
    }
    return -1;
}

int pdf417_rap(const Context &ctx, int pos, bool forward)
{
    const int32_t key = edge_key(ctx, pos, 5, 10, 6, forward);
    return key == -1 ? kPdfNoRap : rap_of_key(static_cast<uint32_t>(key));
}

int pdf417_find_start(const Context &ctx, int p, uint32_t start_word, const SymbologyDescriptor &)
{
    const StartWord sw(start_word);
    const int m = sw.strict, L = sw.follow;
    if (!zone_passes(ctx, p, p + 1, sw.quiet_mode))
        return 0;
    const int32_t at1 = pdf417_pattern(ctx, p + 1, true);
    int mask = 0;

    // Standard rows.
    int q = p + 9;
    // With strict 0 the checks begin right behind the quiet zone, with 1 they skip the first
    // character unseen, and 3 asks for a start or a reversed stop there; a value of 2 leaves
    // standard rows out.
    if (m <= 1) {
        mask = kPdfForward | kPdfReverse;
        q = m == 0 ? p + 1 : p + 9;
    } else if (m == 3 && at1 == kPdfStart) {
        mask = kPdfForward;
    } else if (m == 3 && at1 == kPdfReversedStop) {
        mask = kPdfReverse;
        q = p + 10;
    }
    for (int k = 0; k < L && (mask & 3) != 0; ++k, q += 8) {
        if ((mask & kPdfForward) && !decodes(pdf417_pattern(ctx, q, true)))
            mask &= ~kPdfForward;
        if ((mask & kPdfReverse) && !decodes(pdf417_pattern(ctx, q, false)))
            mask &= ~kPdfReverse;
    }

    // Micro rows.
    int micro = 0;
    if (m >= 2) {
        if (is_side_rap(pdf417_rap(ctx, p + 1, true)))
            micro |= kPdfMicroOne | kPdfMicroTwo;
        if (is_side_rap(pdf417_rap(ctx, p + 2, false)))
            micro |= kPdfMicroReverse;
    } else {
        micro = kPdfMicroOne | kPdfMicroTwo | kPdfMicroReverse;
    }
    const int fwd = m == 0 ? p + 1 : p + 7, rev = m == 0 ? p + 2 : p + 8;
    if (L >= 1 && micro != 0) {
        if (!decodes(pdf417_pattern(ctx, fwd, true)))
            micro &= ~(kPdfMicroOne | kPdfMicroTwo);
        if (!decodes(pdf417_pattern(ctx, rev, false)))
            micro &= ~kPdfMicroReverse;
    }
    // One and two codewords before the second RAP differ only in what follows the first codeword:
    // a RAP or another codeword.
    if (L >= 2 && micro != 0) {
        if (pdf417_rap(ctx, fwd + 8, true) == kPdfNoRap)
            micro &= ~kPdfMicroOne;
        if (!decodes(pdf417_pattern(ctx, fwd + 8, true)))
            micro &= ~kPdfMicroTwo;
        if (!decodes(pdf417_pattern(ctx, rev + 8, false)))
            micro &= ~kPdfMicroReverse;
    }
    mask |= micro;

    // CC-A rows without a left RAP.
    const bool centre_at9 = is_centre_rap(pdf417_rap(ctx, p + 9, true));
    if (m <= 1) {
        if (L == 0 || is_centre_rap(pdf417_rap(ctx, m == 0 ? p + 1 : p + 9, true)))
            mask |= kPdfCcA;
    } else if (at1 == kPdfStart || at1 == kPdfReversedStop) {
        // a standard row
    } else if (at1 >= 0) {
        if (L == 0 || centre_at9)
            mask |= kPdfCcA;
    } else {
        // A first codeword that does not decode: as wide as 17/10 of the RAP behind it.
        const int S8 = ctx.ring.width_sum(p + 1, 8), S6 = ctx.ring.width_sum(p + 9, 6);
        // Accepts a width of 1.65 to 1.75 times the RAP: a RAP of 200 needs 330 to 350 in front of
        // it.
        if (33 * S6 <= 20 * S8 && 20 * S8 <= 35 * S6 && (L == 0 || centre_at9))
            mask |= kPdfCcA;
    }
    return mask;
}

int pdf417_decode_chars(Context &ctx, IntVector &chars, int p, int newest, int mask, uint32_t struc)
{
    const StrucWord sw(struc);
    const int32_t flags = ctx.settings.symbology(kPdf417).flags;
    auto accept = [&](int variant, bool forward) {
        chars.aux = variant;
        ctx.decoder.current_start_code = forward ? 1 : 2;
    };
    // Leaves out the two items at each end, in a complete row the start, the stop and the row
    // indicators, and asks for at least one read codeword between them: of six items, indexes 2
    // and 3.
    auto inner_read = [&]() {
        for (int i = 2; i + 3 <= chars.count(); ++i)
            if (chars.items[static_cast<std::size_t>(i)] >= 0)
                return true;
        return false;
    };
    for (int variant : {kPdfForward, kPdfReverse}) {
        if ((mask & variant) == 0)
            continue;
        chars.items.clear();
        const bool forward = variant == kPdfForward;
        const int end = read_standard(ctx, chars, p, newest, forward, sw);
        if (!forward)
            std::reverse(chars.items.begin(), chars.items.end());
        if (end != p && chars.count() > 4 && inner_read()) {
            accept(variant, forward);
            return end;
        }
    }
    if (mask & kPdfCcA) {
        chars.items.clear();
        const int end = read_cca(ctx, chars, p, newest, sw);
        if (end != p && pdf417_micro_row_check(chars, flags) == 0) {
            accept(kPdfCcA, true);
            return end;
        }
    }
    struct Micro {
        int variant;
        bool forward;
        int g;
    };
    for (const Micro &h : {Micro{kPdfMicroReverse, false, 2}, Micro{kPdfMicroOne, true, 1},
                           Micro{kPdfMicroTwo, true, 2}}) {
        if ((mask & h.variant) == 0)
            continue;
        chars.items.clear();
        const int end = read_micro(ctx, chars, p, newest, h.forward, h.g, sw);
        // The row check expects the left RAP first, so the items must be turned round before it.
        if (!h.forward)
            std::reverse(chars.items.begin(), chars.items.end());
        if (end != p && pdf417_micro_row_check(chars, flags) == 0) {
            accept(h.variant, h.forward);
            return end;
        }
    }
    // No row: the items of the last attempt must not be left for the caller.
    chars.items.clear();
    return p;
}

int pdf417_micro_row_check(const IntVector &items, int32_t flags)
{
    // Three flag bits relax the check: 4 accepts a row without a read codeword, 2 accepts RAPs
    // that are unread or of the wrong kind, and 1 drops the comparison of RAP numbers. kNoError is
    // the 0 that pdf417_decode_chars takes as accepted.
    const int n = items.count();
    const MicroLayout *layout = micro_layout(n);
    if (!layout)
        return kBadChar;
    auto at = [&](int i) { return i < 0 ? -1 : items.items[static_cast<std::size_t>(i)]; };
    if ((flags & 4) == 0) {
        bool any = false;
        for (int i : layout->data)
            any = any || (i >= 0 && at(i) >= 0);
        if (!any)
            return kBadChar;
    }
    const bool loose = (flags & 2) != 0;
    if (loose && (flags & 1) != 0)
        return kNoError;
    const auto [li, ci, ri] = layout->raps;
    if (!loose) {
        if ((li >= 0 && !is_side_rap(at(li))) || !is_side_rap(at(ri)) || (ci >= 0 && !is_centre_rap(at(ci))))
            return kBadChar;
        if (flags & 1)
            return kNoError;
    }
    auto read = [&](int i) { return i >= 0 && is_read_rap(at(i)); };
    auto number = [&](int i) { return rap_number(at(i)); };
    if (n <= 5) {
        // Two RAPs: the left one (the centre one of a CC-A row) and the right one.
        const int first = n == 5 ? ci : li;
        // Left 5 and right 13 agree, as they differ by 8.
        if (read(first) && read(ri))
            return step_of_eight(number(ri) - number(first)) ? kNoError : kBadChar;
        if (!loose)
            return kBadChar;
        if (!read(first) && !read(ri))
            return kNoError;
        if (!read(first))
            return number(ri) % 8 == 7 ? kNoError : kBadChar;
        return step_of_eight(-(number(first) + 1)) ? kNoError : kBadChar;
    }
    // Three RAPs; unread ones count as -1 (a left one makes the centre-left term centre + 1).
    if (!loose && !(read(li) && read(ci) && read(ri)))
        return kBadChar;
    // The two steps are tested separately: 1, 9, 17 passes with 8 and 8.
    const int right = read(ri) ? number(ri) : -1;
    const int centre = read(ci) ? number(ci) : -1;
    const int centre_left = read(li) ? centre - number(li) : centre + 1;
    return step_of_eight(right - centre) && step_of_eight(centre_left) ? kNoError : kBadChar;
}

int pdf417_validate(const Context &ctx, const IntVector &chars)
{
    const auto &v = chars.items;
    // Unread items are refused first, so the checks below see non-negative items only.
    if (std::any_of(v.begin(), v.end(), [](int32_t x) { return x < 0; }))
        return kBadChar;
    if (pdf417_is_micro_row(chars))
        return pdf417_micro_row_check(chars, ctx.settings.symbology(kPdf417).flags);
    if (v.empty() || (v.back() != kPdfStart && v.back() != kPdfStop))
        return kNoStop;
    if (v.front() != kPdfStart)
        return kNoStart;
    for (std::size_t i = 1; i + 1 < v.size(); ++i)
        if (v[i] == kPdfStart || v[i] == kPdfStop)
            return kUnexpectedStartStop;
    return v.size() > 4 ? kNoError : kTooShort;
}

int pdf417_char_geometry(CharGeometryRecord &r, int32_t item)
{
    r = {};
    uint32_t packed = 0;
    int widths = 0, elements = 8, modules = 17;
    if (item == kPdfStart) {
        packed = 0x81111113u;
        widths = 8;
    } else if (item == kPdfStop) {
        packed = 0x71131112u;
        widths = 8;
        elements = 9;
        modules = 18;
    } else if (item >= 0 && (item & 0x6000) != 0) {
        elements = 6;
        modules = 10;
        const int n = rap_number(item);
        if (n >= 1 && n <= 52 && (item & ~0x60FF) == 0) {
            packed = (is_centre_rap(item) ? kRapCentrePatterns : kRapSidePatterns)[static_cast<std::size_t>(n - 1)];
            widths = 6;
        }
    } else if (item >= 0) {
        const int value = item & 0x3FF, cluster = item >> 10;
        if (value < 929 && (cluster == 0 || cluster == 3 || cluster == 6)) {
            packed = kPdf417Patterns[static_cast<std::size_t>(cluster / 3)][static_cast<std::size_t>(value)];
            widths = 8;
        }
    } else if (item == kPdfNoRap) {
        elements = 6;
        modules = 10;
    } else if (item <= -3 && item >= -99) {
        // Undoes the skip code of RowReader::codeword: -9 stands for eight elements.
        elements = -item - 1;
    }
    uint32_t s = 0;
    // Each step shifts in the next element and inverts everything, so the newest element is ones
    // and the earlier ones alternate. With an even number of elements the last is a space, which
    // leaves bars as 0 and spaces as 1: widths 2, 1 give 001.
    for (int i = widths - 1; i >= 0; --i)
        s = ~(s << ((packed >> (4 * i)) & 15u));
    if (item == kPdfStop)
        s <<= 1; // the final bar
    r.advance = r.elements = static_cast<uint16_t>(elements);
    r.modules = static_cast<uint16_t>(modules);
    r.pattern = widths > 0 ? s & ((1u << modules) - 1) : 0;
    r.bar_modules = widths > 0 ? count_zero_bits(r.pattern, modules) : 0;
    return elements;
}

int pdf417_decodability(const Context &, DecodabilityList &list, IsoValues &iso, uint32_t info)
{
    const int n = list.last_bar; // the trailing quiet zone
    const std::span<const BarRecord> bars(list.bars);
    int count = 0;
    // Appends one record and fills it. It does not check the room left in the list; the loops that
    // call it bound the count.
    auto measure = [&](int k, bool rap) -> DecodabilityRecord & {
        DecodabilityRecord &r = list.records[static_cast<std::size_t>(count++)];
        r = {};
        EdgeLists lists;
        const int e = rap ? 5 : 6, thresholds = rap ? 6 : 9, T = rap ? 10 : 17;
        edge_distance_char(r, bars.subspan(static_cast<std::size_t>(k)), e, thresholds, T, false, lists,
                           [&](std::span<const uint16_t> cls, float) -> int32_t {
                               uint32_t key = 0;
                               for (uint16_t c : cls)
                                   key = key << 4 | c;
                               if (rap) {
                                   const int32_t v = rap_of_key(key);
                                   return v == kPdfNoRap ? -1 : v;
                               }
                               if (key == 0x922222)
                                   return kPdfStart;
                               if (key == 0x824422)
                                   return kPdfStop;
                               const auto hits = entries_of(six_index(), key);
                               return hits.empty() ? -1 : hits.front().item;
                           });
        // The smallest distance between an edge distance and a threshold, as a share of half a
        // module: a total width of 340 over 17 modules makes that 10, and a distance of 5 gives
        // 0.5.
        r.decodability = r.total_width > 0 ? 2.0f * static_cast<float>(T) *
                                                 min_distance({lists.distances.data(), static_cast<std::size_t>(e)},
                                                              {lists.thresholds.data(),
                                                               static_cast<std::size_t>(thresholds)}) /
                                                 r.total_width
                                           : 0;
        iso.symbology_measures[3] += r.total_width;
        return r;
    };
    // For a micro row the information word has bit 0 set, the number of items in bits 2 to 4 and
    // the columns in bits 5 to 7: 0x51 is four items with two columns.
    const MicroLayout *layout = (info & 1u) ? micro_layout(static_cast<int>((info >> 2) & 7u)) : nullptr;
    if (layout) {
        const int items = static_cast<int>((info >> 2) & 7u);
        const int columns = static_cast<int>((info >> 5) & 7u);
        // Six elements for each item and two more for each codeword: 28 for four items with two
        // columns, and at least one more, the stop bar, must follow.
        if (n - 1 <= 6 * items + 2 * columns)
            return 0;
        int k = 1;
        for (int i = 0; i < items; ++i) {
            const bool rap = i == layout->raps[0] || i == layout->raps[1] || i == layout->raps[2];
            measure(k, rap);
            k += rap ? 6 : 8;
        }
        DecodabilityRecord &last = list.records[static_cast<std::size_t>(count - 1)];
        // The stop bar is added to the width of the last record after its decodability was worked
        // out, so it does not change that measure.
        if (last.value != -1 && k < n) {
            last.total_width += bars[static_cast<std::size_t>(k)].width;
            iso.symbology_measures[3] += bars[static_cast<std::size_t>(k)].width;
        }
    } else {
        if (n - 1 <= 9)
            return 0;
        int k = 1;
        // Every pattern that fits before the trailing quiet zone, up to the stop and its final bar.
        for (; k + 9 <= n && count < kDecodabilityCapacity; k += 8) {
            DecodabilityRecord &r = measure(k, false);
            if (r.value == kPdfStop) {
                const float bar = bars[static_cast<std::size_t>(k + 8)].width;
                r.total_width += bar;
                iso.symbology_measures[3] += bar;
                k += 1;
                break;
            }
        }
    }
    list.count = static_cast<uint16_t>(count);
    return count;
}

} // namespace hbx::linear
