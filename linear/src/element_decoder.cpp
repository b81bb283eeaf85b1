#include "element_decoder.h"

#include <algorithm>

#include "check_chars.h"
#include "code128_tables.h"
#include "context.h"
#include "msi.h"
#include "polyscan.h"
#include "scan_flags.h"

namespace hbx::linear {

namespace {

// The special end guard of UPC-E, the eighth character of such a decode.
constexpr int32_t kUpcEEndGuard = 45;
constexpr int kMaxStoredChars = 1023;

// Both check characters of an attempt, written into `checks`; false when one rejects the decode.
bool check_characters(const Context &ctx, int s, const IntVector &chars, const ByteVector &data,
                      std::array<CheckRecord, 2> &checks)
{
    const SymbologyDescriptor &row = ctx.row(s);
    const SymbologySettings &set = ctx.settings.symbology(s);
    for (std::size_t d = 0; d < 2; ++d) {
        const CheckDescriptor &c = row.checks[d];
        CheckRecord &rec = checks[d];
        const auto driver = (c.flags & kCheckOverData) ? check_with_data : check_with_characters;
        if (driver(rec, c, set.cdmthd[d], chars, data) != 0)
            return false;
        // These checks read the data as the symbol spells it.
        if (s == kCode39 || (s == kCodabar && d == 0))
            rec.mode = 1;
    }
    return true;
}

// The UPC-E quiet zones around a UPC-E found inside a larger symbol: each must exceed 4/7 of the
// guard next to it; otherwise only a right check digit keeps the decode.
bool upce_quiet_zones_hold(const Context &ctx, int S, int T, const ByteVector &data)
{
    const ElementRing &ring = ctx.ring;
    const bool forward = ctx.decoder.current_start_code == 1;
    auto guard = [&](int from) { return static_cast<uint16_t>(std::min(ring.width_sum(from, 4), 0xFFFF) * 4 / 7); };
    const uint16_t qa = ring.width(forward ? S : T);
    const uint16_t w1 = guard(forward ? S + 4 : T - 5);
    const uint16_t qb = ring.width(forward ? T : S);
    const uint16_t w2 = guard(forward ? T - 10 : S + 7);
    if (qa > w1 && qb > w2)
        return true;
    const CheckDescriptor &c = ctx.row(kEanUpc).checks[0];
    const IntVector &chars = ctx.decoder.chars;
    return c.compute && c.read && c.compute(chars, data) == c.read(chars, data);
}

// Whether a marker lies inside the symbol between its quiet zones S and T. The markers that bracket
// each edge-method pass are elements of the ring too (of width 0 once a pass is over): read as bars
// and spaces they join the end of one pass to the start of the next, which is no symbol's
// structure.
bool crosses_pass_boundary(const ElementRing &ring, int S, int T)
{
    for (int q = ring_wrap(S + 1); q != T; q = ring_wrap(q + 1))
        if (ring.kind(q) == kStartMarker || ring.kind(q) == kEndMarker)
            return true;
    return false;
}

// Whether the symbol between quiet zones S and T lies among the elements of other print: a zone
// not ended by the line or a time-out narrower than 2.5 modules (X about 0.62 of the symbol's mean
// element: 95 modules in 59 elements of EAN-13, 51 in 33 of UPC-E). Asked only of EAN/UPC after a
// start on the line failed to decode or read only with a fault, i.e. on a line through a symbol
// that did not read whole: an EAN/UPC read there by chance lies in its data (a UPC-E in an ITF-14,
// an EAN-13 in the bars or spaces of a Code 128, an EAN-8 in a Codabar), one of its zones an
// element of that symbol, its check digit agreeing one time in ten. A symbol printed with zones of
// 3 modules or more is read and graded for them.
bool nested_in_print(const ElementRing &ring, int S, int T)
{
    const int n = ring_distance(T, S);
    if (n < 2)
        return false;
    double sum = 0;
    for (int k = 1; k < n; ++k)
        sum += ring.width(ring_wrap(S + k));
    const double limit = 2.5 * 0.62 * sum / (n - 1);
    const auto narrow = [&](int q) { return ring.kind(q) <= kLightEnded && ring.width(q) < limit; };
    return narrow(S) || narrow(T);
}

enum class Attempt { kRejected, kDecoded, kFaulty };

// The run's first faulty read is kept for its end; a later one is not.
ScanRecord *faulty_slot(Context &ctx, int S)
{
    DecoderState &st = ctx.decoder;
    if (st.faulty)
        return nullptr;
    st.have_failed_run = false; // a faulty read is a decode
    st.faulty.emplace();
    st.faulty->scan.method_bit = st.pass_method;
    st.faulty->element = st.elements;
    st.faulty->oldest_distance = ring_distance(ctx.ring.write, S);
    return &st.faulty->scan;
}

// One attempt of symbology s at the search position: decoded into `scan`, or, with a fault its
// decoder found, kept as the run's faulty read.
Attempt attempt(Context &ctx, ScanRecord &scan, int s, int newest)
{
    DecoderState &st = ctx.decoder;
    const SymbologyDescriptor &row = ctx.row(s);
    const SymbologySettings &set = ctx.settings.symbology(s);
    const int S = st.search;
    const int32_t code = st.start_codes[static_cast<std::size_t>(s)];

    st.current_start_code = code;
    st.chars.clear_all();
    st.chars.aux = code;
    if (!row.decode_chars)
        return Attempt::kRejected;
    const int T = ring_wrap(row.decode_chars(ctx, st.chars, S, newest, code, set.struc));
    if (T == S)
        return Attempt::kRejected;
    if ((st.have_failed_run || st.faulty) && s == kEanUpc && nested_in_print(ctx.ring, S, T))
        return Attempt::kRejected;
    const int count = st.chars.count();
    if (count < set.length_min || count > set.length_max)
        return Attempt::kRejected;
    // A read whose symbol has no end is faulty from the start, not only once graded: without its
    // stop or start it ran into the end of the line or began inside it, and its characters are a
    // part of the real symbol's; MSI has no digit above 9, so the bars of a pharmacode (wide bar,
    // narrow space) that read as digits of 15 are no MSI symbol, with a stop or without. The line's
    // search goes on for a clean read, and no message is taken from such reads alone. (Code 39's
    // tri-optic "$" start is flagged only when graded, as the settings may allow it, but a Code 39
    // read from the line's start that begins with a data character is cut; PDF417 rows
    // are judged together: a row whose stop did not read still gives its codewords up to its right
    // row indicator.)
    int validation = kNoError;
    if (crosses_pass_boundary(ctx.ring, S, T)) {
        validation = kBadStructure;
    } else if (row.validate_chars && s != kPdf417) {
        const int e = row.validate_chars(ctx, st.chars);
        if (e == kNoStop || (e == kNoStart && (s != kCode39 || count == 0 || st.chars.items.front() != '$')) ||
            (s == kMsi && e != kNoError &&
             (e == kNotAllowedChar || count == 0 || st.chars.items.back() != kMsiStop)))
            validation = e;
    }

    st.data.bytes.clear();
    st.data.link = -1;
    const int format = row.chars_to_data ? row.chars_to_data(ctx, st.data, st.chars) : 0;
    if (format != 0 && set.fmterr())
        return Attempt::kRejected;

    // Polarity: a dark element in front of the symbol is a dark quiet zone.
    uint16_t direction = 0;
    bool skip_upce = false;
    if (ctx.ring.kind(S) == kDarkEnded) {
        if (s == kDataBar) {
            const int32_t first = count > 0 ? st.chars.items[0] : -1;
            const bool guard_item = first != -1 && (first & 0xFFFFFF) == 0xFFFFFF;
            direction = guard_item ? 0x4 : 0xC;
            skip_upce = true;
        } else if (s == kMsi) {
            direction = 0xC;
            skip_upce = true;
        } else {
            if (ctx.settings[kFailnegs] != 0)
                return Attempt::kRejected;
            direction = 0xC;
        }
    }
    if (!skip_upce && s == kEanUpc && (set.flags & 1) == 0 && count == 8 && st.chars.items[7] == kUpcEEndGuard &&
        !upce_quiet_zones_hold(ctx, S, T, st.data))
        return Attempt::kRejected;

    std::array<CheckRecord, 2> checks{};
    if (!check_characters(ctx, s, st.chars, st.data, checks))
        return Attempt::kRejected;
    // Every Code 128 symbol carries its check character: one that disagrees (whatever the check
    // method) is a symbol cut by the line's end that read a start or stop in its data, and its
    // message a part of the real one. The vosel variant's check tells its forms apart instead.
    if (s == kCode128 && (ctx.row(s).checks[0].flags & kCheckMayReject) && checks[0].read != checks[0].computed &&
        (count == 0 || st.chars.items.front() != kC128VoselStart))
        return Attempt::kRejected;

    const uint32_t flags = error_flag_bit(format) | error_flag_bit(validation);
    ScanRecord *target = &scan;
    if ((flags & kFatalFlags) != 0) {
        target = faulty_slot(ctx, S);
        if (!target)
            return Attempt::kFaulty;
    }
    ScanRecord &out = *target;
    out.flags = flags;
    out.symbology = s;
    out.chars.items.assign(st.chars.items.begin(), st.chars.items.begin() + std::min(count, kMaxStoredChars));
    out.chars.aux = st.chars.aux;
    out.chars.flags = st.chars.flags;
    out.data.bytes.assign(st.data.bytes.begin(),
                           st.data.bytes.begin() + std::min(st.data.length(), kMaxStoredChars));
    out.data.link = st.data.link;
    out.checks = checks;
    const int n = ring_distance(T, S);
    if (st.current_start_code == 1) {
        out.first = S;
        out.last = T;
    } else {
        direction |= 0x2;
        if (n & 1)
            direction ^= 0x4;
        out.first = T;
        out.last = S;
    }
    out.direction = direction;
    out.element_count = static_cast<uint16_t>(n);
    st.search = T; // the decoder's end position, for "skiptotmo" 0
    return target == &scan ? Attempt::kDecoded : Attempt::kFaulty;
}

// The start codes at the search position; true when one is accepted.
bool start_tests(Context &ctx, int forced, int start_mask, int excluded)
{
    DecoderState &st = ctx.decoder;
    st.start_codes.fill(0);
    if (forced >= 0) {
        if (forced >= kSymbologyCount)
            return false;
        const int code = start_test(ctx, st.search, forced);
        st.start_codes[static_cast<std::size_t>(forced)] = code;
        return code > 0 && (start_mask <= 0 || (code & start_mask) != 0);
    }
    bool any = false;
    for (int s = 0; s < kSymbologyCount; ++s) {
        if (s == excluded)
            continue;
        const int code = start_test(ctx, st.search, s);
        st.start_codes[static_cast<std::size_t>(s)] = code;
        any = any || code > 0;
    }
    return any;
}

// The symbology a failed run is put down to: the last in the decoding order with a start, DataBar
// aside.
int failed_symbology(const Context &ctx)
{
    const auto &order = ctx.settings.decorder;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (*it != kDataBar && ctx.decoder.start_codes[static_cast<std::size_t>(*it)] > 0)
            return *it;
    return -1;
}

// The kept faulty read back in the scan record, at the end of the run's last pass; false when
// there is none or the ring has since written over its elements.
bool restore_faulty(Context &ctx, ScanRecord &scan)
{
    DecoderState &st = ctx.decoder;
    if (!st.faulty)
        return false;
    FaultyRead f = std::move(*st.faulty);
    st.faulty.reset();
    if (f.oldest_distance + (st.elements - f.element) >= static_cast<uint64_t>(kRingSize))
        return false;
    scan_copy(scan, f.scan);
    st.pass_method = f.scan.method_bit;
    return true;
}

} // namespace

void begin_run(Context &ctx)
{
    DecoderState &st = ctx.decoder;
    st.search = ctx.ring.write;
    st.start_pending = false;
    st.blocked = false;
    st.have_failed_run = false;
    st.faulty.reset();
}

int start_test(const Context &ctx, int pos, int s)
{
    const SymbologySettings &set = ctx.settings.symbology(s);
    if (!set.enabled())
        return 0;
    const ElementRing &ring = ctx.ring;
    // A symbol's first bar is an element an edge ended: a marker or a time-out is none.
    if (ring.kind(pos + 1) > kLightEnded)
        return 0;
    // The leading quiet zone must be at least as wide as the two elements after it, unless it
    // ended by the time-out or at the end of a pass.
    if ((set.start & 3u) != 0 && ring.width(pos) < ring.width_sum(pos + 1, 2) && ring.kind(pos) != kTimedOut &&
        ring.kind(pos) != kEndMarker)
        return 0;
    const SymbologyDescriptor &row = ctx.row(s);
    return row.find_start ? row.find_start(ctx, ring_wrap(pos), set.start, row) : 0;
}

int decode_elements(Context &ctx, ScanRecord &scan, int newest, int passes_left, int forced, int start_mask,
                    int excluded)
{
    DecoderState &st = ctx.decoder;
    const ElementRing &ring = ctx.ring;
    const int kind = ring.kind(newest);
    ++st.elements;
    if (kind == kEndMarker && passes_left == 0)
        st.blocked = false;
    else if (st.blocked)
        return kBlocked;
    const bool final = kind == kTimedOut || kind == kEndMarker;
    // Fewer than one element would leave the search running round the ring.
    const int minbars = std::max(ctx.settings[kMinbars], 1);

    for (;;) {
        if (ring_distance(ring.write, st.search) < minbars) {
            // At the end of the last pass a faulty read kept back is the line's scan (no failed
            // run is recorded while one is kept); otherwise a failed start on record is reported.
            const bool restored = kind == kEndMarker && passes_left == 0 && restore_faulty(ctx, scan);
            if (restored || (final && passes_left == 0 && st.have_failed_run)) {
                st.start_pending = false;
                st.search = newest;
                st.blocked = ctx.settings[kSkiptotmo] == 2;
                return restored ? kDecoded : kFailedStart;
            }
            return kNothing;
        }
        bool decoded = false;
        if (st.start_pending || start_tests(ctx, forced, start_mask, excluded)) {
            st.start_pending = true;
            if (!final)
                return kFollowing;
            st.start_pending = false;
            const int S = st.search;
            for (int32_t s : ctx.settings.decorder) {
                if (s < 0 || s >= kSymbologyCount || st.start_codes[static_cast<std::size_t>(s)] <= 0)
                    continue;
                if (attempt(ctx, scan, s, newest) == Attempt::kDecoded) {
                    decoded = true;
                    break;
                }
                st.search = S;
            }
            if (decoded) {
                const int T = st.search;
                switch (ctx.settings[kSkiptotmo]) {
                case 0: st.search = T; break;
                case 1: st.search = newest; break;
                case 2:
                    st.search = newest;
                    st.blocked = true;
                    break;
                default: st.search = S; break;
                }
                st.have_failed_run = false;
                st.faulty.reset();
                return kDecoded;
            }
            // A faulty read is a decode: no start there or after it failed while it is kept.
            if (!st.have_failed_run && !st.faulty) {
                st.have_failed_run = true;
                st.failed_run = {S, newest, failed_symbology(ctx)};
            }
        }
        st.search = ring_wrap(st.search + 1);
    }
}

int take_failed_run(Context &ctx, ScanRecord &scan)
{
    DecoderState &st = ctx.decoder;
    if (!st.have_failed_run)
        return -1;
    scan.first = st.failed_run.first;
    scan.last = st.failed_run.newest;
    scan.element_count = static_cast<uint16_t>(ring_distance(scan.last, scan.first));
    scan.symbology = st.failed_run.symbology;
    scan.direction = 0;
    scan.chars.items.clear();
    scan.data.bytes.clear();
    st.have_failed_run = false;
    return 0;
}

} // namespace hbx::linear
