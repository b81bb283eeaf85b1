/*
 * Allocates, copies, grows and empties the storage for a symbol's scans and their results.
 * Creation and growth both go through add_slots, which tops the two arrays up to the wanted
 * capacity. A slot's result points into that slot's scan record, while the entries of `results`
 * own their decode, so copies write values through the existing pointers and leave the links
 * alone.
 */
#include "polyscan.h"

#include <algorithm>
#include <cstdio>

namespace hbx::linear {

// Given a scan, the four pointers alias its fields, so the record must outlive this result; given
// null, they point into a decode allocated here.
LinearResult::LinearResult(ScanRecord *scan)
{
    if (scan) {
        symbology = &scan->symbology;
        chars = &scan->chars;
        data = &scan->data;
        checks = &scan->checks;
        return;
    }
    owned_ = std::make_unique<ResultDecode>();
    symbology = &owned_->symbology;
    chars = &owned_->chars;
    data = &owned_->data;
    checks = &owned_->checks;
}

// On a result linked to a scan, this overwrites the scan record's decode too.
void LinearResult::copy_from(const LinearResult &other)
{
    if (this == &other)
        return;
    *symbology = *other.symbology;
    chars->copy_from(*other.chars);
    data->copy_from(*other.data);
    *checks = *other.checks;
    size = other.size;
    iso = other.iso;
    grades = other.grades;
    pitch = other.pitch;
    aperture = other.aperture;
}

ScanSlot::ScanSlot(int element_capacity)
    : scan(std::make_unique<ScanRecord>()),
      samples(std::make_unique<SampleRecord>()),
      geometry(std::make_unique<ScanGeometry>()),
      decodability(std::make_unique<DecodabilityList>()),
      element_capacity(static_cast<uint16_t>(element_capacity))
{
    scan->widths.assign(static_cast<std::size_t>(element_capacity), 0);
    decodability->bars.assign(static_cast<std::size_t>(element_capacity), BarRecord{});
    result = std::make_unique<LinearResult>(scan.get());
}

void scan_copy(ScanRecord &to, const ScanRecord &from)
{
    to.first = from.first;
    to.last = from.last;
    to.direction = from.direction;
    to.element_count = from.element_count;
    to.symbology = from.symbology;
    to.chars.copy_from(from.chars);
    to.data.copy_from(from.data);
    to.checks = from.checks;
    to.flags = from.flags;
    to.method_mask = from.method_mask;
    to.method_bit = from.method_bit;
}

void slot_copy(ScanSlot &to, const ScanSlot &from)
{
    if (&to == &from)
        return;
    scan_copy(*to.scan, *from.scan);
    // scan_copy leaves the widths out, so a full slot copy has to add them.
    to.scan->widths = from.scan->widths;

    *to.samples = *from.samples;
    *to.geometry = *from.geometry;
    *to.decodability = *from.decodability;
    // The result's decode is the scan record just copied; only its measures remain.
    to.result->copy_from(*from.result);
    // The widths now have the source's length, so the capacity must follow.
    to.element_capacity = from.element_capacity;
}

namespace {

constexpr int kMaxU16 = 0xFFFF;

// Only appends, so existing scans survive; growing may reallocate both vectors, which invalidates
// references such as one from combined().
void add_slots(Polyscan &ps, int capacity, int element_capacity)
{
    ps.slots.reserve(static_cast<std::size_t>(capacity));
    while (static_cast<int>(ps.slots.size()) < capacity)
        ps.slots.emplace_back(element_capacity);
    // The extra entry is the combined result: capacity 0 gives no slots but one result, so
    // combined() still has something to return.
    ps.results.reserve(static_cast<std::size_t>(capacity) + 1);
    while (static_cast<int>(ps.results.size()) < capacity + 1)
        ps.results.emplace_back(nullptr);
    ps.capacity = static_cast<uint16_t>(capacity);
}

} // namespace

std::unique_ptr<Polyscan> polyscan_new(int capacity, int element_capacity)
{
    if (capacity < 0 || capacity > kMaxU16 || element_capacity < 1 || element_capacity > kMaxU16)
        return nullptr;
    auto ps = std::make_unique<Polyscan>();
    add_slots(*ps, capacity, element_capacity);
    return ps;
}

std::unique_ptr<Polyscan> polyscan_for_caller(int capacity)
{
    std::unique_ptr<Polyscan> ps = polyscan_new(capacity, kElementCapacity);
    if (ps) {
        ps->scan_limit = ps->capacity;
        std::snprintf(ps->version.data(), ps->version.size(), "hbx:%d.%d.%s;%s", 9, 2, "0", runtime_tag());
    }
    return ps;
}

// Leaves scan_limit as it was; a caller wanting to use the new slots raises it, as join_polyscans
// does.
int polyscan_grow(Polyscan &ps, int capacity)
{
    if (capacity <= ps.capacity || capacity > kMaxU16)
        return -1;
    // New slots take the element capacity of the first one (the default for an empty polyscan).
    const int element_capacity = ps.slots.empty() ? kElementCapacity : ps.slots.front().element_capacity;
    add_slots(ps, capacity, element_capacity);
    return 0;
}

int polyscan_reset(Polyscan &ps)
{
    const int held = ps.scan_count;
    for (int i = 0; i < held && i < static_cast<int>(ps.slots.size()); ++i) {
        ScanRecord &s = *ps.slots[static_cast<std::size_t>(i)].scan;
        // clear() only drops the length, so the old values are zeroed first, while the items still
        // count as elements. Only the slots that held scans are visited.
        std::fill(s.chars.items.begin(), s.chars.items.end(), 0);
        s.chars.items.clear();
        std::fill(s.data.bytes.begin(), s.data.bytes.end(), uint8_t{0});
        s.data.bytes.clear();
    }
    ps.nounique = -1;
    ps.chosen = -1;
    ps.scan_count = 0;
    ps.flags = 0;
    ps.scan_limit = ps.capacity;
    ps.time = -1;
    return held;
}

const char *runtime_tag()
{
    return "GNU libstdc++";
}

} // namespace hbx::linear
