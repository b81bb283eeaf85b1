// The polyscan: the scan slots of one symbol, the results of their combination, the reader
// information and the version stamp. Every slot is allocated in full at creation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "records.h"

namespace hbx::linear {

inline constexpr int kElementCapacity = 4096;

// One scan of a polyscan. The records live behind pointers of their own, so the slot array can
// grow without moving them and a slot's result stays linked to its scan record.
struct ScanSlot {
    std::unique_ptr<ScanRecord> scan;
    std::unique_ptr<SampleRecord> samples;
    std::unique_ptr<ScanGeometry> geometry;
    std::unique_ptr<DecodabilityList> decodability;
    std::unique_ptr<LinearResult> result;
    uint16_t group = 0xFFFF;  // combination group; 0xFFFF none
    uint16_t element_capacity = 0;

    explicit ScanSlot(int element_capacity);
};

// Polyscan flags.
enum : uint16_t {
    kPolyscanIncomplete = 1u << 1,
    kPolyscanFracGrades1 = 1u << 2, // fractional-grade mode, two bits
    kPolyscanFracGrades2 = 1u << 3,
};

// Copies a scan record's decode into another, all but its element widths, which `to` keeps in
// storage of its own.
void scan_copy(ScanRecord &to, const ScanRecord &from);

// Copies one scan slot into another's own storage: scan record, samples, geometry, decodability
// and bar records, and the per-scan result (which stays linked to `to`'s scan record).
void slot_copy(ScanSlot &to, const ScanSlot &from);

} // namespace hbx::linear

// The caller's opaque handle is this record.
struct hbx_polyscan {
    uint16_t capacity = 0;      // scan slots
    uint16_t scan_count = 0;
    uint16_t scan_limit = 1;    // scans to average
    std::vector<hbx::linear::ScanSlot> slots;
    int16_t nounique = -1;      // distinct decodes after a combination
    int16_t chosen = -1;        // scan whose decode the combination chose
    int16_t pdf417_rows = -1;
    uint16_t flags = 0;
    std::vector<hbx::linear::LinearResult> results; // capacity + 1: combined, then one per group
    hbx::linear::Pdf417Quality pdf417{};
    int64_t time = -1;
    hbx::linear::ReaderInfo reader{};
    std::array<char, 256> version{};

    hbx::linear::LinearResult &combined() { return results.front(); }
    const hbx::linear::LinearResult &combined() const { return results.front(); }
};

namespace hbx::linear {

using Polyscan = ::hbx_polyscan;

// A polyscan of `capacity` slots (0..65535) of `element_capacity` elements (1..65535); null for
// values outside those ranges.
std::unique_ptr<Polyscan> polyscan_new(int capacity, int element_capacity);

// A polyscan as callers of the library get it: 4096 elements per slot, the scan limit at the
// capacity, and the version stamp written.
std::unique_ptr<Polyscan> polyscan_for_caller(int capacity);

// Enlarges the polyscan to `capacity` slots keeping its scans: 0, or -1 (nothing changed) when the
// capacity is not above the current one or beyond 65535.
int polyscan_grow(Polyscan &ps, int capacity);

// Empties a polyscan for its next symbol; answers the number of scans it held.
int polyscan_reset(Polyscan &ps);

// Text naming the run time the library was built with, appended to version stamps (13 characters).
const char *runtime_tag();

} // namespace hbx::linear
