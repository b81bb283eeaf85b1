// The results of one peak combined, entries removed, and the overlaps between peaks resolved.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <hbx/c_boundary.h>

#include "finder.h"
#include "stacked.h"

namespace hbx::linear_finder {

namespace {

int count_kind(const hbx_linear_find_result &e, int kind, double *area)
{
    int n = 0;
    for (uint64_t i = 0; i < e.part_count; ++i)
        if (e.parts[i].kind == kind) {
            ++n;
            *area += iquad_area(&e.parts[i].quad);
        }
    return n;
}

// Moves p towards q by `by` pixels.
ipoint moved_towards(ipoint p, ipoint q, double by)
{
    const double dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
    return ipoint{int32_t(std::lround(p.x + dx * by / len)), int32_t(std::lround(p.y + dy * by / len))};
}

// Two linear symbols side by side whose outlines meet only in their quiet zones: both stand.
bool only_zones_shared(const hbx_linear_find_result &a, const hbx_linear_find_result &b)
{
    iquad qa{}, qb{};
    return bars_outline(a, qa) && bars_outline(b, qb) && iquad_intersects(&qa, &qb) == 0;
}

// Two PDF417 symbols side by side, a MicroPDF417's quiet zone of a module or two between them:
// their outlines, rounded to whole pixels, can meet over a pixel, but neither's middle lies in the
// other's, as it does for two reads of one symbol.
bool pdf417_side_by_side(const hbx_linear_find_result &a, const hbx_linear_find_result &b)
{
    return a.symbology == HBX_SYMBOLOGY_PDF417 && b.symbology == HBX_SYMBOLOGY_PDF417 && a.part_count > 0 &&
           b.part_count > 0 && !centre_inside(a, b) && !centre_inside(b, a);
}

bool has_message(const hbx_linear_find_result &e)
{
    return e.message != nullptr && e.message_length > 0;
}

// The entry that loses to the other of a and b (a later than b), or -1 for no decision.
int loser(const hbx_linear_find_result *entries, int a, int b)
{
    const hbx_linear_find_result &ea = entries[a], &eb = entries[b];
    if (ea.linked == &eb || eb.linked == &ea)
        return -1; // composite partners overlap by design
    if (only_zones_shared(ea, eb) || pdf417_side_by_side(ea, eb))
        return -1;
    double laetus_a = 0, laetus_b = 0, linear_a = 0, linear_b = 0;
    const int la = count_kind(ea, HBXL_PART_LAETUS, &laetus_a), lb = count_kind(eb, HBXL_PART_LAETUS, &laetus_b);
    const int na = count_kind(ea, HBXL_PART_LINEAR, &linear_a), nb = count_kind(eb, HBXL_PART_LINEAR, &linear_b);
    if (la > 0 && lb > 0)
        return laetus_b >= laetus_a ? a : b;
    iquad bars{};
    if (ea.laetus != nullptr && bars_outline(eb, bars) && code_holds_bars(*ea.laetus, bars))
        return b;
    if (eb.laetus != nullptr && bars_outline(ea, bars) && code_holds_bars(*eb.laetus, bars))
        return a;
    if (la > 0)
        return a;
    if (lb > 0)
        return b;
    // Lines along the rows of pixels that cross a turned stacked DataBar read pieces of its rows,
    // which join into more parts than the read of the whole symbol in its own peak: a DataBar read
    // stands over DataBar pieces that read nothing.
    const bool ma = has_message(ea), mb = has_message(eb);
    if (ea.symbology == HBX_SYMBOLOGY_DATABAR && eb.symbology == HBX_SYMBOLOGY_DATABAR && ma != mb)
        return ma ? b : a;
    if (na != nb)
        return na < nb ? a : b;
    const bool ka = ea.linked != nullptr, kb = eb.linked != nullptr;
    if (ka != kb)
        return ka ? b : a;
    return linear_a < linear_b ? a : b;
}

} // namespace

bool bars_outline(const hbx_linear_find_result &e, iquad &bars)
{
    if (e.part_count != 1 || e.parts == nullptr || e.parts[0].kind != HBXL_PART_LINEAR || e.parts[0].rows != -1 ||
        e.laetus != nullptr || e.symbology == HBX_SYMBOLOGY_PDF417 || !(e.module_size > 0))
        return false;
    const iquad &q = e.parts[0].quad;
    const double end = e.margins[1] * e.module_size, start = e.margins[0] * e.module_size;
    const auto len = [](ipoint a, ipoint b) { return std::hypot(double(b.x - a.x), double(b.y - a.y)); };
    if (!(end >= 0 && start >= 0 && end + start < std::min(len(q.p[0], q.p[3]), len(q.p[1], q.p[2]))))
        return false;
    bars.p[0] = moved_towards(q.p[0], q.p[3], end);
    bars.p[1] = moved_towards(q.p[1], q.p[2], end);
    bars.p[2] = moved_towards(q.p[2], q.p[1], start);
    bars.p[3] = moved_towards(q.p[3], q.p[0], start);
    return true;
}

// Along the code, from the middle of its first bar's outline side to that of its last, the
// symbol's bars lie within the code's, give or take the code's narrowest bar and space (a linear
// symbol's outline follows its module size, not its edges).
bool code_holds_bars(const hbx_laetus_result &code, const iquad &bars)
{
    if (code.elements == nullptr || code.element_count < 3)
        return false;
    const iquad &q = code.bar_location;
    const double ax = (q.p[0].x + q.p[3].x) / 2.0, ay = (q.p[0].y + q.p[3].y) / 2.0;
    const double bx = (q.p[1].x + q.p[2].x) / 2.0, by = (q.p[1].y + q.p[2].y) / 2.0;
    const double length = std::hypot(bx - ax, by - ay);
    double span = 0, narrowest_bar = INFINITY, narrowest_space = INFINITY;
    for (int i = 1; i + 1 < code.element_count; ++i) {
        const hbx_laetus_element &e = code.elements[i];
        span += e.width;
        if (e.kind == kNarrowBar || e.kind == kWideBar)
            narrowest_bar = std::min(narrowest_bar, e.width);
        else
            narrowest_space = std::min(narrowest_space, e.width);
    }
    // The code's narrowest bar and space, in pixels of its outline.
    const double tolerance = (narrowest_bar + (std::isfinite(narrowest_space) ? narrowest_space : 0)) * length / span;
    if (!(length > 0) || !std::isfinite(tolerance))
        return false;
    double from = INFINITY, to = -INFINITY;
    for (const ipoint &p : bars.p) {
        const double along = ((p.x - ax) * (bx - ax) + (p.y - ay) * (by - ay)) / length;
        from = std::min(from, along);
        to = std::max(to, along);
    }
    return from > -tolerance && to < length + tolerance && to - from > length / 2;
}

void drop_laetus(hbx_linear_find_result &entry)
{
    if (entry.laetus == nullptr)
        return;
    std::free(entry.laetus->elements);
    std::free(entry.laetus);
    entry.laetus = nullptr;
}

int remove_result(hbx_linear_find_result *entries, int count, int index)
{
    hbx_linear_find_result &e = entries[index];
    std::free(e.parts);
    hbx_linear_free(e.polyscan);
    std::free(e.extra);
    std::free(e.message);
    drop_laetus(e);
    hbx_linear_find_result *const removed = &entries[index];
    if (index < count - 1)
        std::memmove(&entries[index], &entries[index + 1], sizeof(hbx_linear_find_result) * size_t(count - 1 - index));
    hbx_linear_find_result &last = entries[count - 1];
    last.parts = nullptr;
    last.part_count = 0;
    last.part_capacity = 0;
    last.message = nullptr;
    last.message_length = 0;
    last.extra = nullptr;
    last.polyscan = nullptr;
    last.laetus = nullptr;
    for (int i = 0; i < count - 1; ++i) {
        hbx_linear_find_result *&l = entries[i].linked;
        if (l == removed)
            l = nullptr;
        else if (l > removed && l < entries + count)
            --l;
    }
    return count - 1;
}

int combine_results(std::span<hbx_linear_find_result> entries, int n, double x)
{
    std::vector<Span> spans;
    spans.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        spans.push_back(span_of(entries[size_t(i)], x, i));
        entries[size_t(i)].linked = nullptr;
    }
    // An entry covered by a wider read of the same symbol is dropped.
    for (int k = 0; k < n; ++k) {
        Span &sk = spans[size_t(k)];
        double widest = std::fabs(sk.scan[1] - sk.scan[0]);
        int wider = -1;
        for (int l = 0; l < n; ++l) {
            const Span &sl = spans[size_t(l)];
            if (l == k || sl.owner != l)
                continue;
            const double w = std::fabs(sl.scan[1] - sl.scan[0]);
            if (spans_overlap(sk.bar, sl.bar) && spans_overlap(sk.scan, sl.scan) && w > widest &&
                !only_zones_shared(entries[size_t(k)], entries[size_t(l)]) &&
                !pdf417_side_by_side(entries[size_t(k)], entries[size_t(l)])) {
                widest = w;
                wider = l;
            }
        }
        if (wider >= 0)
            sk.owner = -1;
    }
    join_stacked_rows(entries.first(size_t(n)), spans);
    link_composite_partners(entries.first(size_t(n)), spans);
    int count = n;
    for (int i = n - 1; i >= 0; --i) {
        hbx_linear_find_result &e = entries[size_t(i)];
        if (spans[size_t(i)].owner != i) {
            count = remove_result(entries.data(), count, i);
            continue;
        }
        write_message(e);
    }
    return count;
}

void write_message(hbx_linear_find_result &e)
{
    if (e.polyscan == nullptr)
        return;
    std::free(e.message);
    e.message = nullptr;
    e.message_length = 0;
    const int len = hbx_linear_msglen(e.polyscan);
    if (len <= 0)
        return;
    e.message = static_cast<char *>(std::malloc(size_t(len)));
    if (e.message == nullptr)
        hbx::out_of_memory("malloc");
    int32_t written = 0;
    hbx_linear_msgstr(e.message, &written, e.polyscan);
    e.message_length = written;
}

int resolve_overlaps(hbx_linear_find_result *entries, int count)
{
    std::vector<int> verdict(static_cast<size_t>(count), -1);
    for (int a = 0; a < count; ++a) {
        for (int b = 0; b < a; ++b) {
            if (verdict[size_t(b)] != -1)
                continue;
            const hbx_linear_find_result &ea = entries[a], &eb = entries[b];
            bool overlap = false;
            for (uint64_t i = 0; i < ea.part_count && !overlap; ++i)
                for (uint64_t j = 0; j < eb.part_count && !overlap; ++j)
                    overlap = iquad_intersects(&ea.parts[i].quad, &eb.parts[j].quad) != 0;
            const bool beside = !overlap && same_read_beside(ea, eb);
            if (!overlap && !beside)
                continue;
            // Of two strips of one symbol's bars the larger stays.
            const int lost = beside ? (iquad_area(&ea.parts[0].quad) < iquad_area(&eb.parts[0].quad) ? a : b)
                                    : loser(entries, a, b);
            if (lost >= 0)
                verdict[size_t(lost)] = lost == a ? b : a;
        }
    }
    // Links to a dropped entry go to the entry that won over it, or over that one when it was
    // dropped in turn (three reads of one symbol, its component linked to the first).
    for (int i = 0; i < count; ++i) {
        hbx_linear_find_result *l = entries[i].linked;
        if (l == nullptr || l < entries || l >= entries + count)
            continue;
        int to = int(l - entries);
        for (int step = 0; step < count && verdict[size_t(to)] >= 0; ++step)
            to = verdict[size_t(to)];
        entries[i].linked = &entries[to];
    }
    for (int i = count - 1; i >= 0; --i) {
        if (verdict[size_t(i)] < 0)
            continue;
        count = remove_result(entries, count, i);
        if (i < count && entries[i].linked == &entries[i])
            entries[i].linked = nullptr;
    }
    return count;
}

} // namespace hbx::linear_finder
