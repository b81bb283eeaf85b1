// Joining the DataBar scans of one symbol: the upper and lower rows of a stacked DataBar, and the
// segments of a DataBar Expanded (Stacked) symbol assembled finder by finder in sequence order.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "databar.h"
#include "databar_values.h"

namespace hbx::linear {

namespace {

// Every field is written through the pointer `to` already holds, so the caller must supply
// symbology, chars, data and checks objects before any join. The paths that pass one scan through
// unchanged end here.
void copy_result(LinearResult &to, const LinearResult &from)
{
    *to.symbology = *from.symbology;
    to.chars->copy_from(*from.chars);
    to.data->copy_from(*from.data);
    *to.checks = *from.checks;
}

// Completeness is judged from the text alone: convert closes unfinished text with '|', and a scan
// without any text counts as unfinished too.
bool ends_incomplete(const ByteVector &data)
{
    return data.bytes.empty() || data.bytes.back() == '|';
}

// guard, character, finder, character, guard
bool is_row(const IntVector &v)
{
    return v.count() == 5 && db_is_full_guard(v.items[0]) && db_is_full_guard(v.items[4]) &&
           !db_is_finder(v.items[1]) && db_is_finder(v.items[2]) && !db_is_finder(v.items[3]);
}

// The first scan whose opening item carries the colour mark is the upper row, the first without it
// the lower. On failure the result is a copy of the first scan with a negative code, and no mark
// is set.
int combine_stacked(LinearResult &combined, std::span<int> marks, std::span<const LinearResult *const> scans)
{
    const std::size_t n = scans.size();
    std::size_t upper = n, lower = n;
    for (std::size_t i = 0; i < n; ++i) {
        const IntVector &v = *scans[i]->chars;
        if (v.count() == 0)
            continue;
        // An item of -1 has all bits set and would pass the colour test, so it is ruled out first.
        const bool colour = v.items[0] != -1 && (v.items[0] & kDbColour) != 0;
        if (colour && upper == n)
            upper = i;
        if (!colour && lower == n)
            lower = i;
    }
    // -9 means one of the two rows is absent; -10 and -11 mean that the upper or the lower one
    // does not have the five-item row form.
    int code = 0;
    if (upper == n || lower == n)
        code = -9;
    else if (upper == lower)
        code = -12;
    else if (!is_row(*scans[upper]->chars))
        code = -10;
    else if (!is_row(*scans[lower]->chars))
        code = -11;
    if (code != 0) {
        copy_result(combined, *scans[0]);
        return code;
    }
    marks[upper] = marks[lower] = 1;
    const auto &u = scans[upper]->chars->items;
    const auto &l = scans[lower]->chars->items;
    IntVector &c = *combined.chars;
    c.copy_from(*scans[upper]->chars);
    // The upper row gives its guard, character, finder and character, the lower row the same kinds
    // of item after its own opening guard, plus the closing guard. That makes 4 + 4 = 8 items, the
    // length databar_combine_scans takes for an already joined symbol.
    c.items.assign(u.begin(), u.begin() + 4);
    c.items.insert(c.items.end(), l.begin() + 1, l.begin() + 5);
    *combined.symbology = kDataBar;
    combined.data->bytes.clear();
    databar_number_text(*combined.data, c);
    if (combined.data->link > 0)
        combined.data->link = 6;
    return 0;
}


// Without the colour mark the same finder gives one key in whichever row it was met, and the key
// compares directly with databar_sequence_keys, whose items carry no mark.
int32_t key_of(int32_t item)
{
    return item & ~kDbColour;
}

int sequence_position(const std::vector<int32_t> &seq, int32_t key)
{
    const auto it = std::find(seq.begin(), seq.end(), key);
    return it == seq.end() ? -1 : static_cast<int>(it - seq.begin());
}

// Any non-zero answer of the Expanded conversion, error codes included, comes back as
// kDbIncomplete; the text that the conversion wrote stays and gets the closing '|'.
int convert(LinearResult &combined)
{
    // combine_expanded stores characters only after placing every finder. The vector is therefore
    // empty here when assembly stopped, provided the caller passed in an empty one.
    if (combined.chars->count() == 0) {
        combined.data->bytes.clear();
        char buf[64];
        const int k = std::snprintf(buf, sizeof buf, "Invalid GS1 Databar (Expanded) (%d)", kDbErrSequence);
        combined.data->append(std::string_view(buf, static_cast<std::size_t>(k)));
        combined.data->push('|');
        combined.data->link = -1;
        return kDbErrSequence;
    }
    combined.data->bytes.clear();
    const int r = databar_expanded_data(*combined.data, *combined.chars);
    if (r != 0) {
        combined.data->push('|');
        return kDbIncomplete;
    }
    return 0;
}

// The distinct finders of all scans choose a sequence by their number. If the scans fit it, each
// finder in sequence order is written with its neighbouring characters, taken from one scan or
// pieced together from two; otherwise a partial result lists the finders seen so far.
int combine_expanded(LinearResult &combined, std::span<int> marks, std::span<const LinearResult *const> scans)
{
    const std::size_t ns = scans.size();
    combined.data->bytes.clear();
    marks[0] = 1;
    *combined.symbology = kDataBar;
    std::vector<int32_t> found;
    for (const LinearResult *s : scans)
        for (int32_t item : s->chars->items)
            if (db_is_finder(item) && std::find(found.begin(), found.end(), key_of(item)) == found.end())
                found.push_back(key_of(item));
    const int n = static_cast<int>(found.size());
    const auto seq = databar_sequence_keys(n);
    // A single finder is never a complete symbol, and more than 11 have no sequence, so both end
    // in the partial result.
    bool incomplete = n < 2 || seq.empty();
    // A finder of the newest scan read elsewhere with another character before it: the rows disagree.
    const auto &last = scans[ns - 1]->chars->items;
    // Starting at 3 passes over the first finder, which stands at index 2 after guard and
    // character, and keeps the index i - 1 valid.
    for (std::size_t i = 3; i < last.size() && !incomplete; ++i) {
        if (!db_is_finder(last[i]))
            continue;
        for (std::size_t s = 0; s + 1 < ns && !incomplete; ++s) {
            const auto &o = scans[s]->chars->items;
            for (std::size_t j = 3; j < o.size(); ++j)
                if (db_is_finder(o[j]) && key_of(o[j]) == key_of(last[i]) && o[j - 1] != last[i - 1])
                    incomplete = true;
        }
    }
    // The count only proposes a sequence. Three finders select the three-finder one, and a finder
    // foreign to it shows that the symbol has other segments still to come.
    for (int32_t f : found)
        incomplete = incomplete || sequence_position(seq, f) < 0;
    // Within one scan, successive finders must be direct neighbours in the sequence: positions 1,
    // 2 pass, while 0, 2 or 2, 1 make the result incomplete.
    for (std::size_t s = 0; s < ns && !incomplete; ++s) {
        int prev = -1;
        for (int32_t item : scans[s]->chars->items) {
            if (!db_is_finder(item))
                continue;
            const int pos = sequence_position(seq, key_of(item));
            if (prev >= 0 && pos != prev + 1)
                incomplete = true;
            prev = pos;
        }
    }
    if (incomplete) {
        for (std::size_t s = 1; s < ns; ++s) {
            const auto &v = scans[s]->chars->items;
            // As -1 would pass the Expanded bit test, a missing third item is excluded before the
            // bit is looked at.
            marks[s] = v.size() > 2 && v[2] != -1 && (v[2] & kDbExpanded) ? 1 : 0;
        }
        char buf[64];
        const int k = std::snprintf(buf, sizeof buf, "GS-1 Databar (Expanded): %d rows", n);
        combined.data->append(std::string_view(buf, static_cast<std::size_t>(k)));
        combined.data->push('|');
        // Still awaiting segments: the finder joins further rows by this link type.
        combined.data->link = 5;
        // The characters say which finders the partial symbol holds, so that two partial reads
        // compare equal only when they hold the same segments.
        std::sort(found.begin(), found.end());
        combined.chars->clear_all();
        combined.chars->items = found;
        return kDbIncomplete;
    }

    std::vector<int32_t> out{kDbGuard};
    bool stopped = false;
    for (std::size_t fi = 0; fi < seq.size() && !stopped; ++fi) {
        const int32_t f = seq[fi];
        // Remembers the first scan that has this finder with only the character before it, so that
        // a later scan can supply the character after it.
        int e = -1;
        std::size_t e_index = 0;
        bool supplied = false;
        for (std::size_t s = 0; s < ns && !supplied && !stopped; ++s) {
            const auto &v = scans[s]->chars->items;
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (!db_is_finder(v[i]) || key_of(v[i]) != f)
                    continue;
                // A row may begin or end at the finder, so a neighbour counts as a character only
                // if it exists and is not a guard.
                const bool before = i > 0 && !db_is_guard(v[i - 1]);
                const bool after = i + 1 < v.size() && !db_is_guard(v[i + 1]);
                if (before && after) {
                    out.insert(out.end(), {v[i - 1], v[i], v[i + 1]});
                    marks[s] = 1;
                    supplied = true;
                } else if (before) {
                    if (e < 0) {
                        e = static_cast<int>(s);
                        e_index = i;
                    }
                } else if (after) {
                    // Two halves make one segment: the leading character and the finder come from
                    // scan e, the trailing character from this scan, and both scans are marked as
                    // used.
                    if (e >= 0) {
                        const auto &ev = scans[static_cast<std::size_t>(e)]->chars->items;
                        out.insert(out.end(), {ev[e_index - 1], ev[e_index], v[i + 1]});
                        marks[s] = marks[static_cast<std::size_t>(e)] = 1;
                        supplied = true;
                    } else {
                        stopped = true;
                    }
                }
                break;
            }
        }
        if (!supplied && !stopped) {
            // Only the last finder may lack a following character. Two finders with three
            // characters thus give guard, character, finder, character, character, finder, guard:
            // seven items.
            if (fi + 1 == seq.size() && e >= 0) {
                const auto &ev = scans[static_cast<std::size_t>(e)]->chars->items;
                out.insert(out.end(), {ev[e_index - 1], ev[e_index]});
                marks[static_cast<std::size_t>(e)] = 1;
            } else {
                stopped = true;
            }
        }
    }
    // A stopped assembly leaves combined.chars as it was, which convert relies on to report the
    // sequence error.
    if (!stopped) {
        out.push_back(kDbGuard | kDbColour);
        combined.chars->clear_all();
        combined.chars->items = out;
    }
    return convert(combined);
}

bool is_expanded(const IntVector &v)
{
    return v.count() >= 3 && db_is_finder(v.items[2]) && (v.items[2] & kDbExpanded) != 0;
}

} // namespace

bool databar_same_characters(const IntVector &a, const IntVector &b)
{
    if (a.count() != b.count())
        return false;
    // The exemption for guards needs both reads to be Expanded. For plain DataBar the opening
    // guard's colour tells the upper row from the lower, so a difference there must count.
    const bool expanded = is_expanded(a) && is_expanded(b);
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        const int32_t x = a.items[i], y = b.items[i];
        if (x != y && !(expanded && db_is_full_guard(x) && db_is_full_guard(y)))
            return false;
    }
    return true;
}

// The third item of the first scan decides how the whole group is treated, so the caller must
// group scans of one kind. `marks` needs at least one entry per scan.
int databar_combine_scans(LinearResult &combined, std::span<int> marks, std::span<const LinearResult *const> scans)
{
    const std::size_t n = scans.size();
    if (n == 0)
        return kDbIncomplete;
    if (n == 1) {
        copy_result(combined, *scans[0]);
        marks[0] = 1;
        return ends_incomplete(*scans[0]->data) ? kDbIncomplete : 0;
    }
    const IntVector &first = *scans[0]->chars;
    // Limited symbols have no rows to join, and a scan without a finder in third place offers
    // nothing to join by; the first scan is passed on as it is.
    if (first.count() < 3 || !db_is_finder(first.items[2]) || (first.items[2] & kDbLimited)) {
        copy_result(combined, *scans[0]);
        marks[0] = 1;
        return 0;
    }
    if (!(first.items[2] & kDbExpanded)) {
        // Eight or more items mean that both halves are already present, so no second row is
        // looked for.
        if (first.count() >= 8) {
            copy_result(combined, *scans[0]);
            marks[0] = 1;
            return 0;
        }
        return combine_stacked(combined, marks, scans);
    }
    return combine_expanded(combined, marks, scans);
}

} // namespace hbx::linear
