#include "combination.h"

#include <algorithm>
#include <vector>

#include "check_chars.h"
#include "databar.h"
#include "databar_values.h"
#include "pdf417_assembly.h"
#include "pdf417_rows.h"
#include "profile_grading.h"
#include "scan_flags.h"
#include "scan_grading.h"
#include "symbology.h"

namespace hbx::linear {

namespace {

constexpr uint16_t kNoGroup = 0xFFFF;

// EAN/UPC decodes of a main symbol alone, with a 2-digit and with a 5-digit add-on.
constexpr int kEanMainMax = 15, kEanAddon2 = 19, kEanAddon5 = 25;

// Settings flags read here.
constexpr int32_t kEanZeroMainWithAddon = 1 << 1; // the main-only read of an add-on symbol fails
constexpr int32_t kItfKeepFirstLength = 1 << 4;   // no longer ITF decode replaces the first

ScanSlot &slot(Polyscan &ps, int i)
{
    return ps.slots[static_cast<std::size_t>(i)];
}

struct Groups {
    std::vector<int> first;  // first slot of each group
    std::vector<int> newest; // newest slot of each group
    std::vector<int> size;
    std::vector<int> votes;
    std::vector<bool> marked;

    int count() const { return static_cast<int>(first.size()); }
};

// The group with the most votes among those `accept` lets in, the first on a tie; -1 for none.
template <class Accept>
int best_group(const Groups &g, Accept accept)
{
    int best = -1;
    for (int j = 0; j < g.count(); ++j)
        if (accept(j) && (best < 0 || g.votes[static_cast<std::size_t>(j)] > g.votes[static_cast<std::size_t>(best)]))
            best = j;
    return best;
}

bool same_leading_chars(const IntVector &a, const IntVector &b)
{
    const int k = std::min({kEanMainMax, a.count(), b.count()});
    return std::equal(a.items.begin(), a.items.begin() + k, b.items.begin());
}

// EAN/UPC: a read with an add-on wins over the reads of the main symbol alone; both are marked.
int choose_ean_upc(Polyscan &ps, Groups &g, const Settings &settings)
{
    const int n = ps.scan_count;
    auto group_of = [&](int i) { return static_cast<int>(slot(ps, i).group); };
    auto ean = [&](int i) { return slot(ps, i).scan->symbology == kEanUpc; };
    const int fg = best_group(g, [&](int j) {
        for (int i = 0; i < n; ++i)
            if (group_of(i) == j && ean(i) && scan_usable(*slot(ps, i).scan))
                return true;
        return false;
    });
    if (fg < 0)
        return 0;
    int f = -1;
    for (int i = 0; i < n && f < 0; ++i)
        if (group_of(i) == fg && ean(i) && scan_usable(*slot(ps, i).scan))
            f = i;
    const IntVector &fc = slot(ps, f).scan->chars;

    // The best scan of each length class agreeing with f on the main symbol.
    int P = -1, A2 = -1, A5 = -1;
    auto votes_of = [&](int i) { return g.votes[static_cast<std::size_t>(group_of(i))]; };
    auto better = [&](int candidate, int current) { return current < 0 || votes_of(candidate) > votes_of(current); };
    for (int i = 0; i < n; ++i) {
        const ScanRecord &s = *slot(ps, i).scan;
        if (!ean(i) || !same_leading_chars(fc, s.chars))
            continue;
        const int count = s.chars.count();
        if (count <= kEanMainMax && better(i, P))
            P = i;
        else if (count == kEanAddon2 && better(i, A2))
            A2 = i;
        else if (count == kEanAddon5 && better(i, A5))
            A5 = i;
    }
    if (A2 < 0 && A5 < 0)
        return P >= 0 ? P : f;
    const int chosen = A5 >= 0 ? A5 : A2;
    g.marked[static_cast<std::size_t>(group_of(chosen))] = true;
    if (P >= 0) {
        g.marked[static_cast<std::size_t>(group_of(P))] = true;
        if (settings.symbology(kEanUpc).flags & kEanZeroMainWithAddon) {
            IsoGrades &grades = slot(ps, P).result->grades;
            grades.grade[kDecode] = grades.grade[kOverall] = 0;
        }
    }
    return chosen;
}

// ITF: the first usable read, unless a longer read has the votes of three scans.
int choose_itf(Polyscan &ps, const Groups &g, const Settings &settings)
{
    const int n = ps.scan_count;
    int chosen = -1;
    for (int i = 0; i < n && chosen < 0; ++i)
        if (slot(ps, i).scan->symbology == kItf && scan_usable(*slot(ps, i).scan))
            chosen = i;
    if (chosen < 0)
        return 0;
    if (settings.symbology(kItf).flags & kItfKeepFirstLength)
        return chosen;
    for (int i = chosen + 1; i < n; ++i) {
        const ScanRecord &s = *slot(ps, i).scan;
        if (s.symbology == kItf && s.chars.count() > slot(ps, chosen).scan->chars.count() &&
            g.votes[slot(ps, i).group] >= 3)
            chosen = i;
    }
    return chosen;
}

using Results = std::vector<const LinearResult *>;

// Grades, values and size figures of several results, averaged into one.
void average_into(LinearResult &to, const Results &from, const Settings &settings)
{
    if (from.empty())
        return;
    average_grades(to.grades, from, settings[kFracgrades]);
    average_values(to.iso, from);
    average_size_records(to.size, from);
}

// The worst grades and values of several results, and their mean size figures.
void worst_into(LinearResult &to, const Results &from)
{
    if (from.empty())
        return;
    minimum_grades(to.grades, from);
    worst_values(to.iso, from);
    average_size_records(to.size, from);
}

float lowest_grade(const IsoGrades &g)
{
    return *std::min_element(g.grade.begin(), g.grade.begin() + kOverall);
}

// PDF417: yield and unused error correction of the scans as read; the symbol's overall grade is
// the lowest of its own and those two.
void grade_pdf417_codewords(Polyscan &ps, const Settings &settings)
{
    LinearResult &combined = ps.combined();
    pdf417_grade_codewords(ps.pdf417, combined.chars->flags,
                           std::span<const ScanSlot>(ps.slots.data(), static_cast<std::size_t>(ps.scan_count)));
    pdf417_quality_grades(ps.pdf417, settings[kFracgrades]);
    float &overall = combined.grades.grade[kOverall];
    overall = std::min({overall, ps.pdf417.codeword_yield_grade, ps.pdf417.unused_ec_grade});
}

// The combined grades once the chosen decode is known (`c` scans agree with it, `u` are unusable).
void combine_grades(Polyscan &ps, const Groups &g, const Settings &settings, const SymbologyTable &table, int c,
                    int u)
{
    const int n = ps.scan_count;
    LinearResult &combined = ps.combined();
    const int sym = *combined.symbology;
    Results chosen_scans, chosen_groups, all_groups;
    for (int i = 0; i < n; ++i)
        if (g.marked[slot(ps, i).group])
            chosen_scans.push_back(slot(ps, i).result.get());
    for (int j = 0; j < g.count(); ++j) {
        all_groups.push_back(&ps.results[static_cast<std::size_t>(j) + 1]);
        if (g.marked[static_cast<std::size_t>(j)])
            chosen_groups.push_back(all_groups.back());
    }
    if (sym == kPdf417) {
        average_into(combined, all_groups, settings);
        grade_pdf417_codewords(ps, settings);
        return;
    }
    if (sym == kEanUpc) {
        average_into(combined, chosen_scans, settings);
    } else {
        worst_into(combined, chosen_groups);
        // Two chosen decodes that disagree on the check character cannot both be right.
        const bool check_rejects = sym >= 0 && sym < kSymbologyCount &&
                                   (table[static_cast<std::size_t>(sym)].checks[0].flags & kCheckMayReject) != 0;
        if (chosen_groups.size() >= 2 && check_rejects && combined.checks->at(0).read != combined.checks->at(0).computed)
            combined.grades.grade[kDecode] = combined.grades.grade[kOverall] = 0;
    }
    if (c < n) {
        auto &grade = combined.grades.grade;
        const float share = static_cast<float>(c) / static_cast<float>(n);
        grade[kDecodability] *= share;
        if (c < n - u) {
            grade[kDecode] = grade[kOverall] = 0;
        } else {
            grade[kDecode] *= share;
            grade[kOverall] *= share;
        }
    }
}

void copy_decode(LinearResult &to, const ScanRecord &from)
{
    *to.symbology = from.symbology;
    to.chars->copy_from(from.chars);
    to.data->copy_from(from.data);
    *to.checks = from.checks;
}

// DataBar: the usable DataBar scans joined as rows or segments of one symbol. The groups of the
// scans used are marked; answers 0 complete, 1 incomplete (any other answer of the join).
int combine_databar(Polyscan &ps, Groups &g, const Settings &settings)
{
    std::vector<int> used;
    std::vector<const LinearResult *> results;
    for (int i = 0; i < ps.scan_count; ++i) {
        const ScanSlot &s = slot(ps, i);
        if (s.scan->symbology == kDataBar && scan_usable(*s.scan)) {
            used.push_back(i);
            results.push_back(s.result.get());
        }
    }
    if (results.empty())
        return -1;
    std::vector<int> marks(results.size(), 0);
    LinearResult &combined = ps.combined();
    const int r = databar_combine_scans(combined, marks, results);
    for (std::size_t k = 0; k < used.size(); ++k)
        if (marks[k] == 1)
            g.marked[slot(ps, used[k]).group] = true;
    const SymbologyDescriptor &row = symbology_table()[kDataBar];
    for (std::size_t d = 0; d < 2; ++d) {
        const CheckDescriptor &c = row.checks[d];
        const auto driver = (c.flags & kCheckOverData) ? check_with_data : check_with_characters;
        CheckRecord rec{};
        if (driver(rec, c, settings.symbology(kDataBar).cdmthd[d], *combined.chars, *combined.data) == 0)
            (*combined.checks)[d] = rec;
    }
    return r == 0 ? 0 : 1;
}

// PDF417: the rows of all groups assembled into one symbol over the chosen scan's decode. The groups
// that got a row are marked; the representative scan is the first of the group of row 1, else of the
// first group with a row. Every scan gets the symbol's information word. Answers the assembly's
// result (0 complete).
int combine_pdf417(Polyscan &ps, Groups &g, int &chosen)
{
    std::vector<const LinearResult *> results;
    std::vector<int> rows(static_cast<std::size_t>(g.count()), 0);
    for (int j = 0; j < g.count(); ++j)
        results.push_back(&ps.results[static_cast<std::size_t>(j) + 1]);
    LinearResult &combined = ps.combined();
    copy_decode(combined, *slot(ps, chosen).scan);
    int row_count = 0;
    const int r = pdf417_assemble_rows(combined, row_count, rows, results, g.votes);
    ps.pdf417_rows = static_cast<int16_t>(row_count);
    auto first_with = [&](auto pred) {
        for (int j = 0; j < g.count(); ++j)
            if (pred(rows[static_cast<std::size_t>(j)]))
                return j;
        return -1;
    };
    int rep = first_with([](int row) { return row == 1; });
    if (rep < 0)
        rep = first_with([](int row) { return row > 0; });
    if (rep >= 0)
        chosen = g.first[static_cast<std::size_t>(rep)];
    for (int j = 0; j < g.count(); ++j)
        if (rows[static_cast<std::size_t>(j)] > 0)
            g.marked[static_cast<std::size_t>(j)] = true;
    g.marked[slot(ps, chosen).group] = true;
    for (int i = 0; i < ps.scan_count; ++i)
        slot(ps, i).scan->chars.flags = combined.chars->flags;
    return r;
}

// A usable DataBar read outside the chosen groups whose segments another read holds as well: the
// nearest earlier slot of another group, else the nearest later one, or any read of a chosen group.
// Stacked rows and Expanded segments are read line by line, so a line that reads a row the join
// took from another line (the same row read from its other end, or part of it) does not disagree
// with the symbol, wherever that line lies among the others.
bool consistent_segment(const Polyscan &ps, const Groups &g, int i)
{
    const ScanSlot &s = ps.slots[static_cast<std::size_t>(i)];
    const auto matches = [&](int j) {
        const ScanSlot &o = ps.slots[static_cast<std::size_t>(j)];
        return o.scan->symbology == kDataBar && rss_segments_match(o.scan->chars, s.scan->chars);
    };
    const auto other_group = [&](int j) { return ps.slots[static_cast<std::size_t>(j)].group != s.group; };
    int earlier = i - 1, later = i + 1;
    while (earlier >= 0 && !other_group(earlier))
        --earlier;
    while (later < ps.scan_count && !other_group(later))
        ++later;
    if ((earlier >= 0 && matches(earlier)) || (later < ps.scan_count && matches(later)))
        return true;
    for (int j = 0; j < ps.scan_count; ++j)
        if (g.marked[ps.slots[static_cast<std::size_t>(j)].group] && matches(j))
            return true;
    return false;
}

} // namespace

bool rss_segments_match(const IntVector &a, const IntVector &b)
{
    const int na = a.count(), nb = b.count();
    if (nb > na)
        return false;
    bool any = false;
    for (int pb = 0; pb < nb; ++pb) {
        const int32_t marker = b.items[static_cast<std::size_t>(pb)];
        if (!db_is_finder(marker))
            continue;
        any = true;
        bool found = false;
        for (int pa = 0; pa < na && !found; ++pa) {
            if (a.items[static_cast<std::size_t>(pa)] != marker)
                continue;
            const bool left = pa < 2 || pb < 2 ||
                              a.items[static_cast<std::size_t>(pa - 1)] == b.items[static_cast<std::size_t>(pb - 1)];
            const bool right = pa + 1 >= na || pb + 1 >= nb ||
                               a.items[static_cast<std::size_t>(pa + 1)] == b.items[static_cast<std::size_t>(pb + 1)];
            found = left && right;
        }
        if (!found)
            return false;
    }
    return any;
}

bool scan_usable(const ScanRecord &scan)
{
    return (scan.flags & kFatalFlags) == 0;
}

int compare_scans(const ScanSlot &sa, const ScanSlot &sb)
{
    const ScanRecord &a = *sa.scan;
    const ScanRecord &b = *sb.scan;
    if (a.symbology != b.symbology)
        return a.symbology - b.symbology;
    const bool fa = (a.flags & kFlagDecodeFail) != 0;
    const bool fb = (b.flags & kFlagDecodeFail) != 0;
    if (fa && fb) {
        if (a.data.length() != b.data.length())
            return a.data.length() - b.data.length();
        for (int i = 0; i < a.data.length(); ++i) {
            const auto x = static_cast<int8_t>(a.data.bytes[static_cast<std::size_t>(i)]);
            const auto y = static_cast<int8_t>(b.data.bytes[static_cast<std::size_t>(i)]);
            if (x != y)
                return x - y;
        }
        return 0;
    }
    if (fa != fb)
        return 1;
    if (a.chars.count() != b.chars.count())
        return a.chars.count() - b.chars.count();
    for (int i = 0; i < a.chars.count(); ++i) {
        const int32_t x = a.chars.items[static_cast<std::size_t>(i)];
        const int32_t y = b.chars.items[static_cast<std::size_t>(i)];
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

int compare_scans_lenient(const ScanSlot &sa, const ScanSlot &sb)
{
    const ScanRecord &a = *sa.scan;
    const ScanRecord &b = *sb.scan;
    if (a.symbology != b.symbology)
        return -1;
    const int na = a.chars.count(), nb = b.chars.count();
    if (a.symbology == kEanUpc && na != nb && std::max(na, nb) > kEanMainMax && std::min(na, nb) <= kEanMainMax) {
        const int k = std::min(na, nb);
        return std::equal(a.chars.items.begin(), a.chars.items.begin() + k, b.chars.items.begin()) ? 0 : 1;
    }
    if (a.symbology == kPdf417) {
        const bool ra = pdf417_is_micro_row(a.chars), rb = pdf417_is_micro_row(b.chars);
        if (ra != rb || na != nb)
            return -1;
        if (!ra)
            return 0;
        // Two rows of one MicroPDF417 symbol step their row address patterns alike.
        const int offset = pdf417_row_offset(a.chars);
        return offset >= 0 && offset == pdf417_row_offset(b.chars) ? 0 : -1;
    }
    return compare_scans(sa, sb);
}

int combine_scans(Polyscan &ps, const Settings &settings, bool average, const SymbologyTable &table)
{
    const int n = ps.scan_count;
    LinearResult &combined = ps.combined();
    if (n > 0) {
        combined.pitch = slot(ps, 0).result->pitch;
        for (int i = 1; i < n; ++i)
            if (slot(ps, i).result->pitch != combined.pitch)
                combined.pitch = 0; // scans of different pitches have none in common
    }
    if (n == 0) {
        ps.nounique = 0;
        return 0;
    }

    // Group by identical decode; each group's decode goes into its result.
    Groups g;
    for (int i = 0; i < n; ++i) {
        ScanSlot &s = slot(ps, i);
        s.group = kNoGroup;
        for (int j = 0; j < g.count(); ++j) {
            if (compare_scans(slot(ps, g.first[static_cast<std::size_t>(j)]), s) == 0) {
                s.group = static_cast<uint16_t>(j);
                break;
            }
        }
        if (s.group == kNoGroup) {
            s.group = static_cast<uint16_t>(g.count());
            g.first.push_back(i);
            g.newest.push_back(i);
            g.size.push_back(0);
            copy_decode(ps.results[static_cast<std::size_t>(g.count())], *s.scan);
        }
        g.newest[s.group] = i;
        ++g.size[s.group];
    }
    ps.nounique = static_cast<int16_t>(g.count());
    for (int j = 0; j < g.count(); ++j) {
        const auto k = static_cast<std::size_t>(j);
        g.votes.push_back(scan_usable(*slot(ps, g.newest[k]).scan) ? g.size[k] : 0);
    }
    g.marked.assign(static_cast<std::size_t>(g.count()), false);
    int unusable = 0;
    for (int i = 0; i < n; ++i)
        unusable += scan_usable(*slot(ps, i).scan) ? 0 : 1;
    if (average) {
        for (int j = 0; j < g.count(); ++j) {
            Results members;
            for (int i = 0; i < n; ++i)
                if (slot(ps, i).group == j)
                    members.push_back(slot(ps, i).result.get());
            average_into(ps.results[static_cast<std::size_t>(j) + 1], members, settings);
        }
    }

    // Lines combined without grading (a finder's candidate, a caller asking for the message) agree
    // on no decode when none of them is usable: each read has a fault its decoder found (a stop
    // missing where the line ran out, a digit MSI does not have), so no message is the symbol's.
    // Graded scans go on below: the symbol is reported, with its decode graded 0.
    if (!average && std::none_of(g.votes.begin(), g.votes.end(), [](int v) { return v > 0; })) {
        *combined.symbology = kNoSymbology;
        combined.chars->copy_from(IntVector{});
        combined.data->copy_from(ByteVector{});
        ps.flags = static_cast<uint16_t>(ps.flags & ~kPolyscanIncomplete);
        ps.chosen = -1;
        return kUnusableLeftOut;
    }

    // The majority, but a PDF417 decode gives way to one of another symbology that has votes.
    int major = best_group(g, [](int) { return true; });
    auto group_symbology = [&](int j) { return *ps.results[static_cast<std::size_t>(j) + 1].symbology; };
    if (group_symbology(major) == kPdf417) {
        for (int j = 0; j < g.count(); ++j) {
            if (g.votes[static_cast<std::size_t>(j)] > 0 && group_symbology(j) != kPdf417) {
                major = j;
                break;
            }
        }
    }
    int chosen = g.first[static_cast<std::size_t>(major)];
    switch (slot(ps, chosen).scan->symbology) {
    case kEanUpc: chosen = choose_ean_upc(ps, g, settings); break;
    case kItf:
        if (n > 1)
            chosen = choose_itf(ps, g, settings);
        break;
    default: break;
    }

    const int pdf417 = slot(ps, chosen).scan->symbology == kPdf417 ? combine_pdf417(ps, g, chosen) : 0;
    const ScanRecord &pick = *slot(ps, chosen).scan;
    const int databar = pick.symbology == kDataBar ? combine_databar(ps, g, settings) : -1;
    if (databar < 0 && pick.symbology != kPdf417) {
        copy_decode(combined, pick);
        g.marked[slot(ps, chosen).group] = true;
    }

    int last_mismatched = -1;
    bool unusable_outside = false;
    int agreeing = 0;
    for (int i = 0; i < n; ++i) {
        ScanRecord &s = *slot(ps, i).scan;
        auto &grade = slot(ps, i).result->grades.grade;
        const bool usable = scan_usable(s);
        // A DataBar read of segments the join took from other reads agrees with the symbol.
        const bool agrees = g.marked[slot(ps, i).group] ||
                            (usable && databar >= 0 && s.symbology == kDataBar && consistent_segment(ps, g, i));
        if (agrees) {
            s.flags &= ~kFlagMismatched;
            ++agreeing;
            if (average) {
                grade[kDecode] = decode_grade(s.flags);
                grade[kOverall] = lowest_grade(slot(ps, i).result->grades);
            }
        } else if (!usable) {
            unusable_outside = true;
        } else {
            s.flags |= kFlagMismatched;
            last_mismatched = i;
            if (average)
                grade[kDecode] = grade[kOverall] = 0;
        }
    }
    if (average)
        combine_grades(ps, g, settings, table, agreeing, unusable);
    ps.flags = static_cast<uint16_t>(ps.flags & ~kPolyscanIncomplete);
    if (databar > 0 || pdf417 != 0)
        ps.flags = static_cast<uint16_t>(ps.flags | kPolyscanIncomplete);
    ps.chosen = static_cast<int16_t>(chosen);
    return (last_mismatched == n - 1 ? kNewestMismatched : 0) | (unusable_outside ? kUnusableLeftOut : 0) |
           (databar > 0 || pdf417 != 0 ? kCombinedIncomplete : 0);
}

} // namespace hbx::linear
