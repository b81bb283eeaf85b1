// The symbology registry: one row per symbology with the operations through which the rest of the
// library finds, decodes, validates and measures it, and its two check-character descriptors.
// A row's operations come with its decoder; an operation not there (null) finds and decodes
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "char_vectors.h"
#include "records.h"
#include "settings.h"

namespace hbx::linear {

class Context;
struct SymbologyDescriptor;

enum Symbology : int {
    kNoSymbology = -1,
    kEanUpc = 0,
    kCode39 = 1,
    kItf = 2,
    kCodabar = 3,
    kCode128 = 4,
    kDataBar = 5, // "RSS"
    kMsi = 6,
    kCode93 = 7,
    kPdf417 = 8,
};

// Name of each row, also the section of the parameter file.
extern const std::array<const char *, kSymbologyCount> kSymbologyNames;

// A check character: compute answers the value the decode gives, read the one the symbol carries;
// both answer -1 when a character is missing or unreadable and -2 when the check does not apply.
struct CheckDescriptor {
    using Fn = int (*)(const IntVector &chars, const ByteVector &data);
    Fn compute = nullptr;
    Fn read = nullptr;
    // bit 0: computed even with check method 0, and a mismatch rejects the decode when the method
    // is not 0; bit 1: the check runs over the data bytes.
    int32_t flags = 0;
    const char *name = "";
};

enum : int32_t { kCheckMayReject = 1, kCheckOverData = 2 };

// The answer of a check that does not apply.
int check_not_applicable(const IntVector &chars, const ByteVector &data);

struct SymbologyDescriptor {
    const char *name;
    // Fills the decodability records of a graded scan and answers their number; `info` is the
    // second extra word of the scan's character values.
    int (*measure_decodability)(const Context &, DecodabilityList &, IsoValues &, uint32_t info) = nullptr;
    int (*init_tables)() = nullptr;  // 0, else the library cannot start
    void (*free_tables)() = nullptr;
    // A non-zero start code when a start (or a reversed stop) follows the quiet-zone element at
    // ring position `pos`.
    int (*find_start)(const Context &, int pos, uint32_t start_word, const SymbologyDescriptor &) = nullptr;
    // Decodes from the quiet zone at `pos` up to the newest element; answers the ring position of
    // the trailing quiet zone, or `pos` when nothing was decoded.
    int (*decode_chars)(Context &, IntVector &chars, int pos, int newest, int start_code,
                        uint32_t struc) = nullptr;
    int (*validate_chars)(const Context &, const IntVector &) = nullptr;  // 0 or a DecodeError
    int (*chars_to_data)(const Context &, ByteVector &, const IntVector &) = nullptr; // 0 or a DecodeError
    int (*char_geometry)(CharGeometryRecord &, int32_t value) = nullptr;
    std::array<CheckDescriptor, 2> checks{};
};

using SymbologyTable = std::array<SymbologyDescriptor, kSymbologyCount>;

// The library's own rows, indexed by Symbology.
const SymbologyTable &symbology_table();

} // namespace hbx::linear
