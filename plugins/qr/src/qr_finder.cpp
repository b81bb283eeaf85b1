#include "qr_finder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <hbx/hist.h>

#include "qr_edges.h"
#include "qr_module_size.h"
#include "qr_triple_check.h"

namespace hbx::qr {

namespace {

struct Run {
    int32_t line;  // row or column index
    int32_t first; // first edge
    int32_t last;  // sixth edge
};

// The crossings of one finder pattern gathered while the image is scanned.
struct Candidate {
    std::vector<Run> rows, columns;
    int32_t min_row = 0, max_row = 0;
    int32_t min_centre_start = 0, max_centre_end = 0;
    std::vector<uint16_t> samples; // sorted when the candidate first enters a triple's measurement
    bool sorted = false;
    double module = 0; // of the row run that started the candidate
    Point centre;
    bool valid = false;

    size_t runs() const { return rows.size() + columns.size(); }
};

bool similar_module(double x, double reference)
{
    return std::fabs(x - reference) <= 0.25 * reference;
}

// Asks the continue callback each time the work done since it was last asked reaches 2^20 units: a
// pixel of a line scanned is one unit, a triple whose timing patterns are read 2^17 (about half a
// millisecond, as long as 2^17 pixels of a sheet take in both polarities), a pair of candidates
// looked at 2^8. 2^20 units take a few milliseconds (at most some tens on a 4096 x 4096 sheet), so
// even a machine ten times slower asks well within half a second; an image of a few hundred pixels
// square is searched without asking.
class Pacer {
public:
    static constexpr uint64_t kPixel = 1, kTriple = uint64_t(1) << 17, kPair = uint64_t(1) << 8;

    explicit Pacer(const Handle &h) : h_(h) {}

    // False when the callback, asked now, wants the search to stop.
    bool add(uint64_t work)
    {
        done_ += work;
        if (done_ < kPerCall)
            return true;
        done_ = 0;
        return h_.keep_going();
    }

private:
    static constexpr uint64_t kPerCall = uint64_t(1) << 20;
    const Handle &h_;
    uint64_t done_ = 0;
};

// The grey values of a run as the searched image holds them: read inverted from the caller's pixels
// in the search of their inverted copy.
void add_samples(std::vector<uint16_t> &samples, const uint16_t *first, const uint16_t *last, bool inverted)
{
    if (!inverted) {
        samples.insert(samples.end(), first, last);
        return;
    }
    const size_t at = samples.size();
    samples.resize(at + size_t(last - first));
    std::transform(first, last, samples.begin() + ptrdiff_t(at), [](uint16_t v) { return uint16_t(65535 - v); });
}

// Whether a candidate can take no row run from row y on: its last row lies more than half a module
// above (and it grows only by a run it takes).
bool rows_passed(const Candidate &c, int y)
{
    return !(y <= c.max_row + c.module / 2);
}

// `open`: the candidates that may still take a row run, in the order of creation.
void add_row_run(std::vector<Candidate> &cands, std::vector<uint32_t> &open, const FinderRun &r, int y,
                 const uint16_t *row, bool inverted)
{
    const int32_t *e = r.e;
    Candidate *target = nullptr;
    for (const uint32_t i : open) {
        Candidate &c = cands[i];
        const double half = c.module / 2;
        if (similar_module(r.module, c.module) && y >= c.min_row - half && y <= c.max_row + half &&
            e[2] >= c.min_centre_start - half && e[3] <= c.max_centre_end + half) {
            target = &c;
            break;
        }
    }
    if (target == nullptr) {
        open.push_back(uint32_t(cands.size()));
        Candidate &c = cands.emplace_back();
        c.min_row = c.max_row = y;
        c.min_centre_start = e[2];
        c.max_centre_end = e[3];
        c.module = r.module;
        target = &c;
    } else {
        target->min_row = std::min(target->min_row, y);
        target->max_row = std::max(target->max_row, y);
        target->min_centre_start = std::min(target->min_centre_start, e[2]);
        target->max_centre_end = std::max(target->max_centre_end, e[3]);
    }
    target->rows.push_back({y, e[0], e[5]});
    add_samples(target->samples, row + e[0], row + e[5] + 1, inverted);
}

// `covering`: the candidates whose centre runs span column x, in the order of creation (the column
// pass leaves those spans as they are).
void add_column_run(std::vector<Candidate> &cands, std::span<const uint32_t> covering, const FinderRun &r, int x,
                    const uint16_t *column, bool inverted)
{
    const int32_t *e = r.e;
    for (const uint32_t i : covering) {
        Candidate &c = cands[i];
        if (similar_module(r.module, c.module) && e[0] < c.min_row && c.max_row < e[5]) {
            c.columns.push_back({x, e[0], e[5]});
            add_samples(c.samples, column + e[0], column + e[5] + 1, inverted);
        }
    }
}

// Every k of `list` with k + 5 < list.size() for `test` (which makes the full refusals): four at a
// time through finder_starts4 while the last of the four has its sixth edge, then one by one.
template <class Test>
void for_finder_starts(const std::vector<Edge> &list, bool dark_first, Test &&test)
{
    const size_t n = list.size();
    size_t k = 0;
    for (; k + 3 + 5 < n; k += 4)
        for (uint32_t bits = finder_starts4(list.data() + k, dark_first); bits != 0; bits &= bits - 1)
            test(k + size_t(std::countr_zero(bits)));
    for (; k + 5 < n; ++k)
        test(k);
}

template <class Sink>
void test_all(const std::vector<Edge> &list, const Settings &st, Sink &&sink)
{
    for_finder_starts(list, true, [&](size_t k) {
        if (!may_start_finder(list, k) || !may_be_finder(list, k)) // most edges, without a call
            return;
        if (const auto run = finder_test(list, k, st.finder_bar_gain_tol))
            sink(*run);
    });
}

// Every finder crossing of a derivative list to `sink`, and with `reversed` those of the list with
// its polarity turned (the inverted line's) kept there: both in one walk over the list.
template <class Sink>
void test_both(const std::vector<Edge> &list, const Settings &st, Sink &&sink, std::vector<FinderRun> *reversed)
{
    for_finder_starts(list, reversed == nullptr, [&](size_t k) {
        if (!may_be_finder_either(list, k)) // most edges, without a call
            return;
        const bool dark_first = list[k].dark_begins == 1;
        if (!dark_first && reversed == nullptr)
            return;
        if (const auto run = finder_measure(list, k, st.finder_bar_gain_tol)) {
            if (dark_first)
                sink(*run);
            else
                reversed->push_back(*run);
        }
    });
}

// The crossings that the inverted line's two derivative lists hold: the line's own lists with the
// polarity turned.
void keep_reversed(const std::vector<Edge> &edges, const std::vector<Edge> &edges2, const Settings &st,
                   std::vector<FinderRun> &keep)
{
    keep.clear();
    const auto none = [](const FinderRun &) {};
    test_both(edges, st, none, &keep);
    test_both(edges2, st, none, &keep);
}

// The three edge lists of one line, each tested for finder crossings at every index. The crossings
// of the two derivative lists come from `replay` when given (see ReverseRuns), and then the line
// holds the caller's pixels of an inverted search; with `keep`, the crossings that the inverted
// line's derivative lists hold are kept there.
template <class Add>
void scan_line(std::span<const uint16_t> line, const Settings &st, uint16_t threshold, std::vector<Edge> &edges,
               std::vector<Edge> &edges2, const std::vector<FinderRun> *replay, std::vector<FinderRun> *keep,
               Add &&add)
{
    if (replay != nullptr) {
        for (const FinderRun &r : *replay)
            add(r);
    } else {
        edge_runs(line, st.edge_threshold1, st.edge_threshold2, edges, edges2);
        if (keep != nullptr)
            keep->clear();
        test_both(edges, st, add, keep);
        test_both(edges2, st, add, keep);
    }
    if (replay != nullptr)
        threshold_runs_inverted(line, threshold, edges);
    else
        threshold_runs(line, threshold, edges);
    test_all(edges, st, add);
}

double midpoint(const Run &r)
{
    return (r.first + r.last) / 2.0;
}

void check_candidate(Candidate &c)
{
    c.valid = false;
    if (double(c.rows.size()) < c.module / 2 || double(c.columns.size()) < c.module / 2)
        return;
    // The midpoints of parallel chords of the pattern lie on a line through its centre. Runs of one
    // row (the same crossing found in several edge lists) span no such line: the "line" through them
    // runs along the row and would put the centre on that row, far from the pattern's centre.
    const Run &r0 = c.rows.front(), &r1 = c.rows.back();
    const Run &c0 = c.columns.front(), &c1 = c.columns.back();
    if (r0.line == r1.line || c0.line == c1.line)
        return;
    const Segment2 through_rows{{midpoint(r0), double(r0.line)}, {midpoint(r1), double(r1.line)}};
    const Segment2 through_columns{{double(c0.line), midpoint(c0)}, {double(c1.line), midpoint(c1)}};
    c.centre = intersect(through_rows, through_columns);
    c.valid = finite(c.centre);
}

// Of two candidates closer than half a module the one with more runs stays (the earlier on a tie).
// Only valid candidates take part: the walk goes over their list, not over every candidate.
void suppress_duplicates(std::vector<Candidate> &cands)
{
    std::vector<Candidate *> valid;
    for (Candidate &c : cands)
        if (c.valid)
            valid.push_back(&c);
    for (Candidate *q : valid) {
        if (!q->valid)
            continue;
        for (Candidate *r : valid) {
            if (r == q || !r->valid || distance(q->centre, r->centre) > q->module / 2)
                continue;
            if (q->runs() < r->runs()) {
                q->valid = false;
                break;
            }
            r->valid = false;
        }
    }
}

double angle_of(Point from, Point to)
{
    double a = std::atan2(to.y - from.y, to.x - from.x);
    if (a < 0)
        a += 2 * std::numbers::pi;
    return a;
}

// A triple by its place in the order of the triple search as the standard loops give it: the pass
// (square, then slanted), then its corner, side and third candidate in the order of creation. The
// search tries triples in another order; symbols take their place and their geometry by this one.
struct TripleKey {
    uint32_t pass = 0, p = 0, r = 0, s = 0;

    auto operator<=>(const TripleKey &) const = default;
};

// The symbols this search added, from index `first` on: per symbol the finder runs behind its
// geometry, the key of the triple that gave it, and the first key of a triple of its finders whose
// timing patterns fit (its place among the symbols).
struct Added {
    struct Entry {
        size_t runs = 0;
        TripleKey geometry, place;
    };
    size_t first = 0;
    std::vector<Entry> entries;
};

// Sorts grey values by their low and then their high byte: two passes over thousands of samples
// instead of a comparison sort's many.
void sort_grey(std::vector<uint16_t> &v)
{
    std::vector<uint16_t> other(v.size());
    for (const int shift : {0, 8}) {
        size_t start[257] = {};
        for (const uint16_t x : v)
            ++start[((x >> shift) & 0xFF) + 1];
        for (size_t b = 1; b < 257; ++b)
            start[b] += start[b - 1];
        for (const uint16_t x : v)
            other[start[(x >> shift) & 0xFF]++] = x;
        v.swap(other);
    }
}

// The triple's geometry when its timing patterns fit; a square triple is tried as seen straight on
// first, then (when `may_slant`) as seen at a slant.
std::optional<Geometry> triple_geometry(const Handle &h, Candidate &p, Candidate &r, Candidate &s, bool square,
                                        bool may_slant)
{
    for (Candidate *c : {&p, &r, &s})
        if (!c->sorted) {
            sort_grey(c->samples);
            c->sorted = true;
        }
    // Otsu of the three candidates' samples (their histogram's threshold, without its 65536 bins);
    // each candidate's samples are sorted, so merging them keeps them sorted.
    std::vector<uint16_t> pr, samples(p.samples.size() + r.samples.size() + s.samples.size());
    pr.resize(p.samples.size() + r.samples.size());
    std::merge(p.samples.begin(), p.samples.end(), r.samples.begin(), r.samples.end(), pr.begin());
    std::merge(pr.begin(), pr.end(), s.samples.begin(), s.samples.end(), samples.begin());
    Geometry g;
    g.finder_threshold = uint16_t(otsu_values(samples.data(), samples.size()));
    g.ul = p.centre;
    g.ur = r.centre;
    g.dl = s.centre;
    // The finders' module sizes do not depend on the reading tried: measured once.
    estimate_module_sizes(h, g, g.finder_threshold);
    const Geometry measured = g;
    for (const bool slanted : {false, true}) {
        if ((slanted && !may_slant) || (!slanted && !square))
            continue;
        g = measured;
        g.slanted = slanted;
        if (settle_module_sizes(g) != 0)
            continue;
        g.quad = round_quad(symbol_quad(g, h.settings.qz_size));
        g.outline = round_quad(symbol_quad(g, 0));
        if (timing_patterns_fit(h, g))
            return g;
    }
    return std::nullopt;
}

// Measures a triple and makes a symbol of it, or gives an earlier one of the same finders its
// geometry (the triple on more runs; on a tie the first by key). Returns the index of the symbol
// made or changed, or -1.
int new_symbol(Handle &h, Candidate &p, Candidate &r, Candidate &s, bool square, bool may_slant, Added &added,
               const TripleKey &key)
{
    // The same symbol seen through a second centre of one finder. A triple that could neither
    // replace the geometry nor the place of the symbol its centres already make is not measured.
    const size_t runs = p.runs() + r.runs() + s.runs();
    const auto replaces = [&](const Added::Entry &e) {
        return runs > e.runs || (runs == e.runs && key < e.geometry);
    };
    Geometry centres;
    centres.ul = p.centre;
    centres.ur = r.centre;
    centres.dl = s.centre;
    for (size_t i = added.first; i < h.symbols.size(); ++i)
        if (same_finders(h.symbols[i].geo, centres)) {
            const Added::Entry &e = added.entries[i - added.first];
            if (!replaces(e) && !(key < e.place))
                return -1;
            break;
        }
    // The triples' checks read the inverted copy in its own search and in that of the inverted stick
    // image.
    h.make_inverted();
    ++h.triples_measured;
    const std::optional<Geometry> found = triple_geometry(h, p, r, s, square, may_slant);
    if (!found)
        return -1;
    const Geometry &g = *found;
    for (size_t i = added.first; i < h.symbols.size(); ++i) {
        if (!same_finders(h.symbols[i].geo, g))
            continue;
        Added::Entry &e = added.entries[i - added.first];
        if (replaces(e)) {
            h.symbols[i].geo = g;
            e.runs = runs;
            e.geometry = key;
        }
        e.place = std::min(e.place, key);
        return int(i);
    }
    added.entries.push_back({runs, key, key});
    Symbol &sym = h.symbols.emplace_back();
    sym.geo = g;
    sym.source_image = h.search_image;
    sym.inverted = h.search_image == WorkImage::Inverted || h.search_image == WorkImage::StickInverted;
    return int(h.symbols.size() - 1);
}

// A symbol photographed at a slant shows its far finders smaller and nearer together and its right
// angle opened or closed. Its two sides measured in the module sizes of their own finders still agree
// (within the elongation tolerance): such a triple passes with finders of more different sizes and a
// wider angle tolerance (the timing patterns are checked all the same).
constexpr double kSlantAngleFactor = 3; // times the angle tolerance

bool slanted_module(double x, double reference)
{
    return std::min(x, reference) >= kSlantModuleRatio * std::max(x, reference);
}

// Finder centres of one symbol lie at most 170 modules apart (version 40: 177 modules, centres 3.5
// inside); the timing check takes up to 188 of the modules it measures at the finders, which lie
// within half again of those of a finder's crossings. Candidates farther apart share no symbol.
constexpr double kMaxSideModules = 188 * 1.5;

// Every right-angled triple of similar finders with sides of similar length whose timing patterns
// fit makes a symbol, ul at the right angle and dl 90 degrees clockwise (on the screen) from ur.
// The triples only a slant explains come after all others.
// Triples are tried shortest side first, and a finder inside a symbol found already belongs to that
// symbol: a triple with such a finder is that symbol seen again or nothing. A symbol's own finders
// lie nearer each other than those of its neighbours, so on a sheet of symbols each symbol is found
// through its own triple before its finders could pair with its neighbours' (whose triples, right
// angles of similar sides on a regular sheet, would each be measured in vain), and the finder-like
// crossings in the data of a large symbol start no triple once it is found.
// Symbols keep the order of the standard loops (TripleKey). False when the continue callback asked
// to stop.
bool make_triples(Handle &h, std::vector<Candidate> &cands, Pacer &pacer)
{
    const double angle_tol = h.settings.axis_angle_tol * std::numbers::pi / 2;
    const double slant_angle_tol = kSlantAngleFactor * angle_tol;
    const double elongation = h.settings.axis_elongation_tol;
    Added added{h.symbols.size(), {}};
    std::vector<uint32_t> valid;
    for (size_t i = 0; i < cands.size(); ++i)
        if (cands[i].valid)
            valid.push_back(uint32_t(i));
    // Per corner valid[k] the candidates that may share a symbol with it, nearest first:
    // near[first[k]] to near[first[k + 1] - 1]. Only their indices are kept (a sheet of small
    // symbols has millions of such pairs); distances and directions are formed again where needed.
    const auto from_corner = [&](size_t k, uint32_t j) { return distance(cands[valid[k]].centre, cands[j].centre); };
    std::vector<uint32_t> near;
    std::vector<size_t> first(valid.size() + 1, 0);
    std::vector<uint32_t> bin(1, 0); // pairs per whole pixel of length, one ahead
    std::vector<std::pair<double, uint32_t>> around;
    for (size_t k = 0; k < valid.size(); ++k) {
        first[k] = near.size();
        const Candidate &p = cands[valid[k]];
        around.clear();
        for (const uint32_t j : valid) {
            const Candidate &c = cands[j];
            if (j == valid[k] || !slanted_module(c.module, p.module))
                continue;
            const double d = from_corner(k, j);
            if (!(d <= kMaxSideModules * std::max(p.module, c.module)))
                continue;
            around.push_back({d, j});
            if (bin.size() < size_t(d) + 2)
                bin.resize(size_t(d) + 2, 0);
            ++bin[size_t(d) + 1];
        }
        std::sort(around.begin(), around.end());
        for (const auto &a : around)
            near.push_back(a.second);
        if (!pacer.add(Pacer::kPair * valid.size()))
            return false;
    }
    first[valid.size()] = near.size();
    const auto corner_of = [&](size_t e) {
        return size_t(std::upper_bound(first.begin(), first.end(), e) - first.begin()) - 1;
    };
    // The sides (indices into near), shortest first by whole pixels, then by corner: a counting sort.
    for (size_t b = 1; b < bin.size(); ++b)
        bin[b] += bin[b - 1];
    std::vector<uint32_t> sides(near.size());
    for (size_t k = 0; k < valid.size(); ++k)
        for (size_t e = first[k]; e < first[k + 1]; ++e)
            sides[bin[size_t(from_corner(k, near[e]))]++] = uint32_t(e);
    if (!pacer.add(Pacer::kPair * near.size() / 16))
        return false;

    // The symbol whose outline holds each candidate's centre, -1 for none: the symbols of the earlier
    // searches of this image first.
    std::vector<int32_t> owner(cands.size(), -1);
    const auto claim = [&](int made) {
        if (made < 0)
            return;
        const iquad &outline = h.symbols[size_t(made)].geo.outline;
        for (const uint32_t j : valid)
            if (owner[j] < 0 && xy_in_iquad(cands[j].centre.x, cands[j].centre.y, &outline))
                owner[j] = made;
    };
    for (size_t i = 0; i < added.first; ++i)
        claim(int(i));
    // Whether finders in the roles ul, ur (and dl) can still make or change a symbol: none of them
    // belongs to a symbol, or they are that symbol's finders (a symbol of an earlier search seen
    // again in this one, or one of this search seen again as square).
    const auto open = [&](bool slant_pass, std::initializer_list<uint32_t> finders) {
        const Point *roles[3] = {};
        int32_t o = -1;
        size_t n = 0;
        for (const uint32_t c : finders) {
            roles[n++] = &cands[c].centre;
            if (o < 0)
                o = owner[c];
        }
        if (o < 0)
            return true;
        if (slant_pass && size_t(o) >= added.first)
            return false;
        const Geometry &g = h.symbols[size_t(o)].geo;
        const double m = std::max(g.module_x, g.module_y);
        const Point *theirs[3] = {&g.ul, &g.ur, &g.dl};
        for (size_t i = 0; i < n; ++i)
            if (distance(*roles[i], *theirs[i]) > m)
                return false;
        return true;
    };

    for (const bool slant_pass : {false, true}) {
        for (const uint32_t side : sides) {
            if (!pacer.add(Pacer::kPair))
                return false;
            const size_t k = corner_of(side);
            const uint32_t pi = valid[k], ri = near[side];
            if (!open(slant_pass, {pi, ri}))
                continue;
            Candidate &p = cands[pi], &r = cands[ri];
            const double g = from_corner(k, ri), a_r = angle_of(p.centre, r.centre);
            // How far the third finder may lie: as far as the second within the elongation
            // tolerance, or (slanted) as many of its modules within it, its module size within the
            // slant ratio of the corner's.
            const double gm = 2 * g / (p.module + r.module);
            const double lo = slant_pass ? gm * (1 - elongation) * p.module * (1 + kSlantModuleRatio) / 2
                                         : g * (1 - elongation);
            const double hi = slant_pass ? gm * (1 + elongation) * p.module * (1 + 1 / kSlantModuleRatio) / 2
                                         : g * (1 + elongation);
            const auto from = near.begin() + ptrdiff_t(first[k]), to = near.begin() + ptrdiff_t(first[k + 1]);
            auto at = std::lower_bound(from, to, lo * (1 - 1e-9),
                                       [&](uint32_t j, double d) { return from_corner(k, j) < d; });
            for (; at != to; ++at) {
                const uint32_t si = *at;
                const double u = from_corner(k, si);
                if (u > hi * (1 + 1e-9))
                    break;
                if (si == ri)
                    continue;
                Candidate &s = cands[si];
                double d = angle_of(p.centre, s.centre) - a_r;
                if (d < 0)
                    d += 2 * std::numbers::pi;
                const double off_right = std::fabs(std::numbers::pi / 2 - d);
                const bool square = similar_module(r.module, p.module) && similar_module(s.module, p.module) &&
                                    std::fabs(g - u) <= elongation * g && off_right <= angle_tol;
                const double um = 2 * u / (p.module + s.module);
                const bool slanted = std::fabs(gm - um) <= elongation * gm && off_right <= slant_angle_tol;
                if (slant_pass ? square || !slanted : !square)
                    continue;
                if (!open(slant_pass, {pi, ri, si}))
                    continue;
                const TripleKey key{slant_pass ? 1u : 0u, pi, ri, si};
                // The triples' checks read the inverted copy, made at the first: paced as pixels (the
                // whole frame, 0.1-0.3 s of CPU at 4096 x 4096 when its memory is new).
                if (!h.make_inverted([&pacer](size_t px) { return pacer.add(Pacer::kPixel * px); }))
                    return false;
                claim(new_symbol(h, p, r, s, !slant_pass, slant_pass || slanted, added, key));
                if (!pacer.add(Pacer::kTriple))
                    return false;
            }
        }
    }
    // The symbols in the order of their keys.
    std::vector<size_t> order(added.entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return added.entries[a].place < added.entries[b].place; });
    std::vector<Symbol> made;
    made.reserve(order.size());
    for (const size_t i : order)
        made.push_back(std::move(h.symbols[added.first + i]));
    std::move(made.begin(), made.end(), h.symbols.begin() + ptrdiff_t(added.first));
    return true;
}

// The 8 x 8 pixels at `in` (rows `in_stride` apart) written as 8 rows of `out` (`out_stride` apart),
// column k of the block becoming row k.
void transpose_8x8(const uint16_t *in, size_t in_stride, uint16_t *out, size_t out_stride)
{
#if defined(__SSE2__)
    __m128i a[8], b[8], c[8];
    for (size_t r = 0; r < 8; ++r)
        a[r] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + r * in_stride));
    for (int r = 0; r < 8; r += 2) { // pairs of rows interleaved: columns 0-3, then 4-7
        b[r / 2] = _mm_unpacklo_epi16(a[r], a[r + 1]);
        b[4 + r / 2] = _mm_unpackhi_epi16(a[r], a[r + 1]);
    }
    for (int q = 0; q < 8; q += 4) { // rows 0-3 and 4-7 of two columns each
        c[q] = _mm_unpacklo_epi32(b[q], b[q + 1]);
        c[q + 1] = _mm_unpackhi_epi32(b[q], b[q + 1]);
        c[q + 2] = _mm_unpacklo_epi32(b[q + 2], b[q + 3]);
        c[q + 3] = _mm_unpackhi_epi32(b[q + 2], b[q + 3]);
    }
    // c[0] columns 0-1 of rows 0-3, c[1] columns 2-3, c[4] columns 4-5, c[5] columns 6-7; c[2], c[3],
    // c[6], c[7] the same of rows 4-7.
    const int low[4] = {0, 1, 4, 5};
    for (int k = 0; k < 4; ++k) {
        const __m128i top = c[low[k]], bottom = c[low[k] + 2];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + size_t(2 * k) * out_stride), _mm_unpacklo_epi64(top, bottom));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + size_t(2 * k + 1) * out_stride),
                         _mm_unpackhi_epi64(top, bottom));
    }
#else
    for (size_t r = 0; r < 8; ++r)
        for (size_t k = 0; k < 8; ++k)
            out[k * out_stride + r] = in[r * in_stride + k];
#endif
}

} // namespace

void find_symbols(Handle &h)
{
    const Settings &st = h.settings;

    // The inverted copy's derivative is the plain image's negated exactly (integer division truncates
    // towards zero), so its two derivative edge lists are the plain ones with the polarity turned,
    // as long as no threshold lets a zero derivative through. The plain pass keeps their crossings,
    // its histogram and its transposed pixels; the inverted pass then reads the plain pixels inverted
    // (and needs no inverted copy until a triple is checked).
    ReverseRuns &reverse = h.reverse_runs;
    const bool reusable = st.edge_threshold1 >= 0 && st.edge_threshold2 >= 0;
    const bool keep = reusable && h.search_image == WorkImage::Pixels;
    const bool replay = reusable && h.search_image == WorkImage::Inverted && reverse.complete &&
                        reverse.rows.size() == size_t(h.height()) && reverse.columns.size() == size_t(h.width());
    Pacer pacer(h);
    if (h.search_image == WorkImage::Inverted && !replay && h.pixels != nullptr &&
        !h.make_inverted([&pacer](size_t px) { return pacer.add(Pacer::kPixel * px); }))
        return;
    const GreyView im = replay ? h.view(WorkImage::Pixels) : h.search_view();
    if (im.data == nullptr || im.width <= 0 || im.height <= 0)
        return;
    if (keep) {
        reverse.rows.resize(size_t(im.height));
        reverse.columns.resize(size_t(im.width));
    }
    reverse.complete = false;

    // The plain pass's histogram stays for the inverted pass, which reads it reversed.
    std::vector<uint32_t> &hist = keep ? reverse.histogram : reverse.work_histogram;
    uint64_t npix = size_t(im.width) * size_t(im.height);
    if (replay) {
        hist.assign(reverse.histogram.rbegin(), reverse.histogram.rend());
    } else {
        hist.assign(HIST_BINS, 0);
        const ::img whole = im.as_img();
        hist_img_interleaved(&whole, hist.data(), h.histogram_spare.data(), &npix, nullptr, nullptr);
    }
    const uint16_t threshold = uint16_t(otsu_hist(hist.data(), HIST_BINS, npix));

    std::vector<Candidate> cands;
    std::vector<Edge> edges, edges2;
    std::vector<uint32_t> &open = reverse.open_candidates;
    open.clear();
    for (int y = 0; y < im.height; ++y) {
        std::erase_if(open, [&](uint32_t i) { return rows_passed(cands[i], y); });
        const uint16_t *row = im.row(y);
        scan_line({row, size_t(im.width)}, st, threshold, edges, edges2,
                  replay ? &reverse.rows[size_t(y)] : nullptr, keep ? &reverse.rows[size_t(y)] : nullptr,
                  [&](const FinderRun &r) { add_row_run(cands, open, r, y, row, replay); });
        if (!pacer.add(Pacer::kPixel * uint64_t(im.width)))
            return;
    }
    if (!h.keep_going())
        return;
    // Column runs never start a candidate and join only those whose centre runs span their column:
    // the other columns are not scanned (nor transposed, nor kept for the inverted pass, which makes
    // what it needs of them itself).
    const size_t w = size_t(im.width), hgt = size_t(im.height);
    // Per column the candidates that span it, in the order of creation: first[x] .. first[x + 1] - 1
    // in `covering`.
    std::vector<uint32_t> &first = reverse.covering_first, &covering = reverse.covering;
    first.assign(w + 1, 0);
    for (const Candidate &c : cands)
        for (int32_t x = std::max(c.min_centre_start, 0); x <= std::min(c.max_centre_end, im.width - 1); ++x)
            ++first[size_t(x) + 1];
    for (size_t x = 0; x < w; ++x)
        first[x + 1] += first[x];
    covering.resize(first[w]);
    {
        std::vector<uint32_t> &next = reverse.covering_next;
        next.assign(first.begin(), first.end() - 1);
        for (size_t i = 0; i < cands.size(); ++i) {
            const Candidate &c = cands[i];
            for (int32_t x = std::max(c.min_centre_start, 0); x <= std::min(c.max_centre_end, im.width - 1); ++x)
                covering[next[size_t(x)]++] = uint32_t(i);
        }
    }
    const auto needed = [&first](size_t x) { return first[x + 1] > first[x]; };
    std::vector<uint8_t> &state = reverse.column_state;
    if (!replay)
        state.assign(w, 0);
    // The columns as rows of the transposed image, copied in tiles that stay in the cache (the
    // inverted pass finds those the plain pass needed made).
    UnsetVector<uint16_t> &columns = reverse.transposed;
    columns.resize(w * hgt);
    constexpr size_t tile = 32, kAhead = 16;
    for (size_t x0 = 0; x0 < w; x0 += tile) {
        const size_t x1 = std::min(x0 + tile, w);
        bool any = false;
        for (size_t x = x0; x < x1; ++x)
            any |= needed(x) && !(state[x] & ReverseRuns::kTransposed);
        if (!any)
            continue;
        // Each row of a tile is read in one go and spread over the tile's columns, whose lines stay
        // in the cache. (Reading down a column instead touches one line per row at the row stride, and
        // rows 2 KiB or 4 KiB apart all fall into the same few cache sets.)
        for (size_t y0 = 0; y0 < hgt; y0 += tile) {
            const size_t y1 = std::min(y0 + tile, hgt);
            // The row pass has left little of the image in the cache, and the rows lie too far apart
            // for the hardware to fetch ahead.
            for (size_t y = y0 + kAhead; y < std::min(y1 + kAhead, hgt); ++y)
                __builtin_prefetch(im.data + y * w + x0);
            if (x1 - x0 == tile && y1 - y0 == tile) {
                for (size_t y = y0; y < y1; y += 8)
                    for (size_t x = x0; x < x1; x += 8)
                        transpose_8x8(im.data + y * w + x, w, columns.data() + x * hgt + y, hgt);
                continue;
            }
            for (size_t y = y0; y < y1; ++y) {
                const uint16_t *in = im.data + y * w;
                uint16_t *out = columns.data() + y;
                for (size_t x = x0; x < x1; ++x)
                    out[x * hgt] = in[x];
            }
        }
        for (size_t x = x0; x < x1; ++x)
            state[x] |= ReverseRuns::kTransposed;
        // A noisy frame needs nearly every column: its copy is paced as pixels, as the scans are.
        if (!pacer.add(Pacer::kPixel * (x1 - x0) * hgt))
            return;
    }
    for (int x = 0; x < im.width; ++x) {
        if (!needed(size_t(x)))
            continue;
        const std::span<const uint16_t> column{columns.data() + size_t(x) * hgt, hgt};
        std::vector<FinderRun> *kept = keep || replay ? &reverse.columns[size_t(x)] : nullptr;
        if (replay && !(state[size_t(x)] & ReverseRuns::kKept)) {
            edge_runs(column, st.edge_threshold1, st.edge_threshold2, edges, edges2);
            keep_reversed(edges, edges2, st, *kept);
        }
        if (kept != nullptr)
            state[size_t(x)] |= ReverseRuns::kKept;
        scan_line(column, st, threshold, edges, edges2, replay ? kept : nullptr, keep ? kept : nullptr,
                  [&](const FinderRun &r) {
                      add_column_run(cands, {covering.data() + first[size_t(x)], covering.data() + first[size_t(x) + 1]},
                                     r, x, column.data(), replay);
                  });
        if (!pacer.add(Pacer::kPixel * hgt))
            return;
    }
    // Only a whole plain pass over this image can stand in for the inverted one.
    reverse.complete = keep;
    if (!h.keep_going())
        return;
    for (Candidate &c : cands)
        check_candidate(c);
    suppress_duplicates(cands);
    const size_t before = h.symbols.size();
    if (!make_triples(h, cands, pacer))
        h.symbols.erase(h.symbols.begin() + ptrdiff_t(before), h.symbols.end());
}

void mark_finders(const Handle &h, const Symbol &s)
{
    if (h.visual_cbs == nullptr || h.visual_cbs->point == nullptr)
        return;
    for (Point p : {s.geo.ul, s.geo.ur, s.geo.dl})
        h.visual_cbs->point(round_coord(p.x), round_coord(p.y), 1, 0xFFFF);
}

} // namespace hbx::qr
