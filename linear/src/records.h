// The records of one scan and of a result, in the field order the stored-scan file writes them.
// Element widths are in timer units of 1/"timerdiv" sample, reflectances 0..65535, apertures and
// X dimensions in micrometres, sample pitches in nanometres.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "char_vectors.h"

namespace hbx::linear {

// Room every scan slot is given at creation, so that decoding and grading never allocate.
inline constexpr int kCharCapacity = 1024;      // character values, data bytes
inline constexpr int kGeometryCapacity = 1024;  // character geometry records
inline constexpr int kDecodabilityCapacity = 1024;
inline constexpr int kSampleCapacity = 8192;

// Check character of a scan: what the symbol carries and what the decode gives. -2 in both means
// the check was not made, -1 a character that could not be read.
struct CheckRecord {
    int16_t read = 0;
    int16_t computed = 0;
    int32_t mode = 0; // 0 over the character values, 1 over the data bytes
};

// What one scan decoded, as the element-stream decoder leaves it.
struct ScanRecord {
    // Ring positions of the leading and trailing quiet-zone elements in the symbol's reading order
    // (for a reversed read the first lies after the second in ring order); -1 when not set.
    int32_t first = -1;
    int32_t last = -1;
    uint16_t direction = 0;     // HBX_DIRECTION_* bits
    uint16_t element_count = 0; // index of the trailing quiet zone, the leading one being 0
    std::vector<uint16_t> widths; // element_count + 1 widths in use, element capacity allocated
    int32_t symbology = -1;
    IntVector chars{kCharCapacity};
    ByteVector data{kCharCapacity};
    std::array<CheckRecord, 2> checks{};
    uint32_t flags = 0;       // scan flags (ScanFlag bits)
    uint32_t method_mask = 0; // edge methods of the run that decoded it
    uint32_t method_bit = 0;  // the method that did
};

struct SampleRecord {
    int64_t start = 0;
    int64_t count = 0;
    std::vector<uint16_t> samples = std::vector<uint16_t>(kSampleCapacity);
    uint64_t capacity = kSampleCapacity;
    int64_t symbol_start = 0;     // index of the symbol's first edge
    int64_t right_qz_index = 0;   // index where the trailing quiet zone begins
};

// Quiet zone on one side of a scan.
struct MarginRecord {
    uint16_t required = 0;  // modules the symbology requires
    float measured = 0;     // modules measured
    uint16_t width = 0;     // quiet-zone element width, timer units
    uint32_t state = 0;     // QuietZoneClass
    float tolerance = 0;    // fraction of a module by which a zone may fall short with a warning
};

// One character of a decoded scan, as its symbology describes it.
struct CharGeometryRecord {
    uint16_t advance = 0;       // elements the character takes, its intercharacter gap included
    uint16_t elements = 0;      // elements of the character itself; 0 drops the record
    uint32_t pattern = 0;       // one bit per module (or wide element), the first in the highest used bit
    uint16_t modules = 0;
    float bar_modules = 0;
    uint32_t value = 0;         // character value
    float bar_width_sum = 0;
    float space_width_sum = 0;
    uint16_t first_element = 0; // index of the character's first element
    float gain = 0;
    float ratio = 0;
    float module_width = 0;     // narrow width X of two-width characters, timer units
};

struct ScanGeometry {
    MarginRecord left;
    MarginRecord right;
    uint16_t count = 0;
    std::vector<CharGeometryRecord> chars = std::vector<CharGeometryRecord>(kGeometryCapacity);
};

// Width sums and counts by class; means after averaging.
struct WidthClasses {
    float narrow_bar = 0;
    uint16_t narrow_bars = 0;
    float narrow_space = 0;
    uint16_t narrow_spaces = 0;
    float wide_bar = 0;
    uint16_t wide_bars = 0;
    float wide_space = 0;
    uint16_t wide_spaces = 0;
};

// Decodability of one character, as the symbology's measure wrote it.
struct DecodabilityRecord {
    float decodability = 0;
    int32_t value = -1;           // the character as the reference decode read it
    const float *thresholds = nullptr;     // working lists, valid only while measuring
    const float *edge_distances = nullptr;
    const uint16_t *classes = nullptr;
    float total_width = 0;
    float bar_width_sum = 0;
    float threshold = 0;
    float second_threshold = 0;
    WidthClasses widths;
    float largest_narrow_space = 0;
    float largest_narrow = 0;
    float smallest_wide_space = 0;
    float smallest_wide = 0;
};

// One element of a scan's reflectance profile, quiet zones included.
struct BarRecord {
    int64_t start = 0;          // sample index where the element begins
    float width = 0;            // samples
    uint16_t extreme = 0;       // lowest reflectance of a bar, highest of a space
    uint16_t inner_extreme = 0;
    uint16_t ern = 0;
    int64_t extreme_position = 0;
    int32_t margin = 0;
};

struct DecodabilityList {
    uint16_t count = 0;
    std::vector<DecodabilityRecord> records = std::vector<DecodabilityRecord>(kDecodabilityCapacity);
    uint16_t last_bar = 0;      // index of the last bar record
    std::vector<BarRecord> bars;
    // Beside each record, where the symbology has one: its decodability with the bar term of EAN/UPC
    // digits 1, 2, 7 and 8, or a two-width character's (MSI, Code 39) narrow and wide elements, on
    // bars less the line's print gain and spaces plus it (< 0: none); where the reference decode
    // failed, every record's is 0 unless on those bars it reads the scan's characters. Not a grade:
    // it tells a read's confirmation uniform gain from damage to one character. Empty when no record
    // has one.
    std::vector<float> margins;
    // Beside each margin: the character the reference decode reads on those bars (-1: as the record).
    std::vector<int32_t> margin_values;
};

struct SizeRecord {
    float print_gain = 0;       // bar growth as a fraction of the module
    float ratio = 0;            // wide:narrow ratio of two-width symbologies
    float module_width = 0;     // timer units
    float print_contrast = 0;
    float gain_tolerance = 0;   // fraction of the module; -1 for a scan kept without a decode
    float x_dimension = 0;      // micrometres
    float reflectance_figure = 0;
};

struct IsoValues {
    uint16_t rmin = 0;
    uint16_t rmax = 0;
    uint16_t symbol_contrast = 0;
    uint16_t edge_contrast = 0; // ECmin
    uint16_t threshold = 0;     // global threshold
    float modulation = 0;
    float defects = 0;
    float decodability = 0;
    float reflectance_margin = 0;
    std::array<float, 4> symbology_measures{};
};

enum Grade : int { kRmin, kSymbolContrast, kEdgeContrast, kModulation, kDecodability, kDefects, kDecode, kOverall };

struct IsoGrades {
    std::array<float, 8> grade{}; // indexed by Grade, 4.0 down to 0.0
};

// Reader information of a polyscan: what the reader and its calibration say about the samples.
struct ReaderInfo {
    uint64_t tag = 0;
    uint16_t base_aperture = 0; // micrometres
    uint16_t wavelength = 0;    // nanometres; 0 unknown, 65535 transmitted light
    int32_t pitch_nm = 0;       // sample pitch
    uint16_t sample_count = 0;
    int32_t reader_value1 = 0;
    int32_t reader_value2 = 0;
    uint16_t calmin = 0;        // raw sample of the calibrated black
    uint16_t calmax = 0;        // raw sample of the calibrated white
    uint16_t ref_low = 0;       // reference reflectances, 0..65280
    uint16_t ref_high = 0;
    int64_t time1 = 0;
    int64_t time2 = 0;
    std::array<char, 258> text{}; // calibration text, 257 characters at most
};

struct Pdf417Quality {
    float codeword_yield = 0;
    float unused_ec = 0;
    float codeword_yield_grade = 0;
    float unused_ec_grade = 0;
    int32_t recommended_level = 0;
    int32_t level = 0;
};

static_assert(sizeof(CharGeometryRecord) == 44, "character geometry record");
static_assert(sizeof(DecodabilityRecord) == 96, "decodability record");
static_assert(sizeof(BarRecord) == 40, "bar record");
static_assert(sizeof(SizeRecord) == 28, "size record");
static_assert(sizeof(IsoValues) == 44, "ISO values");
static_assert(sizeof(IsoGrades) == 32, "ISO grades");
static_assert(sizeof(Pdf417Quality) == 24, "PDF417 quality record");

// The decode a result holds when it owns it (the polyscan's combined and group results).
struct ResultDecode {
    int32_t symbology = -1;
    IntVector chars{kCharCapacity};
    ByteVector data{kCharCapacity};
    std::array<CheckRecord, 2> checks{};
};

// A decode with its measures. A scan's own result links to its scan record for the decode; the
// polyscan's results own theirs.
struct LinearResult {
    int32_t *symbology = nullptr;
    IntVector *chars = nullptr;
    ByteVector *data = nullptr;
    std::array<CheckRecord, 2> *checks = nullptr;
    SizeRecord size;
    IsoValues iso;
    IsoGrades grades;
    float pitch = 0;         // nanometres per timer unit
    uint16_t aperture = 0;   // micrometres

    // Linked to `scan` when given, else owning a decode of its own.
    explicit LinearResult(ScanRecord *scan = nullptr);
    LinearResult(LinearResult &&) noexcept = default;
    LinearResult &operator=(LinearResult &&) noexcept = default;
    LinearResult(const LinearResult &) = delete;
    LinearResult &operator=(const LinearResult &) = delete;

    // Copies the decode and the measures of another result into this one's own storage.
    void copy_from(const LinearResult &other);

private:
    std::unique_ptr<ResultDecode> owned_;
};

} // namespace hbx::linear
