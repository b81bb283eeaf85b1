// The record a scan file keeps beside its pixels: who made the scan and when, the reader record,
// every code with its message, outlines, verification, parameter tree and plug-in results, and the
// user data. Little-endian, versioned; the reader checks every length, count, code and text against
// the bytes it has before it takes anything.
#pragma once

#include "code.h"
#include "user_data.h"

#include <hbx/decmgr.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace hbx::decmgr {

// A scan file that cannot be read: damaged, cut short, of another version, or inconsistent.
class ScanFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Who made the scan, when, and with which reader.
struct ScanHeader {
    // The software that made the scan.
    int32_t major = 0, minor = 0;
    std::string build;
    int64_t build_time = 0;
    // The scan.
    int64_t scan_time = 0;
    std::string user, computer, os;
    hbxr_info reader{};
    double dpm_gain = 1; // the gain of the DPM image of the scan's DPM codes
};

struct ScanRecord {
    ScanHeader header;
    std::vector<Code> codes; // from_file set
    std::vector<UserDatum> user_data;
    // The values an earlier version stored beyond what a scan keeps now (a pass grade above 4, an
    // aperture above 10 mm), as they were brought into range; empty when there were none.
    std::string brought_into_range;
};

// The record format this library writes, and the oldest it still reads. Version 2 added whether the
// reader was the simulated one (version 1 files count as a real reader's).
inline constexpr uint32_t kScanRecordVersion = 2;
inline constexpr uint32_t kOldestScanRecordVersion = 1;
// Limits of what a record may hold.
inline constexpr std::size_t kMaxRecordBytes = std::size_t{256} << 20; // parameter trees of many large symbols
inline constexpr std::size_t kMaxRecordCodes = 1024;
inline constexpr int kMaxParamDepth = 32;

// The ranges of what the station stores, one set for every way a value enters: a scan made here, a
// plain image's pHYs or decode.ini, a scan file. decode_record refuses a record outside them, and a
// scan is saved only when its record reads back, so what loads saves and loads again.
//
// Pixel sizes on the object: 1 µm (25400 pixels an inch, beyond any scanner or microscope camera of
// a verifier) to 1 mm (25 pixels an inch; a 72-dpi image's 353 µm fits); a pHYs outside counts as
// none. Apertures to 10 mm (0.8 X of a 12.5 mm module). Times from 1970 to the end of 9999 (the
// reports' dates have four-digit years). Grades 0 to 4, or -1 for none.
inline constexpr double kMinPixelUm = 1;
inline constexpr double kMaxPixelUm = 1000;
inline constexpr int kMaxApertureUm = 10000;
inline constexpr int64_t kMaxTime = 253402300799; // 9999-12-31 23:59:59 UTC
inline constexpr double kMaxGrade = 4;
inline constexpr double kNoGrade = -1;
// A length on the object (a module) is within the largest image at the largest pixel size; a point
// of an outline within twice the largest image's side of its corner.
inline constexpr double kMaxLengthUm = 65535 * kMaxPixelUm;
inline constexpr int32_t kMaxCoordinate = 1 << 17;
// Names of who and what made a scan (software build, user, computer, system).
inline constexpr std::size_t kMaxNameBytes = 1024;

inline bool pixel_size_in_range(double um)
{
    return um >= kMinPixelUm && um <= kMaxPixelUm; // false for NaN
}
inline bool time_in_range(int64_t t)
{
    return t >= 0 && t <= kMaxTime;
}
// A grade as the station keeps it: -1 (none) or 0 to 4.
inline bool grade_in_range(double g)
{
    return g == kNoGrade || (g >= 0 && g <= kMaxGrade);
}

// The operator's pass grade as a scan keeps it: at most 4, none (-1) below 0 or not a number.
inline double pass_grade_kept(double g)
{
    return g >= 0 ? std::min(g, kMaxGrade) : kNoGrade;
}

// The first value of a reader record outside what a scan keeps, named as a refused load names it
// ("pixel size", "base aperture", "grey levels", "factory calibration time", "user calibration
// time"), or nullptr. A record enters from the driver's side (set_reader) and from scan files alike.
const char *reader_out_of_range(const hbxr_info &info);

std::string encode_record(const ScanHeader &header, std::span<const Code> codes, std::span<const UserDatum> user_data);
// Throws ScanFileError for anything but a whole, well-formed record of a version it reads. A pass
// grade or an aperture beyond what a scan keeps, which earlier versions stored, is brought into range
// and named in brought_into_range instead.
ScanRecord decode_record(std::span<const uint8_t> bytes);

} // namespace hbx::decmgr
